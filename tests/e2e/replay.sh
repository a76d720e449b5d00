#!/usr/bin/env bash
# Replays in the real program, in a virtual X server: a match played with keys held leaves
# its record in the replays directory; `--replay` on it shows the match moving, Space pauses
# it (two screenshots a second apart are equal), "." steps it one frame, Esc ends with
# status 0. With --no-record no record is written; a file that is no record ends the program
# at once with status 2 and one line on stderr.
# Usage: replay.sh PATH-TO-ORVANDEL
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"

PROGRAM=$1
[[ -x "$PROGRAM" ]] || e2e_fail "usage: $0 PATH-TO-ORVANDEL"

export SDL_AUDIODRIVER=dummy
REPLAYS=$XDG_STATE_HOME/orvandel/replays

shot() { e2e_screenshot "$E2E_WINDOW" "$1" || e2e_fail "no screenshot"; }
# The number of pixels that differ between two pictures.
differ() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
title_shown() {
  e2e_screenshot "$E2E_WINDOW" "$E2E_TMP/title.png" && e2e_credit_line_shown "$E2E_TMP/title.png"
}
match_shown() {
  e2e_screenshot "$E2E_WINDOW" "$E2E_TMP/panel.png" && e2e_panel_shown "$E2E_TMP/panel.png"
}
records() { find "$REPLAYS" -name '*.orvandel-replay' 2>/dev/null | wc -l; }

# play SECONDS ARGS...: a match from the title, player 1 thrusting and turning and player 2
# firing for that long, then Esc.
play() {
  local seconds=$1
  shift
  e2e_start_program "$PROGRAM" "$@"
  e2e_wait_window 20 ORVANDEL 1024 768
  e2e_poll 10 "the title screen" title_shown
  e2e_key "$E2E_WINDOW" Return
  e2e_poll 10 "the match" match_shown
  e2e_key_down "$E2E_WINDOW" w a Up
  sleep "$seconds"
  e2e_key_up w a Up
  e2e_key "$E2E_WINDOW" Escape
  e2e_wait_exit 5
  ((E2E_STATUS == 0)) || e2e_fail "the match ended with status $E2E_STATUS"
}

unset WAYLAND_DISPLAY
e2e_start_xvfb

play 3
(($(records) == 1)) || e2e_fail "$(records) records after one match: $(ls -l "$REPLAYS" 2>&1)"
record=$(find "$REPLAYS" -name '*.orvandel-replay')
[[ $(basename "$record") =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\.orvandel-replay$ ]] ||
  e2e_fail "the record's name is $(basename "$record")"
size=$(stat -c %s "$record")
e2e_log "a match of about 3 s: $record, $size bytes"

e2e_start_program "$PROGRAM" --replay "$record"
e2e_wait_window 20 ORVANDEL 1024 768
e2e_poll 10 "the replayed match" match_shown
# It moves: the views change from one moment to the next.
shot "$E2E_TMP/a.png"
sleep 0.3
shot "$E2E_TMP/b.png"
moved=$(differ "$E2E_TMP/a.png" "$E2E_TMP/b.png")
((moved > 100)) || e2e_fail "the replay does not move: $moved pixels changed in 0.3 s"
# Space pauses: two pictures a second apart are the same.
e2e_key "$E2E_WINDOW" space
sleep 0.2
shot "$E2E_TMP/p1.png"
sleep 1
shot "$E2E_TMP/p2.png"
still=$(differ "$E2E_TMP/p1.png" "$E2E_TMP/p2.png")
((still == 0)) || e2e_fail "the paused replay changed $still pixels in a second"
# "." plays one frame, and the picture stays on it.
e2e_key "$E2E_WINDOW" period
sleep 0.2
shot "$E2E_TMP/s1.png"
stepped=$(differ "$E2E_TMP/p2.png" "$E2E_TMP/s1.png")
((stepped > 0)) || e2e_fail "'.' did not step the paused replay"
sleep 0.5
shot "$E2E_TMP/s2.png"
after=$(differ "$E2E_TMP/s1.png" "$E2E_TMP/s2.png")
((after == 0)) || e2e_fail "after '.' the replay went on: $after pixels changed"
e2e_key "$E2E_WINDOW" Escape
e2e_wait_exit 5
((E2E_STATUS == 0)) || e2e_fail "Esc ended the replay with status $E2E_STATUS"
e2e_log "replay: moved ($moved pixels), paused (0), stepped ($stepped), Esc: status 0"

# No record with --no-record.
play 1 --no-record
(($(records) == 1)) || e2e_fail "--no-record left $(records) records"

# A file that is no record, and a missing one: status 2 at once, one line on stderr.
for file in "$E2E_TMP/title.png" "$E2E_TMP/missing.orvandel-replay"; do
  e2e_start_program "$PROGRAM" --replay "$file"
  e2e_wait_exit 5
  ((E2E_STATUS == 2)) || e2e_fail "--replay $file: status $E2E_STATUS"
  lines=$(wc -l <"$E2E_TMP/program.err")
  ((lines == 1)) || e2e_fail "--replay $file: $lines lines on stderr: $(cat "$E2E_TMP/program.err")"
  grep -q "^orvandel: cannot play $file: " "$E2E_TMP/program.err" ||
    e2e_fail "--replay $file said: $(cat "$E2E_TMP/program.err")"
done
e2e_log "--no-record writes nothing; a file that is no record: status 2, one line"
