# Set-up shared by the end-to-end tests: a temporary app folder with the client and its updater,
# a temporary HOME (aMule's link file lands there), a stand-in server with a demo account, and
# Xvfb. Everything started here ends with the test.
set -euo pipefail
# shellcheck source=../../scripts/client-driver.sh
. "$QF_DRIVER"

E2E_NAME=$(basename "$0" .sh)
E2E_TMP=$(mktemp -d)
APP="$E2E_TMP/app"
DATA="$E2E_TMP/data"
CLIENT="$APP/Quillfen搜索.EXE"
export HOME="$E2E_TMP/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$APP" "$HOME/.aMule" "$QF_ARTIFACTS"
cp "$QF_CLIENT" "$CLIENT"
cp "$QF_UPDATER" "$APP/"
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

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$QF_PORT") 2>/dev/null; }

# Further arguments go to "serve" (for example --max-results N).
start_server() {
  port_open && fail "port $QF_PORT is taken by another program"
  "$QF_STANDIN" serve "$DATA" --port "$QF_PORT" --log-requests "$@" >> "$E2E_TMP/standin.log" 2>&1 &
  SERVER_PID=$!
  E2E_PIDS+=("$SERVER_PID")
  local i
  for i in $(seq 1 100); do port_open && return 0; sleep 0.1; done
  fail "the stand-in server did not start"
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

# Waits for the main window after the login, and for the update check to end.
wait_main_ready() {
  qf_wait_window_gone "登录" 30 || fail "the login window stayed open"
  MAIN=$(qf_wait_window "Quillfen搜索" 10) || fail "no main window"
  sleep 2
  qf_window_shown "提示" && fail "a box appeared after the login"
  return 0
}

# A test may set E2E_INIT_ARGS before sourcing this file (for example "--resources 20000").
"$QF_STANDIN" init "$DATA" ${E2E_INIT_ARGS:-} > /dev/null
echo demo123 | "$QF_STANDIN" adduser "$DATA" demo > /dev/null
qf_start_xvfb
E2E_PIDS+=("$QF_XVFB_PID")
