#!/usr/bin/env bash
# Whole matches of the real program in a virtual X server with a window manager.
# Run 1, 1024 x 768, one life attempt: the panel, thrust, the laser, a homing bomb, a ram that
# destroys ship 2, "YOU WIN" and "YOU LOSE", Esc.
# Run 2, full screen: the panel at the bottom of the screen, help, slow motion, new keys for
# player 1 and the help table that lists them, the new thrust key, the close button.
# Run 3: Esc on a key prompt.
# Usage: match.sh PATH-TO-ORVANDEL PATH-TO-SEND_CLOSE
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"

PROGRAM=$1
SEND_CLOSE=${2:-}
[[ -x "$PROGRAM" && -x "$SEND_CLOSE" ]] ||
  e2e_fail "usage: $0 PATH-TO-ORVANDEL PATH-TO-SEND_CLOSE"

SHOT=$E2E_TMP/shot.miff
WID=

# --- screen geometry ---------------------------------------------------------------------

# layout WIDTH HEIGHT: the places of views, minimap and panel on such a screen.
layout() {
  SW=$1 SH=$2
  V=$((SW / 2 < SH - 200 ? SW / 2 : SH - 200))
  MX0=$((SW / 2 - (SH - V) / 2)) MX1=$((SW / 2 + (SH - V) / 2))
  L=$((MX0 - 100)) R=$((MX1 + 100))
  SCALE=$((8192 / (MX1 - MX0)))
  C1=$((SW / 4)) C2=$((SW / 2 + SW / 4)) CY=$((V / 2)) # view centres
}

# A screenshot of the whole client area into SHOT.
shot() {
  local size
  e2e_screenshot "$WID" "$SHOT" || { e2e_because "no screenshot"; return 1; }
  size=$(e2e_image_size "$SHOT")
  [[ "$size" == "$SW $SH" ]] || { e2e_because "screenshot is $size"; return 1; }
}

# --- measuring, one convert per screenshot and question ----------------------------------

# measure KIND REGION [KIND REGION]...: for each region of SHOT the number of its pixels of
# that kind and a checksum of them, "COUNT SUM" on one line each, in the order given into
# the array M (counts) and S (sums). Kinds: white (#FFFFFF), lit (not black), bright (a
# channel of 128 or more, which no star has), a colour #RRGGBB, raw (sum only).
measure() {
  local args=() out
  while (($# >= 2)); do
    args+=("(" -clone 0 -crop "$2" +repage)
    case $1 in
      white) args+=(-fill black +opaque '#FFFFFF') ;;
      lit) args+=(-fill white +opaque '#000000') ;;
      bright) args+=(-separate -evaluate-sequence max -threshold 50%) ;;
      raw) ;;
      *) args+=(-fill black +opaque "$1" -fill white -opaque "$1") ;;
    esac
    args+=(")")
    shift 2
  done
  out=$(convert "$SHOT" "${args[@]}" -delete 0 -format '%[fx:round(mean*w*h)] %#\n' info:) ||
    return 1
  M=() S=()
  while read -r count sum; do
    M+=("$count") S+=("$sum")
  done <<<"$out"
}

# Every glyph of the built-in font, descenders included, lies in rows 1 to 9 of its 8 x 16
# cell; lines 10 pixels apart share no pixel in that band.
GLYPH_TOP=1 GLYPH_ROWS=9
declare -A GLYPH # character -> its band, learnt from texts on the screen

# strips X Y CELLS [X Y CELLS]...: the bands of text cells of SHOT from (X, Y) into the array
# B, one string of 0 and 1 (white) per strip, cell after cell, row after row in each cell.
strips() {
  local args=() sizes=() bits at=0 size
  while (($# >= 3)); do
    args+=("(" -clone 0 -crop "$((8 * $3))x$GLYPH_ROWS+$1+$(($2 + GLYPH_TOP))" +repage
      -crop "8x$GLYPH_ROWS" +repage -append ")")
    sizes+=($((8 * $3 * GLYPH_ROWS)))
    shift 3
  done
  bits=$(convert "$SHOT" "${args[@]}" -delete 0 -fill black +opaque '#FFFFFF' -depth 8 gray:- |
    tr '\000\377' 01)
  B=()
  for size in "${sizes[@]}"; do
    B+=("${bits:at:size}")
    at=$((at + size))
  done
  ((at == ${#bits})) || { e2e_because "convert gave ${#bits} pixels, not $at"; return 1; }
}

# cell VAR BITS I: cell I of a strip into VAR.
cell() { printf -v "$1" %s "${2:$((8 * GLYPH_ROWS * $3)):$((8 * GLYPH_ROWS))}"; }

# clip_left VAR: the cell in VAR without its first column.
clip_left() {
  local r out=
  for ((r = 0; r < GLYPH_ROWS; r++)); do out+=0${!1:$((8 * r + 1)):7}; done
  printf -v "$1" %s "$out"
}

# strip_args X Y TEXT [X Y TEXT]...: the arguments of strips for these texts.
strip_args() {
  while (($# >= 3)); do
    printf '%s\n%s\n%s\n' "$1" "$2" "${#3}"
    shift 3
  done
}

# learn X Y TEXT [X Y TEXT]...: takes the shapes of the characters of texts printed on SHOT;
# a character already known must look the same.
learn() {
  local -a where
  local k=0 text n i c g
  mapfile -t where < <(strip_args "$@")
  strips "${where[@]}" || return 1
  while (($# >= 3)); do
    text=$3 n=${#3}
    for ((i = 0; i < n; i++)); do
      c=${text:i:1}
      [[ "$c" == " " ]] && continue
      cell g "${B[k]}" "$i"
      [[ "$g" == *1* ]] || { e2e_because "no '$c' of \"$text\" at ($1, $2)"; return 1; }
      if [[ -n "${GLYPH[$c]:-}" && "${GLYPH[$c]}" != "$g" ]]; then
        e2e_because "'$c' of \"$text\" at ($1, $2) differs from the '$c' seen before"
        return 1
      fi
      GLYPH[$c]=$g
    done
    k=$((k + 1))
    shift 3
  done
}

# texts_shown X Y TEXT [X Y TEXT]...: each TEXT at (X, Y) on SHOT: known characters in their
# shapes, others as some white pixels, spaces (trailing ones too) blank. At x = 0 in a view
# the view's frame covers the first column of the first character.
texts_shown() {
  local -a where
  local k=0 text n i c g ref
  mapfile -t where < <(strip_args "$@")
  strips "${where[@]}" || return 1
  while (($# >= 3)); do
    text=$3 n=${#3}
    for ((i = 0; i < n; i++)); do
      c=${text:i:1}
      cell g "${B[k]}" "$i"
      ref=${GLYPH[$c]:-}
      if ((i == 0 && $1 == 0 && $2 < V)); then
        clip_left g
        [[ -n "$ref" ]] && clip_left ref
      fi
      if [[ "$c" == " " ]]; then
        [[ "$g" != *1* ]] && continue
      elif [[ -n "$ref" ]]; then
        [[ "$g" == "$ref" ]] && continue
      else
        [[ "$g" == *1* ]] && continue
      fi
      e2e_because "\"$text\" at ($1, $2): character $i ('$c') is not as expected"
      return 1
    done
    k=$((k + 1))
    shift 3
  done
}

# The panel texts of a running match give the shapes of the capitals H E L P T A B X I S C O
# W F G, some lower case letters, the digits 1 2 0 and the dot.
learn_panel() {
  learn $((SW - 72)) $((SH - 130)) "HELP:TAB" \
    $((SW - 72)) $((SH - 115)) "EXIT:ESC" \
    $((SW - 72)) $((SH - 100)) "SLOW:F12" \
    $((SW - 144)) $((SH - 50)) "Game for 2 players" \
    $((SW - 170)) $((SH - 35)) "Orvandel version 1.0"
}

# --- screens -----------------------------------------------------------------------------

# The title's first line and nothing right of its 56 columns.
title_shown() {
  shot && measure white 440x10+0+0 lit "$((SW - 448))x$SH+448+0" || return 1
  ((M[0] > 100)) || { e2e_because "${M[0]} white pixels in the first title line"; return 1; }
  ((M[1] == 0)) || { e2e_because "${M[1]} pixels lit right of the title"; return 1; }
}

# Regions of the panel, for measure: player 1's life marks, then player 2's, for that many
# marks and room for one more; left of player 1's health bar, the bar; the same for player 2.
life_regions() {
  echo white "$((12 * $1 + 18))x40+0+$V" white "$((12 * $2 + 18))x40+$((SW - 12 * $2 - 18))+$V"
}
health_regions() {
  echo white "10x10+$((L - 10))+$V" white "100x10+$L+$V" \
    white "10x10+$R+$V" white "100x10+$((R - 100))+$V"
}

# health_ok SIDE PIXELS WANT: a health bar of WANT pixels wide, "low" for 30 to 50, "any".
health_ok() {
  case $3 in
    any) return 0 ;;
    low) (($2 >= 300 && $2 <= 500)) && return 0 ;;
    *) (($2 == $3 * 10)) && return 0 ;;
  esac
  e2e_because "player $1's health bar: $2 pixels, expected $3 wide"
  return 1
}

# panel_shown LIVES1 LIVES2 HEALTH1 HEALTH2: both views framed, the minimap's side lines, the
# life marks, the health bars and the panel texts.
panel_shown() {
  # shellcheck disable=SC2046
  shot && measure white "${SW}x1+0+0" white "1x$((SH - V))+$MX0+$V" \
    white "1x$((SH - V))+$((MX1 - 1))+$V" $(life_regions "$1" "$2") $(health_regions) || return 1
  ((M[0] == SW)) || { e2e_because "${M[0]} white pixels in the views' top frame line"; return 1; }
  ((M[1] == SH - V && M[2] == SH - V)) ||
    { e2e_because "minimap's side lines: ${M[1]} and ${M[2]} white pixels"; return 1; }
  ((M[3] == 240 * $1)) || { e2e_because "${M[3]} white pixels in player 1's life marks"; return 1; }
  ((M[4] == 240 * $2)) || { e2e_because "${M[4]} white pixels in player 2's life marks"; return 1; }
  ((M[5] == 0 && M[7] == 0)) || { e2e_because "white pixels beside the health bars"; return 1; }
  health_ok 1 "${M[6]}" "$3" && health_ok 2 "${M[8]}" "$4" && learn_panel
}

# help_shown KEYS1 KEYS2: the help table with these two key columns (7 entries each, "_"
# for a space), the window labels and the minimap's.
help_shown() {
  local -a keys1 keys2 args
  local actions=(ACCELERATION CENTERING "ROTATE ANTICLOCKWISE" "ROTATE CLOCKWISE" LASER ROCKET BOMB)
  local i
  read -r -a keys1 <<<"$1"
  read -r -a keys2 <<<"$2"
  args=(0 0 "KEY FOR PLAYER1 KEY FOR PLAYER2 ABOUT  ")
  for ((i = 0; i < 7; i++)); do
    args+=(0 $((10 * i + 10))
      "$(printf '%-16s%-16s%s  ' "${keys1[i]//_/ }" "${keys2[i]//_/ }" "${actions[i]}")")
  done
  args+=(0 80 "F1              F2              SET KEYS  "
    32 256 "PLAYER 1 WINDOW  " $((SW - 144)) 256 "PLAYER 2 WINDOW  "
    $((MX0 + 75)) $((V + 10)) "MINIMAP")
  shot && texts_shown "${args[@]}"
}

# Nothing white at the top left of player 1's view, inside its frame.
help_hidden() {
  shot && measure white 400x95+1+1 || return 1
  ((M[0] == 0)) || { e2e_because "${M[0]} white pixels at the top left"; return 1; }
}

# result_shown TEXT1 TEXT2 LIVES1 LIVES2 HEALTH2: the result texts in the two views, the
# life marks, player 2's health bar.
result_shown() {
  # shellcheck disable=SC2046
  shot && texts_shown 32 256 "$1  " $((SW - 144)) 256 "$2  " &&
    measure $(life_regions "$3" "$4") $(health_regions) || return 1
  ((M[0] == 240 * $3)) || { e2e_because "${M[0]} white pixels in player 1's life marks"; return 1; }
  ((M[1] == 240 * $4)) || { e2e_because "${M[1]} white pixels in player 2's life marks"; return 1; }
  health_ok 2 "${M[5]}" "$5"
}

# prompt_shown TEXT: a key-binding screen: TEXT at the top left and nothing else.
prompt_shown() {
  local n=${#1}
  shot && texts_shown 0 0 "$1  " &&
    measure lit "$((SW - 8 * n - 16))x16+$((8 * n + 16))+0" lit "${SW}x$((SH - 16))+0+16" ||
    return 1
  ((M[0] + M[1] == 0)) || { e2e_because "$((M[0] + M[1])) pixels lit beside \"$1\""; return 1; }
}

# readout_speed normal|slow: the "render:" readout shows the shortest and longest frame time
# of the last second, after slow motion: two digits or more at normal speed (16 ms frames),
# one in slow motion (2 ms).
readout_speed() {
  local g
  shot && texts_shown 0 $((SH - 40)) "render:" 0 $((SH - 20)) "fps   :" || return 1
  strips 0 $((SH - 40)) 9 || return 1
  cell g "${B[0]}" 7
  [[ "$g" == *1* ]] || { e2e_because "no digit after \"render:\""; return 1; }
  cell g "${B[0]}" 8
  if [[ "$1" == slow ]]; then
    [[ "$g" == "${GLYPH[.]}" ]] || { e2e_because "\"render:\" shows two digits"; return 1; }
  else
    [[ "$g" == *1* && "$g" != "${GLYPH[.]}" ]] ||
      { e2e_because "\"render:\" shows one digit"; return 1; }
  fi
}

# exhaust_shown YES1 YES2: engine exhaust behind ship 1 and ship 2, both heading up (1), or
# none (0).
exhaust_shown() {
  shot && measure bright "41x150+$((C1 - 20))+$((CY + 30))" \
    bright "41x150+$((C2 - 20))+$((CY + 30))" || return 1
  local side n
  for side in 1 2; do
    n=${M[side - 1]}
    if ((${!side} ? n > 5 : n == 0)); then continue; fi
    e2e_because "$n exhaust pixels behind ship $side"
    return 1
  done
}

# Where the minimap arrows of both ships start, with room around, and the left part of player
# 1's view away from its centre.
position_regions() {
  local mid=$(((MX0 + MX1) / 2))
  echo white "21x$((SH - V))+$((mid - 500 / SCALE - 10))+$V" \
    white "21x$((SH - V))+$((mid + 500 / SCALE - 10))+$V" raw "150x200+20+$((CY + 30))"
}

remember_positions() {
  # shellcheck disable=SC2046
  if ! shot || ! measure $(position_regions); then
    e2e_fail "screenshot: $(cat "$E2E_TMP/because")"
  fi
  POSITIONS=("${S[@]}")
}

# moved_since ARROW1 ARROW2 STARS: each of the minimap arrows and player 1's starfield, since
# remember_positions, "moved" or "same".
moved_since() {
  local names=("ship 1's minimap arrow" "ship 2's minimap arrow" "player 1's starfield")
  local want=("$@") i
  # shellcheck disable=SC2046
  shot && measure $(position_regions) || return 1
  for i in 0 1 2; do
    if [[ "${want[i]}" == moved && "${S[i]}" == "${POSITIONS[i]}" ]]; then
      e2e_because "${names[i]} did not change"
      return 1
    elif [[ "${want[i]}" == same && "${S[i]}" != "${POSITIONS[i]}" ]]; then
      e2e_because "${names[i]} changed"
      return 1
    fi
  done
}

# Blue laser shots ahead of ship 1, which heads up, and its blue laser bar.
laser_shown() {
  shot && measure '#0000FF' "$((SW / 2 - 2))x$((CY - 40))+1+1" \
    '#0000FF' "100x10+$L+$((V + 10))" || return 1
  ((M[0] > 20)) || { e2e_because "${M[0]} blue pixels ahead of ship 1"; return 1; }
  ((M[1] > 0)) || { e2e_because "no blue laser bar"; return 1; }
}

# bomb_bar 100|0: player 1's yellow bar of bombs in stock, full or empty.
bomb_bar() {
  shot && measure '#FFFF00' "100x7+$L+$((V + 30))" || return 1
  ((M[0] == $1 * 7)) || { e2e_because "${M[0]} yellow pixels in player 1's bomb bar"; return 1; }
}

no_window() { [[ -z "$(xdotool search --name '^ORVANDEL$' 2>/dev/null)" ]]; }

# --- runs --------------------------------------------------------------------------------

STARTED=$(e2e_now)
step() {
  e2e_log "$(awk -v s="$STARTED" -v e="$(e2e_now)" 'BEGIN { printf "%5.1f s", e - s }') $*"
}

# Starts the program and waits for its title in the 1024 x 768 window.
start_game() {
  e2e_start_program "$PROGRAM"
  e2e_wait_window 20 ORVANDEL 1024 768
  WID=$E2E_WINDOW
  layout 1024 768
  e2e_poll 10 "title drawn" title_shown
}

# title_key KEY DESCRIPTION PREDICATE...: a press that lands just before the title screen
# waits for a key is forgotten, so KEY is pressed up to three times until PREDICATE holds.
title_key() {
  local key=$1 what=$2 end
  shift 2
  for _ in 1 2 3; do
    e2e_key "$WID" "$key"
    end=$(e2e_deadline 5)
    while e2e_before "$end"; do
      "$@" && return 0
      sleep 0.05
    done
  done
  e2e_fail "$what: not after 3 presses of $key ($(cat "$E2E_TMP/because" 2>/dev/null))"
}

# end_run HOW: the program has been asked to end; it must end by itself with status 0 and
# leave no window behind.
end_run() {
  e2e_wait_exit 10
  ((E2E_STATUS == 0)) || e2e_fail "$1: exit status $E2E_STATUS, expected 0"
  e2e_poll 5 "$1: the window goes away" no_window
  step "$1: exit status 0, no window left"
}

E2E_SCREEN=1920x1080x24
e2e_start_xvfb
e2e_start_openbox

# Run 1 ------------------------------------------------------------------------------------
start_game
title_key 1 "match with one life attempt each" panel_shown 1 1 100 100
step "1: match at 1024 x 768, one life mark each, full health"

# Both players thrust together; the ships stay mirror images of each other about x = 0.
remember_positions
e2e_key_down "$WID" w Up
e2e_poll 5 "exhaust behind both ships while W and arrow up are held" exhaust_shown 1 1
sleep 0.4
e2e_key_up w Up
e2e_poll 20 "player 1's starfield and both minimap arrows move" moved_since moved moved moved
step "W and arrow up: exhaust, both ships move"

e2e_key_down "$WID" b
e2e_poll 5 "laser shots after B" laser_shown
e2e_key_up b
step "B: laser shots and laser bar"

# Both turn toward the other, mirrored: clockwise and anticlockwise for the same time, then
# centering stops both turns.
e2e_key_down "$WID" d Left
sleep 0.45
e2e_key_up d Left
e2e_key_down "$WID" s Down
sleep 1
e2e_key_up s Down

e2e_poll 40 "player 1's bomb ready" bomb_bar 100
e2e_key_down "$WID" m
e2e_poll 5 "a bomb leaves after M" bomb_bar 0
e2e_key_up m
e2e_poll 20 "the homing bomb hits ship 2" panel_shown 1 1 100 low
step "M: the bomb takes 576 of ship 2's 1000 life points"

# Ship collisions hurt both alike; ship 2, weaker now, is destroyed first.
e2e_key_down "$WID" w Up
e2e_poll 60 "result texts after the ram" result_shown "YOU WIN" "YOU LOSE" 1 0 0
e2e_key_up w Up
step "ram: YOU WIN for player 1, YOU LOSE for player 2"

e2e_key "$WID" Escape
end_run "run 1, Esc"

# Run 2 ------------------------------------------------------------------------------------
fullscreen_title() {
  WID=$(e2e_find_window ORVANDEL 1920 1080) || { e2e_because "no 1920 x 1080 window"; return 1; }
  layout 1920 1080
  title_shown
}
start_game
title_key f "title in full screen" fullscreen_title
eval "$(xdotool getwindowgeometry --shell "$WID" | grep -E '^[XY]=')"
[[ "$X $Y" == "0 0" ]] || e2e_fail "the full-screen window is at $X, $Y"
step "2: F: window $WID covers the 1920 x 1080 screen"
title_key Return "match in full screen with four life attempts each" panel_shown 4 4 100 100
step "Enter: match in full screen, four life marks each"

e2e_poll 5 "no help at first" help_hidden
e2e_key "$WID" Tab
e2e_poll 5 "help table after Tab" help_shown "W S A D B N M" \
  "CURSOR_UP CURSOR_DOWN CURSOR_LEFT CURSOR_RIGHT NUMPAD_1 NUMPAD_2 NUMPAD_3"
e2e_key "$WID" Tab
e2e_poll 5 "help hidden after Tab again" help_hidden
step "Tab: help table with the default keys; Tab again hides it"

e2e_poll 10 "frame times at normal speed" readout_speed normal
e2e_key "$WID" F12
e2e_poll 10 "frame times in slow motion after F12" readout_speed slow
e2e_key "$WID" F12
e2e_poll 10 "frame times at normal speed after F12 again" readout_speed normal
step "F12: slow motion on and off"

e2e_key "$WID" F1
prompts=(ACCELERATION i CENTERING k "ROTATE ANTICLOCKWISE" j "ROTATE CLOCKWISE" l LASER u
  ROCKET o BOMB p)
for ((i = 0; i < ${#prompts[@]}; i += 2)); do
  e2e_poll 5 "prompt for ${prompts[i]}" prompt_shown "PRESS KEY ${prompts[i]} FOR PLAYER 1"
  e2e_key "$WID" "${prompts[i + 1]}"
done
e2e_poll 5 "prompt for F3" prompt_shown "PRESS KEY F3 TO CONTINUE"
e2e_key "$WID" Escape
e2e_key "$WID" w
end=$(e2e_deadline 1)
while e2e_before "$end"; do
  e2e_program_running || e2e_fail "the program ended after Esc on the F3 prompt"
  prompt_shown "PRESS KEY F3 TO CONTINUE" ||
    e2e_fail "Esc and W on the F3 prompt: $(cat "$E2E_TMP/because")"
done
e2e_key "$WID" F3
e2e_poll 5 "the match back after F3" panel_shown 4 4 100 100
step "F1: seven prompts, Esc and W ignored on the last, F3 returns to the match"

e2e_key "$WID" Tab
e2e_poll 5 "help table with key codes" help_shown "73 75 74 76 85 79 80" "38 40 37 39 97 98 99"
# The digits of player 2's codes give the shapes that player 1's codes must show.
if ! learn 128 10 38 128 20 40 128 30 37 128 40 39 128 50 97 128 60 98 128 70 99 ||
  ! texts_shown 0 10 73 0 20 75 0 30 74 0 40 76 0 50 85 0 60 79 0 70 80; then
  e2e_fail "key codes in the help table: $(cat "$E2E_TMP/because")"
fi
e2e_key "$WID" Tab
e2e_poll 5 "help hidden again" help_hidden
step "the help table lists key codes"

remember_positions
e2e_key_down "$WID" w
end=$(e2e_deadline 0.6)
while e2e_before "$end"; do
  exhaust_shown 0 0 || e2e_fail "W after new keys: $(cat "$E2E_TMP/because")"
done
e2e_key_up w
e2e_key_down "$WID" i
e2e_poll 5 "exhaust behind ship 1 while I is held" exhaust_shown 1 0
sleep 0.8
e2e_key_up i
e2e_poll 20 "player 1 moves after I" moved_since moved same moved
step "I, the new thrust key, moves player 1; W no longer does"

"$SEND_CLOSE" "$WID" || e2e_fail "send_close $WID"
end_run "run 2, close button"

# Run 3 ------------------------------------------------------------------------------------
start_game
title_key 1 "match with one life attempt each" panel_shown 1 1 100 100
e2e_key "$WID" F1
e2e_poll 5 "first key prompt" prompt_shown "PRESS KEY ACCELERATION FOR PLAYER 1"
step "3: F1 in the match"
e2e_key "$WID" Escape
end_run "run 3, Esc on a key prompt"

echo "PASS: match"
