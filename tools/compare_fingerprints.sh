#!/usr/bin/env bash
# Runs the scripted match with two builds of the game (or twice with one) and
# fails when their per-tick fingerprints differ anywhere.
# Usage: compare_fingerprints.sh RUN_DIR PROGRAM_A PROGRAM_B [ticks]
set -euo pipefail
run_dir=$1 a=$2 b=$3 ticks=${4:-600}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$run_dir"
"$a" "$out/a.txt" "$ticks" >/dev/null
"$b" "$out/b.txt" "$ticks" >/dev/null
lines=$(wc -l <"$out/a.txt")
if [ "$lines" -ne "$ticks" ]; then
  echo "expected $ticks fingerprints, got $lines"
  exit 1
fi
if ! cmp -s "$out/a.txt" "$out/b.txt"; then
  echo "fingerprints differ; first difference:"
  diff <(nl "$out/a.txt") <(nl "$out/b.txt") | head -n 4
  exit 1
fi
echo "$ticks ticks, identical fingerprints (last $(tail -n 1 "$out/a.txt"))"
