#!/usr/bin/env bash
# The client with the keyboard alone: the login window's fields and its login button reached with
# Tab and pressed with Space; a search typed into the search field; a category, the untick
# button and the batch download button reached with Tab and pressed with Space or Enter; tiles
# reached with Tab and ticked with Space, and a tile's menu opened with Shift+F10. The windows only get the input focus, as a desktop gives it to the
# window in front; no mouse button is pressed.
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/tile_list.sh"

link_count() { local n; n=$(grep -c '^ed2k://' "$LINKS" 2>/dev/null) || true; echo "${n:-0}"; }
start_server
start_client
login=$(qf_wait_window "登录" 60) || fail "the login window did not appear"
xdotool windowfocus --sync "$login"
# The account field has the focus; Tab goes to the password field, then the box "记住密码", the
# forum link, and the login button.
qf_type demo
qf_key Tab
qf_type demo123
qf_key Tab Tab Tab
qf_shot "$login" "$QF_ARTIFACTS/$E2E_NAME-login-focus.png"
qf_key space
wait_main_ready
ok "logged in with Tab and Space on the login button"

# The search field has the focus once the update check has ended.
xdotool windowfocus --sync "$MAIN"
wait_until 10 '[ -n "$(xdotool getwindowfocus 2>/dev/null)" ]'
qf_type "the"
qf_key Return
wait_step search.batch-shown 1 120 || fail "the search did not end with results"
ok "a search typed and started with Enter"

# Back from the search field: 关闭, 最小化, 隐藏重复, the size range, the narrowing field, the
# order, then the categories 其他 and 音乐.
qf_key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
qf_shot "$MAIN" "$E2E_TMP/music-focused.png"
cp "$E2E_TMP/music-focused.png" "$QF_ARTIFACTS/$E2E_NAME-music-focused.png"
qf_key space
wait_step filter.applied 1 60 || fail "Space on the music button did not filter"
ok "the music category chosen with Shift+Tab and Space"

# Back past 全部, 视频 and the buttons 批量下载 and 全不选, Shift+Tab enters the tiles at the last
# shown one: Space ticks it, Left goes to the one before, Space ticks that too.
ticked_in_view() { for col in 0 1; do column_tiles "$1" "$col" | awk '$2 == 1'; done | wc -l; }
qf_key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
qf_key space Left space
shot_until "$E2E_TMP/ticked.png" '[ "$(ticked_in_view "$E2E_TMP/ticked.png")" = 2 ]' ||
  fail "Space, Left, Space ticked $(ticked_in_view "$E2E_TMP/ticked.png") tiles in view, not 2"
# Shift+F10 opens the focused tile's menu at the tile; its last entry (Up) is "取消勾选" on a
# ticked tile, and Space ticks the tile again. Had no menu opened, Up and Return would have handed
# a tile over.
menus=$(step_count menu.painted)
qf_key shift+F10
wait_step menu.painted $((menus + 1)) 60 || fail "Shift+F10 opened no menu"
import -window root "$QF_ARTIFACTS/$E2E_NAME-tile-menu.png"
qf_key Up Return
wait_step tile.menu-closed 1 60 || fail "Up and Return did not close the tile's menu"
shot_until "$E2E_TMP/unticked.png" '[ "$(ticked_in_view "$E2E_TMP/unticked.png")" = 1 ]' ||
  fail "the menu's entry left $(ticked_in_view "$E2E_TMP/unticked.png") tiles in view ticked, not 1"
[ "$(link_count)" = 0 ] && [ "$(step_count handoff.done)" = 0 ] || fail "Return in the menu handed a tile over"
qf_key space
shot_until "$E2E_TMP/ticked-again.png" '[ "$(ticked_in_view "$E2E_TMP/ticked-again.png")" = 2 ]' ||
  fail "Space did not tick the tile again"
ok "two tiles ticked with Space, a tile's menu opened with Shift+F10"

# Tab leaves the tiles from the last one for 全不选, which unticks them, so that 批量下载 (Tab)
# hands nothing over and says so.
qf_key Tab Tab
qf_key space
qf_key Tab
qf_key Return
box=$(qf_wait_window "提示" 30) || fail "批量下载 after 全不选 showed no box"
xdotool windowfocus --sync "$box"
qf_key Return
qf_wait_window_gone "提示" 30 || fail "the box did not close with Enter"
[ "$(link_count)" = 0 ] || fail "links were handed over after 全不选"
ok "全不选 unticks every tile; 批量下载 then hands nothing over"

# Two tiles ticked again from 批量下载 (still focused): back into the tiles, Space, Left, Space,
# then Tab three times to 批量下载 and Enter hands the two music tiles over.
xdotool windowfocus --sync "$MAIN"
qf_key shift+Tab shift+Tab
qf_key space Left space
qf_key Tab Tab Tab
qf_key Return
# The step comes once the link tool has ended.
wait_step handoff.done 1 60 || fail "批量下载 handed over nothing"
[ "$(link_count)" = 2 ] || fail "批量下载 handed over $(link_count) links, not the 2 ticked tiles"
if grep '^ed2k://' "$LINKS" | grep -viqE '\.(mp3|wma|aac|ac3|ogg|flac|ape|m4a|amr|midi|mid|mka|cda|voc|aif|svx|snd|vqf)\|'; then
  fail "a link that is no music was handed over: $(grep '^ed2k://' "$LINKS" | head -n 3)"
fi
ok "批量下载 with Enter hands the 2 ticked music tiles over"

qf_shot "$MAIN" "$QF_ARTIFACTS/$E2E_NAME-download-focused.png"
close_client_expecting_success
