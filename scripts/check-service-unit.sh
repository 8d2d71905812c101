#!/usr/bin/env bash
# Checks the stand-in server's systemd unit (packaging/quillfen-standin.service.in) with
# systemd-analyze verify, its ExecStart pointing at the given build of quillfen-standin, and
# that the options it passes are ones the program takes. Where systemd runs (PID 1) and this runs
# as root, the unit is also started as a transient copy and must report ready.
#   bash scripts/check-service-unit.sh PATH/TO/quillfen-standin
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unit="$tmp/quillfen-standin.service"
sed -e "s|@CMAKE_INSTALL_FULL_BINDIR@|$(dirname "$exe")|g" -e "s|@CMAKE_INSTALL_FULL_DATADIR@|/usr/share|g" \
  "$root/packaging/quillfen-standin.service.in" >"$unit"
# The user the unit runs as need not exist on a build machine.
out=$(systemd-analyze verify --man=no "$unit" 2>&1 | grep -v "Failed to resolve user\|User=quillfen\|Group=quillfen" || true)
if [ -n "$out" ]; then
  echo "systemd-analyze verify found faults:"
  echo "$out"
  exit 1
fi
echo "systemd-analyze verify: no faults"

# The program takes the options of ExecStart, also with the defaults of the environment file.
data="$tmp/data"
"$exe" init "$data" --resources 10 >/dev/null
. "$root/packaging/quillfen-standin.env"
"$exe" serve "$data" --listen "$QF_STANDIN_LISTEN" --port 0 --database "$QF_STANDIN_DATABASE" $QF_STANDIN_OPTIONS \
  >"$tmp/serve.out" 2>&1 &
pid=$!
for _ in $(seq 600); do
  grep -q "^Serving" "$tmp/serve.out" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" || true
grep -q "^Serving $data on http://$QF_STANDIN_LISTEN:" "$tmp/serve.out" || { cat "$tmp/serve.out"; exit 1; }
echo "the options of ExecStart: taken"

if [ -d /run/systemd/system ] && [ "$(id -u)" = 0 ]; then
  id quillfen >/dev/null 2>&1 || { echo "no user quillfen: the unit is checked, not started"; exit 0; }
  cp "$unit" /run/systemd/system/quillfen-standin-check.service
  systemctl daemon-reload
  trap 'systemctl stop quillfen-standin-check.service 2>/dev/null; rm -f /run/systemd/system/quillfen-standin-check.service; systemctl daemon-reload; rm -rf "$tmp"' EXIT
  systemctl start quillfen-standin-check.service
  systemctl is-active quillfen-standin-check.service
else
  echo "systemd does not run here (or not as root): the unit is checked, not started"
fi
