# Shared by the end-to-end tests: an Xvfb display of the test's own, game
# processes on it, and waits with generous limits. Each test ends only the
# processes it started.
set -u

E2E_PIDS=()

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${E2E_PIDS[@]}"; do
    wait "$pid" 2>/dev/null
  done
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  import -window root "$OUT/failure-screen.png" 2>/dev/null
  exit 1
}

# wait_for <seconds> <command...>: runs the command every 0.2 s until it
# succeeds; fails the test after the limit.
wait_for() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# start_display <number>: Xvfb on the first free display from :<number> on,
# ready for clients.
start_display() {
  local n=$1
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do
    n=$((n + 1))
    ((n < $1 + 100)) || fail "no free display"
  done
  export DISPLAY=":$n"
  Xvfb "$DISPLAY" -screen 0 1600x1300x24 -nolisten tcp >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  wait_for 30 xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb $DISPLAY did not start"
}

# start_game <name> <args...>: the game in the run folder, its output in
# $OUT/<name>.out and .err, its fingerprints in $OUT/<name>.fp; sets GAME_PID.
start_game() {
  local name=$1
  shift
  rm -f "$OUT/$name.fp"
  (cd "$RUN_DIR" && exec env ZORQUIL_FINGERPRINT_LOG="$OUT/$name.fp" SDL_AUDIODRIVER=dummy \
    "$GAME" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err") &
  GAME_PID=$!
  E2E_PIDS+=("$GAME_PID")
}

# The process's newest window named Zorquil.
window_of() {
  xdotool search --all --pid "$1" --name Zorquil 2>/dev/null | tail -1
}

# wait_window <pid> <x> <y>: waits for the process's window, moves it to
# (x, y) on the display and prints its id.
wait_window() {
  local pid=$1 win=""
  local deadline=$((SECONDS + 60))
  while [ -z "$win" ]; do
    ((SECONDS < deadline)) || fail "no window of process $pid"
    kill -0 "$pid" 2>/dev/null || fail "process $pid ended before its window opened"
    win=$(window_of "$pid")
    sleep 0.2
  done
  # The window may still be placed by the game after it appears, and SDL
  # replaces it by a new one when the renderer needs another kind of window:
  # look it up again and move it until it stays where it was put.
  local at=""
  until [ "$at" = "$2,$3" ] && [ "$(window_of "$pid")" = "$win" ]; do
    ((SECONDS < deadline)) || fail "window of process $pid cannot be moved"
    win=$(window_of "$pid")
    [ -n "$win" ] || { sleep 0.2; continue; }
    xdotool windowmove --sync "$win" "$2" "$3" >/dev/null 2>&1
    sleep 0.3
    at=$(xdotool getwindowgeometry "$win" 2>/dev/null |
      sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p')
  done
  echo "$win"
}

# open_game <name> <x> <y> <args...>: starts the game, waits for its window
# and moves it to (x, y); sets GAME_PID and GAME_WIN. A process that ends
# before its window opens (on a heavily loaded machine SDL has once failed to
# reach a display that had just started) is reported with its error output
# and started again, three times at most.
open_game() {
  local name=$1 x=$2 y=$3 try
  shift 3
  for try in 1 2 3; do
    start_game "$name" "$@"
    if GAME_WIN=$(wait_window "$GAME_PID" "$x" "$y") && [ -n "$GAME_WIN" ]; then
      return 0
    fi
    kill -0 "$GAME_PID" 2>/dev/null && fail "$name is running but shows no window"
    echo "attempt $try: $name ended before its window opened; its errors:" >&2
    cat "$OUT/$name.err" >&2
  done
  fail "$name never opened its window"
}

# ticks <name>: the ticks that peer has applied so far.
ticks() {
  if [ -f "$OUT/$1.fp" ]; then wc -l <"$OUT/$1.fp"; else echo 0; fi
}
ticked() { [ "$(ticks "$1")" -ge "$2" ]; }

# focus <window>: raises and focuses it (there is no window manager).
focus() {
  xdotool windowraise "$1"
  xdotool windowfocus --sync "$1" 2>/dev/null || true
}

# click <window> <x> <y> [button]
click() {
  focus "$1"
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.1
  xdotool click "${4:-1}"
}

key() {
  focus "$1"
  xdotool key --window "$1" "$2"
}

# shot <window> <file>: a screenshot of the window.
shot() {
  [ -n "$1" ] || fail "shot without a window"
  focus "$1"
  sleep 0.3
  import -window "$1" "$2"
}

# has_text <window> <x> <y> <w> <h>: whether white text is drawn in that part
# of the window (the UI's text is white, its faces are dark).
has_text() {
  local file="$OUT/probe.png"
  [ -n "$1" ] || fail "has_text without a window"
  xdotool windowraise "$1"
  import -window "$1" "$file" 2>/dev/null || return 1
  local max
  max=$(convert "$file" -crop "$4x$5+$2+$3" +repage -colorspace Gray -format "%[fx:maxima]" info: 2>/dev/null)
  [ -n "$max" ] && awk -v m="$max" 'BEGIN { exit !(m > 0.8) }'
}
