#!/usr/bin/env bash
# Where the windows open on a small and on a common screen: the main window centred on the
# screen, the login window centred over it, and on a screen lower than the main window its top
# edge (the caption strip with the minimise and close buttons) on the screen, where the close
# button ends the client. Pictures of both screens are left in the artifacts.
E2E_SCREEN=1024x600x24
. "$(dirname "$0")/common.sh"

start_server

SEARCHES=0
# $1: the screen's size; $2 and $3: where the main and the login window must stand.
check_screen() {
  local size=$1 main_at=$2 login_at=$3 login at
  # A first start on each screen: the place the window was left at last is taken otherwise.
  rm -f "$APP/window-choices.txt"
  start_client
  login=$(qf_wait_window "登录" 60) || fail "$size: the login window did not appear"
  at=$(qf_window_position "$login")
  [ "$at" = "$login_at" ] || fail "$size: the login window stands at $at, not $login_at"
  MAIN=$(qf_wait_window "Quillfen搜索" 60) || fail "$size: no main window"
  at=$(qf_window_position "$MAIN")
  [ "$at" = "$main_at" ] || fail "$size: the main window stands at $at, not $main_at"
  ok "$size: the main window at $main_at, the login window over it at $login_at"
  qf_login demo demo123
  wait_main_ready
  qf_search "$MAIN" "the"
  SEARCHES=$((SEARCHES + 1))
  wait_step search.batch-shown "$SEARCHES" 120 || fail "$size: the search did not end with results"
  # The window paints what it has laid out a little later.
  painted_since main search.batch-shown || fail "$size: the window did not paint the search's tiles"
  import -window root "$QF_ARTIFACTS/$E2E_NAME-$size.png"
  close_client_expecting_success
}

# 1024 x 600: the window (950 x 650) is taller than the screen; its top stays on it. The login
# window (433 x 364) is centred over it.
check_screen 1024x600 "37 0" "295 143"

# 1366 x 768: both centred.
qf_start_xvfb 1366x768x24
E2E_PIDS+=("$QF_XVFB_PID")
check_screen 1366x768 "208 59" "466 202"
