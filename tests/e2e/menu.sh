#!/usr/bin/env bash
# Two game processes in real windows meet through the main menu: one hosts
# with "Start Server", the other types 127.0.0.1 into "Connect to ..." and
# takes slot 1. Both lobby screens then show "(selected)" on their own slot
# and "(remote)" on the other's.
# Usage: menu.sh <game executable> <run folder> <output folder> <display number>
GAME=$1 RUN_DIR=$2 OUT=$3
source "$(dirname "$0")/common.sh"
mkdir -p "$OUT"
start_display "$4"

open_game menu-host 0 0
HOST=$GAME_PID HOST_WIN=$GAME_WIN
open_game menu-client 800 0
CLIENT=$GAME_PID CLIENT_WIN=$GAME_WIN

# Selection buttons of the lobby: {350, 50 + 40 i, 200, 28}.
slot_y() { echo $((52 + 40 * $1)); }

click "$HOST_WIN" 200 395 # "Start Server"
wait_for 60 has_text "$HOST_WIN" 352 "$(slot_y 0)" 190 24 || fail "the host's lobby did not open"

click "$CLIENT_WIN" 200 435 # "Connect to ..."
sleep 0.5
for _ in 1 2 3 4 5 6 7 8 9; do key "$CLIENT_WIN" BackSpace; done # "localhost"
xdotool type --window "$CLIENT_WIN" --delay 50 "127.0.0.1"
shot "$CLIENT_WIN" "$OUT/menu-prompt.png"
key "$CLIENT_WIN" Return
wait_for 60 has_text "$CLIENT_WIN" 352 "$(slot_y 0)" 190 24 || fail "the client's lobby did not open"

click "$CLIENT_WIN" 450 "$(slot_y 1)" # take slot 1
wait_for 60 has_text "$HOST_WIN" 352 "$(slot_y 1)" 190 24 || fail "slot 1 never taken"
wait_for 60 has_text "$CLIENT_WIN" 352 "$(slot_y 1)" 190 24 || fail "the client never saw its slot"

# Pointer away from every button, so that no face is lit.
for win in "$HOST_WIN" "$CLIENT_WIN"; do
  focus "$win"
  xdotool mousemove --window "$win" 700 300
  sleep 0.3
done
shot "$HOST_WIN" "$OUT/menu-lobby-host.png"
shot "$CLIENT_WIN" "$OUT/menu-lobby-client.png"

crop() { convert "$1" -crop "190x24+352+$(slot_y "$2")" +repage "$OUT/$3.png"; }
crop "$OUT/menu-lobby-host.png" 0 host0
crop "$OUT/menu-lobby-host.png" 1 host1
crop "$OUT/menu-lobby-host.png" 2 host2
crop "$OUT/menu-lobby-client.png" 0 client0
crop "$OUT/menu-lobby-client.png" 1 client1
crop "$OUT/menu-lobby-client.png" 2 client2
differing() { compare -metric AE "$OUT/$1.png" "$OUT/$2.png" null: 2>&1; }
textwidth() { convert "$OUT/$1.png" -colorspace Gray -threshold 80% -trim -format %w info:; }

[ "$(differing host0 client1)" = 0 ] || fail "the host's own slot and the client's own slot read differently"
[ "$(differing host1 client0)" = 0 ] || fail "the host's remote slot and the client's remote slot read differently"
[ "$(differing host0 host1)" != 0 ] || fail "the host shows its own and the client's slot alike"
# "(selected)" is ten characters, "(remote)" eight.
sel=$(textwidth host0) rem=$(textwidth host1)
[ "$sel" -gt "$rem" ] || fail "own slot text ($sel px) not wider than the remote one ($rem px)"
[ "$(differing host2 client2)" = 0 ] || fail "slot 2 differs"
! has_text "$HOST_WIN" 352 "$(slot_y 2)" 190 24 || fail "slot 2 shows a text"
echo "menu: host and client lobbies show (selected) and (remote) as they should"
