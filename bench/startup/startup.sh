#!/usr/bin/env bash
# Start-up benchmark of the client, under Xvfb against a stand-in server of its own:
#   login-ms   from starting the client to its login window mapped
#   login-cpu  the CPU time (user and system, every thread, ended ones too) the client spent
#              until then
#   ready-ms   from the Enter key reaching the password field to the login window gone and the
#              main window usable (the stand-in's password check included)
#   ready-cpu  the client's CPU time in that span
#   server-cpu the stand-in server's CPU time in that span (checking the password)
#   client-ms  ready-ms less server-cpu: the client's own part of ready-ms, on an idle machine
#              (where the server's single-threaded password check takes as long as its CPU time)
#   peak-MB    the client's peak resident memory (VmHWM)
# Medians follow the runs. Use an optimised build; times depend on what else the machine runs.
#
#   bash bench/startup/startup.sh BUILD_DIR [RUNS]        (RUNS defaults to 15)
#
# With QF_STARTUP_LOGIN=instant a small server of the script's own (python3) accepts every login
# at once instead of the stand-in checking the password, so that ready-ms is the client's part.
#
# The client is pointed at the stand-in server through QF_TEST_SERVER when the build has the test
# hooks; then the server takes any free port. Otherwise the client only knows the port it was
# built for (QF_STANDIN_PORT); the server listens there, and the script stops if another program
# holds that port, so that it never measures against somebody else's server.
set -euo pipefail
[ $# -ge 1 ] || { sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
build=$(cd "$1" && pwd)
runs=${2:-15}
cd "$(dirname "$0")/../.."
. scripts/client-driver.sh
for tool in Xvfb xdotool xev stdbuf python3; do
  command -v "$tool" > /dev/null || qf_die "$tool is missing (bash scripts/deps.sh)"
done
standin="$build/tools/standin/quillfen-standin"
[ -x "$standin" ] && [ -x "$build/bin/Quillfen搜索.EXE" ] || qf_die "$build has no client or stand-in server"

tmp=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

if grep -q '^#define QF_TEST_HOOKS 1' "$build/generated/BuildSettings.h" 2> /dev/null; then
  port=0
else
  port=$(sed -n 's/^QF_STANDIN_PORT:STRING=//p' "$build/CMakeCache.txt")
  if (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null; then
    qf_die "another program listens on 127.0.0.1:$port, the port $build is built for; stop it, or use a build with the test hooks"
  fi
fi
if [ "${QF_STARTUP_LOGIN:-}" = instant ]; then
  # Accepts every login at once, so that ready-ms is the client's own time and the loopback's;
  # anything else it is asked (the update check) finds nothing.
  python3 - "$port" > "$tmp/serve.out" 2> "$tmp/serve.err" << 'PY' &
import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        self.answer(200, b'{"LoginState":1}' if self.path == "/Login" else b"OK")
    def do_GET(self):
        self.answer(404, b"")
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
print("Serving on http://127.0.0.1:%d/" % server.server_address[1], flush=True)
server.serve_forever()
PY
else
  "$standin" init "$tmp/data" > /dev/null
  echo demo123 | "$standin" adduser "$tmp/data" demo > /dev/null
  "$standin" serve "$tmp/data" --port "$port" > "$tmp/serve.out" 2> "$tmp/serve.err" &
fi
server_pid=$!
pids+=("$server_pid")
for _ in $(seq 100); do
  grep -q '127\.0\.0\.1:[0-9]*' "$tmp/serve.out" 2> /dev/null && break
  sleep 0.1
done
port=$(grep -o '127\.0\.0\.1:[0-9]*' "$tmp/serve.out" | cut -d: -f2) || { cat "$tmp/serve.err" >&2; qf_die "the stand-in server did not start"; }
export QF_TEST_SERVER="http://127.0.0.1:$port"

qf_start_xvfb
pids+=("$QF_XVFB_PID")
# Qt talks to the session's D-Bus at start-up. A desktop session has one; without it libdbus
# would start dbus-launch to make one, a cost no user's start-up has. So the client gets a
# private session bus, or none at all when dbus-daemon is not installed.
if command -v dbus-daemon > /dev/null; then
  dbus-daemon --session --nofork --print-address=3 3> "$tmp/bus" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$tmp/bus" ] && break; sleep 0.1; done
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/bus")
else
  DBUS_SESSION_BUS_ADDRESS=disabled:
fi
export DBUS_SESSION_BUS_ADDRESS
mkdir -p "$tmp/app" "$tmp/home"
cp "$build/bin/Quillfen搜索.EXE" "$build/bin/TWAU.exe" "$build/bin/portable.txt" "$tmp/app/"
export HOME="$tmp/home"

# Every window mapped or unmapped on the display, as the X server reports it, without polling.
mkfifo "$tmp/events" "$tmp/keys"
stdbuf -oL xev -root -event substructure > "$tmp/events" &
pids+=($!)
exec 4< "$tmp/events"
sleep 0.3

# CPU time of a process in nanoseconds, in cpu_ns_value: the process's own CPU clock, which holds
# the time of every thread, also of threads that have ended (the decoding of pictures, for one).
# A python3 beside the script reads it on request, so that reading costs the measured process
# nothing and takes no longer than a round trip through a pipe.
coproc CPU_CLOCK {
  exec python3 -u -c '
import sys, time
for line in sys.stdin:
    try:
        print(time.clock_gettime_ns(((~int(line)) << 3) | 2))
    except OSError:
        print(0)
'
}
pids+=("$CPU_CLOCK_PID")
cpu_ns() {
  echo "$1" >&"${CPU_CLOCK[1]}"
  read -r cpu_ns_value <&"${CPU_CLOCK[0]}"
}
now_us() { local t=${EPOCHREALTIME/./}; echo "$t"; }

# Waits for the next map or unmap of a top-level window; sets event_kind, event_window,
# event_us and event_cpu (of process $1, read as the event arrives).
next_event() {
  local line
  while read -r -t 30 line <&4; do
    case $line in
      MapNotify*|UnmapNotify*)
        event_us=$(now_us)
        cpu_ns "$1"
        event_cpu=$cpu_ns_value
        event_kind=${line%% *}
        read -r -t 5 line <&4
        event_window=$(sed -n 's/.*window \(0x[0-9a-f]*\).*/\1/p' <<< "$line")
        return 0 ;;
    esac
  done
  qf_die "no window event within 30 s"
}
# Waits for the press of the key named $2 in the login window (the xev on fd 5); sets event_us
# and event_cpu (of process $1) as the press arrives. With a timeout $3 it fails quietly.
next_key() {
  local line
  while read -r -t "${3:-30}" line <&5; do
    case $line in
      *"keysym "*", $2)"*)
        event_us=$(now_us)
        cpu_ns "$1"
        event_cpu=$cpu_ns_value
        return 0 ;;
    esac
  done
  [ -n "${3:-}" ] && return 1
  qf_die "no press of $2 within 30 s"
}
drain_events() { local line; while read -r -t 0.5 line <&4; do :; done; }

median() { sort -n | awk '{a[NR] = $1} END {if (NR) print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }

run_once() {
  local start pid login_window shown shown_cpu enter enter_cpu ready ready_cpu peak server_before server_after
  start=$(now_us)
  "$tmp/app/Quillfen搜索.EXE" > /dev/null 2>&1 &
  pid=$!
  # The main window maps first; the login window is the second window the client maps.
  next_event "$pid"
  next_event "$pid"
  shown=$event_us shown_cpu=$event_cpu login_window=$event_window
  [ "$(xdotool getwindowname "$login_window" 2> /dev/null)" = "登录" ] || qf_die "the second window mapped is not the login window"
  qf_click "$login_window" 238 142
  qf_key ctrl+a BackSpace
  qf_type demo
  qf_click "$login_window" 238 198
  qf_key ctrl+a BackSpace
  qf_type demo123
  drain_events
  # The Enter key counts from when it reaches the login window, as another xev on that window
  # reports it, so that xdotool's own start is not counted; the unmapping comes through the same
  # kind of pipe. A Shift press first shows that this xev listens.
  local keys_pid
  stdbuf -oL xev -id "$login_window" -event keyboard > "$tmp/keys" &
  keys_pid=$!
  exec 5< "$tmp/keys"
  local tries=0
  until xdotool key shift && next_key "$pid" Shift_L 1; do
    tries=$((tries + 1))
    [ "$tries" -lt 60 ] || qf_die "the login window's keys cannot be watched"
  done
  cpu_ns "$server_pid"
  server_before=$cpu_ns_value
  xdotool key Return &
  next_key "$pid" Return
  enter=$event_us enter_cpu=$event_cpu
  while next_event "$pid"; do
    [ "$event_kind" = UnmapNotify ] && [ "$event_window" = "$login_window" ] && break
  done
  ready=$event_us ready_cpu=$event_cpu
  cpu_ns "$server_pid"
  server_after=$cpu_ns_value
  peak=$(awk '/VmHWM/ {print int($2 / 1024)}' "/proc/$pid/status")
  kill "$pid" "$keys_pid"
  wait "$pid" "$keys_pid" 2> /dev/null || true
  exec 5<&-
  drain_events
  local ready_ms=$(((ready - enter) / 1000)) server_ms=$(((server_after - server_before) / 1000000))
  echo "$(((shown - start) / 1000)) $((shown_cpu / 1000000)) $ready_ms $(((ready_cpu - enter_cpu) / 1000000)) $server_ms $((ready_ms - server_ms)) $peak"
}

# One start first, not counted: it writes the archive library beside the client and fills the
# file cache.
run_once > /dev/null
printf '%-6s %9s %9s %9s %9s %10s %9s %8s\n' run login-ms login-cpu ready-ms ready-cpu server-cpu client-ms peak-MB
for run in $(seq 1 "$runs"); do
  read -r login_ms login_cpu ready_ms ready_cpu server_cpu client_ms peak < <(run_once)
  printf '%-6s %9s %9s %9s %9s %10s %9s %8s\n' "$run" "$login_ms" "$login_cpu" "$ready_ms" "$ready_cpu" "$server_cpu" "$client_ms" "$peak"
  echo "$login_ms $login_cpu $ready_ms $ready_cpu $server_cpu $client_ms $peak" >> "$tmp/results"
done
printf '%-6s' median
for column in 1 2 3 4 5 6 7; do
  printf ' %9s' "$(awk -v c="$column" '{print $c}' "$tmp/results" | median)"
done
echo
