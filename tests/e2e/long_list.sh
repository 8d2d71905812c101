#!/usr/bin/env bash
# A list of 10,000 results under real input: wheel bursts to its bottom and back; the tick box of
# every tile in view clicked at its place on the screen after the list went far and came back;
# those ticks still there after another journey, and none on the tiles far down; the keyboard
# focus moved through 200 tiles and back; a context menu opened on a tile while the wheel turns,
# and its tick entry used. The client must survive all of it without a box.
E2E_INIT_ARGS="--resources 20000"
. "$(dirname "$0")/common.sh"

. "$(dirname "$0")/tile_list.sh"

start_server --max-results 10000
start_client
qf_login demo demo123
wait_main_ready

qf_search "$MAIN" "e"
wait_step search.batch-shown 1 600 || fail "the search did not end"
park_pointer
painted_shot "$E2E_TMP/top.png"
top=$(pixels "$E2E_TMP/top.png")
[ "$(tile_tops "$E2E_TMP/top.png" 0 | wc -l)" -ge 5 ] || fail "the search shows no full screen of tiles"

# Bursts of the wheel (button 5 down, 4 up) until the list moves no more; prints how many of them
# moved it, and leaves a picture of where it ended in end-$1.png.
to_end() {
  local button=$1 shot="$E2E_TMP/end-$1.png" scrolls bursts=0
  while :; do
    scrolls=$(step_count list.scrolled)
    wheel "$button" 300 2
    [ "$(step_count list.scrolled)" = "$scrolls" ] && break
    bursts=$((bursts + 1))
    [ $bursts -lt 100 ] || fail "the list does not end"
  done
  painted_shot "$shot"
  qf_window_shown "提示" && fail "a box appeared while the wheel turned"
  kill -0 "$CLIENT_PID" 2>/dev/null || fail "the client died while the wheel turned"
  echo "$bursts"
}

# The tiles in view and their ticks, as "top ticked" lines of both columns.
in_view() { for col in 0 1; do column_tiles "$1" "$col" | sed "s/^/$col /"; done; }

bursts=$(to_end 5) || exit 1
# 10,000 tiles in two columns of 65-pixel rows take some 2,700 notches.
[ "$bursts" -ge 8 ] || fail "the list ended after $bursts bursts of the wheel: too short for 10,000 results"
bottom_shot="$E2E_TMP/end-5.png"
[ "$(tile_tops "$bottom_shot" 0 | wc -l)" -ge 5 ] || fail "the bottom of the list shows no tiles"
to_end 4 > /dev/null || exit 1
[ "$(pixels "$E2E_TMP/end-4.png")" = "$top" ] || fail "back at the top, the list does not look as it did"
ok "wheel bursts to the bottom of 10,000 results ($bursts bursts) and back to the same top"

# Every tile in view takes its tick, clicked at its place.
clicks=0
while read -r col tiletop tick; do
  [ "$tick" = 0 ] || fail "a tile was ticked before any click"
  qf_click "$MAIN" $(( LIST_X + COLUMN_X[col] + BOX_X )) $(( LIST_Y + tiletop + BOX_Y ))
  clicks=$((clicks + 1))
done < <(in_view "$E2E_TMP/end-4.png")
park_pointer
[ "$clicks" -ge 10 ] || fail "only $clicks tiles in view"
# Each click ticks its tile once the window has taken it.
shot_until "$E2E_TMP/ticked.png" '[ "$(in_view "$E2E_TMP/ticked.png" | awk '"'"'$3 == 0'"'"' | wc -l)" = 0 ]' ||
  fail "a tile in view did not tick"
ticked=$(pixels "$E2E_TMP/ticked.png")
ok "$clicks tiles in view ticked by clicks on their boxes after the list went far and back"

# Far away the tiles show their own ticks (none), and back at the top the ticks are all there.
to_end 5 > /dev/null || exit 1
[ "$(in_view "$E2E_TMP/end-5.png" | awk '$3 == 1' | wc -l)" = 0 ] || fail "tiles far down show ticks they never had"
to_end 4 > /dev/null || exit 1
[ "$(pixels "$E2E_TMP/end-4.png")" = "$ticked" ] || fail "back at the top the ticked tiles do not look as they did"
ok "the ticks stay with their tiles across the list and back"

# The focus frame's colour in the list's left column of pixels, where a focused tile of the first
# column has the frame's left edge: how many pixels of it.
# The focus frame's black (between its white dashes) on the left edge of the first column's tiles:
# the tile pictures have none there.
focus_pixels() {
  column_pixels "$1" "${COLUMN_X[0]}" | awk '$2 == 0 && $3 == 0 && $4 == 0' | wc -l
}
[ "$(focus_pixels "$E2E_TMP/ticked.png")" = 0 ] || fail "the tiles show the focus frame's colour without a focus"
# A click on the first tile's box gives it the focus (and takes its tick); Right walks 200 tiles.
qf_click "$MAIN" $(( LIST_X + COLUMN_X[0] + BOX_X )) $(( LIST_Y + 10 + BOX_Y ))
park_pointer
moves=$(step_count list.focus-moved)
xdotool key --delay 20 --repeat 200 Right
wait_step list.focus-moved $((moves + 200)) 60 || fail "Right moved the focus $(($(step_count list.focus-moved) - moves)) of 200 times"
painted_shot "$E2E_TMP/focus-200.png" list.focus-moved
[ "$(pixels "$E2E_TMP/focus-200.png")" != "$ticked" ] || fail "200 tiles on, the list did not move"
[ "$(focus_pixels "$E2E_TMP/focus-200.png")" -ge 8 ] || fail "the 201st tile (first column) wears no focus frame in view"
xdotool key space
# Space ticks the focused tile once the window has taken it; in view none was ticked before.
ticked_in_view() { in_view "$1" | awk '$3 == 1' | wc -l; }
shot_until "$E2E_TMP/focus-200-ticked.png" '[ "$(ticked_in_view "$E2E_TMP/focus-200-ticked.png")" != 0 ]' ||
  fail "Space did not tick the focused tile"
[ "$(ticked_in_view "$E2E_TMP/focus-200-ticked.png")" = 1 ] || fail "Space did not tick the focused tile alone"
moves=$(step_count list.focus-moved)
xdotool key --delay 20 --repeat 200 Left
wait_step list.focus-moved $((moves + 200)) 60 || fail "Left moved the focus $(($(step_count list.focus-moved) - moves)) of 200 times"
painted_shot "$E2E_TMP/focus-0.png" list.focus-moved
[ "$(focus_pixels "$E2E_TMP/focus-0.png")" -ge 8 ] || fail "back 200 tiles, the first tile wears no focus frame"
[ "$(in_view "$E2E_TMP/focus-0.png" | awk '$3 == 0' | wc -l)" = 1 ] || fail "the first tile alone should be unticked"
ok "the keyboard focus walked 200 tiles down the list and back"

# A context menu on the second tile, and the wheel turned while it is open; whatever the menu
# does with the wheel, Escape closes it and the list stays sound.
menus=$(step_count menu.painted) closed=$(step_count tile.menu-closed)
xdotool mousemove --window "$MAIN" $(( LIST_X + COLUMN_X[1] + 100 )) $(( LIST_Y + 20 )) click 3
wait_step menu.painted $((menus + 1)) 60 || fail "a right click on a tile opened no menu"
xdotool click --repeat 40 --delay 20 5
xdotool key Escape
wait_step tile.menu-closed $((closed + 1)) 60 || fail "Escape did not close the tile's menu"
qf_window_shown "提示" && fail "a box appeared with the menu"
kill -0 "$CLIENT_PID" 2>/dev/null || fail "the client died with a menu open"
to_end 5 > /dev/null || exit 1
to_end 4 > /dev/null || exit 1
[ "$(in_view "$E2E_TMP/end-4.png" | awk '$3 == 0' | wc -l)" = 1 ] || fail "the ticks changed with the menu"
# Its last entry ("取消勾选" on a ticked tile) takes the tick of the second tile.
menus=$(step_count menu.painted) closed=$(step_count tile.menu-closed)
xdotool mousemove --window "$MAIN" $(( LIST_X + COLUMN_X[1] + 100 )) $(( LIST_Y + 20 )) click 3
wait_step menu.painted $((menus + 1)) 60 || fail "a right click on a tile opened no menu"
xdotool key Up Return
wait_step tile.menu-closed $((closed + 1)) 60 || fail "the menu's entry did not close the menu"
park_pointer
to_end 5 > /dev/null || exit 1
to_end 4 > /dev/null || exit 1
[ "$(in_view "$E2E_TMP/end-4.png" | awk '$3 == 0' | wc -l)" = 2 ] || fail "the menu's entry did not take the tile's tick"
ok "a context menu on a tile with the wheel turning, then its tick entry"

close_client_expecting_success
ok "closed"
