#!/usr/bin/env bash
# Plays one scripted match with three peer processes over 127.0.0.1 (a host
# and two clients, each with its own fingerprint log) and fails unless their
# per-tick fingerprints and their "U<n> : Action(...)" console lines agree,
# and the fingerprints equal those of the scripted match in one process.
# Usage: peer_match.sh RUN_DIR PEER MATCH_FINGERPRINTS [ticks]
set -euo pipefail
run_dir=$1 peer=$2 single=$3 ticks=${4:-1000}
out=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$out"
}
trap cleanup EXIT
cd "$run_dir"

ZORQUIL_FINGERPRINT_LOG="$out/fp0.txt" timeout 300 "$peer" host "$out/port" "$ticks" \
  >"$out/out0.txt" 2>&1 &
pids+=($!)
for _ in $(seq 600); do
  [ -s "$out/port" ] && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$out/port" ]; then
  echo "the host never listened:"
  cat "$out/out0.txt"
  exit 1
fi
port=$(cat "$out/port")
for slot in 1 2; do
  ZORQUIL_FINGERPRINT_LOG="$out/fp$slot.txt" timeout 300 "$peer" client "$port" "$slot" "$ticks" \
    >"$out/out$slot.txt" 2>&1 &
  pids+=($!)
done

failed=0
for i in 0 1 2; do
  if ! wait "${pids[$i]}"; then
    echo "peer $i failed:"
    tail -n 5 "$out/out$i.txt"
    failed=1
  fi
done
pids=()
[ "$failed" -eq 0 ] || exit 1

for i in 0 1 2; do
  lines=$(wc -l <"$out/fp$i.txt")
  if [ "$lines" -ne "$ticks" ]; then
    echo "peer $i logged $lines ticks, expected $ticks"
    exit 1
  fi
  grep '^U' "$out/out$i.txt" >"$out/u$i.txt" || true
done
for i in 1 2; do
  if ! cmp -s "$out/fp0.txt" "$out/fp$i.txt"; then
    echo "fingerprints of peer $i differ from the host's; first difference:"
    diff "$out/fp0.txt" "$out/fp$i.txt" | head -n 4
    exit 1
  fi
  if ! cmp -s "$out/u0.txt" "$out/u$i.txt"; then
    echo "action lines of peer $i differ from the host's; first difference:"
    diff "$out/u0.txt" "$out/u$i.txt" | head -n 4
    exit 1
  fi
done
"$single" "$out/single.txt" "$ticks" >/dev/null
if ! cmp -s <(cut -d' ' -f2 "$out/fp0.txt") "$out/single.txt"; then
  echo "the networked match differs from the scripted match in one process:"
  diff <(cut -d' ' -f2 "$out/fp0.txt") "$out/single.txt" | head -n 4
  exit 1
fi
echo "$ticks ticks on three peers, identical fingerprints and $(wc -l <"$out/u0.txt") identical action lines (last $(tail -n 1 "$out/fp0.txt"))"
