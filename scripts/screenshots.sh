#!/usr/bin/env bash
# Takes the README's screenshots from the real program in a virtual X server:
# docs/title.png (the title screen) and docs/match.png (a match in which player 1 thrusts and
# fires the laser). Usage: scripts/screenshots.sh PATH-TO-ORVANDEL
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -ne 1 || ! -x $1 ]]; then
  echo "usage: $0 PATH-TO-ORVANDEL" >&2
  exit 2
fi
program=$(realpath "$1")
"$root/scripts/install-deps.sh" --test

source "$root/tests/e2e/lib.sh"  # its clean-up ends what it started, by process id
set +e # lib.sh reports its own failures

shot=$E2E_TMP/shot.png
mkdir -p "$root/docs"

# save NAME: the last screenshot, without time stamps, as docs/NAME.
save() {
  convert "$shot" -strip -define png:exclude-chunks=date,time "PNG24:$root/docs/$1" ||
    e2e_fail "cannot write docs/$1"
  e2e_log "wrote docs/$1"
}

# take: a screenshot of the whole 1024 x 768 client area into $shot.
take() {
  e2e_screenshot "$E2E_WINDOW" "$shot" || { e2e_because "no screenshot"; return 1; }
  local size
  size=$(e2e_image_size "$shot")
  [[ $size == "1024 768" ]] || { e2e_because "screenshot is $size"; return 1; }
}

count_blue() { e2e_count_pixels "$1" "$2" -fill black +opaque '#0000FF' -fill white -opaque '#0000FF'; }

title_drawn() {
  take || return 1
  local n
  n=$(e2e_count_white "$shot" 440x10+0+0)
  ((n > 100)) || { e2e_because "$n white pixels in the first line"; return 1; }
  n=$(e2e_count_white "$shot" 448x10+0+110)
  ((n > 20)) || { e2e_because "$n white pixels in the credit line"; return 1; }
}

# The panel below the views and player 1's ship in the middle of the left view.
match_drawn() {
  take || return 1
  local n
  n=$(e2e_count_white "$shot" 1024x256+0+512)
  ((n > 500)) || { e2e_because "$n white pixels in the panel"; return 1; }
  n=$(e2e_count_lit "$shot" 48x48+232+232)
  ((n > 300)) || { e2e_because "$n pixels of player 1's ship"; return 1; }
  exhaust_before=$(e2e_count_lit "$shot" 32x220+240+285)
}

# Player 1 starts pointing up: laser shots fly up from the ship, the exhaust trails below.
shooting() {
  take || return 1
  local n
  n=$(count_blue "$shot" 56x220+228+0)
  ((n >= 150)) || { e2e_because "$n blue laser pixels ahead of player 1"; return 1; }
  n=$(e2e_count_lit "$shot" 32x220+240+285)
  ((n >= exhaust_before + 100)) ||
    { e2e_because "$n pixels lit behind player 1, $exhaust_before before thrust"; return 1; }
}

unset WAYLAND_DISPLAY
e2e_start_xvfb 1280x1024x24
e2e_start_program "$program"
e2e_wait_window 20 ORVANDEL 1024 768

e2e_poll 10 "the title screen is drawn" title_drawn
save title.png

e2e_key "$E2E_WINDOW" Return
e2e_poll 20 "the match is drawn" match_drawn

# Player 1 holds thrust (W) and laser (B).
e2e_focus "$E2E_WINDOW"
xdotool keydown w keydown b || e2e_fail "xdotool keydown w b"
e2e_poll 10 "player 1 thrusts and fires" shooting
xdotool keyup b keyup w
save match.png

e2e_key "$E2E_WINDOW" Escape
e2e_wait_exit 10
((E2E_STATUS == 0)) || e2e_fail "the game exited with status $E2E_STATUS after Esc"
