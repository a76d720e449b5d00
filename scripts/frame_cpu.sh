#!/usr/bin/env bash
# The CPU the whole program takes (GL driver threads included) over SECONDS of an ordinary
# match under Xvfb, both ships turning and thrusting, on each way of showing frames and at
# both window sizes, next to empty frames shown the same way (tools/empty_frames).
# Usage: scripts/frame_cpu.sh BUILD-DIR [SECONDS] [RENDERERS]   (e.g. build/test 30 software;
# RENDERERS is "gl software" by default)
# Prints one line per case: "SIZE RENDERER game|empty PERCENT-OF-ONE-CORE (drawing threads
# PERCENT)", the second figure being the part the software canvas's worker threads took.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:?usage: $0 BUILD-DIR [SECONDS]}")
seconds=${2:-30}
renderers=${3:-gl software}
source "$root/tests/e2e/lib.sh"  # its clean-up ends what it started, by process id
unset WAYLAND_DISPLAY

ticks=$(getconf CLK_TCK)
# CPU ticks (user + system) of process $1 so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# CPU ticks so far of process $1's software drawing threads (those besides the main one).
worker_ticks() {
  local task sum=0
  for task in /proc/"$1"/task/*; do
    [[ $(cat "$task/comm" 2>/dev/null) == orvandel-draw ]] || continue
    sum=$((sum + $(awk '{ print $14 + $15 }' "$task/stat")))
  done
  echo "$sum"
}

percent() { awk -v d="$1" -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * d / t / s }'; }

# measure PID: percent of one core over the next $seconds, and the drawing threads' part.
measure() {
  local before after workersBefore workersAfter
  before=$(cpu_ticks "$1") workersBefore=$(worker_ticks "$1")
  sleep "$seconds"
  after=$(cpu_ticks "$1") workersAfter=$(worker_ticks "$1")
  echo "$(percent $((after - before))) (drawing threads $(percent $((workersAfter - workersBefore))))"
}

# The match has begun: the panel's white texts below the views.
panel_shown() {
  e2e_screenshot "$E2E_WINDOW" "$E2E_TMP/shot.png" || return 1
  (($(e2e_count_white "$E2E_TMP/shot.png" "${width}x$((height / 3))+0+$((height * 2 / 3))") > 500))
}

# Enter on the title, again if a busy machine let the key pass unseen.
start_match() {
  local end
  for _ in 1 2 3; do
    e2e_key "$E2E_WINDOW" Return
    end=$(e2e_deadline 10)
    while e2e_before "$end"; do
      panel_shown && return 0
      sleep 0.2
    done
  done
  e2e_fail "no match after 3 presses of Enter"
}

# W on the title makes the window 1440 x 900; again if a busy machine let the key pass unseen
# (the program may not have reached its title yet).
enlarge_window() {
  local end id
  for _ in 1 2 3; do
    e2e_key "$E2E_WINDOW" w
    end=$(e2e_deadline 10)
    while e2e_before "$end"; do
      if id=$(e2e_find_window ORVANDEL 1440 900); then
        E2E_WINDOW=$id
        return 0
      fi
      sleep 0.2
    done
  done
  e2e_fail "no 1440 x 900 window after 3 presses of W"
}

stop_program() {
  kill -KILL "$E2E_PROGRAM_PID" 2>/dev/null
  wait "$E2E_PROGRAM_PID" 2>/dev/null
  e2e_forget "$E2E_PROGRAM_PID"
}

e2e_start_xvfb 1920x1080x24
for size in 1024x768 1440x900; do
  width=${size%x*} height=${size#*x}
  for renderer in $renderers; do
    e2e_start_program env ORVANDEL_RENDERER=$renderer "$build/orvandel"
    e2e_wait_window 20 ORVANDEL 1024 768
    [[ $size == 1440x900 ]] && enlarge_window
    start_match
    # Player 1 turns right and thrusts, player 2 turns left and thrusts: both fly circles.
    e2e_key_down "$E2E_WINDOW" w d Up Left
    sleep 2
    echo "$size $renderer game $(measure "$E2E_PROGRAM_PID")"
    e2e_key_up w d Up Left
    stop_program

    e2e_start_program "$build/empty_frames" $renderer "$width" "$height" $((seconds + 10))
    e2e_wait_window 20 "empty frames" "$width" "$height"
    sleep 2
    echo "$size $renderer empty $(measure "$E2E_PROGRAM_PID")"
    stop_program
  done
done
