#!/usr/bin/env bash
# Log in without saving, the update check ends without an update, a search shows tiles, the
# filters, a batch and a single hand-off to aMule's ed2k tool, and a failed search once the server
# is gone. (Further pages are offered only while the shown tiles fall short of the total; after a
# search API pass they never do, so the window's tests cover the offer with a set total.)
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/tile_list.sh"

# Tile n (from 0) in main-window coordinates: the list starts at (22, 106); two columns 309 apart,
# rows every 65 pixels from (5, 10).
# Header colour of tile n: "blue" (video and others), "orange" (music) or "white" (no tile).
tile_header() {
  local shot=$1 n=$2 rgb
  rgb=$(convert "$shot" -crop "240x12+$(( $(tile_x "$n") + 5 ))+$(( $(tile_y "$n") + 3 ))" +repage -scale 1x1\! \
        -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
  set -- $rgb
  if [ "$1" -gt 200 ] && [ "$2" -gt 200 ] && [ "$3" -gt 200 ]; then echo white
  elif [ "$1" -gt "$3" ]; then echo orange
  else echo blue; fi
}

start_server
start_client
qf_login demo demo123
wait_main_ready
[ -e "$APP/config.xml" ] && fail "an unticked login saved config.xml"
ok "logged in without saving; the update check ended quietly"

qf_search "$MAIN" "the"
wait_step search.batch-shown 1 120 || fail "the search did not end with results"
# The window shows what it laid out at its next paint.
shot_until "$E2E_TMP/all.png" '[ "$(tile_header "$E2E_TMP/all.png" 3)" != white ]' || fail "fewer than four tiles"
cp "$E2E_TMP/all.png" "$QF_ARTIFACTS/$E2E_NAME-results.png"
[ "$(tile_header "$E2E_TMP/all.png" 0)" != white ] || fail "no tiles after the search"
grep -q "POST /QuillfenSearch" "$E2E_TMP/standin.log" || fail "the search API was not asked"
ok "a search shows tiles"

# Filters: music shows only orange tiles, video only blue ones, all brings every tile back.
all_of_headers() {
  local shot=$1 colour=$2 n
  for n in 0 1 2; do [ "$(tile_header "$shot" $n)" = "$colour" ] || return 1; done
}
qf_click "$MAIN" 856 148
wait_step filter.applied 1 60 || fail "the music filter was not applied"
shot_until "$E2E_TMP/music.png" 'all_of_headers "$E2E_TMP/music.png" orange' || fail "music filter shows a non-music tile"
cp "$E2E_TMP/music.png" "$QF_ARTIFACTS/$E2E_NAME-music.png"
qf_click "$MAIN" 795 148
wait_step filter.applied 2 60 || fail "the video filter was not applied"
shot_until "$E2E_TMP/video.png" 'all_of_headers "$E2E_TMP/video.png" blue' || fail "video filter shows a non-video tile"
qf_click "$MAIN" 734 148
wait_step filter.applied 3 60 || fail "the 'all' filter was not applied"
shot_until "$E2E_TMP/all-again.png" \
  'cmp -s <(convert "$E2E_TMP/all.png" -crop 620x400+27+116 rgb:-) <(convert "$E2E_TMP/all-again.png" -crop 620x400+27+116 rgb:-)' \
  || fail "the 'all' filter does not bring back the first view"
ok "filters"

# Batch hand-off of two ticked tiles, then a single tile's own button.
qf_click "$MAIN" $(( $(tile_x 0) + 271 )) $(( $(tile_y 0) + 9 ))
qf_click "$MAIN" $(( $(tile_x 1) + 271 )) $(( $(tile_y 1) + 9 ))
link_count() { local n; n=$(grep -c '^ed2k://' "$LINKS" 2>/dev/null) || true; echo "${n:-0}"; }
qf_click "$MAIN" 651 585
wait_until 60 '[ "$(link_count)" -ge 2 ]' || fail "the batch did not hand over two links"
[ "$(link_count)" = 2 ] || fail "the batch handed over $(link_count) links, not two"
qf_click "$MAIN" $(( $(tile_x 2) + 271 )) $(( $(tile_y 2) + 36 ))
wait_until 60 '[ "$(link_count)" -ge 3 ]' || fail "the single hand-off did not arrive"
[ "$(link_count)" = 3 ] || fail "the single hand-off handed over $(( $(link_count) - 2 )) links"
ok "batch and single hand-off reach aMule's link file"

# The server goes away: a search shows the failure box.
stop_server
qf_search "$MAIN" "abc"
box=$(qf_wait_window "提示" 60) || fail "no box for a failed search"
qf_shot "$box" "$QF_ARTIFACTS/$E2E_NAME-failure-box.png"
qf_key Return
ok "a failed search shows its box"
