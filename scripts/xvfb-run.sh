#!/usr/bin/env bash
# Emulator for CTest for the tests that show windows: runs one Windows program under
# the build tree's Wine prefix with a private X display. Under Wine 8 a window needs a
# display, but the prefix's default desktop runs without one (wine-env.sh unsets
# DISPLAY); the tests put their windows on desktops of their own, and Wine gives such
# a desktop its own window on the display named by DISPLAY. Xvfb picks a free display
# number itself (-displayfd), lives at most as long as a test may, and is stopped when
# the program ends. Listing the tests needs no display.
set -u
prog="$1"; shift
here="$(dirname "${BASH_SOURCE[0]}")"
case " $* " in
  *" --gtest_list_tests "*) exec "$here/wine-run.sh" "$prog" "$@" ;;
esac
BUILD_DIR="$(cd "$(dirname "$prog")/.." && pwd)"
. "$here/wine-env.sh"

number_file="$(mktemp)"
timeout 300 Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$number_file"' EXIT
for _ in $(seq 100); do
  [ -s "$number_file" ] && break
  sleep 0.1
done
number="$(head -n1 "$number_file")"
if [ -z "$number" ]; then
  echo "xvfb-run.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
wine "$prog" "$@"
