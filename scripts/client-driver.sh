# Drives the real client under an X server with xdotool: used by the run command when there is no
# display, and by the end-to-end tests. Source it; every function fails loudly.
#
# Positions are those of the windows' definitions (login window 433 x 364, main window 950 x 650).

qf_die() { echo "error: $*" >&2; exit 1; }

# Starts Xvfb on a free display and exports DISPLAY; QF_XVFB_PID holds its process. $1: the
# screen's size and depth (1280x800x24).
#
# -noreset: by default the server resets whenever its last client leaves, and a client that
# connects while it resets is dropped ("could not connect to display"). The scripts poll with
# xdotool, each poll a client that comes and goes, so a client starting beside a poll would now
# and then meet a reset.
qf_start_xvfb() {
  local fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${1:-1280x800x24}" -nolisten tcp -noreset 3>"$fd_file" >/dev/null 2>&1 &
  QF_XVFB_PID=$!
  local i
  for i in $(seq 1 600); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  [ -s "$fd_file" ] || qf_die "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
}

# Waits until a window with exactly this title is mapped; prints its id.
qf_wait_window() {
  local title=$1 timeout=${2:-60} id i
  for i in $(seq 1 $((timeout * 10))); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | tail -n1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

# True while a window with this title is mapped.
qf_window_shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# Waits until no window with this title is mapped.
qf_wait_window_gone() {
  local title=$1 timeout=${2:-60} i
  for i in $(seq 1 $((timeout * 10))); do
    qf_window_shown "$title" || return 0
    sleep 0.1
  done
  return 1
}

# Clicks at (x, y) inside a window, giving it the input focus first (there is no window manager).
qf_click() {
  local win=$1 x=$2 y=$3
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool mousemove --window "$win" "$x" "$y" click 1
  sleep 0.2
}

qf_type() { xdotool type --delay 30 "$1"; sleep 0.2; }
qf_key() { xdotool key "$@"; sleep 0.2; }

# Logs in through the login window: name, password, optionally ticking "记住密码".
qf_login() {
  local name=$1 password=$2 remember=${3:-no} win
  win=$(qf_wait_window "登录" 60) || qf_die "the login window did not appear"
  qf_click "$win" 238 142
  qf_key ctrl+a BackSpace
  qf_type "$name"
  if [ "$remember" = yes ]; then qf_click "$win" 114 240; fi
  # Enter in the password field logs in.
  qf_click "$win" 238 198
  qf_key ctrl+a BackSpace
  qf_type "$password"
  qf_key Return
}

# Runs a search from the main window's search field.
qf_search() {
  local main=$1 words=$2
  qf_click "$main" 303 60
  qf_key ctrl+a BackSpace
  qf_type "$words"
  qf_key Return
}

# The position of a window on the screen, as "X Y".
qf_window_position() {
  xdotool getwindowgeometry --shell "$1" | sed -n 's/^X=//p; s/^Y=//p' | paste -sd' '
}

# Saves a picture of one window.
qf_shot() { import -window "$1" "$2"; }

# Mean brightness (0..1) of a rectangle of a picture: white areas are near 1, tiles darker.
qf_brightness() {
  local file=$1 geometry=$2
  convert "$file" -crop "$geometry" +repage -colorspace Gray -format '%[fx:mean]' info:
}
