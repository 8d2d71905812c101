#!/usr/bin/env bash
# Load test of the stand-in server's search API: an optimised build of the server and of
# standin_load, a fresh 100,000-resource catalogue in a temporary folder, the server on a free
# loopback port, then a bounded run of standin_load. Extra arguments go to standin_load
# (default: 4 connections, 20000 searches, a new connection per search as the client makes them).
#
# With QF_LOAD_INSTRUCTIONS=1 the server runs under callgrind, counting its instructions while the
# load runs only, and the script reports them per search; give fewer searches then (valgrind is
# some fifty times slower), for example --requests 500.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${QF_LOAD_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQF_BUILD_TESTS=OFF -DQF_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target quillfen-standin standin_load
data=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$data"
}
trap cleanup EXIT
"$build/tools/standin/quillfen-standin" init "$data/standin" --resources "${QF_LOAD_RESOURCES:-100000}"
counting=()
if [ -n "${QF_LOAD_INSTRUCTIONS:-}" ]; then
  counting=(valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$data/callgrind.out")
fi
"${counting[@]}" "$build/tools/standin/quillfen-standin" serve "$data/standin" --port 0 --threads "${QF_LOAD_THREADS:-8}" >"$data/serve.out" 2>"$data/serve.err" &
server_pid=$!
for _ in $(seq 600); do
  port=$(grep -o '127\.0\.0\.1:[0-9]*' "$data/serve.out" 2>/dev/null | cut -d: -f2 || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$data/serve.err"; exit 1; }
# The server's own CPU time (user + system) per search does not depend on what else the machine
# runs; the searches per second and latencies do.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$server_pid/stat"; }
before=$(cpu_ticks)
status=0
[ ${#counting[@]} -gt 0 ] && callgrind_control -i on "$server_pid" > /dev/null
"$build/bench/standin/standin_load" --port "$port" "$@" | tee "$data/load.out" || status=$?
after=$(cpu_ticks)
searches=$(awk '/searches over/ {print $1}' "$data/load.out")
if [ ${#counting[@]} -gt 0 ]; then
  callgrind_control -d "$server_pid" > /dev/null
  instructions=$(awk '/^(summary|totals):/ {print $2; exit}' "$data"/callgrind.out.*)
  awk -v i="$instructions" -v n="${searches:-1}" 'BEGIN { printf "server instructions: %.0f per search\n", i / n }'
fi
awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v n="${searches:-1}" \
  'BEGIN { printf "server CPU: %.0f us per search\n", t / hz / n * 1e6 }'
echo "machine load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
exit $status
