#!/usr/bin/env bash
# The marks of handed-over tiles on the real screen: a batch hand-off of three ticked tiles to an
# ed2k client registered for ed2k links delivers their links unchanged, and those three tiles,
# and no others, wear the handed-over mark; still so after a category filter, a sort and a
# journey far down the list and back (where their widgets show other tiles meanwhile, unmarked).
E2E_INIT_ARGS="--resources 20000"
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/tile_list.sh"

SORT_BOX="844 375"

# Whether the tile whose top left corner is at ($2, $3) of the main window wears the handed-over
# mark: the green of its check in the row under the status line (x 204 to 236, y 45 to 59 of the
# tile), which no background has.
handed_mark() {
  local n
  n=$(convert "$1" -crop "32x14+$(( $2 + 204 ))+$(( $3 + 45 ))" +repage -depth 8 txt:- |
    sed -n 's/^[0-9]*,[0-9]*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
    awk '$2 > $1 + 60 && $2 > $3 + 30' | wc -l)
  if [ "$n" -ge 20 ]; then echo 1; else echo 0; fi
}
# The marks of the first $2 tiles of a list scrolled to its top, as a word of 0 and 1.
top_marks() {
  local i word=
  for i in $(seq 0 $(( $2 - 1 ))); do
    word+=$(handed_mark "$1" $(( LIST_X + COLUMN_X[i % 2] )) $(( LIST_Y + 10 + TILE_H * (i / 2) )))
  done
  echo "$word"
}
# How many of the tiles wholly in view wear the mark.
marks_in_view() {
  local col top n=0
  for col in 0 1; do
    for top in $(tile_tops "$1" "$col"); do
      n=$(( n + $(handed_mark "$1" $(( LIST_X + COLUMN_X[col] )) $(( LIST_Y + top ))) ))
    done
  done
  echo "$n"
}

register_fake_ed2k_client
start_server --max-results 300
# The first three results, as the window lists them: their links, and their kinds as the
# category buttons know them (by the names' extensions).
"$QF_QFTOOL" search e > "$E2E_TMP/search.out"
grep '^{' "$E2E_TMP/search.out" | awk 'NR <= 3' > "$E2E_TMP/first3"
sed 's/.*"eMuleAddr":"\([^"]*\)".*/\1/' "$E2E_TMP/first3" > "$E2E_TMP/expected"
[ "$(grep -c '^ed2k://' "$E2E_TMP/expected")" = 3 ] || fail "the first three results do not all have links"
kind_of() {
  if grep -qiE '\.(avi|mpeg|mpg|dat|ra|rm|rmvb|mov|qt|asf|wmv|3gp|ts|vob|mkv|tp|mp4)$' <<< "$1"; then echo video
  elif grep -qiE '\.(mp3|wma|aac|ac3|ogg|flac|ape|m4a|amr|midi|mid|mka|cda|voc|aif|svx|snd|vqf)$' <<< "$1"; then echo music
  else echo other; fi
}
kinds=()
while read -r caption; do kinds+=("$(kind_of "$caption")"); done \
  < <(sed 's/.*"Caption":"\([^"]*\)".*/\1/' "$E2E_TMP/first3")
declare -A FILTER_X=([video]=795 [music]=856 [other]=917)

start_client
qf_login demo demo123
wait_main_ready
qf_search "$MAIN" "e"
wait_step search.batch-shown 1 120 || fail "the search did not end with results"
park_pointer
painted_shot "$E2E_TMP/before.png"
[ "$(top_marks "$E2E_TMP/before.png" 8)" = 00000000 ] || fail "tiles wear the mark before any hand-off"

# Tick the first three tiles and press the batch button.
for n in 0 1 2; do
  qf_click "$MAIN" $(( LIST_X + COLUMN_X[n % 2] + BOX_X )) $(( LIST_Y + 10 + TILE_H * (n / 2) + BOX_Y ))
done
qf_click "$MAIN" 651 585
wait_until 60 '[ "$(lines "$E2E_TMP/client-links")" -ge 3 ]' || fail "the registered client did not get three links"
cmp -s <(sort "$E2E_TMP/expected") <(sort "$E2E_TMP/client-links") \
  || fail "the registered client got other links: $(cat "$E2E_TMP/client-links")"
ok "the batch hand-off delivers the three links unchanged"
wait_step handoff.done 1 60 || fail "the batch hand-off did not end"
park_pointer
painted_shot "$E2E_TMP/handed.png" handoff.done
[ "$(top_marks "$E2E_TMP/handed.png" 8)" = 11100000 ] \
  || fail "the marks of the first eight tiles are $(top_marks "$E2E_TMP/handed.png" 8), not 11100000"
cp "$E2E_TMP/handed.png" "$QF_ARTIFACTS/$E2E_NAME-handed-over.png"
handed=$(pixels "$E2E_TMP/handed.png")
ok "the three tiles handed over wear the mark, the others not"

# The first tile's kind alone: the tiles of that kind among the three come first and wear the
# mark, the tiles after them not.
kind=${kinds[0]}
same=0
for k in "${kinds[@]}"; do [ "$k" = "$kind" ] && same=$((same + 1)); done
qf_click "$MAIN" "${FILTER_X[$kind]}" 148
wait_step filter.applied 1 60 || fail "the $kind filter was not applied"
park_pointer
painted_shot "$E2E_TMP/kind.png"
expected_word=$(printf '%*s' "$same" '' | tr ' ' 1)$(printf '%*s' $(( 8 - same )) '' | tr ' ' 0)
[ "$(top_marks "$E2E_TMP/kind.png" 8)" = "$expected_word" ] \
  || fail "under the $kind filter the marks are $(top_marks "$E2E_TMP/kind.png" 8), not $expected_word"
qf_click "$MAIN" 734 148
wait_step filter.applied 2 60 || fail "the 'all' filter was not applied"
park_pointer
painted_shot "$E2E_TMP/all.png"
[ "$(pixels "$E2E_TMP/all.png")" = "$handed" ] || fail "after the filters the list does not look as it did"
ok "the marks follow their tiles through the $kind filter ($same of the three) and back"

# Largest first, then arrival order again.
sorts=$(step_count list.sorted)
qf_click "$MAIN" $SORT_BOX
qf_key Down Down Return
wait_step list.sorted $((sorts + 1)) 60 || fail "choosing largest first did not sort"
park_pointer
painted_shot "$E2E_TMP/sorted.png"
[ "$(pixels "$E2E_TMP/sorted.png")" != "$handed" ] || fail "sorting by size changed nothing"
[ "$(marks_in_view "$E2E_TMP/sorted.png")" -le 3 ] || fail "sorted, more than three tiles wear the mark"
qf_click "$MAIN" $SORT_BOX
qf_key Up Up Return
wait_step list.sorted $((sorts + 2)) 60 || fail "choosing arrival order did not sort"
park_pointer
painted_shot "$E2E_TMP/unsorted.png"
[ "$(pixels "$E2E_TMP/unsorted.png")" = "$handed" ] || fail "back in arrival order the list does not look as it did"
ok "the marks follow their tiles through a sort and back"

# Far down (short of the bottom, where further pages may be offered) and back.
wheel 5 60
painted_shot "$E2E_TMP/far.png"
[ "$(pixels "$E2E_TMP/far.png")" != "$handed" ] || fail "the wheel did not move the list"
[ "$(tile_tops "$E2E_TMP/far.png" 0 | wc -l)" -ge 5 ] || fail "far down the list shows no tiles"
[ "$(marks_in_view "$E2E_TMP/far.png")" = 0 ] || fail "far down, tiles wear a mark they never got"
cp "$E2E_TMP/far.png" "$QF_ARTIFACTS/$E2E_NAME-far-down.png"
wheel 4 80
painted_shot "$E2E_TMP/back.png"
[ "$(pixels "$E2E_TMP/back.png")" = "$handed" ] || fail "back at the top the marks are not as they were"
qf_window_shown "提示" && fail "a box appeared"
ok "the marks stay with their tiles far down the list and back"

close_client_expecting_success
