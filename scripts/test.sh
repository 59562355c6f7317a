#!/usr/bin/env bash
# The test command: installs what is missing, builds, prepares the Wine prefix and
# runs every test under CTest, two at a time: the cross-built tests under Wine, then
# the collector's native tests. Extra arguments go to both ctest runs (e.g. -R name).
set -euo pipefail
. "$(dirname "$0")/setup.sh"
status=0
(cd "$BUILD_DIR" && ctest -j2 --output-on-failure "$@") || status=$?
(cd "$BUILD_DIR/native" && ctest -j2 --output-on-failure "$@") || status=$?
exit $status
