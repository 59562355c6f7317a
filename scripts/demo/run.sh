#!/usr/bin/env bash
# The demo's steps on a built tree, without installing or building: what
# scripts/demo.sh runs after its set-up, and what the test command's
# demo_journey test runs. Needs $BUILD_DIR's Wine environment (scripts/wine-env.sh)
# with its wineserver started; starts and stops its own collector.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
: "${BUILD_DIR:=$root/build}"
. "$root/scripts/wine-env.sh"
. "$root/scripts/demo/collector.sh"
trap collector_stop EXIT
. "$root/scripts/demo/symbols.sh"
. "$root/scripts/demo/quorvel.sh"
. "$root/scripts/demo/brennic-errors.sh"
. "$root/scripts/demo/brennic-virus.sh"
. "$root/scripts/demo/journey.sh"
echo
echo "== demo finished"
