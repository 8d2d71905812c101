#!/usr/bin/env bash
# The packaged client as a user meets it: scripts/package.sh builds the package, lintian finds no
# error in it, apt installs it; an ordinary user (no write access to /usr) starts the client from
# its desktop entry under Xvfb against the installed stand-in server, logs in with "记住密码"
# ticked, searches, closes, starts again (the saved login is offered), searches again while the
# server offers a newer signed release. Then: every file the client wrote is in the user's XDG
# folders (its own ones 0600 in 0700 folders), nothing under /usr changed, no update was asked
# for and no box appeared; apt purge leaves no file of the package under /usr.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: the package test installs a package with apt and adds a user, so it runs only as root (as CI runs scripts/test.sh)"
  exit 77
fi
# shellcheck source=../../scripts/client-driver.sh
. "$QF_DRIVER"
# shellcheck source=../../scripts/standin-serving.sh
. "$QF_SOURCE/scripts/standin-serving.sh"
cd "$QF_SOURCE"
mkdir -p "$QF_ARTIFACTS"

TMP=$(mktemp -d)
chmod 755 "$TMP"
USER_NAME="qfpkg$$"
PIDS=()
ok() { echo "ok - $*"; }
fail() {
  echo "not ok - $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$QF_ARTIFACTS/package-failure.png" 2>/dev/null
  exit 1
}
cleanup() {
  local status=$?
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  pkill -u "$USER_NAME" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ $status -ne 0 ]; then
    echo "--- server log:"; tail -n 40 "$TMP/standin.log" 2>/dev/null || true
    echo "--- client output:"; tail -n 40 "$TMP"/client*.log 2>/dev/null || true
  fi
  if dpkg-query -W -f='${Status}' quillfen 2>/dev/null | grep -q 'ok installed'; then
    apt-get -o DPkg::Lock::Timeout=300 purge -y -qq quillfen >/dev/null 2>&1 || true
  fi
  id "$USER_NAME" >/dev/null 2>&1 && userdel "$USER_NAME" 2>/dev/null
  rm -rf "$TMP"
  exit $status
}
trap cleanup EXIT

# Every file under /usr with its size, time and mode, and the links with their targets.
usr_listing() { find /usr -xdev -printf '%p %y %s %T@ %m %l\n' | LC_ALL=C sort; }

# --- The package ---------------------------------------------------------------------------
deb=$(bash scripts/package.sh | tail -n1)
[ -f "$deb" ] || fail "scripts/package.sh made no package"
ok "scripts/package.sh wrote $deb"
# An install into any prefix, and through DESTDIR, names that prefix: the launcher link is
# relative, the desktop entry runs the launcher of the prefix.
for prefix in /opt/quillfen-test "$HOME/.local"; do
  DESTDIR="$TMP/destdir" cmake --install build --prefix "$prefix" > /dev/null
  [ "$(readlink "$TMP/destdir$prefix/bin/quillfen")" = ../lib/quillfen/Quillfen搜索.EXE ] || fail "launcher link of --prefix $prefix"
  [ -x "$TMP/destdir$prefix/bin/quillfen" ] || fail "the launcher of --prefix $prefix finds no client"
  grep -qx "Exec=$prefix/bin/quillfen" "$TMP/destdir$prefix/share/applications/io.github.quillfen.Quillfen.desktop" \
    || fail "the desktop entry of --prefix $prefix runs something else"
done
ok "cmake --install with any prefix and DESTDIR names that prefix"

lintian --pedantic --display-info "$deb" > "$TMP/lintian.txt" 2>&1 || true
cat "$TMP/lintian.txt"
grep -q '^E:' "$TMP/lintian.txt" && fail "lintian reports errors"
ok "lintian: no errors ($(grep -c '^W:' "$TMP/lintian.txt" || true) warnings)"

dpkg-query -W -f='${Status}' quillfen 2>/dev/null | grep -q 'ok installed' && apt-get -o DPkg::Lock::Timeout=300 purge -y -qq quillfen >/dev/null
usr_listing > "$TMP/usr-before-install.txt"
# Its dependencies are installed already (scripts/deps.sh): nothing is downloaded.
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "$PWD/$deb" > "$TMP/apt.log" 2>&1 \
  || { cat "$TMP/apt.log"; fail "apt could not install $deb"; }
dpkg-query -L quillfen > "$TMP/package-files.txt"
ok "apt installed the package"
APPDIR=$(dirname "$(readlink -f /usr/bin/quillfen)")
[ -f "$APPDIR/package-managed" ] || fail "the package did not mark the client's folder"
entry=/usr/share/applications/io.github.quillfen.Quillfen.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = /usr/bin/quillfen ] || fail "the desktop entry runs '$exec_line'"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
appstreamcli validate --no-net /usr/share/metainfo/io.github.quillfen.Quillfen.metainfo.xml \
  || fail "appstreamcli refuses the metainfo"
ok "the desktop entry and the AppStream metainfo are valid"

# --- An ordinary user, the stand-in server, a display -----------------------------------------
HOME_DIR="$TMP/home"
RUNTIME_DIR="$TMP/runtime"
useradd -M -d "$HOME_DIR" -s /bin/sh "$USER_NAME"
mkdir -p "$HOME_DIR/.aMule" "$RUNTIME_DIR"
chown -R "$USER_NAME:" "$HOME_DIR" "$RUNTIME_DIR"
chmod 700 "$HOME_DIR" "$RUNTIME_DIR"
as_user() {
  runuser -u "$USER_NAME" -- env -i HOME="$HOME_DIR" XDG_RUNTIME_DIR="$RUNTIME_DIR" DISPLAY="$DISPLAY" \
    PATH=/usr/bin:/bin LANG=C.UTF-8 DBUS_SESSION_BUS_ADDRESS=disabled: "$@"
}

port=$(sed -n 's/^QF_STANDIN_PORT:STRING=//p' build/CMakeCache.txt)
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  fail "something listens on 127.0.0.1:$port, the port the packaged client is built for; stop it first"
fi
DATA="$TMP/data"
quillfen-standin init "$DATA" > /dev/null
echo demo123 | quillfen-standin adduser "$DATA" demo > /dev/null
quillfen-standin serve "$DATA" --port "$port" --log-requests > "$TMP/standin.log" 2>&1 &
PIDS+=($!)
qf_wait_serving "$TMP/standin.log" "$!" > /dev/null || fail "the installed stand-in server did not start"

qf_start_xvfb
PIDS+=("$QF_XVFB_PID")
as_user sh -c 'test -w /usr || test -w "$0"' "$APPDIR" && fail "the user can write /usr"
usr_listing > "$TMP/usr-installed.txt"
touch "$TMP/started"

# Tile 0's header (the list starts at (22, 106)): white while the list is empty.
first_tile_shown() {
  local rgb
  rgb=$(convert "$1" -crop "240x12+32+119" +repage -scale 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
  set -- $rgb
  ! { [ "$1" -gt 200 ] && [ "$2" -gt 200 ] && [ "$3" -gt 200 ]; }
}
# Starts the client the way the desktop does: the entry's Exec line, as the user.
start_client() {
  as_user sh -c "exec $exec_line" >> "$TMP/client$1.log" 2>&1 &
  CLIENT_PID=$!
  PIDS+=("$CLIENT_PID")
}
# Searches and waits for the tiles: the search is asked of the server, and then painted.
search_and_shoot() {
  local n=$1 shot=$2 asked i
  asked=$(grep -c 'POST /QuillfenSearch' "$TMP/standin.log" || true)
  qf_search "$MAIN" "the"
  for i in $(seq 1 600); do
    [ "$(grep -c 'POST /QuillfenSearch' "$TMP/standin.log" || true)" -gt "$asked" ] && break
    sleep 0.1
  done
  for i in $(seq 1 120); do
    qf_shot "$MAIN" "$shot"
    first_tile_shown "$shot" && return 0
    sleep 0.5
  done
  fail "search $n showed no tiles"
}
close_client() {
  qf_click "$MAIN" 930 10
  for _ in $(seq 1 100); do kill -0 "$CLIENT_PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$CLIENT_PID" 2>/dev/null && fail "the close button did not end the client"
  wait "$CLIENT_PID" || fail "the client ended with status $?"
}

# --- First start: log in, remembering the login, and search ----------------------------------
start_client 1
login=$(qf_wait_window "登录" 60) || fail "no login window"
qf_shot "$login" "$QF_ARTIFACTS/package-login.png"
qf_login demo demo123 yes
qf_wait_window_gone "登录" 60 || fail "the login did not succeed"
MAIN=$(qf_wait_window "Quillfen搜索" 60) || fail "no main window"
# X11 shells find the window's desktop entry by its class, the entry's StartupWMClass (Wayland
# ones by the desktop file name the client sets), and show the window's own icon.
props=$(xprop -id "$MAIN" WM_CLASS)
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
grep -q "^WM_CLASS.*\"$wm_class\"" <<< "$props" || fail "the window's class is not $wm_class: $props"
xprop -id "$MAIN" -notype _NET_WM_ICON | grep -q '_NET_WM_ICON = ' || fail "the window has no icon"
search_and_shoot 1 "$QF_ARTIFACTS/package-search-1.png"
qf_window_shown "提示" && fail "a box appeared"
ok "the installed client logs in and searches"
close_client

# --- The server offers a newer release, signed with the build's key --------------------------
release="$TMP/release/client"
mkdir -p "$release"
cp "$APPDIR/Quillfen搜索.EXE" "$APPDIR/TWAU.exe" "$release/"
quillfen_key=build/devkey/update_sign.key
qftool pack "$TMP/release" 9.0.0.0 "$DATA/update/Client0.twp" --key "$quillfen_key" > /dev/null \
  || fail "cannot sign a newer release"
printf '9.0.0.0' > "$DATA/update/Client0.tw"

# --- Second start: the saved login is offered; search again ---------------------------------
start_client 2
login=$(qf_wait_window "登录" 60) || fail "no login window at the second start"
qf_shot "$login" "$QF_ARTIFACTS/package-login-saved.png"
# The fields hold the saved login: Enter in the password field logs in without typing.
qf_click "$login" 238 198
qf_key Return
qf_wait_window_gone "登录" 60 || fail "the saved login was not offered"
MAIN=$(qf_wait_window "Quillfen搜索" 60) || fail "no main window at the second start"
search_and_shoot 2 "$QF_ARTIFACTS/package-search-2.png"
qf_window_shown "提示" && fail "a box appeared while a newer release was offered"
ok "the saved login is offered at the second start; the second search shows tiles"
close_client

# --- What the client wrote ------------------------------------------------------------------
grep -q '/Update/' "$TMP/standin.log" && fail "the packaged client asked for an update: $(grep '/Update/' "$TMP/standin.log" | head -n3)"
ok "no update was asked for, none installed, no box shown"

find / -xdev \( -path /proc -o -path /sys -o -path "$QF_SOURCE" \) -prune -o -user "$USER_NAME" -newer "$TMP/started" -print 2>/dev/null | LC_ALL=C sort > "$TMP/written.txt" || true
echo "Files the user's processes wrote:"; sed 's/^/  /' "$TMP/written.txt"
while read -r path; do
  case "$path" in
    "$HOME_DIR" | "$HOME_DIR/.config" | "$HOME_DIR/.local" | "$HOME_DIR/.local/state" | "$HOME_DIR/.cache" | "$RUNTIME_DIR") ;;
    "$HOME_DIR/.config/"* | "$HOME_DIR/.local/state/"* | "$HOME_DIR/.cache/"* | "$RUNTIME_DIR/"*) ;;
    *) fail "written outside the user's XDG folders: $path" ;;
  esac
done < "$TMP/written.txt"
[ -f "$HOME_DIR/.config/quillfen/config.xml" ] || fail "the login was not saved"
[ -f "$HOME_DIR/.config/quillfen/recent-searches.txt" ] || fail "the searches were not kept"
while read -r path; do
  mode=$(stat -c %a "$path")
  if [ -d "$path" ]; then want=700; else want=600; fi
  [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
done < <(find "$HOME_DIR/.config/quillfen" "$HOME_DIR/.local/state/quillfen" "$HOME_DIR/.cache/quillfen" 2>/dev/null)
ok "every file is in the user's XDG folders; the client's own are 0600 in 0700 folders"

usr_listing > "$TMP/usr-after-runs.txt"
diff "$TMP/usr-installed.txt" "$TMP/usr-after-runs.txt" > "$TMP/usr-diff.txt" || fail "/usr changed: $(head -n 5 "$TMP/usr-diff.txt")"
ok "nothing under /usr changed"

# --- Purge ----------------------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 purge -y -qq quillfen > "$TMP/purge.log" 2>&1 || { cat "$TMP/purge.log"; fail "apt purge failed"; }
grep -i 'not empty' "$TMP/purge.log" && fail "apt purge left folders behind"
left=()
while read -r path; do
  case "$path" in /usr/lib/quillfen* | /usr/bin/* | /usr/share/applications/io.github.* | /usr/share/icons/hicolor/*/apps/* | \
    /usr/share/metainfo/* | /usr/share/man/man1/* | /usr/share/doc/quillfen*)
    [ -e "$path" ] || [ -L "$path" ] && left+=("$path") ;;
  esac
done < "$TMP/package-files.txt"
[ ${#left[@]} -eq 0 ] || fail "apt purge left: ${left[*]}"
[ -e "$APPDIR" ] && fail "apt purge left $APPDIR"
ok "apt purge leaves no file of the package under /usr"
