#!/usr/bin/env bash
# The real program's title screen in a virtual X server: the window and its text, the two
# window sizes, Esc, the X server going away, and the one line when there is no display.
# The close button and the signals on this screen: ending.sh.
# Usage: title_screen.sh PATH-TO-ORVANDEL [PATH-TO-SEND_CLOSE]
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"

PROGRAM=$1
SEND_CLOSE=${2:-}
[[ -x "$PROGRAM" ]] || e2e_fail "usage: $0 PATH-TO-ORVANDEL [PATH-TO-SEND_CLOSE]"

# title_drawn WINDOW WIDTH HEIGHT: white title text on black where the lines go, 10 pixels
# apart in 8 x 16 cells, the modes' lines after one empty line, and nothing anywhere else.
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
  e2e_credit_line_shown "$shot" || return 1
  n=$(e2e_count_lit "$shot" "$((width - 448))x$height+448+0")
  ((n == 0)) || { e2e_because "$n pixels lit right of 56 columns"; return 1; }
  # One empty line below the credit line, then the modes' lines (130..189), then nothing.
  n=$(e2e_count_lit "$shot" "${width}x10+0+120")
  ((n == 0)) || { e2e_because "$n pixels lit in the empty line below the credit line"; return 1; }
  n=$(e2e_count_white "$shot" 320x60+0+130)
  ((n > 500)) || { e2e_because "$n white pixels in the modes' lines"; return 1; }
  n=$(e2e_count_lit "$shot" "${width}x$((height - 190))+0+190")
  ((n == 0)) || { e2e_because "$n pixels lit below the modes' lines"; return 1; }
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

# Without an X server the program says why in one line on stderr, and nothing else (no
# library's lines before it), and ends with status 1. With no runtime directory either, as
# in a bare terminal session, the libraries have most to say.
# no_display DESCRIPTION [VARIABLE-TO-UNSET]
no_display() {
  e2e_start_program env ${2:+-u "$2"} "$PROGRAM"
  e2e_wait_exit 20
  ((E2E_STATUS == 1)) || e2e_fail "$1: exit status $E2E_STATUS, expected 1"
  local lines
  lines=$(wc -l <"$E2E_TMP/program.err")
  [[ $lines == 1 && $(cat "$E2E_TMP/program.err") == "orvandel: "*display* ]] ||
    e2e_fail "$1: stderr is not one line from the program: $(cat "$E2E_TMP/program.err")"
  [[ ! -s "$E2E_TMP/program.out" ]] || e2e_fail "$1: stdout: $(cat "$E2E_TMP/program.out")"
  e2e_log "$1: exit status 1, stderr: $(cat "$E2E_TMP/program.err")"
}
DISPLAY=$(e2e_unused_display)
export DISPLAY
no_display "DISPLAY=$DISPLAY, no XDG_RUNTIME_DIR" XDG_RUNTIME_DIR
no_display "DISPLAY=$DISPLAY"
unset DISPLAY
no_display "no DISPLAY, no XDG_RUNTIME_DIR" XDG_RUNTIME_DIR

echo "PASS: title screen"
