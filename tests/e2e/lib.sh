# shellcheck shell=bash
# Helpers for driving the real program in a virtual X server. Source this file; every
# function fails the script with a message on stderr when its deadline passes.
#
# Only processes started here are ended, by their process ids, when the script exits.

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/orvandel-e2e.XXXXXX")
# The programs run here keep their settings here, not in the user's, and start without any.
export XDG_CONFIG_HOME=$E2E_TMP/config
# Queries for hosts stay on this machine (a broadcast anywhere else leaves it), and a host
# never asks a real router to open its port.
export ORVANDEL_DISCOVERY_BROADCAST=127.255.255.255
export ORVANDEL_UPNP_URL=http://127.0.0.1:9/none
E2E_PIDS=()  # still running or not yet waited for
E2E_PROGRAM_PID=
E2E_XVFB_PID=
# The program records every match in the state directory: the tests' records stay in theirs.
export XDG_STATE_HOME=$E2E_TMP/state
# shellcheck disable=SC2034  # results read by the scripts that source this file
E2E_STATUS=0 E2E_WINDOW=

# True while process PID runs (an ended child not yet waited for is a zombie).
e2e_alive() {
  [[ -n "$1" && -e /proc/$1 ]] && ! grep -qE '^[0-9]+ \(.*\) Z' "/proc/$1/stat" 2>/dev/null
}

# SIGTERM first, so that the game ends as it should; what has not ended 2 s later (a hung
# program, a tool that ignores it) gets SIGKILL.
e2e_cleanup() {
  local i n pid
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${E2E_PIDS[i]}
    if kill "$pid" 2>/dev/null; then
      for ((n = 0; n < 40; n++)); do
        e2e_alive "$pid" || break
        sleep 0.05
      done
      e2e_alive "$pid" && kill -KILL "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# A process that has been waited for: its id may go to another process, never signal it.
e2e_forget() {
  local pids=() pid
  for pid in "${E2E_PIDS[@]}"; do
    [[ "$pid" == "$1" ]] || pids+=("$pid")
  done
  E2E_PIDS=("${pids[@]}")
}

# With E2E_KEEP set to a directory, a failing script leaves its screenshots there.
e2e_fail() {
  echo "FAIL: $*" >&2
  local shots
  shots=$(find "$E2E_TMP" -maxdepth 1 \( -name '*.png' -o -name '*.miff' \) 2>/dev/null)
  if [[ -n "${E2E_KEEP:-}" && -n "$shots" ]]; then
    mkdir -p "$E2E_KEEP" && xargs cp -t "$E2E_KEEP" <<<"$shots" &&
      echo "screenshots in $E2E_KEEP" >&2
  fi
  if [[ -n "$E2E_PROGRAM_PID" && -s "$E2E_TMP/program.err" ]]; then
    echo "--- program stderr:" >&2
    cat "$E2E_TMP/program.err" >&2
  fi
  exit 1
}

e2e_log() { echo "e2e: $*"; }

# Seconds since the epoch with fractions, for deadlines.
e2e_now() { date +%s.%N; }
e2e_before() { awk -v now="$(e2e_now)" -v end="$1" 'BEGIN { exit !(now < end) }'; }
e2e_deadline() { awk -v now="$(e2e_now)" -v s="$1" 'BEGIN { printf "%.3f", now + s }'; }

# A predicate run by e2e_poll tells why it does not hold yet: e2e_because TEXT; return 1.
e2e_because() { echo "$*" >"$E2E_TMP/because"; }

# e2e_poll SECONDS DESCRIPTION COMMAND...: runs COMMAND until it succeeds. With E2E_TRACE set,
# each failed try says why on stderr.
e2e_poll() {
  local seconds=$1 what=$2
  shift 2
  local end
  end=$(e2e_deadline "$seconds")
  rm -f "$E2E_TMP/because"
  until "$@"; do
    [[ -n "${E2E_TRACE:-}" ]] &&
      echo "e2e: $(date +%T.%N | cut -c1-12) $what: $(cat "$E2E_TMP/because" 2>/dev/null)" >&2
    if ! e2e_before "$end"; then
      [[ -s "$E2E_TMP/because" ]] && what="$what ($(cat "$E2E_TMP/because"))"
      e2e_fail "$what: not within $seconds s"
    fi
    sleep 0.05
  done
}

# Starts Xvfb (screen E2E_SCREEN, 1920x1080x24 if unset) on a display number it picks itself,
# and points DISPLAY at it.
e2e_start_xvfb() {
  command -v Xvfb >/dev/null || e2e_fail "Xvfb is not installed"
  local fifo="$E2E_TMP/displayfd"
  : >"$fifo"
  Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1920x1080x24}" -nolisten tcp -noreset \
    3>"$fifo" >"$E2E_TMP/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  E2E_PIDS+=("$E2E_XVFB_PID")
  e2e_poll 10 "Xvfb reports its display" grep -q '^[0-9][0-9]*$' "$fifo"
  DISPLAY=":$(head -n 1 "$fifo")"
  export DISPLAY
  e2e_log "Xvfb pid $E2E_XVFB_PID on $DISPLAY"
}

# Ends the Xvfb started last, as if the X server went away under the program.
e2e_stop_xvfb() {
  kill "$E2E_XVFB_PID" 2>/dev/null
  wait "$E2E_XVFB_PID" 2>/dev/null
  e2e_forget "$E2E_XVFB_PID"
}

# A window manager, which full-screen modes need.
e2e_start_openbox() {
  command -v openbox >/dev/null || e2e_fail "openbox is not installed"
  openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_poll 10 "openbox manages the screen" \
    bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
}

# e2e_start_program PROGRAM ARGS...: runs it in the background, output kept in files.
e2e_start_program() {
  "$@" >"$E2E_TMP/program.out" 2>"$E2E_TMP/program.err" &
  E2E_PROGRAM_PID=$!
  E2E_PIDS+=("$E2E_PROGRAM_PID")
}

# True while the program runs (an ended program not yet waited for is a zombie).
e2e_program_running() { e2e_alive "$E2E_PROGRAM_PID"; }

e2e_program_ended() { ! e2e_program_running; }

# e2e_wait_exit SECONDS: waits for the program to end; its exit status goes to E2E_STATUS.
# shellcheck disable=SC2034
e2e_wait_exit() {
  e2e_poll "$1" "the program ends" e2e_program_ended
  E2E_STATUS=0
  wait "$E2E_PROGRAM_PID" || E2E_STATUS=$?
  e2e_forget "$E2E_PROGRAM_PID"
}

# "WIDTH HEIGHT" of a window's client area.
e2e_geometry() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
  echo "${WIDTH:-0} ${HEIGHT:-0}"
}

# Prints the id of a visible window named exactly NAME with a client area of WIDTH x HEIGHT;
# fails if there is none.
e2e_find_window() {
  local name=$1 size="$2 $3" id
  for id in $(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null); do
    if [[ "$(e2e_geometry "$id")" == "$size" ]]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# e2e_wait_window SECONDS NAME WIDTH HEIGHT: waits for that window; its id goes to E2E_WINDOW.
# shellcheck disable=SC2034
e2e_wait_window() {
  local seconds=$1 name=$2 width=$3 height=$4 end
  end=$(e2e_deadline "$seconds")
  until E2E_WINDOW=$(e2e_find_window "$name" "$width" "$height"); do
    e2e_program_running ||
      e2e_fail "the program ended before a $width x $height window \"$name\" appeared"
    e2e_before "$end" || e2e_fail "no $width x $height window \"$name\" within $seconds s" \
      "(windows of that name: $(xdotool search --name "^$name\$" 2>/dev/null | tr '\n' ' '))"
    sleep 0.05
  done
}

e2e_focus() {
  timeout 10 xdotool windowfocus --sync "$1" || e2e_fail "cannot focus window $1"
}

# e2e_key WINDOW KEY: focuses the window, then holds KEY (an X keysym name in lower case, or
# a raw keycode) long enough for a program that polls once per frame to see it.
e2e_key() {
  e2e_focus "$1"
  xdotool keydown "$2" || e2e_fail "xdotool keydown $2"
  sleep 0.05
  xdotool keyup "$2" || e2e_fail "xdotool keyup $2"
  sleep 0.05
}

# e2e_key_down WINDOW KEY...: focuses the window and holds the keys until e2e_key_up KEY....
# Several keys go down (and up) together: xdotool waits 12 ms between keys unless told not to.
e2e_key_down() {
  e2e_focus "$1"
  shift
  xdotool keydown --delay 0 "$@" || e2e_fail "xdotool keydown $*"
}
e2e_key_up() { xdotool keyup --delay 0 "$@" || e2e_fail "xdotool keyup $*"; }

# e2e_screenshot WINDOW FILE: the client area, pixel for pixel; a PNG file unless FILE ends in
# .miff, which is faster to write and read.
e2e_screenshot() {
  local format=PNG24
  [[ "$2" == *.miff ]] && format=MIFF
  import -silent -window "$1" "$format:$2" 2>/dev/null
}

# Pixel counts in the WxH+X+Y region of a picture file: each turns the pixels it counts
# white and the rest black, so that the mean times the area is the count.
e2e_count_pixels() {
  local file=$1 region=$2
  shift 2
  convert "$file" -crop "$region" +repage "$@" -format '%[fx:round(mean*w*h)]\n' info:
}
e2e_count_white() { e2e_count_pixels "$1" "$2" -fill black +opaque '#FFFFFF'; }
e2e_count_lit() { e2e_count_pixels "$1" "$2" -fill white +opaque '#000000'; }
# Pixels neither black nor white.
e2e_count_grey() {
  e2e_count_pixels "$1" "$2" -fill black -opaque '#FFFFFF' -fill white +opaque '#000000'
}

# Checks of a screenshot that several scripts make; each says why it fails (e2e_because).
# The title's credit line: rows 110..119 belong to it alone.
e2e_credit_line_shown() {
  local n
  n=$(e2e_count_white "$1" 448x10+0+110)
  ((n > 20)) || { e2e_because "$n white pixels in the credit line"; return 1; }
}
# The panel below the views of a 1024 x 768 match.
e2e_panel_shown() {
  local n
  n=$(e2e_count_white "$1" 1024x256+0+512)
  ((n > 500)) || { e2e_because "$n white pixels in the panel"; return 1; }
}

# "WIDTH HEIGHT" of a picture file.
e2e_image_size() { identify -format '%w %h' "$1" 2>/dev/null; }

# A display number with no X server behind it.
e2e_unused_display() {
  local n=250
  while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
  echo ":$n"
}
