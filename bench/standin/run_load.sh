#!/usr/bin/env bash
# Load test of the stand-in server's search: an optimised build of the server and of
# standin_load; for every catalogue size, a sample catalogue made by init, the server on a free
# loopback port, then standin_load twice: each kind of search alone (the server's CPU time per
# search, the median of QF_LOAD_ROUNDS rounds), then the mix of all kinds from 4 connections
# (searches per second; these depend on what else the machine runs, the CPU times do not).
#
#   QF_LOAD_RESOURCES  catalogue sizes (default "100000"), e.g. "100000 1000000 3000000"
#   QF_LOAD_DATA       a folder that keeps the catalogues between runs (DATA/SIZE; made when
#                      missing); default: fresh ones in a temporary folder
#   QF_LOAD_SERVER     the server program to measure (default: this tree's optimised build),
#                      e.g. an older build, to compare on catalogues of its own making
#   QF_LOAD_SERVE_ARGS further options for serve, e.g. "--max-results 100" (answers as short as
#                      the search API's were before it answered every match up to 2,000)
#   QF_LOAD_DATABASE   a postgresql:// URL: the catalogue in that PostgreSQL database (one size
#                      only; made by init when the database holds no catalogue yet), e.g.
#                      postgresql://$USER@/quillfen?host=/run/postgresql
#   QF_LOAD_SERVERS    serve processes on the one database (default 1), each connection of the
#                      load to the next; their CPU times are added
#   QF_LOAD_CONNECTIONS connections of the load at once (default 4; more to keep several
#                      servers busy)
# With QF_LOAD_DATABASE on this machine (its data folder readable), the CPU time per search of
# the database server's processes is shown beside the servers' ("db us/req").
#   QF_LOAD_ROUNDS, QF_LOAD_REQUESTS (7 rounds of 500 per kind), QF_LOAD_MIX (20000), QF_LOAD_THREADS (8)
# Extra arguments go to both runs of standin_load.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/standin-serving.sh
. scripts/standin-serving.sh
build=${QF_LOAD_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQF_BUILD_TESTS=OFF -DQF_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target quillfen-standin standin_load
server=${QF_LOAD_SERVER:-$build/tools/standin/quillfen-standin}
tmp=$(mktemp -d)
data=${QF_LOAD_DATA:-$tmp}
database=${QF_LOAD_DATABASE:-}
servers=${QF_LOAD_SERVERS:-1}
server_pids=()
stop_server() {
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  server_pids=()
}
trap 'stop_server; rm -rf "$tmp"' EXIT
status=0
for size in ${QF_LOAD_RESOURCES:-100000}; do
  folder="$data/$size"
  database_args=()
  database_pid_args=()
  if [ -n "$database" ]; then
    database_args=(--database "$database")
    held=$(psql "$database" -Atc "SELECT count(*) FROM resources" 2>/dev/null || true)
    if [ -z "$held" ]; then
      echo "== making a catalogue of $size resources in $database"
      /usr/bin/time -f "init: %e s wall, %U s user, %S s system" "$server" init "$folder" --resources "$size" \
        "${database_args[@]}" >/dev/null
    elif [ "$held" != "$size" ]; then
      echo "$database holds $held resources, not $size" >&2; exit 1
    fi
    described="$(psql "$database" -Atc "SELECT pg_size_pretty(pg_database_size(current_database()))") PostgreSQL database"
    postmaster=$(head -n 1 "$(psql "$database" -Atc "SHOW data_directory" 2>/dev/null)/postmaster.pid" 2>/dev/null || true)
    [ -n "$postmaster" ] && database_pid_args=(--database-pid "$postmaster")
  else
    if [ ! -f "$folder/standin.sqlite" ]; then
      echo "== making a catalogue of $size resources in $folder"
      /usr/bin/time -f "init: %e s wall, %U s user, %S s system" "$server" init "$folder" --resources "$size" >/dev/null
    fi
    described="$(du -ch "$folder"/standin*.sqlite | tail -n 1 | cut -f1) database"
  fi
  ports=""
  pids=""
  for n in $(seq "$servers"); do
    # shellcheck disable=SC2086 # the options are words
    "$server" serve "$folder" --port 0 --threads "${QF_LOAD_THREADS:-8}" ${QF_LOAD_SERVE_ARGS:-} "${database_args[@]}" \
      >"$tmp/serve$n.out" 2>"$tmp/serve$n.err" &
    server_pids+=($!)
    port=$(qf_wait_serving "$tmp/serve$n.out" "${server_pids[-1]}" 120) || { cat "$tmp/serve$n.err"; exit 1; }
    ports="${ports:+$ports,}$port"
    pids="${pids:+$pids,}${server_pids[-1]}"
  done
  echo "== $size resources ($described), $servers x $server ${QF_LOAD_SERVE_ARGS:-}"
  load=("$build/bench/standin/standin_load" --port "$ports" --server-pid "$pids" "${database_pid_args[@]}"
    --connections "${QF_LOAD_CONNECTIONS:-4}")
  "${load[@]}" --kind each --rounds "${QF_LOAD_ROUNDS:-7}" --requests "${QF_LOAD_REQUESTS:-500}" "$@" || status=$?
  "${load[@]}" --kind mix --requests "${QF_LOAD_MIX:-20000}" "$@" | tail -n 3 || status=$?
  stop_server
done
echo "machine load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
exit $status
