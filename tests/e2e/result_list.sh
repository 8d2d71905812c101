#!/usr/bin/env bash
# The result list under real use, against a 20,000-resource catalogue: a search of thousands of
# results, whose finished list asks nothing at its bottom. Then a search waits on a silent site:
# wheel bursts (down and sideways) and Enter storms while it runs bring up no box and no second
# search, the search button shows its stop control all that time, and the client survives them; the
# window is closed meanwhile and the client ends at once, with status 0.
E2E_INIT_ARGS="--resources 20000"
. "$(dirname "$0")/common.sh"

RESULTS=10000
# Points of the main window: the middle of the result list, and a spot of the search button's
# picture left of its magnifier (orange when usable, red while it is the stop control, grey while
# disabled).
LIST_X=351 LIST_Y=328
CLOSE_X=932 CLOSE_Y=12

search_requests() { grep -c "POST /QuillfenSearch" "$E2E_TMP/standin.log" || true; }

# "usable", "stop" or "disabled", from a picture of the main window.
search_button() {
  local rgb
  rgb=$(convert "$1" -crop 4x8+580+56 +repage -scale 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
  set -- $rgb
  # Orange when it searches, deep red while it is the stop control of a running search.
  if [ $(( $1 - $3 )) -le 80 ]; then echo disabled; elif [ "$2" -ge 110 ]; then echo usable; else echo stop; fi
}

client_alive() { kill -0 "$CLIENT_PID" 2>/dev/null; }

field() { convert "$1" -crop 500x24+40+48 +repage rgb:- | md5sum; }

# Waits until the client has handled all input sent so far (a character typed now shows in the
# search field only after every earlier key), and then until no search runs: an Enter that came
# after the end of a batch may have started another search, which is fine.
settle() {
  qf_shot "$MAIN" "$shot"
  local before i
  before=$(field "$shot")
  xdotool key x
  for i in $(seq 1 600); do
    qf_shot "$MAIN" "$shot"
    [ "$(field "$shot")" != "$before" ] && break
    sleep 0.2
  done
  [ "$(field "$shot")" != "$before" ] || fail "the client did not take a key"
  for i in $(seq 1 600); do
    [ "$(search_button "$shot")" = usable ] && break
    sleep 0.2
    qf_shot "$MAIN" "$shot"
  done
  [ "$(search_button "$shot")" = usable ] || fail "the search did not end"
  # The field then offers the recent search it holds again: Escape closes that list, which would
  # take the wheel.
  xdotool key BackSpace Escape
}

start_server --max-results "$RESULTS"
start_client
qf_login demo demo123
wait_main_ready
ok "logged in"

# --- A search of thousands of results.
qf_search "$MAIN" "e"
shot="$E2E_TMP/batch.png"
wait_step search.batch-shown 1 600 || fail "the search did not end"
[ "$(search_requests)" = 1 ] || fail "expected one search request, saw $(search_requests)"
settle
ok "a search of $RESULTS results"

# Once the batch is made, the list holds every result: the bottom offers nothing.
qf_window_shown "提示" && fail "a box appeared after the batch"
wheels=$(step_count list.wheel-taken)
xdotool mousemove --window "$MAIN" $LIST_X $LIST_Y click --repeat 40 --delay 10 5
# A notch counts once the window has dealt with it, a question for further pages included.
wait_step list.wheel-taken $((wheels + 40)) 60 && ! qf_window_shown "提示" ||
  fail "the bottom of a complete list asked for further pages, or the list took $(($(step_count list.wheel-taken) - wheels)) of 40 notches"
qf_shot "$MAIN" "$QF_ARTIFACTS/$E2E_NAME-results.png"
client_alive || fail "the client died"
ok "the finished list asks nothing at its bottom"

# --- Program end while a search waits on a silent site.
stop_server
"$QF_SILENT_SERVER" "${QF_TEST_SERVER##*:}" > "$E2E_TMP/silent.log" 2>&1 &
E2E_PIDS+=("$!")
for i in $(seq 1 100); do grep -q listening "$E2E_TMP/silent.log" && break; sleep 0.1; done
grep -q listening "$E2E_TMP/silent.log" || fail "the silent server did not start"
# (The new search first frees the thousands of tiles of the last one.)
qf_search "$MAIN" "abc"
for i in $(seq 1 300); do grep -q connection "$E2E_TMP/silent.log" && break; sleep 0.1; done
grep -q connection "$E2E_TMP/silent.log" || fail "the search did not reach the silent site"
connections() { grep -c connection "$E2E_TMP/silent.log" || true; }
first=$(connections)

# Rounds of wheel bursts over the list (down, then tilted both ways) and Enter several times,
# while the search waits: none starts another search or brings up a box.
for round in 1 2 3; do
  xdotool mousemove --window "$MAIN" $LIST_X $LIST_Y \
    click --repeat 6 --delay 15 5 click --repeat 3 --delay 15 6 click --repeat 3 --delay 15 7
  xdotool key --delay 15 Return Return Return Return
  client_alive || fail "the client died during the search"
  qf_window_shown "提示" && { import -window root "$QF_ARTIFACTS/$E2E_NAME-box.png"; fail "a box appeared during the search (round $round)"; }
  qf_shot "$MAIN" "$shot"
  [ "$(search_button "$shot")" = stop ] || fail "the search button was not the stop control during the search (round $round)"
  [ "$(connections)" = "$first" ] || fail "a round of input started another search"
done
cp "$shot" "$QF_ARTIFACTS/$E2E_NAME-busy.png"
ok "3 rounds of wheel bursts and Enter during a search: no box, no second search, no crash"

xdotool windowfocus --sync "$MAIN" 2>/dev/null || true
xdotool mousemove --window "$MAIN" $CLOSE_X $CLOSE_Y
start=$(date +%s%N)
xdotool click 1
status=0
wait "$CLIENT_PID" || status=$?
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$status" = 0 ] || fail "the client ended with status $status"
# Far below the clients' 30-second inactivity limit, which would otherwise end the wait.
[ "$elapsed" -lt 10000 ] || fail "the client took $elapsed ms to end"
if grep -E "AddressSanitizer|LeakSanitizer|ThreadSanitizer|runtime error:" "$E2E_TMP/client.log"; then
  fail "a sanitizer reported an error"
fi
ok "closed while a search waited on a silent site: the client ended $elapsed ms after the click, status 0"
