#!/usr/bin/env bash
# A login with "记住密码" ticked is saved in config.xml beside the client and fills the login
# window at the next start; a wrong password keeps the window open.
. "$(dirname "$0")/common.sh"

start_server
start_client
qf_login demo wrong-password
box=$(qf_wait_window "提示" 60) || fail "no box for a wrong password"
qf_key Return
qf_wait_window_gone "提示" 60 || fail "the box did not close"
qf_window_shown "登录" || fail "the login window closed after a wrong password"
ok "a wrong password is refused and the window stays"

qf_login demo demo123 yes
wait_main_ready
[ -f "$APP/config.xml" ] || fail "config.xml was not written"
grep -q '^\[LC\]' "$APP/config.xml" || fail "config.xml has no LC section"
grep -q '^3=1' "$APP/config.xml" || fail "config.xml does not remember the tick"
grep -q 'demo123' "$APP/config.xml" && fail "the password is stored in the clear"
[ "$(stat -c %a "$APP/config.xml")" = 600 ] || fail "config.xml is readable by others"
ok "the login is saved, protected"

# Close with the close button and start again: the saved login fills the window.
qf_click "$MAIN" 930 10
wait_until 60 '! kill -0 "$CLIENT_PID" 2>/dev/null' || fail "the close button did not end the client"
start_client
win=$(qf_wait_window "登录" 60) || fail "no login window at the second start"
qf_shot "$win" "$QF_ARTIFACTS/$E2E_NAME-prefilled.png"
qf_click "$win" 238 198
qf_key Return
wait_main_ready
ok "the saved login logs in at the next start"
