#!/usr/bin/env bash
# Two releases in a row: the client updates to a release two versions on, then finds the
# release between the two on the server. That one is older than the installed client: no
# offer, the installed client stays as it is, and the client's log names both versions.
. "$(dirname "$0")/common.sh"

IFS=. read -r v1 v2 v3 v4 <<< "$("$QF_QFTOOL" version "$CLIENT")"
higher="$v1.$v2.$v3.$((v4 + 2))"
between="$v1.$v2.$v3.$((v4 + 1))"

publish_release "$higher"
start_server
start_client
old_pid=$CLIENT_PID
qf_login demo demo123
qf_wait_window_gone "登录" 60 || fail "the login did not succeed"
wait_step update.offered 1 120 || fail "no update offer; steps: $(tr '\n' ' ' < "$STEPS")"
qf_wait_window "提示" 60 > /dev/null || fail "no update offer box"
qf_key Return
wait_until 120 '! kill -0 "$old_pid" 2>/dev/null' || fail "the client did not end for the update"
qf_wait_window "登录" 120 > /dev/null || fail "the new client did not start"
[ "$("$QF_QFTOOL" version "$CLIENT")" = "$higher" ] || fail "the installed client is not $higher"
ok "updated to $higher"

publish_release "$between"
installed=$(sha256sum < "$CLIENT")
qf_login demo demo123
wait_main_ready
[ "$(sha256sum < "$CLIENT")" = "$installed" ] || fail "the installed client changed"
grep -rqF "the server offers version \"$between\", not newer than the running \"$higher\"" "$APP/Log" \
  || fail "no log line names both versions"
ok "$between is refused after $higher, with a log line naming both"
