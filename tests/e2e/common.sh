# Set-up shared by the end-to-end tests: a temporary app folder with the client and its updater,
# a temporary HOME (aMule's link file lands there), a stand-in server with a demo account, and
# Xvfb. Everything started here ends with the test.
set -euo pipefail
# shellcheck source=../../scripts/client-driver.sh
. "$QF_DRIVER"
# shellcheck source=../../scripts/standin-serving.sh
. "$(dirname "$QF_DRIVER")/standin-serving.sh"

E2E_NAME=$(basename "$0" .sh)${E2E_PER_USER:+-per-user}
E2E_TMP=$(mktemp -d)
APP="$E2E_TMP/app"
DATA="$E2E_TMP/data"
CLIENT="$APP/Quillfen搜索.EXE"
export HOME="$E2E_TMP/home"
export XDG_CONFIG_HOME="$HOME/.config"
# The client gets no session bus. Without an address at all, libdbus would start one through
# dbus-launch, forked from the client while its other threads run; a child forked while one of
# them holds AddressSanitizer's allocator lock hangs, and the client waits for it for ever.
export DBUS_SESSION_BUS_ADDRESS=disabled:
# The user's own runtime folder, where a client answers the ones started after it (one client
# per user) and leaves the update queue: each test has its own, so that the tests run side by side.
export XDG_RUNTIME_DIR="$E2E_TMP/run"
mkdir -p "$APP" "$HOME/.aMule" "$QF_ARTIFACTS"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cp "$QF_CLIENT" "$CLIENT"
cp "$QF_UPDATER" "$APP/"
# A portable installation, as the build folder is: the client keeps its files in $APP. With
# E2E_PER_USER=yes it is an installation of the user's own instead, which keeps them in the XDG
# folders below.
export XDG_STATE_HOME="$HOME/.local/state" XDG_CACHE_HOME="$HOME/.cache"
# No ed2k client that the machine has registered counts: links go to aMule's link tool, unless a
# test registers a client of its own in $XDG_DATA_HOME/applications.
export XDG_DATA_HOME="$HOME/.local/share" XDG_DATA_DIRS="$E2E_TMP/share"
mkdir -p "$XDG_DATA_DIRS"
[ "${E2E_PER_USER:-}" = yes ] || touch "$APP/portable.txt"
LINKS="$HOME/.aMule/ED2KLinks"

E2E_PIDS=()
e2e_cleanup() {
  local status=$?
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  pkill -f "$APP/" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ $status -ne 0 ]; then
    echo "--- $E2E_NAME failed; server log:"; cat "$E2E_TMP/standin.log" 2>/dev/null || true
    echo "--- client output:"; cat "$E2E_TMP"/client*.log 2>/dev/null | tail -n 40 || true
  fi
  rm -rf "$E2E_TMP"
  exit $status
}
trap e2e_cleanup EXIT

ok() { echo "ok - $*"; }
fail() { echo "not ok - $*" >&2; [ -n "${DISPLAY:-}" ] && import -window root "$QF_ARTIFACTS/$E2E_NAME-failure.png" 2>/dev/null; exit 1; }

# Further arguments go to "serve" (for example --max-results N).
# The server listens on a port the system picks, so that no other program (another copy of
# these tests, a server of the run command) can hold it; the client, a test build, finds it
# through QF_TEST_SERVER.
start_server() {
  # The log exists before the server starts, so that the first look for its port finds a file.
  touch "$E2E_TMP/standin.log"
  "$QF_STANDIN" serve "$DATA" --port 0 --log-requests "$@" >> "$E2E_TMP/standin.log" 2>&1 &
  SERVER_PID=$!
  E2E_PIDS+=("$SERVER_PID")
  local port
  port=$(qf_wait_serving "$E2E_TMP/standin.log" "$SERVER_PID") || fail "the stand-in server did not start"
  export QF_TEST_SERVER="http://127.0.0.1:$port"
}

stop_server() {
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
}

start_client() {
  "$CLIENT" >> "$E2E_TMP/client.log" 2>&1 &
  CLIENT_PID=$!
  E2E_PIDS+=("$CLIENT_PID")
}

# The client (a test build) appends the steps it reaches to this file (see
# src/platform/TestSteps.h); the updater and the clients it starts inherit it.
STEPS="$E2E_TMP/steps.log"
export QF_TEST_STEP_FILE="$STEPS"
: > "$STEPS"

# How many times step $1 has been reached so far.
step_count() { grep -cxF -- "$1" "$STEPS" || true; }

# Waits until step $1 has been reached $2 times in all, at most $3 seconds.
wait_step() {
  local step=$1 count=$2 timeout=$3 i n
  for i in $(seq 1 $((timeout * 10))); do
    n=$(grep -cxF -- "$step" "$STEPS" || true)
    [ "${n:-0}" -ge "$count" ] && return 0
    sleep 0.1
  done
  return 1
}

# Whether window $1 (main, login or menu) has painted since the last of the steps $2 (names
# separated by spaces) was reached, or at all if none was.
painted_after_steps() {
  awk -v painted="$1.painted" -v steps="$2" '
    BEGIN { n = split(steps, s, " "); for (i = 1; i <= n; i++) want[s[i]] = 1 }
    $0 in want { seen = 0 }
    $0 == painted { seen = 1 }
    END { exit !seen }' "$STEPS"
}

# Waits until window $1 has painted since the last of the steps $2... (the test build reports
# each time a window has painted and shown what it had to), at most a minute: a picture taken
# then shows every change the window made by that step. Every step named must change what the
# window shows.
painted_since() {
  local window=$1
  shift
  local steps="$*"
  wait_until 60 'painted_after_steps "$window" "$steps"'
}

# Runs the command $2 (a shell text) every tenth of a second until it succeeds, at most $1
# seconds.
wait_until() {
  local timeout=$1 command=$2 i
  for i in $(seq 1 $((timeout * 10))); do
    eval "$command" && return 0
    sleep 0.1
  done
  return 1
}

# Takes pictures of the main window into $1 until the command $2 holds for one, at most 60
# seconds: the window paints what it has laid out a little later.
shot_until() {
  local shot=$1 command=$2 i
  for i in $(seq 1 120); do
    qf_shot "$MAIN" "$shot"
    eval "$command" && return 0
    sleep 0.5
  done
  return 1
}

# Waits for the main window after the login, and for the update check to end without an update
# (the step comes once the check has ended; a box would have come before it).
MAIN_READY_COUNT=0
wait_main_ready() {
  MAIN_READY_COUNT=$((MAIN_READY_COUNT + 1))
  qf_wait_window_gone "登录" 60 || fail "the login window stayed open"
  MAIN=$(qf_wait_window "Quillfen搜索" 60) || fail "no main window"
  wait_step update.not-needed "$MAIN_READY_COUNT" 120 \
    || fail "the update check did not end quietly; steps: $(tr '\n' ' ' < "$STEPS")"
  qf_window_shown "提示" && fail "a box appeared after the login"
  return 0
}

# Closes the main window with its close button: the client must end, with status 0.
close_client_expecting_success() {
  qf_click "$MAIN" 930 10
  wait_until 60 '! kill -0 "$CLIENT_PID" 2>/dev/null' || fail "the close button did not end the client"
  local status=0
  wait "$CLIENT_PID" || status=$?
  [ "$status" = 0 ] || fail "the client ended with status $status"
  ok "the client ends with status 0"
}

# An ed2k client registered for ed2k links through a .desktop file and mimeapps.list in the
# test's XDG data folder, as ed2k clients register themselves: it writes each link it is given,
# one a line, to $E2E_TMP/client-links. The client reads the registered clients when it starts.
register_fake_ed2k_client() {
  mkdir -p "$E2E_TMP/bin" "$XDG_DATA_HOME/applications"
  cat > "$E2E_TMP/bin/fake-ed2k-client" <<SCRIPT
#!/bin/sh
for link in "\$@"; do printf '%s\n' "\$link" >> "$E2E_TMP/client-links"; done
SCRIPT
  chmod +x "$E2E_TMP/bin/fake-ed2k-client"
  cat > "$XDG_DATA_HOME/applications/fake-ed2k.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Fake ed2k client
Exec=$E2E_TMP/bin/fake-ed2k-client %u
MimeType=x-scheme-handler/ed2k;
NoDisplay=true
DESKTOP
  printf '[Default Applications]\nx-scheme-handler/ed2k=fake-ed2k.desktop\n' \
    > "$XDG_DATA_HOME/applications/mimeapps.list"
}
unregister_fake_ed2k_client() {
  rm -f "$XDG_DATA_HOME/applications/fake-ed2k.desktop" "$XDG_DATA_HOME/applications/mimeapps.list"
}
# How many lines a file has; 0 when it does not exist.
lines() { local n; n=$(wc -l < "$1" 2>/dev/null) || true; echo "${n:-0}"; }
# The ed2k links of the first $2 results of a search for $1 that have one, one a line, in the
# order the window lists them (the stand-in's answer, asked by qftool).
first_links() {
  "$QF_QFTOOL" search "$1" | grep -o '"eMuleAddr":"ed2k://[^"]*"' | sed 's/^"eMuleAddr":"//; s/"$//' \
    | awk -v n="$2" 'NR <= n'
}

# A test may set E2E_INIT_ARGS before sourcing this file (for example "--resources 20000").
"$QF_STANDIN" init "$DATA" ${E2E_INIT_ARGS:-} > /dev/null
echo demo123 | "$QF_STANDIN" adduser "$DATA" demo > /dev/null
# A test may set E2E_SCREEN (for example 1024x600x24) before sourcing this file.
qf_start_xvfb "${E2E_SCREEN:-1280x800x24}"
E2E_PIDS+=("$QF_XVFB_PID")

# Publishes the client, carrying version $1 in its version note, as the release on the server.
publish_release() {
  local version=$1 p1 p2 p3 p4
  local pkg="$E2E_TMP/pkg-$version/client"
  IFS=. read -r p1 p2 p3 p4 <<< "$version"
  mkdir -p "$pkg"
  cp "$QF_CLIENT" "$pkg/Quillfen搜索.EXE"
  cp "$QF_UPDATER" "$pkg/"
  perl -e 'print "QFVERSN\0", pack("v4", @ARGV)' "$p1" "$p2" "$p3" "$p4" > "$E2E_TMP/note.bin"
  # Without its debugging information the package is packed and unpacked much faster.
  objcopy --strip-debug --update-section .qf_version="$E2E_TMP/note.bin" "$pkg/Quillfen搜索.EXE"
  [ "$("$QF_QFTOOL" version "$pkg/Quillfen搜索.EXE")" = "$version" ] || fail "could not make version $version"
  "$QF_QFTOOL" pack "$E2E_TMP/pkg-$version" "$version" "$DATA/update/Client0.twp" --key "$QF_DEVKEY/update_sign.key" > /dev/null
  printf '%s' "$version" > "$DATA/update/Client0.tw"
}
