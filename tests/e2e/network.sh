#!/usr/bin/env bash
# Two real programs in one virtual X server, joined over the loopback network: one hosts, the
# other joins, the host starts the match from its title screen, both players fly a few
# seconds with their own keys, then Esc on the joiner ends it; the host shows that the other
# player left and ends by itself. Both end with status 0.
# Run 2: Esc on the host's title screen while the joiner waits for the start: the joiner is
# told and ends by itself, with status 0 too.
# Usage: network.sh PATH-TO-ORVANDEL [PATH-TO-SEND_CLOSE]
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"

PROGRAM=$1
[[ -x "$PROGRAM" ]] || e2e_fail "usage: $0 PATH-TO-ORVANDEL [PATH-TO-SEND_CLOSE]"

# A UDP port that nothing uses now.
free_udp_port() {
  python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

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

# The panel below the views is drawn: the match runs on that window.
panel_drawn() {
  e2e_screenshot "$1" "$E2E_TMP/$1.png" || { e2e_because "no screenshot"; return 1; }
  e2e_panel_shown "$E2E_TMP/$1.png"
}

# Room for the two windows side by side, so that each can be seen whole.
E2E_SCREEN=2200x800x24 e2e_start_xvfb
PORT=$(free_udp_port)
export XDG_STATE_HOME=$E2E_TMP/state

"$PROGRAM" --host "$PORT" >"$E2E_TMP/host.out" 2>"$E2E_TMP/host.err" &
HOST=$!
E2E_PIDS+=("$HOST")
e2e_poll 20 "the host's window" window_of "$HOST" >/dev/null
HOST_WINDOW=$(window_of "$HOST")
xdotool windowmove --sync "$HOST_WINDOW" 0 0 || e2e_fail "cannot move the host's window"
e2e_poll 5 "the host says where it listens" grep -q "UDP port $PORT" "$E2E_TMP/host.out"

"$PROGRAM" --join "127.0.0.1:$PORT" >"$E2E_TMP/joiner.out" 2>"$E2E_TMP/joiner.err" &
JOINER=$!
E2E_PIDS+=("$JOINER")
e2e_poll 20 "the joiner's window" window_of "$JOINER" >/dev/null
JOINER_WINDOW=$(window_of "$JOINER")
xdotool windowmove --sync "$JOINER_WINDOW" 1100 0 || e2e_fail "cannot move the joiner's window"
e2e_log "host $HOST window $HOST_WINDOW, joiner $JOINER window $JOINER_WINDOW, port $PORT"

# Both run with glibc's plain math code, the same on every x86-64 machine.
for pid in "$HOST" "$JOINER"; do
  tr '\0' '\n' <"/proc/$pid/environ" | grep -q '^GLIBC_TUNABLES=.*-FMA' ||
    e2e_fail "process $pid runs without the tunables that pin libm's code"
done

# The host starts with 4 life attempts; both windows then show the match.
sleep 0.5
e2e_key "$HOST_WINDOW" Return
e2e_poll 10 "the host plays the match" panel_drawn "$HOST_WINDOW"
e2e_poll 10 "the joiner plays the match" panel_drawn "$JOINER_WINDOW"

# A few seconds of play: thrust, turns and the laser on each window in turn.
for round in 1 2 3; do
  for window in "$HOST_WINDOW" "$JOINER_WINDOW"; do
    e2e_key_down "$window" w d b
    sleep 0.4
    e2e_key_up w d b
    e2e_key "$window" n
  done
done
e2e_alive "$HOST" || e2e_fail "the host ended during play: $(cat "$E2E_TMP/host.err")"
e2e_alive "$JOINER" || e2e_fail "the joiner ended during play: $(cat "$E2E_TMP/joiner.err")"

e2e_key "$JOINER_WINDOW" Escape
e2e_poll 10 "the joiner ends" ended "$JOINER"
status=0
wait "$JOINER" || status=$?
e2e_forget "$JOINER"
((status == 0)) || e2e_fail "the joiner ended with status $status: $(cat "$E2E_TMP/joiner.err")"

e2e_poll 15 "the host ends after the other player left" ended "$HOST"
status=0
wait "$HOST" || status=$?
e2e_forget "$HOST"
((status == 0)) || e2e_fail "the host ended with status $status: $(cat "$E2E_TMP/host.err")"
grep -q "the other player left" "$E2E_TMP/host.err" ||
  e2e_fail "the host did not report the other player leaving: $(cat "$E2E_TMP/host.err")"
# A match in step leaves the two sides' replays and no out-of-step record.
! compgen -G "$XDG_STATE_HOME/orvandel/out-of-step*" >/dev/null ||
  e2e_fail "a match in step wrote an out-of-step record"
replays=$(compgen -G "$XDG_STATE_HOME/orvandel/replays/*.orvandel-replay" | wc -l)
((replays == 2)) || e2e_fail "$replays replays of the network match, not one for each side"
e2e_log "both programs ended with status 0"

# --- run 2: the host leaves its title screen -----------------------------------------------
PORT=$(free_udp_port)
"$PROGRAM" --host "$PORT" >"$E2E_TMP/host.out" 2>"$E2E_TMP/host.err" &
HOST=$!
E2E_PIDS+=("$HOST")
e2e_poll 20 "the host's window" window_of "$HOST" >/dev/null
HOST_WINDOW=$(window_of "$HOST")
xdotool windowmove --sync "$HOST_WINDOW" 0 0 || e2e_fail "cannot move the host's window"
"$PROGRAM" --join "localhost:$PORT" >"$E2E_TMP/joiner.out" 2>"$E2E_TMP/joiner.err" &
JOINER=$!
E2E_PIDS+=("$JOINER")
e2e_poll 20 "the joiner's window" window_of "$JOINER" >/dev/null
sleep 0.5
e2e_key "$HOST_WINDOW" Escape
for pid in "$HOST" "$JOINER"; do
  e2e_poll 15 "process $pid ends" ended "$pid"
  status=0
  wait "$pid" || status=$?
  e2e_forget "$pid"
  ((status == 0)) || e2e_fail "process $pid ended with status $status"
done
grep -q "the other player left" "$E2E_TMP/joiner.err" ||
  e2e_fail "the joiner did not report the host leaving: $(cat "$E2E_TMP/joiner.err")"
e2e_log "the host left its title screen; the joiner was told; both ended with status 0"
