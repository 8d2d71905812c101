# shellcheck shell=bash
# Waiting for a stand-in server that was just started: used by the run command, the end-to-end
# and package tests and the load benchmarks. Source it.

# Waits (up to $3 seconds, 60 by default) for the line "Serving ... on http://HOST:PORT/ ..." that
# the server $2 writes to its log or output $1 once it listens, and prints PORT. Fails when the
# server ends first or the time runs out.
qf_wait_serving() {
  local log=$1 pid=$2 timeout=${3:-60} port
  for _ in $(seq 1 $((timeout * 10))); do
    port=$(sed -n 's#^Serving .* on http://.*:\([0-9][0-9]*\)/.*#\1#p' "$log" 2>/dev/null | head -n 1)
    if [ -n "$port" ]; then
      echo "$port"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
