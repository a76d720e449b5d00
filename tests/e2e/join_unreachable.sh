#!/usr/bin/env bash
# A joiner whose host does not answer: a loopback port with nothing behind it, named by
# address and by name. The program gives up within the 10 s it tries (15 s allowed here for
# a busy machine), says so in one line on stderr and ends with status 1, before it opens any
# window.
# Usage: join_unreachable.sh PATH-TO-ORVANDEL
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"

PROGRAM=$1
[[ -x "$PROGRAM" ]] || e2e_fail "usage: $0 PATH-TO-ORVANDEL"
unset DISPLAY WAYLAND_DISPLAY
grep -qE '^127\.0\.0\.1[[:space:]].*\blocalhost\b' /etc/hosts ||
  e2e_fail "/etc/hosts does not name 127.0.0.1 localhost: a lookup could leave the machine"

# A UDP port that nothing uses now.
PORT=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

for host in 127.0.0.1 localhost; do
  e2e_start_program "$PROGRAM" --join "$host:$PORT"
  e2e_wait_exit 15
  ((E2E_STATUS == 1)) || e2e_fail "$host: exit status $E2E_STATUS, expected 1"
  expected="orvandel: no answer from $host:$PORT"
  [[ "$(cat "$E2E_TMP/program.err")" == "$expected" ]] ||
    e2e_fail "$host: stderr is not the one line expected:"$'\n'"$(cat "$E2E_TMP/program.err")"
  e2e_log "$host:$PORT: $(cat "$E2E_TMP/program.err"), status 1"
done

echo "PASS: join unreachable"
