#!/usr/bin/env bash
# The real program's answer to a command line it cannot follow: exit status 2, nothing on
# stdout, and exactly two lines on stderr, the first naming the problem, the second pointing
# at --help; --help itself still prints the whole usage. No display is needed: the program
# answers before it opens one.
# Usage: command_line.sh PATH-TO-ORVANDEL
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"

PROGRAM=$1
[[ -x "$PROGRAM" ]] || e2e_fail "usage: $0 PATH-TO-ORVANDEL"
unset DISPLAY WAYLAND_DISPLAY

# "ARGUMENTS|FIRST LINE"
cases=(
  "--fullscreen|orvandel: unknown option '--fullscreen'"
  "-x|orvandel: unknown option '-x'"
  "3|orvandel: unexpected argument '3'"
  "--help=yes|orvandel: option '--help' takes no value"
  "--renderer=vulkan|orvandel: option '--renderer': 'vulkan' is not gl, software or auto"
  "--computer|orvandel: option '--computer' needs a value (PLAYERS)"
  "--computer=3|orvandel: option '--computer': '3' is not 1, 2 or 1,2"
  "--skill=expert|orvandel: option '--skill': 'expert' is not easy, normal or hard"
  "--host=0|orvandel: option '--host': '0' is not a port number (1 to 65535)"
  "--join=box:|orvandel: option '--join': 'box:' does not end in a port number (1 to 65535)"
  "--delay=4|orvandel: option '--delay' is for a network match (--host or --join)"
  "--host --computer=2|orvandel: option '--computer' cannot be used in a network match"
)
try_line="Try 'orvandel --help' for more information."
for c in "${cases[@]}"; do
  args=${c%%|*} first=${c#*|}
  status=0
  # shellcheck disable=SC2086  # the arguments are split on purpose
  "$PROGRAM" $args >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
  ((status == 2)) || e2e_fail "$args: exit status $status, expected 2"
  [[ ! -s "$E2E_TMP/out" ]] || e2e_fail "$args: stdout: $(cat "$E2E_TMP/out")"
  expected=$(printf '%s\n%s' "$first" "$try_line")
  [[ "$(cat "$E2E_TMP/err")" == "$expected" && $(wc -l <"$E2E_TMP/err") == 2 ]] ||
    e2e_fail "$args: stderr is not the two lines expected:"$'\n'"$(cat "$E2E_TMP/err")"
done
e2e_log "${#cases[@]} bad command lines: status 2, two lines each"

status=0
"$PROGRAM" --help >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
((status == 0)) || e2e_fail "--help: exit status $status"
[[ ! -s "$E2E_TMP/err" ]] || e2e_fail "--help: stderr: $(cat "$E2E_TMP/err")"
head -n 1 "$E2E_TMP/out" | grep -q '^Usage: orvandel \[OPTION\]\.\.\.$' ||
  e2e_fail "--help: no usage line"
for option in --help --version --computer --skill --renderer --host --join --delay; do
  grep -q -- "$option" "$E2E_TMP/out" || e2e_fail "--help does not list $option"
done
e2e_log "--help: the whole usage ($(wc -l <"$E2E_TMP/out") lines), status 0"

echo "PASS: command line"
