#!/usr/bin/env bash
# Sound from the real program, written by SDL's disk audio driver into a file of raw float
# stereo samples: player 1's laser (B) is heard mostly in the left channel, player 2's
# (keypad 1) mostly in the right; --mute writes silence; with an audio driver that does not
# exist the title and a match still run, and stderr holds the one line that says so.
# Usage: sound.sh PATH-TO-ORVANDEL [PATH-TO-SEND_CLOSE]
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"

PROGRAM=$1
[[ -x "$PROGRAM" ]] || e2e_fail "usage: $0 PATH-TO-ORVANDEL"
command -v python3 >/dev/null || e2e_fail "python3 is not installed"
SHOT=$E2E_TMP/shot.miff
KP_1=87 # keypad 1 as a raw X keycode (a keysym name would press Num Lock around it)

panel_shown() {
  e2e_screenshot "$WID" "$SHOT" || { e2e_because "no screenshot"; return 1; }
  e2e_panel_shown "$SHOT"
}

# play NAME KEY ARGS...: runs the program with ARGS (sound into NAME.raw), starts a match
# with one life attempt, holds KEY for 0.6 s, then quits with Esc; it must end with status 0.
play() {
  local name=$1 key=$2
  shift 2
  SDL_AUDIODRIVER=${DRIVER:-disk} SDL_DISKAUDIOFILE=$E2E_TMP/$name.raw \
    e2e_start_program "$PROGRAM" "$@"
  e2e_wait_window 20 ORVANDEL 1024 768
  WID=$E2E_WINDOW
  # A press just before the title waits for a key is forgotten: press again until the match.
  for _ in 1 2 3 4 5; do
    e2e_key "$WID" 1
    sleep 0.5
    panel_shown && break
  done
  e2e_poll 5 "$name: the match starts" panel_shown
  e2e_key_down "$WID" "$key"
  sleep 0.6
  e2e_key_up "$key"
  sleep 0.5
  e2e_key "$WID" Escape
  e2e_wait_exit 10
  ((E2E_STATUS == 0)) || e2e_fail "$name: exit status $E2E_STATUS"
}

# energy FILE: "LEFT RIGHT PEAK", the sum of squares of each channel and the largest sample.
energy() {
  python3 - "$1" <<'PY'
import array, sys
samples = array.array("f")
with open(sys.argv[1], "rb") as f:
    data = f.read()
samples.frombytes(data[: len(data) // 8 * 8])
if sys.byteorder != "little":
    samples.byteswap()
left = sum(x * x for x in samples[0::2])
right = sum(x * x for x in samples[1::2])
peak = max((abs(x) for x in samples), default=0.0)
print(f"{left:.6f} {right:.6f} {peak:.6f} {len(samples) // 2}")
PY
}

# side NAME left|right: the sound in NAME.raw is heard, mostly on that side.
side() {
  local left right peak frames
  read -r left right peak frames <<<"$(energy "$E2E_TMP/$1.raw")"
  e2e_log "$1: left $left, right $right, peak $peak over $frames frames"
  python3 -c "import sys; l, r, p = map(float, sys.argv[1:4]); ok = p <= 1 and \
(l > 4 * r and l > 0.01 if sys.argv[4] == 'left' else r > 4 * l and r > 0.01); sys.exit(0 if ok else 1)" \
    "$left" "$right" "$peak" "$2" || e2e_fail "$1: not heard mostly on the $2 ($left left, $right right)"
}

e2e_start_xvfb

play laser1 b
side laser1 left

play laser2 "$KP_1"
side laser2 right

play muted b --mute
read -r left right peak frames <<<"$(energy "$E2E_TMP/muted.raw")"
((frames > 4800)) || e2e_fail "--mute: only $frames frames written"
[[ "$peak" == "0.000000" ]] || e2e_fail "--mute: a sample of $peak"
e2e_log "--mute: $frames frames of silence"

DRIVER=no-such-driver play nodevice b
[[ ! -e "$E2E_TMP/nodevice.raw" ]] || e2e_fail "no device: a sound file was written"
lines=$(wc -l <"$E2E_TMP/program.err")
grep -q "^no sound: " "$E2E_TMP/program.err" && ((lines == 1)) ||
  e2e_fail "no device: stderr is not the one line: $(cat "$E2E_TMP/program.err")"
e2e_log "no device: $(cat "$E2E_TMP/program.err"); title and match ran"
echo "sound: all checks passed"
