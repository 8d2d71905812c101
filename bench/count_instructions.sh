#!/usr/bin/env bash
# Instructions per item of any Google Benchmark program in bench/, counted by valgrind: exact and
# repeatable, where times on a shared machine are not.
#
#   bash bench/count_instructions.sh BENCH_PROGRAM [FILTER] [-- MORE_BENCHMARK_ARGUMENTS]
#   e.g. bash bench/count_instructions.sh build-rel/bench/html/html_bench 'Ours|Lexbor'
#
# Each benchmark runs its timed loop once (or as often as it fixes with Iterations) under
# callgrind. Counting starts when the loop starts and stops when it ends, so loading a corpus,
# building fixtures and what a benchmark measures after its loop are left out; work inside the
# loop that a benchmark pauses the clock for is counted. The items of an iteration are taken from
# the benchmark's own SetItemsProcessed and SetBytesProcessed figures; for a benchmark with both
# the script reports instructions per item and per byte.
#
# With QF_PROFILE_DIR set, the callgrind profiles of the loops are kept there (callgrind.out.1 for
# the first benchmark, ...), for callgrind_annotate or kcachegrind.
set -euo pipefail
if [ $# -lt 1 ]; then
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
program=$1
shift
filter=.
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  filter=$1
  shift
fi
[ "${1:-}" = "--" ] && shift
for tool in valgrind jq; do
  command -v "$tool" > /dev/null || { echo "error: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Widget benchmarks run on Qt's offscreen platform unless the caller chose one.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
valgrind --tool=callgrind --cache-sim=no --branch-sim=no \
  --callgrind-out-file="$tmp/callgrind.out" \
  --zero-before='benchmark::State::StartKeepRunning()' \
  --dump-before='benchmark::State::FinishKeepRunning()' \
  "$program" --benchmark_filter="$filter" --benchmark_min_time=0 --benchmark_repetitions=1 \
  --benchmark_out="$tmp/results.json" --benchmark_out_format=json "$@" > "$tmp/stdout" 2> "$tmp/valgrind.log" \
  || { cat "$tmp/valgrind.log" >&2; exit 1; }
if [ -n "${QF_PROFILE_DIR:-}" ]; then
  mkdir -p "$QF_PROFILE_DIR"
  cp "$tmp"/callgrind.out.* "$QF_PROFILE_DIR"/
fi

# One dump per benchmark, in the order the benchmarks ran: callgrind.out.1, .2, ...
dumps=()
for n in $(seq 1 1000); do
  [ -f "$tmp/callgrind.out.$n" ] || break
  dumps+=("$tmp/callgrind.out.$n")
done
count=$(jq '.benchmarks | length' "$tmp/results.json")
if [ "$count" -ne "${#dumps[@]}" ]; then
  echo "error: $count benchmarks ran but callgrind wrote ${#dumps[@]} loop counts" >&2
  exit 1
fi

printf '%-44s %16s %10s %14s %10s %14s\n' benchmark instructions items instr/item bytes instr/byte
for i in $(seq 0 $((count - 1))); do
  instructions=$(awk '/^(summary|totals):/ {print $2; exit}' "${dumps[$i]}")
  # Rates are per second of the benchmark's clock: manual and real time where the name says so,
  # CPU time otherwise. Rate times the time of the whole run gives the items of the run.
  jq -r --argjson i "$i" --argjson ir "$instructions" '
    .benchmarks[$i] as $b
    | ({"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[$b.time_unit]) as $unit
    | (if ($b.name | test("/(manual|real)_time$")) then $b.real_time else $b.cpu_time end) as $t
    | ($t * $unit * $b.iterations) as $seconds
    | (if $b.items_per_second then ($b.items_per_second * $seconds + 0.5 | floor) else null end) as $items
    | (if $b.bytes_per_second then ($b.bytes_per_second * $seconds + 0.5 | floor) else null end) as $bytes
    | [$b.name, $ir,
       ($items // "-"), (if $items and $items > 0 then ($ir / $items * 10 | round / 10) else "-" end),
       ($bytes // "-"), (if $bytes and $bytes > 0 then ($ir / $bytes * 100 | round / 100) else "-" end)]
    | @tsv' "$tmp/results.json"
done | while IFS=$'\t' read -r name ir items per_item bytes per_byte; do
  printf '%-44s %16s %10s %14s %10s %14s\n' "$name" "$ir" "$items" "$per_item" "$bytes" "$per_byte"
done
