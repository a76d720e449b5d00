#!/usr/bin/env bash
# The modes reached from the title with the keyboard alone, no command-line option:
# 1. C starts a match against the computer; Esc ends the program.
# 2. Keys chosen with F1 during a match are saved and are there after a restart.
# 3. One program hosts (H), a second finds it on the join screen's list (J, Down, Enter)
#    through a query to 127.255.255.255; both play; when the joiner leaves, the host goes
#    back to its title.
# Usage: menus.sh PATH-TO-ORVANDEL [PATH-TO-SEND_CLOSE]
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"

PROGRAM=$1
[[ -x "$PROGRAM" ]] || e2e_fail "usage: $0 PATH-TO-ORVANDEL [PATH-TO-SEND_CLOSE]"
[[ "$ORVANDEL_DISCOVERY_BROADCAST" == 127.255.255.255 ]] ||
  e2e_fail "queries for hosts must stay on loopback"

SHOT=$E2E_TMP/shot.png
SETTINGS=$XDG_CONFIG_HOME/orvandel/settings.conf

# window_of PID: the id of the visible 1024 x 768 window "ORVANDEL" of that process.
window_of() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$1" --name '^ORVANDEL$' 2>/dev/null); do
    [[ "$(e2e_geometry "$id")" == "1024 768" ]] && { echo "$id"; return 0; }
  done
  e2e_because "no window of process $1"
  return 1
}
ended() { ! e2e_alive "$1"; }
# title_shown WINDOW: the title's credit line and the modes' lines below it.
title_shown() {
  e2e_screenshot "$1" "$SHOT" || { e2e_because "no screenshot"; return 1; }
  e2e_credit_line_shown "$SHOT" || return 1
  local n
  n=$(e2e_count_white "$SHOT" 320x50+0+130)
  ((n > 500)) || { e2e_because "$n white pixels in the modes' lines"; return 1; }
}
panel_drawn() {
  e2e_screenshot "$1" "$SHOT" || { e2e_because "no screenshot"; return 1; }
  e2e_panel_shown "$SHOT"
}
# lit_in WINDOW REGION: some pixel of the region is lit.
lit_in() {
  e2e_screenshot "$1" "$SHOT" || { e2e_because "no screenshot"; return 1; }
  local n
  n=$(e2e_count_lit "$SHOT" "$2")
  ((n > 0)) || { e2e_because "nothing lit in $2"; return 1; }
}
# exits_with PID STATUS WHO
exits_with() {
  e2e_poll 15 "$3 ends" ended "$1"
  local status=0
  wait "$1" || status=$?
  e2e_forget "$1"
  ((status == $2)) || e2e_fail "$3 ended with status $status, expected $2"
}

E2E_SCREEN=2200x800x24 e2e_start_xvfb

# --- 1. C: a match against the computer ----------------------------------------------------
e2e_start_program "$PROGRAM"
e2e_wait_window 20 ORVANDEL 1024 768
wid=$E2E_WINDOW
e2e_poll 10 "the title with its modes' lines" title_shown "$wid"
e2e_key "$wid" c
e2e_poll 10 "the match against the computer" panel_drawn "$wid"
e2e_key "$wid" Escape
e2e_wait_exit 10
((E2E_STATUS == 0)) || e2e_fail "Esc in the match: exit status $E2E_STATUS"
[[ ! -e "$SETTINGS" ]] || e2e_fail "a run that changed nothing wrote $SETTINGS"
e2e_log "C started a match against the computer; no settings file written"

# --- 2. keys chosen with F1 are kept -------------------------------------------------------
# help_keys WINDOW FILE: the help table's first key column, with the help shown.
help_keys() {
  e2e_screenshot "$1" "$2" || { e2e_because "no screenshot"; return 1; }
  convert "$2" -crop 128x70+0+10 +repage "$2"
}
e2e_start_program "$PROGRAM"
e2e_wait_window 20 ORVANDEL 1024 768
wid=$E2E_WINDOW
e2e_poll 10 "the title" title_shown "$wid"
e2e_key "$wid" Return
e2e_poll 10 "the match" panel_drawn "$wid"
e2e_key "$wid" Tab
sleep 0.3
help_keys "$wid" "$E2E_TMP/help-default.png"
e2e_key "$wid" F1
for key in q e r t y u i; do
  sleep 0.2
  e2e_key "$wid" "$key"
done
sleep 0.2
e2e_key "$wid" F3
e2e_poll 5 "the keys are saved" grep -q '^player1_keys = 81 69 82 84 89 85 73$' "$SETTINGS"
e2e_key "$wid" Escape
e2e_wait_exit 10
((E2E_STATUS == 0)) || e2e_fail "Esc after F1: exit status $E2E_STATUS"

e2e_start_program "$PROGRAM"
e2e_wait_window 20 ORVANDEL 1024 768
wid=$E2E_WINDOW
e2e_poll 10 "the title after a restart" title_shown "$wid"
e2e_key "$wid" Return
e2e_poll 10 "the match after a restart" panel_drawn "$wid"
e2e_key "$wid" Tab
sleep 0.3
help_keys "$wid" "$E2E_TMP/help-kept.png"
differ=$(compare -metric AE "$E2E_TMP/help-default.png" "$E2E_TMP/help-kept.png" null: 2>&1 || true)
((${differ%% *} > 0)) || e2e_fail "the help shows the same keys after a restart"
e2e_key "$wid" Escape
e2e_wait_exit 10
e2e_log "keys chosen with F1 are saved and shown after a restart"
rm -f "$SETTINGS"

# --- 3. host and join through the join screen's list -------------------------------------
"$PROGRAM" >"$E2E_TMP/host.out" 2>"$E2E_TMP/host.err" &
HOST=$!
E2E_PIDS+=("$HOST")
e2e_poll 20 "the host's window" window_of "$HOST" >/dev/null
HOST_WINDOW=$(window_of "$HOST")
xdotool windowmove --sync "$HOST_WINDOW" 0 0 || e2e_fail "cannot move the host's window"
e2e_poll 10 "the host's title" title_shown "$HOST_WINDOW"
e2e_key "$HOST_WINDOW" h
e2e_poll 5 "the host listens" grep -q "UDP port 27960" "$E2E_TMP/host.out"

"$PROGRAM" >"$E2E_TMP/joiner.out" 2>"$E2E_TMP/joiner.err" &
JOINER=$!
E2E_PIDS+=("$JOINER")
e2e_poll 20 "the joiner's window" window_of "$JOINER" >/dev/null
JOINER_WINDOW=$(window_of "$JOINER")
xdotool windowmove --sync "$JOINER_WINDOW" 1100 0 || e2e_fail "cannot move the joiner's window"
e2e_poll 10 "the joiner's title" title_shown "$JOINER_WINDOW"
e2e_key "$JOINER_WINDOW" j
# Row 30 shows "none found yet" until the host is listed there; then its line is longer.
e2e_poll 10 "the host is listed" lit_in "$JOINER_WINDOW" 200x10+120+30
e2e_key "$JOINER_WINDOW" Down
e2e_key "$JOINER_WINDOW" Return
e2e_poll 15 "the host plays the match" panel_drawn "$HOST_WINDOW"
e2e_poll 15 "the joiner plays the match" panel_drawn "$JOINER_WINDOW"
e2e_log "joined the host found on the list; both play"

e2e_key "$JOINER_WINDOW" Escape
exits_with "$JOINER" 0 "the joiner"
grep -q '^recent_hosts = 127.0.0.1:27960$' "$SETTINGS" ||
  e2e_fail "the host joined is not kept: $(cat "$SETTINGS" 2>&1)"
e2e_poll 15 "the host is back on its title" title_shown "$HOST_WINDOW"
e2e_alive "$HOST" || e2e_fail "the host ended instead of going back to the title"
e2e_key "$HOST_WINDOW" Escape
exits_with "$HOST" 0 "the host"
e2e_log "the joiner left; the host went back to its title"

echo "PASS: menus"
