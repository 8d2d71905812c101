#!/usr/bin/env bash
# A search that waits on a silent site is stopped by a click on the search button, which is the
# stop control while the search runs, and by Esc in the search field: no box comes, the button
# is the search button again, and a search against the stand-in server then runs normally.
. "$(dirname "$0")/common.sh"

# The search button, and a point inside its picture away from its writing.
BUTTON_X=613 BUTTON_Y=60
button_colour() {
  local rgb
  rgb=$(convert "$1" -crop "6x6+580+50" +repage -scale 1x1\! \
        -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
  set -- $rgb
  # The search button is orange (much red, some green), the stop control deep red.
  if [ "$1" -gt 150 ] && [ "$2" -lt 110 ]; then echo red; elif [ "$1" -gt 150 ]; then echo orange; else echo other; fi
}

start_server
start_client
qf_login demo demo123
wait_main_ready
port=${QF_TEST_SERVER##*:}

stop_server
"$QF_SILENT_SERVER" "$port" > "$E2E_TMP/silent.log" 2>&1 &
SILENT_PID=$!
E2E_PIDS+=("$SILENT_PID")
wait_until 10 'grep -q listening "$E2E_TMP/silent.log"' || fail "the silent server did not start"
connections() { grep -c '^connection' "$E2E_TMP/silent.log" || true; }

# Stopped by a click on the button.
qf_search "$MAIN" "abc"
wait_until 30 '[ "$(connections)" -ge 1 ]' || fail "the search did not reach the silent site"
shot_until "$E2E_TMP/running.png" '[ "$(button_colour "$E2E_TMP/running.png")" = red ]' \
  || fail "the search button does not show the stop control while the search runs"
cp "$E2E_TMP/running.png" "$QF_ARTIFACTS/$E2E_NAME-stop-control.png"
qf_click "$MAIN" $BUTTON_X $BUTTON_Y
wait_step search.stopped 1 10 || fail "the click did not stop the search"
shot_until "$E2E_TMP/stopped.png" '[ "$(button_colour "$E2E_TMP/stopped.png")" = orange ]' \
  || fail "the button is not the search button again after the stop"
cp "$E2E_TMP/stopped.png" "$QF_ARTIFACTS/$E2E_NAME-stopped.png"
qf_window_shown "提示" && fail "a box came after the stop"
ok "the stop control stops a search that gets no answer"

# Stopped by Esc in the search field (qf_search leaves the focus there).
qf_search "$MAIN" "abc"
wait_until 30 '[ "$(connections)" -ge 2 ]' || fail "the second search did not reach the silent site"
qf_key Escape
wait_step search.stopped 2 10 || fail "Esc did not stop the search"
shot_until "$E2E_TMP/stopped-esc.png" '[ "$(button_colour "$E2E_TMP/stopped-esc.png")" = orange ]' \
  || fail "the button is not the search button again after Esc"
qf_window_shown "提示" && fail "a box came after Esc"
ok "Esc in the search field stops the search"

# The stand-in server again, on the same port: the next search runs normally.
kill "$SILENT_PID"; wait "$SILENT_PID" 2>/dev/null || true
"$QF_STANDIN" serve "$DATA" --port "$port" --log-requests >> "$E2E_TMP/standin.log" 2>&1 &
E2E_PIDS+=("$!")
wait_until 30 "grep -q '127.0.0.1:$port/' '$E2E_TMP/standin.log'" || fail "the stand-in server did not start again"
qf_search "$MAIN" "the"
wait_step search.batch-shown 1 120 || fail "the search after the stops did not show results"
qf_window_shown "提示" && fail "a box came with the search after the stops"
close_client_expecting_success
