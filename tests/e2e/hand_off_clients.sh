#!/usr/bin/env bash
# The batch hand-off of three ticked tiles reaches whichever ed2k client there is: a client
# registered for ed2k links through a .desktop file and mimeapps.list gets the three links
# unchanged; without one, an "ed2k" tool on the PATH gets them; with neither, the box names the
# cause. The client starts afresh for each case, as it reads the registered clients once.
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/tile_list.sh"

start_server
# The first three results of "the", as the window lists them: the links the client must get.
first_links the 3 > "$E2E_TMP/expected"
[ "$(wc -l < "$E2E_TMP/expected")" = 3 ] || fail "the search has fewer than three results with links"

# A fake tool that writes its arguments, one a line, to its own file; the fake client
# (register_fake_ed2k_client) writes them to $E2E_TMP/client-links.
mkdir -p "$E2E_TMP/fakebin"
cat > "$E2E_TMP/fakebin/ed2k" <<SCRIPT
#!/bin/sh
for link in "\$@"; do printf '%s\n' "\$link" >> "$E2E_TMP/tool-links"; done
SCRIPT
chmod +x "$E2E_TMP/fakebin/ed2k"

# Starts the client with PATH $1, logs in, searches, ticks the first three tiles and clicks the
# batch button.
hand_off_three() {
  PATH=$1 start_client
  qf_login demo demo123
  wait_main_ready
  qf_search "$MAIN" "the"
  wait_step search.batch-shown "$MAIN_READY_COUNT" 120 || fail "the search did not end with results"
  local n
  for n in 0 1 2; do qf_click "$MAIN" $(( $(tile_x $n) + 271 )) $(( $(tile_y $n) + 9 )); done
  qf_click "$MAIN" 651 585
}
restart() { close_client_expecting_success; }

register_fake_ed2k_client
hand_off_three "$PATH"
# A client that takes one link (%u) is started once per link; the three may end in any order.
wait_until 60 '[ "$(lines "$E2E_TMP/client-links")" -ge 3 ]' || fail "the registered client did not get three links"
cmp -s <(sort "$E2E_TMP/expected") <(sort "$E2E_TMP/client-links") \
  || fail "the registered client got other links: $(cat "$E2E_TMP/client-links")"
[ ! -e "$E2E_TMP/tool-links" ] && [ ! -s "$LINKS" ] || fail "a registered client, yet the tool got links"
ok "the registered ed2k client gets the three links unchanged"
restart

unregister_fake_ed2k_client
hand_off_three "$E2E_TMP/fakebin:$PATH"
wait_until 60 '[ "$(lines "$E2E_TMP/tool-links")" -ge 3 ]' || fail "the ed2k tool did not get three links"
cmp -s "$E2E_TMP/expected" "$E2E_TMP/tool-links" || fail "the tool got other links: $(cat "$E2E_TMP/tool-links")"
[ "$(lines "$E2E_TMP/client-links")" = 3 ] || fail "the unregistered client got links"
ok "without a registered client, the ed2k tool gets the three links in list order"
restart

# Neither: the box names the cause (its text is checked by the window's tests; here the error
# log's line of the same failure).
hand_off_three "$E2E_TMP/nothing"
box=$(qf_wait_window "提示" 60) || fail "no box when there is no ed2k client"
qf_shot "$box" "$QF_ARTIFACTS/$E2E_NAME-no-client-box.png"
qf_key Return
grep -rqa "hand-off failed: No ed2k client is registered and aMule's ed2k link tool is not installed" "$APP/Log" \
  || fail "the failure's cause is not in the log"
ok "with neither, the box comes and the log names the cause"

# Choices that the next start restores: a sort order chosen in its box, and the window moved by
# its caption to another place.
position() { xdotool getwindowgeometry "$MAIN" | sed -n 's/^ *Position: \([0-9]*,[0-9]*\).*/\1/p'; }
# The pixels of the sort box that differ between two pictures, beyond the shade that the pointer
# over it gives.
sort_box_differs() {
  convert "$1" -crop 180x26+754+362 +repage "$E2E_TMP/box1.png"
  convert "$2" -crop 180x26+754+362 +repage "$E2E_TMP/box2.png"
  compare -metric AE -fuzz 10% "$E2E_TMP/box1.png" "$E2E_TMP/box2.png" null: 2>&1 || true
}
sorts=$(step_count list.sorted)
qf_click "$MAIN" 843 375
qf_key Down Return
wait_step list.sorted $((sorts + 1)) 60 || fail "choosing another order did not sort"
painted_since main list.sorted || fail "the window did not paint the order chosen"
qf_shot "$MAIN" "$E2E_TMP/choices.png"
at=$(position)
xdotool mousemove --window "$MAIN" 300 15 mousedown 1 mousemove_relative --sync 40 30 mouseup 1
wait_until 60 '[ "$(position)" != "$at" ]' || fail "dragging the caption did not move the window"
moved=$(position)
restart
[ "$(stat -c %a "$APP/window-choices.txt")" = 600 ] || fail "the choices file is not the user's alone"
PATH=$PATH start_client
qf_login demo demo123
wait_main_ready
[ "$(position)" = "$moved" ] || fail "the window starts at $(position), not where it was left ($moved)"
# The window shows the order once it has painted.
shot_until "$E2E_TMP/restored.png" '[ "$(sort_box_differs "$E2E_TMP/choices.png" "$E2E_TMP/restored.png")" = 0 ]' \
  || fail "the sort order chosen is not the one shown after the restart"
ok "the sort order and the window's place are restored after a restart"
