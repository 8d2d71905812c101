#!/usr/bin/env bash
# The whole update: a newer signed package on the server, the offer after the login, Yes, the
# client ends, the updater installs the package, and the new version starts and shows its label.
. "$(dirname "$0")/common.sh"

old_version=$("$QF_QFTOOL" version "$CLIENT")
IFS=. read -r v1 v2 v3 v4 <<< "$old_version"
new_version="$v1.$v2.$v3.$((v4 + 1))"

# The new client: the same program with the next version in its version note.
publish_release "$new_version"

start_server
start_client
old_pid=$CLIENT_PID
qf_login demo demo123
qf_wait_window_gone "登录" 60 || fail "the login did not succeed"
wait_step update.offered 1 120 || fail "no update offer; steps: $(tr '\n' ' ' < "$STEPS")"
box=$(qf_wait_window "提示" 60) || fail "no update offer box"
qf_shot "$box" "$QF_ARTIFACTS/$E2E_NAME-offer.png"
qf_key Return
ok "the update is offered after the login"

wait_until 120 '! kill -0 "$old_pid" 2>/dev/null' || fail "the client did not end for the update"
ok "the client ended for the update"

# The updater waits for the client, installs, and starts the new client: its login window.
win=$(qf_wait_window "登录" 120) || fail "the new client did not start"
[ "$("$QF_QFTOOL" version "$CLIENT")" = "$new_version" ] || fail "the installed client is not the new version"
[ -e "$APP/TW_tmp/tmp/Quillfen搜索.EXE" ] && fail "staged files were left behind"
ok "the updater installed $new_version and started it"

qf_login demo demo123
wait_main_ready
qf_shot "$MAIN" "$E2E_TMP/new.png"
cp "$E2E_TMP/new.png" "$QF_ARTIFACTS/$E2E_NAME-new-version.png"
ok "the new version runs (its label: see $QF_ARTIFACTS/$E2E_NAME-new-version.png)"
