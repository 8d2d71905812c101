#!/usr/bin/env bash
# Instructions the client runs from its start to the end of the login window's first painting,
# counted by valgrind's callgrind (every thread, the dynamic loader included): exact and
# repeatable, where the times of startup.sh swing with whatever else the machine runs. Under Xvfb,
# with a home folder of its own; the login window needs no server, so none is started. The same
# count for bench/startup/BareQtStartup.cpp (Qt alone making the same two windows) is the floor.
#
#   bash bench/startup/startup_instructions.sh BUILD_DIR [RUNS]      (RUNS defaults to 3)
#
# Prints each run's counts, the medians and the client's count over the floor. With QF_PROFILE_DIR
# set, the profiles are kept there (startup.1, bare.1, ...) for callgrind_annotate --inclusive=yes.
set -euo pipefail
[ $# -ge 1 ] || { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
build=$(cd "$1" && pwd)
runs=${2:-3}
cd "$(dirname "$0")/../.."
. scripts/client-driver.sh
for tool in Xvfb xdotool valgrind; do
  command -v "$tool" > /dev/null || qf_die "$tool is missing (bash scripts/deps.sh)"
done
[ -x "$build/bin/Quillfen搜索.EXE" ] || qf_die "$build has no client"
bare="$build/bench/startup/bare_qt_startup"
[ -x "$bare" ] || qf_die "$build has no bench/startup/bare_qt_startup (cmake --preset bench)"

tmp=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

qf_start_xvfb
pids+=("$QF_XVFB_PID")
export DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$tmp/app"
cp "$build/bin/Quillfen搜索.EXE" "$build/bin/TWAU.exe" "$build/bin/portable.txt" "$tmp/app/"

# count_once NAME RUN PROGRAM PAINT_FUNCTION
count_once() {
  local name=$1 run=$2 program=$3 paint=$4 pid out
  # A fresh home each time, as on a first start; the archive library beside the client is
  # written by the first run and only compared after it, as at every later start.
  rm -rf "$tmp/home" && mkdir "$tmp/home"
  out="$tmp/$name.$run"
  # The profile is written when the login window's first painting ends (the first dump); what
  # the client does after that is not counted.
  HOME="$tmp/home" valgrind --tool=callgrind --callgrind-out-file="$out" --dump-after="$paint" \
    "$program" > "$tmp/client.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  qf_wait_window "登录" 120 > /dev/null || { cat "$tmp/client.log" >&2; qf_die "the login window did not appear"; }
  local i
  for i in $(seq 100); do [ -s "$out".1 ] && break; sleep 0.1; done
  [ -s "$out".1 ] || qf_die "the login window was not painted"
  kill -9 "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  if [ -n "${QF_PROFILE_DIR:-}" ]; then
    mkdir -p "$QF_PROFILE_DIR"
    cp "$out".1 "$QF_PROFILE_DIR/$name.$run"
  fi
  sed -n 's/^summary: //p' "$out".1
}

median() {
  sort -n "$1" | awk '{a[NR] = $1} END {print (NR % 2 ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2))}'
}
client=("$tmp/app/Quillfen搜索.EXE" 'TFormLogin::paintEvent*')
floor=("$bare" '*TBareLogin::paintEvent*')
count_once startup 0 "${client[@]}" > /dev/null
printf '%-6s %14s %14s\n' run client bare-qt
for run in $(seq 1 "$runs"); do
  n=$(count_once startup "$run" "${client[@]}")
  b=$(count_once bare "$run" "${floor[@]}")
  printf '%-6s %14s %14s\n' "$run" "$n" "$b"
  echo "$n" >> "$tmp/client.results"
  echo "$b" >> "$tmp/bare.results"
done
n=$(median "$tmp/client.results")
b=$(median "$tmp/bare.results")
printf '%-6s %14s %14s\n' median "$n" "$b"
awk -v n="$n" -v b="$b" 'BEGIN {printf "client / bare Qt: %.2fx\n", n / b}'
