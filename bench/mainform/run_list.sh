#!/usr/bin/env bash
# The result list beside its QListView peer, offscreen: each benchmark at each size in a process
# of its own, so that its memory figures are its own.
#
#   bash bench/mainform/run_list.sh [BUILD_FOLDER]     (build-bench by default)
set -euo pipefail
bin=${1:-build-bench}/bench/mainform/mainform_bench
run() { "$bin" --benchmark_filter="$1" --benchmark_counters_tabular=true 2>/dev/null | grep '^BM_' || true; }
for pair in "BatchToScreen PeerListToScreen" "FilterToThirdAndBack PeerFilterToThirdAndBack" \
            "SortBySizeAndBack PeerSortBySizeAndBack"; do
  for n in 150 2000 10000 20000 100000; do
    for name in $pair; do run "^BM_${name}/${n}/"; done
  done
done
run '^BM_(Peer)?WheelStep/'
