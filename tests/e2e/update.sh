#!/usr/bin/env bash
# The whole update: a newer signed package on the server, the offer after the login, Yes, the
# client ends, the updater installs the package, and the new version starts and shows its label.
# With E2E_PER_USER=yes the same for a client installed in a folder of the user's own: its update
# files are staged in the user's cache folder, and nothing but the programs and 7-Zip's library
# is written beside it.
. "$(dirname "$0")/common.sh"
if [ "${E2E_PER_USER:-}" = yes ]; then UPDATE_FOLDER="$XDG_CACHE_HOME/quillfen/TW_tmp"; else UPDATE_FOLDER="$APP/TW_tmp"; fi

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
[ -d "$UPDATE_FOLDER" ] || fail "the update was not staged in $UPDATE_FOLDER"
[ -e "$UPDATE_FOLDER/tmp/Quillfen搜索.EXE" ] && fail "staged files were left behind"
ok "the updater installed $new_version and started it"

qf_login demo demo123
wait_main_ready
qf_shot "$MAIN" "$E2E_TMP/new.png"
cp "$E2E_TMP/new.png" "$QF_ARTIFACTS/$E2E_NAME-new-version.png"
ok "the new version runs (its label: see $QF_ARTIFACTS/$E2E_NAME-new-version.png)"

if [ "${E2E_PER_USER:-}" = yes ]; then
  beside=$(cd "$APP" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
  [ "$beside" = "./7z.so ./Quillfen搜索.EXE ./TWAU.exe " ] || fail "written beside the client: $beside"
  [ -n "$(find "$XDG_STATE_HOME/quillfen/Log" -name 'TWAU_*.log')" ] || fail "the updater did not log to the user's log"
  ok "a client of the user's own keeps its update files and log in the user's folders"
fi
