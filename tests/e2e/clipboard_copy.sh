#!/usr/bin/env bash
# Ctrl+C on three ticked tiles puts their links, one a line in list order, on the desktop's
# clipboard: another program (xclip) reads them back from the X server.
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/tile_list.sh"

if ! command -v xclip > /dev/null; then
  echo "skipped: xclip is not installed (scripts/deps.sh installs it)"
  exit 77
fi

start_server
first_links the 3 > "$E2E_TMP/expected"
[ "$(lines "$E2E_TMP/expected")" = 3 ] || fail "the search has fewer than three results with links"

start_client
qf_login demo demo123
wait_main_ready
qf_search "$MAIN" "the"
wait_step search.batch-shown 1 120 || fail "the search did not end with results"
for n in 0 1 2; do qf_click "$MAIN" $(( $(tile_x $n) + 271 )) $(( $(tile_y $n) + 9 )); done
qf_key ctrl+c
clipboard() { timeout 10 xclip -o -selection clipboard 2>/dev/null; }
wait_until 20 '[ "$(clipboard)" = "$(cat "$E2E_TMP/expected")" ]' \
  || fail "the clipboard holds '$(clipboard)', not the three links"
ok "Ctrl+C on three ticked tiles: xclip reads their three links back from the clipboard"
close_client_expecting_success
