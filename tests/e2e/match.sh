#!/usr/bin/env bash
# Three game processes in real windows play one match: "0 server",
# "1 client 127.0.0.1" and "2 client 127.0.0.1". The host starts it with
# Return; every player builds and activates by keys and clicks. After at least
# 300 ticks the three fingerprint logs agree line by line, and so do the
# applied actions printed by each peer.
# Usage: match.sh <game executable> <run folder> <output folder> <display number>
GAME=$1 RUN_DIR=$2 OUT=$3
source "$(dirname "$0")/common.sh"
mkdir -p "$OUT"
start_display "$4"

open_game host 0 0 0 server
HOST=$GAME_PID HOST_WIN=$GAME_WIN
open_game client1 800 0 1 client 127.0.0.1
C1=$GAME_PID C1_WIN=$GAME_WIN
open_game client2 0 650 2 client 127.0.0.1
C2=$GAME_PID C2_WIN=$GAME_WIN

# The host's lobby shows the clients in slots 1 and 2 once their requests are
# in; selection buttons are {350, 50 + 40 i, 200, 28}.
focus "$HOST_WIN"
xdotool mousemove --window "$HOST_WIN" 700 300
wait_for 60 has_text "$HOST_WIN" 352 92 190 24 || fail "slot 1 never taken"
wait_for 60 has_text "$HOST_WIN" 352 132 190 24 || fail "slot 2 never taken"
shot "$HOST_WIN" "$OUT/match-lobby.png"

key "$HOST_WIN" Return

# Every peer opens its game screen and applies ticks.
for name in host client1 client2; do
  wait_for 60 ticked $name 5 || fail "$name never ticked"
done

# Each player builds action-bar entry 1 near its own start buildings and then
# activates one of them (a left click without a selected entry). The map
# fills the window above the bottom bar; the start buildings of players 0, 1
# and 2 stand near the top-left, bottom-right and top-right corners.
play() {
  local win=$1 bx=$2 by=$3 ax=$4 ay=$5
  key "$win" 1
  click "$win" "$bx" "$by"
  click "$win" "$bx" "$by" 3 # the right button clears the selection
  click "$win" "$ax" "$ay"
}
for round in 1 2 3; do
  play "$HOST_WIN" 150 150 100 100
  play "$C1_WIN" 592 450 640 515
  play "$C2_WIN" 590 160 640 100
done
shot "$HOST_WIN" "$OUT/match-host.png"
shot "$C1_WIN" "$OUT/match-client1.png"
shot "$C2_WIN" "$OUT/match-client2.png"

for name in host client1 client2; do
  wait_for 240 ticked $name 300 || fail "$name reached only $(ticks $name) ticks"
done

# Compare what all three have applied so far.
n=$(for name in host client1 client2; do ticks $name; done | sort -n | head -1)
for name in client1 client2; do
  cmp <(head -n "$n" "$OUT/host.fp") <(head -n "$n" "$OUT/$name.fp") ||
    fail "fingerprints of host and $name differ within the first $n ticks"
done
actions() { grep -E '^U[0-9]+ : ' "$OUT/$1.out" | awk -v n="$n" '{ t = substr($1, 2) + 0; if (t <= n) print }'; }
actions host >"$OUT/host.actions"
[ -s "$OUT/host.actions" ] || fail "no applied actions printed"
for name in client1 client2; do
  actions $name >"$OUT/$name.actions"
  cmp "$OUT/host.actions" "$OUT/$name.actions" || fail "applied actions of host and $name differ"
done
# Builds and activations were among them (not only no-ops).
grep -q 'Action(100[0-9]' "$OUT/host.actions" || fail "no build action was applied"
grep -q 'Action(2,' "$OUT/host.actions" || fail "no activation was applied"
echo "match: $n ticks agree on three peers; $(wc -l <"$OUT/host.actions") applied actions agree"
