#!/usr/bin/env bash
# The client with the keyboard alone: the login window's fields and its login button reached with
# Tab and pressed with Space; a search typed into the search field; a category, the untick
# button and the batch download button reached with Tab and pressed with Space or Enter; the
# tiles ticked with Ctrl+A. The windows only get the input focus, as a desktop gives it to the
# window in front; no mouse button is pressed.
. "$(dirname "$0")/common.sh"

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

# From the search field: the search button, the result list, 全不选, 批量下载, then the four
# categories 全部, 视频, 音乐, 其他.
qf_key Tab Tab Tab Tab Tab Tab Tab
qf_shot "$MAIN" "$E2E_TMP/music-focused.png"
cp "$E2E_TMP/music-focused.png" "$QF_ARTIFACTS/$E2E_NAME-music-focused.png"
qf_key space
wait_step filter.applied 1 60 || fail "Space on the music button did not filter"
ok "the music category chosen with Tab and Space"

# Ctrl+A ticks every shown tile; 全不选 (Shift+Tab four times back from 音乐) unticks them, so
# that 批量下载 (Tab) hands nothing over and says so.
qf_key ctrl+a
qf_key shift+Tab shift+Tab shift+Tab shift+Tab
qf_key space
qf_key Tab
qf_key Return
box=$(qf_wait_window "提示" 30) || fail "批量下载 after 全不选 showed no box"
xdotool windowfocus --sync "$box"
qf_key Return
qf_wait_window_gone "提示" 30 || fail "the box did not close with Enter"
[ "$(link_count)" = 0 ] || fail "links were handed over after 全不选"
ok "全不选 unticks every tile; 批量下载 then hands nothing over"

# Ticked again, 批量下载 (still focused) hands the music tiles over.
xdotool windowfocus --sync "$MAIN"
qf_key ctrl+a
qf_key Return
wait_until 60 '[ "$(link_count)" -ge 1 ]' || fail "批量下载 handed nothing over"
sleep 1
n=$(link_count)
if grep '^ed2k://' "$LINKS" | grep -viqE '\.(mp3|wma|aac|ac3|ogg|flac|ape|m4a|amr|midi|mid|mka|cda|voc|aif|svx|snd|vqf)\|'; then
  fail "a link that is no music was handed over: $(grep '^ed2k://' "$LINKS" | head -n 3)"
fi
ok "批量下载 with Enter hands the $n ticked music tiles over"

qf_shot "$MAIN" "$QF_ARTIFACTS/$E2E_NAME-download-focused.png"
close_client_expecting_success
