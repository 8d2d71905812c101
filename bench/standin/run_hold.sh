#!/usr/bin/env bash
# Does the stand-in server hold under clients that do not play along? On a sample catalogue
# (QF_HOLD_RESOURCES, 100000), the server on a free loopback port, then standin_load twice:
#   1. normal searches from 4 connections while 512 idle and 64 slow connections are open
#      (QF_HOLD_REQUESTS searches, 2000): p99 and failures (a search without an answer in 10 s fails);
#   2. a burst of 10,000 searches from 64 connections, each a new connection: p99 and the
#      kernel's listen queue overflows (each one costs a client a second before it tries again).
#   QF_LOAD_SERVER  the server program (default: this tree's optimised build), e.g. an older build
#   QF_HOLD_SERVER_CPUS, QF_HOLD_LOAD_CPUS  taskset CPU lists for the server and the load (0-1, 2-3)
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/standin-serving.sh
. scripts/standin-serving.sh
build=${QF_LOAD_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQF_BUILD_TESTS=OFF -DQF_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target quillfen-standin standin_load
server=${QF_LOAD_SERVER:-$build/tools/standin/quillfen-standin}
load=$build/bench/standin/standin_load
tmp=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
"$server" init "$tmp/data" --resources "${QF_HOLD_RESOURCES:-100000}" >/dev/null
taskset -c "${QF_HOLD_SERVER_CPUS:-0-1}" "$server" serve "$tmp/data" --port 0 >"$tmp/serve.out" 2>"$tmp/serve.err" &
pid=$!
port=$(qf_wait_serving "$tmp/serve.out" "$pid") || { cat "$tmp/serve.err"; exit 1; }
status=0
echo "== $server: normal searches beside 512 idle and 64 slow connections"
taskset -c "${QF_HOLD_LOAD_CPUS:-2-3}" "$load" --port "$port" --server-pid "$pid" --kind mix --connections 4 \
  --requests "${QF_HOLD_REQUESTS:-2000}" --idle 512 --slow 64 || status=$?
echo "== $server: a burst of 10,000 searches from 64 connections"
taskset -c "${QF_HOLD_LOAD_CPUS:-2-3}" "$load" --port "$port" --server-pid "$pid" --kind mix --connections 64 \
  --requests 10000 || status=$?
echo "machine load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
exit $status
