#!/usr/bin/env bash
# The list's tools with real input: a search, sorted by size, narrowed by a word, the narrowing
# cleared with Esc, an earlier search chosen again from the search field's list, and tiles ticked
# with the keyboard. After each step every shown tile's tick box must take a click at its place
# on the screen. Each step waits for the state the window reports (steps of the test build) or
# shows, never for a time.
E2E_INIT_ARGS="--resources 20000"
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/tile_list.sh"

# The right panel's controls, in main-window coordinates.
SORT_BOX="844 375"
NARROW_EDIT="844 407"

# Ticks every shown tile, then unticks them all with the bottom bar's button; prints the count.
ticks_then_untick() {
  local n
  n=$(tick_all_shown "$1") || exit 1
  qf_click "$MAIN" 597 585
  echo "$n"
}

start_server --max-results 80
start_client
qf_login demo demo123
wait_main_ready

qf_search "$MAIN" "2010"
wait_step search.batch-shown 1 60 || fail "the search shows nothing"
park_pointer
painted_shot "$E2E_TMP/search.png"
[ -n "$(tile_tops "$E2E_TMP/search.png" 0)" ] || fail "the search shows no tile"
first=$(pixels "$E2E_TMP/search.png")
all=$(ticks_then_untick arrival)
[ "$all" -ge 40 ] || fail "the search shows only $all tiles"
ok "a search of $all results, every tile clickable"

# Largest first: the list's picture changes, and every tile is still there and clickable.
sorts=$(step_count list.sorted)
qf_click "$MAIN" $SORT_BOX
qf_key Down Down Return
wait_step list.sorted $((sorts + 1)) 60 || fail "choosing largest first did not sort"
wheel 4 150
painted_shot "$E2E_TMP/sorted.png"
[ "$(pixels "$E2E_TMP/sorted.png")" != "$first" ] || fail "sorting by size changed nothing"
cp "$E2E_TMP/sorted.png" "$QF_ARTIFACTS/$E2E_NAME-sorted.png"
n=$(ticks_then_untick sorted)
[ "$n" = "$all" ] || fail "sorted by size, $n of $all tiles took their clicks"
ok "sorted by size: all $n tiles clickable"

# Narrowed by a word: fewer tiles, each clickable; Esc in the field brings them all back.
narrowings=$(step_count list.narrowed)
qf_key ctrl+f
qf_type "office"
# One narrowing for each letter typed.
wait_step list.narrowed $((narrowings + 6)) 60 || fail "typing a word did not narrow the list"
park_pointer
painted_shot "$E2E_TMP/narrowed.png"
cp "$E2E_TMP/narrowed.png" "$QF_ARTIFACTS/$E2E_NAME-narrowed.png"
n=$(ticks_then_untick narrowed)
[ "$n" -gt 0 ] && [ "$n" -lt "$all" ] || fail "narrowed by a word, $n of $all tiles show"
ok "narrowed by a word: $n of $all tiles, all clickable"
narrowings=$(step_count list.narrowed)
qf_click "$MAIN" $NARROW_EDIT
qf_key Escape
wait_step list.narrowed $((narrowings + 1)) 60 || fail "Esc did not clear the narrowing"
n=$(ticks_then_untick cleared)
[ "$n" = "$all" ] || fail "after Esc, $n of $all tiles show"
ok "Esc clears the narrowing: all $n tiles clickable"

# Back to arrival order, another search, then the first one chosen from the field's list: the
# same list as the first time.
sorts=$(step_count list.sorted)
qf_click "$MAIN" $SORT_BOX
qf_key Up Up Return
wait_step list.sorted $((sorts + 1)) 60 || fail "choosing arrival order did not sort"
qf_search "$MAIN" "1999"
wait_step search.batch-shown 2 60 || fail "the second search shows nothing"
qf_click "$MAIN" 303 60
qf_key ctrl+a BackSpace Down
import -window root "$QF_ARTIFACTS/$E2E_NAME-recent.png"
qf_key Down Down Return
wait_step search.batch-shown 3 60 || fail "choosing a recent search started none"
park_pointer
shot_until "$E2E_TMP/again.png" '[ "$(pixels "$E2E_TMP/again.png")" = "$first" ]' ||
  fail "the recent search did not bring back the first list"
n=$(ticks_then_untick again)
[ "$n" = "$all" ] || fail "after the recent search, $n of $all tiles took their clicks"
ok "an earlier search chosen from the field's list shows its $n tiles again"

# The keyboard: a click ticks the first tile and gives it the focus, Right goes to the second,
# Space ticks it; Ctrl+A ticks every shown tile.
wheel 4 150
qf_click "$MAIN" $(( LIST_X + COLUMN_X[0] + BOX_X )) $(( LIST_Y + 10 + BOX_Y ))
qf_key Right space
park_pointer
first_two() { echo "$(column_tiles "$1" 0 | head -1 | cut -d' ' -f2)$(column_tiles "$1" 1 | head -1 | cut -d' ' -f2)"; }
shot_until "$E2E_TMP/keys.png" '[ "$(first_two "$E2E_TMP/keys.png")" = 11 ]' ||
  fail "a click and Right, Space did not tick the first two tiles"
cp "$E2E_TMP/keys.png" "$QF_ARTIFACTS/$E2E_NAME-keyboard.png"
[ "$(column_tiles "$E2E_TMP/keys.png" 0 | sed -n 2p | cut -d' ' -f2)" = 0 ] || fail "Space ticked more than one tile"
qf_key ctrl+a
shot_until "$E2E_TMP/all.png" '[ "$(unticked_in_view "$E2E_TMP/all.png")" = 0 ]' ||
  fail "Ctrl+A left $(unticked_in_view "$E2E_TMP/all.png") tiles in view unticked"
ok "keyboard: Right and Space tick the second tile, Ctrl+A ticks all"

close_client_expecting_success
