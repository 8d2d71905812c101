#!/usr/bin/env bash
# Start-up benchmark of the client: time from starting it to the login window shown, and to the
# main window ready after the login, with the peak memory (VmHWM). Runs the optimised build under
# Xvfb against a stand-in server on the build's compiled-in port.
#   bash bench/startup/startup.sh [RUNS]      (after bash scripts/run.sh has built build/)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
build=build
port=$(sed -n 's/^QF_STANDIN_PORT:STRING=//p' "$build/CMakeCache.txt")
. scripts/client-driver.sh

tmp=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$tmp"' EXIT
"$build/tools/standin/quillfen-standin" init "$tmp/data" > /dev/null
echo demo123 | "$build/tools/standin/quillfen-standin" adduser "$tmp/data" demo > /dev/null
"$build/tools/standin/quillfen-standin" serve "$tmp/data" --port "$port" > /dev/null 2>&1 &
pids+=($!)
qf_start_xvfb
pids+=("$QF_XVFB_PID")
mkdir -p "$tmp/app"
cp "$build/bin/Quillfen搜索.EXE" "$build/bin/TWAU.exe" "$tmp/app/"
export HOME="$tmp/home"
mkdir -p "$HOME"
sleep 0.5

now_ms() { date +%s%3N; }
echo "run  login-window-ms  main-ready-ms  peak-MB"
for run in $(seq 1 "$runs"); do
  start=$(now_ms)
  "$tmp/app/Quillfen搜索.EXE" > /dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name '^登录$' > /dev/null 2>&1; do sleep 0.005; done
  shown=$(now_ms)
  login_start=$(now_ms)
  qf_login demo demo123 > /dev/null
  typed=$(now_ms)
  qf_wait_window_gone "登录" 30
  ready=$(now_ms)
  peak=$(awk '/VmHWM/ {print int($2/1024)}' "/proc/$pid/status")
  echo "$run    $((shown - start))              $((ready - typed))            $peak"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  sleep 0.5
done
echo "(main-ready-ms: from the Enter key in the password field to the login window closed and the main window usable)"
