#!/usr/bin/env bash
# Installs what is missing, builds the client optimised, starts the stand-in server with a sample
# catalogue and a demo account, and starts the client against it. Without a display the client
# runs under Xvfb: the script logs in, searches, saves a screenshot of the main window and ends.
# Ending the client ends the server (and Xvfb) that this script started.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/standin-serving.sh
. scripts/standin-serving.sh
bash scripts/deps.sh
cmake --preset release
cmake --build build -j "$(nproc)"

port=$(sed -n 's/^QF_STANDIN_PORT:STRING=//p' build/CMakeCache.txt)
standin=build/tools/standin/quillfen-standin
client="build/bin/Quillfen搜索.EXE"
data=build/standin-data
demo_user=demo
demo_password=demo123

if [ ! -f "$data/standin.sqlite" ]; then
  "$standin" init "$data"
  echo "$demo_password" | "$standin" adduser "$data" "$demo_user"
fi
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "error: something already listens on 127.0.0.1:$port; stop it first (the client talks to that port)." >&2
  exit 1
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

"$standin" serve "$data" --port "$port" > build/standin.log 2>&1 &
pids+=($!)
qf_wait_serving build/standin.log "$!" > /dev/null || {
  cat build/standin.log >&2
  echo "error: the stand-in server did not start (log above, in build/standin.log)" >&2
  exit 1
}

echo
echo "Stand-in server: http://127.0.0.1:$port/ (data in $data, log in build/standin.log)"
echo "Demo account:    $demo_user / $demo_password"
echo "Your own:        $standin adduser $data NAME   (the password is read from standard input)"
echo

if [ -n "${DISPLAY:-}" ]; then
  echo "Starting the client; log in with the demo account. Close it to stop the server."
  "$client"
  exit 0
fi

# No display: run it under Xvfb, log in, search, and keep a picture of the main window.
# shellcheck source=scripts/client-driver.sh
. scripts/client-driver.sh
qf_start_xvfb
pids+=("$QF_XVFB_PID")
"$client" > build/client.log 2>&1 &
client_pid=$!
pids+=("$client_pid")
qf_login "$demo_user" "$demo_password"
qf_wait_window_gone "登录" 30 || qf_die "the login did not succeed (see build/client.log)"
main=$(qf_wait_window "Quillfen搜索" 10) || qf_die "no main window"
sleep 2 # the update check
qf_search "$main" "the"
sleep 4
mkdir -p build/screenshots
shot="$PWD/build/screenshots/main-window.png"
qf_shot "$main" "$shot"
echo "No display: the client ran under Xvfb, logged in as $demo_user and searched for \"the\"."
echo "Screenshot of the main window: $shot"
