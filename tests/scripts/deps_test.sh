#!/usr/bin/env bash
# Checks how scripts/deps.sh decides that a package is installed: against the
# real package database, and against a stand-in dpkg that answers as a
# multiarch machine carrying both amd64 and i386 copies of some packages.
set -uo pipefail

DEPS="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/deps.sh"
failures=0

expect_missing() { # description, expected output, packages...
  local what="$1" expected="$2"
  shift 2
  local got
  got="$("$DEPS" --missing "$@" 2>&1)"
  local rc=$?
  if [ $rc -ne 0 ] || [ "$got" != "$expected" ]; then
    echo "FAIL: $what: expected [$expected], got [$got] (status $rc)"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

# The real database: dpkg itself (built per architecture) and debconf
# (architecture-independent) are on every Debian system.
expect_missing "installed packages" "" dpkg debconf
expect_missing "a package that does not exist" "zorquil-no-such-package" \
  dpkg zorquil-no-such-package debconf

# A stand-in dpkg for an amd64 machine. Installed: pkg-config for amd64 and
# i386, only-i386 for i386, fonts for all architectures. The bare name of a
# package with two copies is ambiguous, as with the real dpkg.
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT
cat >"$fake/dpkg" <<'FAKE'
#!/bin/sh
case "$1" in
  --print-architecture) echo amd64 ;;
  -s) echo "dpkg-query: error: --status needs a valid package name but '$2' is not: ambiguous package name '$2' with more than one installed instance" >&2; exit 2 ;;
  *) exit 2 ;;
esac
FAKE
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/sh
# Called as: dpkg-query -W -f=FORMAT NAME
for last; do :; done
case "$last" in
  pkg-config:amd64 | pkg-config:i386 | only-i386:i386 | fonts:all) printf installed ;;
  half-done:amd64) printf half-configured ;;
  pkg-config | only-i386 | fonts | half-done)
    echo "dpkg-query: error: ambiguous package name '$last' with more than one installed instance" >&2
    exit 2 ;;
  *) echo "dpkg-query: no packages found matching $last" >&2; exit 1 ;;
esac
FAKE
# Installing anything leaves a mark.
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "$0 $*" >>"%s/installs"\n' "$fake" >"$fake/$tool"
done
chmod +x "$fake"/*

PATH="$fake:$PATH" expect_missing "multiarch: installed for this architecture" "" pkg-config
PATH="$fake:$PATH" expect_missing "multiarch: architecture-independent" "" fonts
PATH="$fake:$PATH" expect_missing "multiarch: only a foreign copy" "only-i386" only-i386
PATH="$fake:$PATH" expect_missing "multiarch: not fully installed" "half-done" half-done

# With every package of the list installed (the stand-in says so for all of
# them), a plain run fetches nothing.
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/sh
for last; do :; done
case "$last" in
  *:amd64) printf installed ;;
  *) exit 1 ;;
esac
FAKE
chmod +x "$fake/dpkg-query"
if ! PATH="$fake:$PATH" "$DEPS" >/dev/null 2>&1 || [ -e "$fake/installs" ]; then
  echo "FAIL: a run with everything installed called: $(cat "$fake/installs" 2>/dev/null)"
  failures=$((failures + 1))
else
  echo "ok: nothing fetched when everything is installed"
fi

# And one missing package is fetched, alone.
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/sh
for last; do :; done
case "$last" in
  xdotool:amd64) exit 1 ;;
  *:amd64) printf installed ;;
  *) exit 1 ;;
esac
FAKE
chmod +x "$fake/dpkg-query"
PATH="$fake:$PATH" "$DEPS" >/dev/null 2>&1
if ! grep -q "install -y -q --no-install-recommends xdotool\$" "$fake/installs" 2>/dev/null; then
  echo "FAIL: the missing package was not installed alone: $(cat "$fake/installs" 2>/dev/null)"
  failures=$((failures + 1))
else
  echo "ok: only the missing package is fetched"
fi

exit $((failures > 0))
