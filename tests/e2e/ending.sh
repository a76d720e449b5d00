#!/usr/bin/env bash
# How the real program ends, in a virtual X server with a window manager: SIGTERM, SIGINT and
# SIGHUP, and the window's close button, on the title screen, on a key-binding screen and
# during a match. Each ends the program well within a second with status 0 (130 for SIGINT)
# and leaves no window. Also: full screen ended by SIGTERM, and an ignored SIGINT.
# The program starts through `env --default-signal=INT`, as from a terminal: a script's
# background job would otherwise inherit SIGINT ignored.
# Usage: ending.sh PATH-TO-ORVANDEL PATH-TO-SEND_CLOSE
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"

PROGRAM=$1
SEND_CLOSE=${2:-}
[[ -x "$PROGRAM" && -x "$SEND_CLOSE" ]] ||
  e2e_fail "usage: $0 PATH-TO-ORVANDEL PATH-TO-SEND_CLOSE"

SHOT=$E2E_TMP/shot.png
LONGEST_MS=0

shot() { e2e_screenshot "$E2E_WINDOW" "$SHOT" || { e2e_because "no screenshot"; return 1; }; }

# The title's first and last lines, nothing below the modes' lines.
title_shown() {
  shot || return 1
  local n
  e2e_credit_line_shown "$SHOT" || return 1
  n=$(e2e_count_lit "$SHOT" 1024x578+0+190)
  ((n == 0)) || { e2e_because "$n pixels lit below the title"; return 1; }
}

# The panel below the views.
match_shown() {
  shot && e2e_panel_shown "$SHOT"
}

# One line of text at the top, "PRESS KEY ACCELERATION FOR PLAYER 1", and nothing else.
prompt_shown() {
  shot || return 1
  local n
  n=$(e2e_count_white "$SHOT" 280x10+0+0)
  ((n > 100)) || { e2e_because "$n white pixels in the prompt"; return 1; }
  n=$(e2e_count_lit "$SHOT" 1024x748+0+20)
  ((n == 0)) || { e2e_because "$n pixels lit below the prompt"; return 1; }
}

no_window() {
  local ids
  ids=$(xdotool search --name '^ORVANDEL$' 2>/dev/null)
  [[ -z $ids ]] || { e2e_because "windows left: $ids"; return 1; }
}

# start HOW: the program on its title screen in a 1024 x 768 window.
start() {
  e2e_start_program "$@"
  e2e_wait_window 20 ORVANDEL 1024 768
  e2e_poll 10 "the title screen" title_shown
}

# press KEY DESCRIPTION PREDICATE: a key on a screen that waits for one may land before it
# waits, and is then forgotten: press again until the next screen shows.
press() {
  local key=$1 what=$2 predicate=$3 try end
  for try in 1 2 3; do
    e2e_key "$E2E_WINDOW" "$key"
    end=$(e2e_deadline 3)
    while e2e_before "$end"; do
      "$predicate" && return 0
      sleep 0.05
    done
  done
  e2e_fail "$what: not after 3 presses of $key ($(cat "$E2E_TMP/because" 2>/dev/null))"
}

# reach SCREEN: from the title to the match or to player 1's first key prompt.
reach() {
  case $1 in
    title) ;;
    match) press Return "the match" match_shown ;;
    keys)
      press Return "the match" match_shown
      press F1 "the first key prompt" prompt_shown
      ;;
  esac
}

# ends_within SECONDS WHAT: the program ends by itself in that time; its status goes to
# E2E_STATUS and the time it took, in milliseconds, to ENDED_MS.
ends_within() {
  local start end
  start=$(date +%s%N)
  end=$(e2e_deadline "$1")
  while e2e_program_running; do
    e2e_before "$end" || e2e_fail "$2: still running after $1 s"
    sleep 0.01
  done
  ENDED_MS=$((($(date +%s%N) - start) / 1000000))
  e2e_wait_exit 1
  ((ENDED_MS > LONGEST_MS)) && LONGEST_MS=$ENDED_MS
}

unset WAYLAND_DISPLAY
e2e_start_xvfb
e2e_start_openbox

for screen in title keys match; do
  for how in TERM INT HUP close; do
    case $how in
      INT) want=130 ;;
      *) want=0 ;;
    esac
    start env --default-signal=INT "$PROGRAM"
    reach "$screen"
    if [[ $how == close ]]; then
      "$SEND_CLOSE" "$E2E_WINDOW" || e2e_fail "send_close $E2E_WINDOW"
    else
      kill -s "$how" "$E2E_PROGRAM_PID"
    fi
    ends_within 1 "$how on the $screen screen"
    ((E2E_STATUS == want)) ||
      e2e_fail "$how on the $screen screen: exit status $E2E_STATUS, expected $want"
    e2e_poll 5 "$how on the $screen screen: the window goes away" no_window
    e2e_log "$how on the $screen screen: exit status $E2E_STATUS after $ENDED_MS ms"
  done
done

# Full screen ended by SIGTERM: the window goes, and the program ends as from a window.
start env --default-signal=INT "$PROGRAM"
fullscreen() { E2E_WINDOW=$(e2e_find_window ORVANDEL 1920 1080) || return 1; }
press f "the full-screen title" fullscreen
e2e_poll 10 "the title in full screen" title_shown
kill -TERM "$E2E_PROGRAM_PID"
ends_within 1 "TERM in full screen"
((E2E_STATUS == 0)) || e2e_fail "TERM in full screen: exit status $E2E_STATUS, expected 0"
e2e_poll 5 "TERM in full screen: the window goes away" no_window
e2e_log "TERM in full screen: exit status 0 after $ENDED_MS ms"

# A program started with SIGINT ignored (nohup, a background job) keeps ignoring it.
start env --ignore-signal=INT "$PROGRAM"
kill -INT "$E2E_PROGRAM_PID"
sleep 0.5
e2e_program_running || e2e_fail "the program ended on an ignored SIGINT"
title_shown || e2e_fail "after an ignored SIGINT: $(cat "$E2E_TMP/because")"
kill -TERM "$E2E_PROGRAM_PID"
ends_within 1 "TERM after an ignored INT"
((E2E_STATUS == 0)) || e2e_fail "TERM after an ignored INT: exit status $E2E_STATUS, expected 0"
e2e_log "ignored INT: still running 0.5 s later; TERM then ends it with status 0"

echo "PASS: ending (slowest end after the request: $LONGEST_MS ms)"
