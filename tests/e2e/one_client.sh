#!/usr/bin/env bash
# One client per user: a second client started while the first shows its login window, hidden
# behind another window, brings the first one's window to the front and ends with status 0, with
# no window of its own; the first goes on and logs in.
. "$(dirname "$0")/common.sh"

# Pixels of the login window's place on the screen that differ from its picture taken in front.
differing_pixels() {
  import -window root -crop "433x364+$LOGIN_X+$LOGIN_Y" +repage "$E2E_TMP/now.png"
  compare -metric AE -fuzz 5% "$E2E_TMP/front.png" "$E2E_TMP/now.png" null: 2>&1 || true
}

start_server
start_client
login=$(qf_wait_window "登录" 60) || fail "the login window did not appear"
read -r LOGIN_X LOGIN_Y < <(qf_window_position "$login")
wait_step login.painted 1 60 || fail "the login window did not paint"
import -window root -crop "433x364+$LOGIN_X+$LOGIN_Y" +repage "$E2E_TMP/front.png"

# Another program's window over it.
convert -size 500x420 xc:magenta "$E2E_TMP/cover.png"
display -geometry "+$((LOGIN_X - 30))+$((LOGIN_Y - 30))" "$E2E_TMP/cover.png" &
E2E_PIDS+=($!)
wait_until 30 '[ "$(differing_pixels)" -gt 100000 ]' || fail "the covering window did not cover the login window"
ok "the login window is covered by another window"

"$CLIENT" >> "$E2E_TMP/client2.log" 2>&1 &
second=$!
wait_until 30 '! kill -0 "$second" 2>/dev/null' || fail "the second client did not end"
status=0
wait "$second" || status=$?
[ "$status" = 0 ] || fail "the second client ended with status $status"
ok "the second client ends with status 0"
[ "$(xdotool search --onlyvisible --name '^登录$' | wc -l)" = 1 ] || fail "more than one login window"
# The first client's login window is in front again (its text cursor may blink).
wait_until 10 '[ "$(differing_pixels)" -lt 2000 ]' || fail "the login window was not raised: $(differing_pixels) pixels differ"
import -window root "$QF_ARTIFACTS/$E2E_NAME-raised.png"
ok "the running client's login window came to the front"

kill -0 "$CLIENT_PID" || fail "the first client ended"
qf_login demo demo123
wait_main_ready
ok "the first client goes on and logs in"
close_client_expecting_success
