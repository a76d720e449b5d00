#!/usr/bin/env bash
# The window as a desktop sees it, under a window manager, on OpenGL and on software frames:
# a waiting screen (the title, a key-binding screen, a network wait) shows the same pixels
# after another window covered it and went, and after it moved; resized to 2048 x 1536 the
# title fills it at twice its size, pixel for pixel, and at 1300 x 700 it is scaled with its
# shape kept between black bars; back at 1024 x 768 it is the picture it was; Alt+Enter puts
# a match in full screen and back while it goes on; the window carries an icon; on a 4K
# desktop the window opens at twice the picture's size.
# Usage: window.sh PATH-TO-ORVANDEL
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"

PROGRAM=$1
[[ -x "$PROGRAM" ]] || e2e_fail "usage: $0 PATH-TO-ORVANDEL"
for tool in xmessage xprop; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is not installed (x11-utils)"
done

# Pixels that differ between two pictures of one size ("size" when the sizes differ).
differing() {
  [[ "$(e2e_image_size "$1")" == "$(e2e_image_size "$2")" ]] || { echo size; return; }
  compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1
}

# on_screen WINDOW FILE: what the screen shows where the window's client area is, as a user
# sees it (a screenshot of the window itself may hold its own pixels where others cover it).
on_screen() {
  local X Y WIDTH HEIGHT
  eval "$(xwininfo -id "$1" | awk -F: '/Absolute upper-left X/ { print "X=" $2 }
    /Absolute upper-left Y/ { print "Y=" $2 } /Width/ { print "WIDTH=" $2 }
    /Height/ { print "HEIGHT=" $2 }' | tr -d ' ')"
  import -silent -window root -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage "PNG24:$2" 2>/dev/null
}

# same_as WINDOW REFERENCE [on-screen]: the window shows exactly the reference picture.
same_as() {
  local shot="$E2E_TMP/now.png" n
  if [[ -n "${3:-}" ]]; then
    on_screen "$1" "$shot" || { e2e_because "no screenshot"; return 1; }
  else
    e2e_screenshot "$1" "$shot" || { e2e_because "no screenshot"; return 1; }
  fi
  n=$(differing "$shot" "$2")
  [[ "$n" == 0 ]] || { e2e_because "$n pixels differ from $(basename "$2")"; return 1; }
}

# A screenshot that stays the same over a few frames: the screen is drawn and waits.
settled() {
  e2e_screenshot "$1" "$2.a.png" && sleep 0.2 && e2e_screenshot "$1" "$2" || return 1
  [[ "$(differing "$2.a.png" "$2")" == 0 ]] || { e2e_because "the picture still changes"; return 1; }
}

# cover_and_uncover WINDOW REFERENCE WHAT: another window over most of this one, then gone;
# the picture comes back exactly, with no key pressed and nothing asked of the game.
cover_and_uncover() {
  local x y n
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y)=')"
  x=$X y=$Y
  xmessage -geometry "900x650+$((x + 40))+$((y + 40))" -bg '#C08040' "$3: covering" &
  local cover=$!
  E2E_PIDS+=("$cover")
  covered() {
    on_screen "$1" "$E2E_TMP/covered.png" || return 1
    n=$(differing "$E2E_TMP/covered.png" "$2")
    [[ "$n" != 0 ]] || { e2e_because "the cover is not on the window yet"; return 1; }
  }
  e2e_poll 10 "$3: another window covers the picture" covered "$1" "$2"
  kill "$cover"
  wait "$cover" 2>/dev/null
  e2e_forget "$cover"
  e2e_poll 5 "$3: the picture is back after the cover went" same_as "$1" "$2" on-screen
  e2e_log "$3: covered ($n pixels), uncovered, pixel-identical"
}

# move_window WINDOW REFERENCE WHAT: moved, partly off the screen and back.
move_window() {
  xdotool windowmove --sync "$1" -300 -200 2>/dev/null || xdotool windowmove "$1" -300 -200
  sleep 0.3
  xdotool windowmove --sync "$1" 200 150 2>/dev/null || xdotool windowmove "$1" 200 150
  e2e_poll 5 "$3: the picture is there after the window moved" same_as "$1" "$2" on-screen
  e2e_log "$3: moved, pixel-identical"
}

# geometry_is WINDOW WIDTH HEIGHT
geometry_is() {
  local n
  n=$(e2e_geometry "$1")
  [[ "$n" == "$2 $3" ]] || { e2e_because "the window is $n"; return 1; }
}

resize_to() {
  xdotool windowsize "$1" "$2" "$3"
  e2e_poll 5 "the window becomes $2 x $3" geometry_is "$1" "$2" "$3"
}

# The match's panel is on the window.
match_shown() {
  e2e_screenshot "$1" "$E2E_TMP/match.png" || { e2e_because "no screenshot"; return 1; }
  e2e_panel_shown "$E2E_TMP/match.png"
}

alt_enter() {
  e2e_key_down "$1" alt
  e2e_key "$1" Return
  e2e_key_up alt
}

# The lit pixels' bounding box in a picture: "WIDTH HEIGHT X Y".
lit_box() { convert "$1" -trim -format '%w %h %X %Y' info: | tr -d '+'; }

# scaled_between_bars WINDOW REFERENCE: a 1300 x 700 window shows the 1024 x 768 picture at
# 700 / 768 of its size, centred, black bars at the sides.
scaled_between_bars() {
  local shot="$E2E_TMP/scaled.png" w h x y rw rh rx ry
  e2e_screenshot "$1" "$shot" || { e2e_because "no screenshot"; return 1; }
  [[ "$(e2e_image_size "$shot")" == "1300 700" ]] || { e2e_because "wrong size"; return 1; }
  n=$(e2e_count_lit "$shot" 183x700+0+0)
  ((n == 0)) || { e2e_because "$n pixels lit in the left bar"; return 1; }
  n=$(e2e_count_lit "$shot" 184x700+1116+0)
  ((n == 0)) || { e2e_because "$n pixels lit in the right bar"; return 1; }
  read -r w h x y <<<"$(lit_box "$shot")"
  read -r rw rh rx ry <<<"$(lit_box "$2")"
  # The title's text starts at the picture's top left corner; its box shrinks by 700 / 768.
  awk -v w="$w" -v h="$h" -v x="$x" -v y="$y" -v rw="$rw" -v rh="$rh" -v rx="$rx" -v ry="$ry" \
    'function off(a, b) { return a - b > 2 || b - a > 2 }
     BEGIN { s = 700 / 768
             exit off(x, 183 + rx * s) || off(y, ry * s) || off(w, rw * s) || off(h, rh * s) }' ||
    { e2e_because "lit box ${w}x$h+$x+$y, picture's ${rw}x$rh+$rx+$ry"; return 1; }
}

# Every check on one way of showing frames.
run_checks() {
  local renderer=$1 ref="$E2E_TMP/title-$1.png"
  export ORVANDEL_RENDERER=$renderer
  e2e_start_program "$PROGRAM"
  e2e_wait_window 20 ORVANDEL 1024 768
  local wid=$E2E_WINDOW
  e2e_poll 10 "$renderer: the title is drawn" settled "$wid" "$ref"
  e2e_credit_line_shown "$ref" || e2e_fail "$renderer: no title in the first picture"

  local icon
  icon=$(xprop -id "$wid" _NET_WM_ICON | head -n 2)
  [[ "$icon" == *"Icon ("*")"* ]] || e2e_fail "$renderer: no icon on the window: $icon"
  e2e_log "$renderer: window icon: $(grep -o 'Icon ([^)]*)' <<<"$icon")"

  cover_and_uncover "$wid" "$ref" "$renderer title"
  move_window "$wid" "$ref" "$renderer title"

  resize_to "$wid" 2048 1536
  convert "$ref" -sample 200% "$E2E_TMP/title-x2.png"
  e2e_poll 5 "$renderer: at 2048 x 1536 each game pixel is a 2 x 2 block" \
    same_as "$wid" "$E2E_TMP/title-x2.png"
  e2e_log "$renderer: 2048 x 1536: the title at 2x, pixel for pixel"
  resize_to "$wid" 1300 700
  e2e_poll 5 "$renderer: at 1300 x 700 the title is scaled between bars" \
    scaled_between_bars "$wid" "$ref"
  e2e_log "$renderer: 1300 x 700: scaled to 700 / 768 between black bars"
  resize_to "$wid" 1024 768
  e2e_poll 5 "$renderer: back at 1024 x 768 the title is as before" same_as "$wid" "$ref"
  e2e_log "$renderer: back at 1024 x 768: pixel-identical"

  # A match, put in full screen and back with Alt+Enter; it goes on throughout.
  e2e_key "$wid" Return
  e2e_poll 10 "$renderer: the match begins" match_shown "$wid"
  alt_enter "$wid"
  local screen=${E2E_SCREEN%x*}
  e2e_poll 5 "$renderer: Alt+Enter puts the window in full screen" \
    geometry_is "$wid" "${screen%x*}" "${screen#*x}"
  e2e_screenshot "$wid" "$E2E_TMP/full-a.png"
  sleep 0.3
  e2e_screenshot "$wid" "$E2E_TMP/full-b.png"
  [[ "$(differing "$E2E_TMP/full-a.png" "$E2E_TMP/full-b.png")" != 0 ]] ||
    e2e_fail "$renderer: the match stands still in full screen"
  e2e_program_running || e2e_fail "$renderer: the program ended in full screen"
  e2e_log "$renderer: Alt+Enter: full screen ${screen/x/ x }, the match goes on"
  alt_enter "$wid"
  e2e_poll 5 "$renderer: Alt+Enter again gives the 1024 x 768 window back" \
    geometry_is "$wid" 1024 768
  e2e_poll 10 "$renderer: the match goes on in the window" match_shown "$wid"
  e2e_log "$renderer: Alt+Enter again: the 1024 x 768 window, the match goes on"

  # The key-binding screen waits for a key.
  e2e_key "$wid" F1
  e2e_poll 10 "$renderer: the key-binding screen is drawn" settled "$wid" "$E2E_TMP/keys-$1.png"
  cover_and_uncover "$wid" "$E2E_TMP/keys-$1.png" "$renderer key-binding screen"
  e2e_key "$wid" Escape
  e2e_wait_exit 10
  ((E2E_STATUS == 0)) || e2e_fail "$renderer: Esc: exit status $E2E_STATUS"

  # A network wait: the host waits for the other player.
  local port
  port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  XDG_STATE_HOME=$E2E_TMP/state e2e_start_program "$PROGRAM" --host "$port"
  e2e_wait_window 20 ORVANDEL 1024 768
  wid=$E2E_WINDOW
  e2e_poll 10 "$renderer: the host's title is drawn" settled "$wid" "$E2E_TMP/host-title.png"
  e2e_key "$wid" Return
  e2e_poll 10 "$renderer: the host waits for the other player" \
    settled "$wid" "$E2E_TMP/wait-$1.png"
  cover_and_uncover "$wid" "$E2E_TMP/wait-$1.png" "$renderer network wait"
  move_window "$wid" "$E2E_TMP/wait-$1.png" "$renderer network wait"
  e2e_key "$wid" Escape
  e2e_wait_exit 10
}

E2E_SCREEN=2560x1600x24
e2e_start_xvfb
e2e_start_openbox
for renderer in gl software; do run_checks "$renderer"; done
e2e_stop_xvfb

# A 4K desktop, which tells no density: the first window opens at 2048 x 1536, the title at 2x.
E2E_SCREEN=3840x2160x24
e2e_start_xvfb
e2e_start_openbox
for renderer in gl software; do
  ORVANDEL_RENDERER=$renderer e2e_start_program "$PROGRAM"
  e2e_wait_window 20 ORVANDEL 2048 1536
  e2e_poll 10 "$renderer: the title at 2x in the first window" \
    same_as "$E2E_WINDOW" "$E2E_TMP/title-x2.png"
  e2e_log "$renderer: on 3840 x 2160 the first window is 2048 x 1536, the title at 2x"
  e2e_key "$E2E_WINDOW" Escape
  e2e_wait_exit 10
done

echo "PASS: window"
