#!/usr/bin/env bash
# The real program's title screen in a virtual X server: the window and its text, the two
# window sizes, the close button, Esc, the X server going away, and the message when there
# is no display.
# Usage: title_screen.sh PATH-TO-ORVANDEL [PATH-TO-SEND_CLOSE]
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"

PROGRAM=$1
SEND_CLOSE=${2:-}
[[ -x "$PROGRAM" ]] || e2e_fail "usage: $0 PATH-TO-ORVANDEL [PATH-TO-SEND_CLOSE]"

# title_drawn WINDOW WIDTH HEIGHT: white title text on black where the lines go, 10 pixels
# apart in 8 x 16 cells, and nothing anywhere else.
title_drawn() {
  local window=$1 width=$2 height=$3 shot="$E2E_TMP/shot.png" n
  e2e_screenshot "$window" "$shot" || { e2e_because "no screenshot"; return 1; }
  n=$(e2e_image_size "$shot")
  [[ "$n" == "$width $height" ]] || { e2e_because "screenshot is $n"; return 1; }
  # Rows 0..9 belong to the first line alone.
  n=$(e2e_count_white "$shot" 440x10+0+0)
  ((n > 100)) || { e2e_because "$n white pixels in the first line"; return 1; }
  # Glyphs use the top 10 rows of their cells: rows 90..99 belong to the empty line alone.
  n=$(e2e_count_lit "$shot" 448x10+0+90)
  ((n == 0)) || { e2e_because "$n pixels lit where the empty line is"; return 1; }
  # Rows 110..119 belong to the credit line alone.
  n=$(e2e_count_white "$shot" 448x10+0+110)
  ((n > 20)) || { e2e_because "$n white pixels in the credit line"; return 1; }
  n=$(e2e_count_lit "$shot" "$((width - 448))x$height+448+0")
  ((n == 0)) || { e2e_because "$n pixels lit right of 56 columns"; return 1; }
  n=$(e2e_count_lit "$shot" "${width}x$((height - 120))+0+120")
  ((n == 0)) || { e2e_because "$n pixels lit below the credit line"; return 1; }
  n=$(e2e_count_grey "$shot" "${width}x$height+0+0")
  ((n == 0)) || { e2e_because "$n pixels neither black nor white"; return 1; }
}

e2e_start_xvfb
e2e_start_program "$PROGRAM"

e2e_wait_window 20 ORVANDEL 1024 768
wid=$E2E_WINDOW
e2e_log "window $wid is 1024 x 768"
e2e_poll 10 "title drawn in the 1024 x 768 window" title_drawn "$wid" 1024 768

e2e_key "$wid" w
e2e_wait_window 10 ORVANDEL 1440 900
wid=$E2E_WINDOW
e2e_log "W: window $wid is 1440 x 900"
e2e_poll 10 "title drawn in the 1440 x 900 window" title_drawn "$wid" 1440 900

if [[ -n "$SEND_CLOSE" ]]; then
  # The close button does not end the wait for a key: S still works afterwards.
  "$SEND_CLOSE" "$wid" || e2e_fail "send_close $wid"
  e2e_log "close request sent"
fi

e2e_key "$wid" s
e2e_wait_window 10 ORVANDEL 1024 768
wid=$E2E_WINDOW
e2e_log "S: window $wid is 1024 x 768"
e2e_poll 10 "title drawn in the 1024 x 768 window again" title_drawn "$wid" 1024 768

e2e_key "$wid" Escape
e2e_wait_exit 10
((E2E_STATUS == 0)) || e2e_fail "Esc: exit status $E2E_STATUS, expected 0"
e2e_log "Esc: exit status 0"

# When the X server goes away the program ends with status 1 instead of hanging.
e2e_start_program "$PROGRAM"
e2e_wait_window 20 ORVANDEL 1024 768
e2e_stop_xvfb
e2e_wait_exit 10
((E2E_STATUS == 1)) || e2e_fail "X server gone: exit status $E2E_STATUS, expected 1"
e2e_log "X server gone: exit status 1"

# Without an X server the program says why on stderr and ends with status 1.
DISPLAY=$(e2e_unused_display)
export DISPLAY
e2e_start_program "$PROGRAM"
e2e_wait_exit 20
((E2E_STATUS == 1)) || e2e_fail "DISPLAY=$DISPLAY: exit status $E2E_STATUS, expected 1"
grep -q . "$E2E_TMP/program.err" || e2e_fail "DISPLAY=$DISPLAY: nothing on stderr"
e2e_log "DISPLAY=$DISPLAY: exit status 1, stderr: $(grep -v XDG_RUNTIME_DIR "$E2E_TMP/program.err" | head -1)"

echo "PASS: title screen"
