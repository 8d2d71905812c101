# The result list as the end-to-end tests see it on the screen: where its tiles stand, which are
# ticked, and clicking every shown tile's tick box. Sourced after common.sh; $MAIN is the main
# window.
LIST_X=22        # the list's viewport in main-window coordinates
LIST_Y=106
LIST_H=445
COLUMN_X=(5 314) # the two columns inside the list
TILE_W=284
TILE_H=65
BOX_X=271        # the middle of a tile's tick box, from the tile's top left
BOX_Y=9
# The top left corner of tile $1 (from 0) of a list scrolled to its top, in main-window
# coordinates.
tile_x() { echo $(( LIST_X + COLUMN_X[$1 % 2] )); }
tile_y() { echo $(( LIST_Y + 10 + TILE_H * ($1 / 2) )); }

# The list's pixels in one column of a picture, from the viewport's top: one "r g b" a line.
column_pixels() {
  convert "$1" -crop "1x${LIST_H}+$(( LIST_X + $2 ))+${LIST_Y}" +repage -depth 8 txt:- |
    sed -n 's/^[0-9]*,\([0-9]*\): (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p'
}

# The tops of the tiles in one column that are wholly in view, as viewport y: a tile's caption
# strip is a run of coloured (blue, orange or green; not grey or white) pixels STRIP_H high,
# seen left of its caption.
STRIP_H=24
tile_tops() {
  { column_pixels "$1" "$(( COLUMN_X[$2] + 4 ))"; echo "$LIST_H 255 255 255"; } |
    awk -v h="$TILE_H" -v lh="$LIST_H" -v sh="$STRIP_H" '
      { hi = $2; if ($3 > hi) hi = $3; if ($4 > hi) hi = $4
        lo = $2; if ($3 < lo) lo = $3; if ($4 < lo) lo = $4
        c = (hi > lo + 40)
        if (c) { if (!run) start = $1; run++; next }
        # A strip cut by the top of the view is shorter than a whole one; the focused tile'"'"'s
        # frame (black and white) takes the top two rows of its strip.
        if (run >= sh - 1 && start + h <= lh) print start
        else if (run >= sh - 3 && start > 0 && start - 2 + h <= lh) print start - 2
        run = 0 }'
}

# The tiles of one column wholly in view, as "top ticked" lines (ticked is 1 or 0): a ticked box
# shows its dark check mark, an empty one is white.
column_tiles() {
  local shot=$1 col=$2
  convert "$shot" -crop "3x${LIST_H}+$(( LIST_X + COLUMN_X[col] + BOX_X - 1 ))+${LIST_Y}" +repage \
      -colorspace Gray -depth 8 txt:- |
    sed -n 's/^[0-9]*,\([0-9]*\): (\([0-9]*\).*/\1 \2/p' |
    awk -v tops="$(tile_tops "$shot" "$col" | tr '\n' ' ')" -v by="$BOX_Y" '
      { sum[$1] += $2; n[$1]++ }
      END { k = split(tops, t, " ")
            for (i = 1; i <= k; i++) { s = 0; c = 0
              for (y = t[i] + by - 3; y <= t[i] + by + 3; y++) { s += sum[y]; c += n[y] }
              print t[i], (s / c < 0.75 * 255) } }'
}

# The list's pixels only: the search field's blinking caret and the bottom bar are left out.
pixels() { convert "$1" -crop "658x${LIST_H}+${LIST_X}+${LIST_Y}" +repage rgb:- | md5sum; }

# The pointer rests on the empty part of the right panel, so that no tooltip of a tile under it
# covers the list while it is photographed.
park_pointer() { xdotool mousemove --window "$MAIN" 800 560; }

# The steps after which the list shows something else: a search's tiles, a filter, an order, a
# narrowing, a turn of the wheel that moved it.
LIST_STEPS="search.batch-shown filter.applied list.sorted list.narrowed list.scrolled"

# Takes a picture of the main window into $1 once the window has painted since the last of the
# steps $2... (LIST_STEPS when none is given).
painted_shot() {
  local shot=$1
  shift
  local steps=${*:-$LIST_STEPS}
  painted_since main "$steps" || fail "the window did not paint after the last of: $steps"
  qf_shot "$MAIN" "$shot"
}

# The tiles in view whose box is not ticked, in a picture.
unticked_in_view() { for col in 0 1; do column_tiles "$1" "$col" | awk '$2 == 0'; done | wc -l; }

# Turns the wheel over the list $2 notches ($1: 4 up, 5 down; $3 milliseconds between them, 20
# unless given) and waits until the window has taken every one.
wheel() {
  local before
  before=$(step_count list.wheel-taken)
  xdotool mousemove --window "$MAIN" 340 300 click --repeat "$2" --delay "${3:-20}" "$1"
  wait_step list.wheel-taken $((before + $2)) 60 ||
    fail "the list took $(($(step_count list.wheel-taken) - before)) of $2 turns of the wheel"
  park_pointer
}

# Ticks every tile the filter shows: screen by screen from the top of the list, each tile in
# view whose box is not ticked yet gets a click on it, and must be ticked afterwards.
tick_all_shown() {
  local name=$1 shot="$E2E_TMP/$1.png" clicks=0 screens=0 col top x y scrolls
  wheel 4 150
  while :; do
    painted_shot "$shot"
    local pending=() tick
    for col in 0 1; do
      x=$(( LIST_X + COLUMN_X[col] ))
      while read -r top tick; do
        [ "$tick" = 1 ] || pending+=("$x,$(( LIST_Y + top ))")
      done < <(column_tiles "$shot" "$col")
    done
    for xy in "${pending[@]}"; do
      qf_click "$MAIN" $(( ${xy%,*} + BOX_X )) $(( ${xy#*,} + BOX_Y ))
      clicks=$((clicks + 1))
    done
    park_pointer
    # Every click must tick its tile once the window has taken it.
    if [ ${#pending[@]} -gt 0 ] && ! shot_until "$shot" '[ "$(unticked_in_view "$shot")" = 0 ]'; then
      cp "$shot" "$QF_ARTIFACTS/$E2E_NAME-$name-dead.png"
      fail "$name: $(unticked_in_view "$shot") tiles in view did not tick"
    fi
    screens=$((screens + 1))
    [ "$screens" -lt 200 ] || fail "$name: the list does not end"
    # Three notches of the wheel move the list 360 pixels, less than the view less a tile, so
    # that every tile is wholly in view once; at the bottom they move it no more.
    scrolls=$(step_count list.scrolled)
    wheel 5 3
    [ "$(step_count list.scrolled)" = "$scrolls" ] && break
  done
  qf_window_shown "提示" && fail "$name: a box appeared while ticking"
  echo "$clicks"
}
