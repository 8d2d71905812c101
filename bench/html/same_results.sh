#!/usr/bin/env bash
# Checks that a change to the HTML parser changed no result. `qftool htmldump` runs on every page
# of a corpus and on the pages of the fuzz target's seed inputs, with each parse method (with
# closing-tag records and events, and without), and `qftool scrape` reads each page as a result
# page; the outputs of two builds must be equal byte for byte.
#
#   bash bench/html/same_results.sh --record QFTOOL DIR [CORPUS]   keeps the outputs of one build
#   bash bench/html/same_results.sh OLD NEW [CORPUS]               compares two builds
#
# OLD and NEW are qftool programs or folders written with --record. CORPUS defaults to
# /usr/share/doc (every *.htm* file under it). Exits 1 when any output differs.
set -euo pipefail
record=no
if [ "${1:-}" = "--record" ]; then
  record=yes
  shift
fi
[ $# -ge 2 ] || { sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
old=$1 new=$2 corpus=${3:-/usr/share/doc}
cd "$(dirname "$0")/../.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

pages=()
labels=()
while IFS= read -r -d '' page; do pages+=("$page"); labels+=("$page"); done \
  < <(find -L "$corpus" -name '*.htm*' -type f -print0 | sort -z)

# A fuzz input is one option byte and the page: the page as the fuzz target hands it on.
n=0
for input in fuzz/corpus/html_parser/*; do
  options=$(head -c1 "$input" | od -An -tu1 | tr -d ' ')
  page="$tmp/fuzz-$n-$(basename "$input")"
  if (( options & 8 )); then
    printf '%s' '<table style="width:700px;word-break:break-all;word-wrap:break-word" border="0" cellpadding="0" cellspacing="0"><tr><td>' > "$page"
  else
    : > "$page"
  fi
  tail -c +2 "$input" >> "$page"
  pages+=("$page")
  labels+=("$input")
  n=$((n + 1))
done

option_sets=("" "--events" "--method all --closing --events" "--method all" "--method text --closing --events"
             "--method text" "--method tags --closing")

# Writes the outputs of one build for every case into a folder, one file per case.
run_all() {
  local qftool=$1 out=$2 k=0 i page options
  mkdir -p "$out"
  for i in "${!pages[@]}"; do
    page=${pages[$i]}
    for options in "${option_sets[@]}" scrape; do
      if [ "$options" = scrape ]; then
        "$qftool" scrape "$page" --url http://site/s.php --keywords k > "$out/$k" 2>&1 || echo "exit $?" >> "$out/$k"
      else
        # shellcheck disable=SC2086
        "$qftool" htmldump "$page" $options > "$out/$k" 2>&1 || echo "exit $?" >> "$out/$k"
      fi
      echo "${labels[$i]} $options" >> "$out/cases"
      k=$((k + 1))
    done
  done
}

outputs_of() {
  if [ -d "$1" ]; then echo "$1"; else run_all "$1" "$tmp/$2"; echo "$tmp/$2"; fi
}

if [ "$record" = yes ]; then
  rm -rf "$new"
  run_all "$old" "$new"
  echo "recorded $(wc -l < "$new/cases") outputs in $new"
  exit 0
fi
old_out=$(outputs_of "$old" old)
new_out=$(outputs_of "$new" new)
if ! cmp -s "$old_out/cases" "$new_out/cases"; then
  echo "the two runs saw different cases (another corpus?)"
  exit 1
fi
differ=0
k=0
while IFS= read -r case; do
  if ! cmp -s "$old_out/$k" "$new_out/$k"; then
    echo "differs: $case"
    differ=1
  fi
  k=$((k + 1))
done < "$old_out/cases"
echo "$k outputs compared: $([ "$differ" = 0 ] && echo "all equal" || echo "DIFFERENCES")"
exit "$differ"
