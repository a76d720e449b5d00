#!/usr/bin/env bash
# The host asks a router to open its port: a fake router on 127.0.0.1 (fake_igd_router.py),
# named by ORVANDEL_UPNP_URL, so that nothing is sent off this machine.
# 1. --host: the program says where players can join (the router's external address and the
#    port), the router was asked to forward that UDP port to 127.0.0.1, and after SIGTERM
#    the program ends with status 0 having removed the mapping.
# 2. --host --no-upnp: the router gets no request at all.
# 3. Hosting from the title (H, on the default port): the mapping is made, and removed when
#    Esc goes back to the title while the program goes on.
# Usage: upnp.sh PATH-TO-ORVANDEL [PATH-TO-SEND_CLOSE]
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"

PROGRAM=$1
[[ -x "$PROGRAM" ]] || e2e_fail "usage: $0 PATH-TO-ORVANDEL [PATH-TO-SEND_CLOSE]"
[[ "$ORVANDEL_UPNP_URL" == http://127.0.0.1:* ]] ||
  e2e_fail "a router on this machine must be named before any program hosts"

title_drawn() {
  e2e_screenshot "$E2E_WINDOW" "$E2E_TMP/shot.png" || { e2e_because "no screenshot"; return 1; }
  e2e_credit_line_shown "$E2E_TMP/shot.png"
}
removed_while_running() {
  e2e_program_running || { e2e_because "the program ended"; return 1; }
  grep -q DeletePortMapping "$CALLS" || { e2e_because "calls: $(tr '\n' ';' <"$CALLS")"; return 1; }
}

free_udp_port() {
  python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

CALLS=$E2E_TMP/router-calls
: >"$CALLS"
python3 "$(dirname "$0")/fake_igd_router.py" "$E2E_TMP/router-port" "$CALLS" \
  2>"$E2E_TMP/router.err" &
E2E_PIDS+=($!)
e2e_poll 10 "the fake router listens" test -s "$E2E_TMP/router-port"
ORVANDEL_UPNP_URL="http://127.0.0.1:$(cat "$E2E_TMP/router-port")/rootDesc.xml"
e2e_log "fake router at $ORVANDEL_UPNP_URL"

e2e_start_xvfb
PORT=$(free_udp_port)

# --- 1. the mapping is made, said, and removed at the end --------------------------------
e2e_start_program "$PROGRAM" --host "$PORT"
e2e_wait_window 20 ORVANDEL 1024 768
e2e_poll 10 "the host says where players can join" \
  grep -qx "orvandel: players can join at 203.0.113.5:$PORT" "$E2E_TMP/program.out"
added="AddPortMapping NewRemoteHost= NewExternalPort=$PORT NewProtocol=UDP"
added+=" NewInternalPort=$PORT NewInternalClient=127.0.0.1 NewEnabled=1"
added+=" NewPortMappingDescription=ORVANDEL NewLeaseDuration=14400"
grep -qx "$added" "$CALLS" || e2e_fail "the router was not asked to forward the port: $(cat "$CALLS")"
grep -q DeletePortMapping "$CALLS" && e2e_fail "the mapping was removed while hosting"
kill -TERM "$E2E_PROGRAM_PID"
e2e_wait_exit 10
((E2E_STATUS == 0)) || e2e_fail "after SIGTERM: exit status $E2E_STATUS"
removed="DeletePortMapping NewRemoteHost= NewExternalPort=$PORT NewProtocol=UDP"
[[ "$(tail -n 1 "$CALLS")" == "$removed" ]] ||
  e2e_fail "the mapping was not removed last at the end: $(cat "$CALLS")"
e2e_log "mapped, said, removed after SIGTERM: $(wc -l <"$CALLS") calls"

# --- 2. --no-upnp: the router hears nothing ------------------------------------------------
: >"$CALLS"
e2e_start_program "$PROGRAM" --host "$PORT" --no-upnp
e2e_wait_window 20 ORVANDEL 1024 768
e2e_poll 10 "the host listens" grep -q "UDP port $PORT" "$E2E_TMP/program.out"
kill -TERM "$E2E_PROGRAM_PID"
e2e_wait_exit 10
((E2E_STATUS == 0)) || e2e_fail "--no-upnp, after SIGTERM: exit status $E2E_STATUS"
[[ ! -s "$CALLS" ]] || e2e_fail "--no-upnp: the router was asked: $(cat "$CALLS")"
grep -q "players can join" "$E2E_TMP/program.out" &&
  e2e_fail "--no-upnp: $(cat "$E2E_TMP/program.out")"
e2e_log "--no-upnp: nothing asked of the router"

# --- 3. from the title: removed when the host screen goes back to the title ----------------
: >"$CALLS"
e2e_start_program "$PROGRAM"
e2e_wait_window 20 ORVANDEL 1024 768
e2e_poll 10 "the title is drawn" title_drawn
e2e_key "$E2E_WINDOW" h
e2e_poll 10 "the host screen says where players can join" \
  grep -qx "orvandel: players can join at 203.0.113.5:27960" "$E2E_TMP/program.out"
grep -q DeletePortMapping "$CALLS" && e2e_fail "from the title: removed while hosting"
e2e_key "$E2E_WINDOW" Escape
e2e_poll 10 "the mapping is removed back on the title" removed_while_running
kill -TERM "$E2E_PROGRAM_PID"
e2e_wait_exit 10
((E2E_STATUS == 0)) || e2e_fail "from the title, after SIGTERM: exit status $E2E_STATUS"
e2e_log "from the title: mapped while hosting, removed back on the title"

echo "PASS: upnp"
