#!/usr/bin/env bash
# Each category filter over a search of hundreds of results: the tick box of every shown tile is
# clicked at its place on the screen, the list scrolled with the wheel, and every click must tick
# its tile (a tile whose clicks went elsewhere stays unticked). Then the window is closed and the
# client must end with status 0.
E2E_INIT_ARGS="--resources 20000"
. "$(dirname "$0")/common.sh"

. "$(dirname "$0")/tile_list.sh"

start_server --max-results 200
start_client
qf_login demo demo123
wait_main_ready

# In the sample catalogue the best 200 matches of "2010" hold every kind: about 50 videos,
# 15 pieces of music and 135 others, spread over the list's groups of 50 tiles.
qf_search "$MAIN" "2010"
wait_step search.batch-shown 1 60 || fail "the search shows nothing"
park_pointer
painted_shot "$E2E_TMP/search.png"
[ "$(tile_tops "$E2E_TMP/search.png" 0 | wc -l)" -ge 5 ] || fail "the search shows no full screen of tiles"
ok "a search of hundreds of results"

# Under each filter every shown tile takes its tick; the untick button clears them between.
total=0
for filter in "all 734" "video 795" "music 856" "others 917"; do
  set -- $filter
  filters=$(step_count filter.applied)
  qf_click "$MAIN" 597 585
  qf_click "$MAIN" "$2" 148
  wait_step filter.applied $((filters + 1)) 60 || fail "$1: the filter was not applied"
  n=$(tick_all_shown "$1") || exit 1
  ok "$1: $n shown tiles ticked by a click on their boxes"
  if [ "$1" = all ]; then
    [ "$n" -ge 100 ] || fail "'all' shows only $n tiles"
    total=$n
  else
    # A filter that shows next to nothing would prove nothing about the groups it hides tiles in.
    [ "$n" -ge 10 ] || fail "'$1' shows only $n tiles"
    total=$((total - n))
  fi
done
[ "$total" = 0 ] || fail "the three categories together do not show the tiles of 'all' (off by $total)"
ok "video, music and others together show every tile"

close_client_expecting_success
