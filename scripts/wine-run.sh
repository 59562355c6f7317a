#!/usr/bin/env bash
# Emulator for CTest: runs one Windows program under the build tree's Wine prefix.
# The build tree is found from the program's path (<build>/bin/x.exe).
set -u
prog="$1"; shift
BUILD_DIR="$(cd "$(dirname "$prog")/.." && pwd)"
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
# A wineserver, or one of Wine's background programs, that this program started would
# inherit CTest's output pipe, and CTest would wait for it until every other test
# using it had ended (often past this test's time limit). When no server runs
# (scripts/demo.sh stops it on its exit), they are started first, detached, as
# scripts/test.sh does; tests starting at the same moment wait for that under a lock
# (which nothing started here keeps open).
(
  flock 9
  if wineserver -p </dev/null >/dev/null 2>&1 9>&-; then
    "$(dirname "${BASH_SOURCE[0]}")/wine-start.sh" "$BUILD_DIR" </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$WINEPREFIX.start-lock"
exec wine "$prog" "$@"
