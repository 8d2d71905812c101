#!/usr/bin/env bash
# Import of ed2k link files into the stand-in server's catalogue: an optimised build, a file of
# QF_IMPORT_LINKS (default 1,000,000) generated links, imported into a fresh data folder
# (of QF_IMPORT_BASE sample resources, default 1), then the same file again (every link a
# duplicate), then a file of 10,000 links in which every 100th line is bad. Prints the wall,
# user and system time of each import and what import reported.
#
#   QF_IMPORT_DATABASE  a postgresql:// URL of a database without a catalogue: the catalogue is
#                       made there instead of in the data folder's SQLite database
#   QF_IMPORT_SERVER    the server program to measure (default: this tree's optimised build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${QF_LOAD_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQF_BUILD_TESTS=OFF -DQF_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target quillfen-standin standin_links
standin=${QF_IMPORT_SERVER:-$build/tools/standin/quillfen-standin}
database_args=()
[ -n "${QF_IMPORT_DATABASE:-}" ] && database_args=(--database "$QF_IMPORT_DATABASE")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
links=${QF_IMPORT_LINKS:-1000000}
"$build/bench/standin/standin_links" "$links" >"$tmp/links.txt"
"$build/bench/standin/standin_links" 10000 --bad-every 100 >"$tmp/bad.txt"
"$standin" init "$tmp/data" --resources "${QF_IMPORT_BASE:-1}" "${database_args[@]}" >/dev/null
run() {
  echo "== import $1 ($(wc -l <"$2") lines, $(du -h "$2" | cut -f1))"
  /usr/bin/time -f "%e s wall, %U s user, %S s system, %M KB peak memory" "$standin" import "$tmp/data" "$2" "${database_args[@]}" \
    2>"$tmp/err" || true
  echo "bad lines reported: $(grep -c ': the size is not' "$tmp/err" || true)"
  tail -n 2 "$tmp/err"
}
run "of $links generated links" "$tmp/links.txt"
run "of the same file again" "$tmp/links.txt"
run "of a file with bad lines" "$tmp/bad.txt"
if [ -n "${QF_IMPORT_DATABASE:-}" ]; then
  echo "database: $(psql "$QF_IMPORT_DATABASE" -Atc "SELECT pg_size_pretty(pg_database_size(current_database()))")"
else
  echo "database: $(du -ch "$tmp/data/standin.sqlite" "$tmp/data/standin-index.sqlite" | tail -n 1 | cut -f1)"
fi
echo "machine load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
