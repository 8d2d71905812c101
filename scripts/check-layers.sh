#!/usr/bin/env bash
# Lists the include edges between the folders of src/ and fails on one that runs against the
# layer order. Every library's include path is src/, so this check is what keeps the folders
# from including each other in a circle.
#
# The layers, lowest first; a folder may include its own layer and the layers below it, never one
# above:
#   0 platform   the system's services (threads, window messages, files, the message numbers)
#   1 util       small helpers over the platform
#   2 net        the HTTP client, its two forms, the encoders
#   3 settings   the settings module and the records the threads and windows share
#   4 html, search, login, update
#   5 results    the result tile
#   6 app        the main window and the entry point
# Folders of one layer are independent of each other, except for the edges listed in SAME_LAYER:
# the search reads result pages with the HTML parser. An edge between two folders of one layer
# that is not listed fails, so a circle between them cannot form unnoticed. A folder of src/ that
# is not in the table fails too: a new folder gets its place here first.
#
# Usage: scripts/check-layers.sh [SRC_DIR]   (default: src/ beside this script)
# Prints every edge with the number of includes that make it; exits 1 on a wrong edge.
set -euo pipefail

src=${1:-"$(dirname "$0")/../src"}

declare -A LAYER=(
  [platform]=0 [util]=1 [net]=2 [settings]=3
  [html]=4 [search]=4 [login]=4 [update]=4
  [results]=5 [app]=6
)
SAME_LAYER=("search>html")

status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [[ -z ${LAYER[$folder]+set} ]]; then
    echo "src/$folder: not in the layer table of $(basename "$0")"
    status=1
  fi
done

# "from to count" for every include of another folder's header.
edges=$(
  cd "$src"
  grep -rHo --include='*.h' --include='*.cpp' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' . |
    sed -E 's|^\./([^/]+)/.*"([^"/]+)/$|\1 \2|' |
    awk '$1 != $2' | sort | uniq -c | awk '{ print $2, $3, $1 }'
)

while read -r from to count; do
  [[ -z $from ]] && continue
  # Includes of folders that are not ours (a library's "name/header.h") are not edges.
  [[ -d $src/$to ]] || continue
  verdict=ok
  if [[ -n ${LAYER[$from]+set} && -n ${LAYER[$to]+set} ]]; then
    if ((LAYER[$from] < LAYER[$to])); then
      verdict="WRONG: $from (layer ${LAYER[$from]}) includes the higher $to (layer ${LAYER[$to]})"
    elif ((LAYER[$from] == LAYER[$to])) && [[ " ${SAME_LAYER[*]} " != *" $from>$to "* ]]; then
      verdict="WRONG: $from and $to share layer ${LAYER[$from]}, and $from>$to is not allowed"
    fi
  fi
  printf '%-9s -> %-9s %4d  %s\n' "$from" "$to" "$count" "$verdict"
  if [[ $verdict != ok ]]; then
    status=1
    # Name the includes that make the wrong edge.
    (cd "$src" && grep -rn --include='*.h' --include='*.cpp' -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$to/" "$from" |
      sed 's/^/    src\//')
  fi
done <<<"$edges"

exit $status
