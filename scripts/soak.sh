#!/usr/bin/env bash
# The long soak of Brennic's nothing-lost guarantee: random interleavings of intake
# from several threads, every kind of send and unload, each counted end to end.
# Not part of the test command (it takes about half an hour for 1,000 runs).
#   scripts/soak.sh [RUNS] [SEED]
set -euo pipefail
. "$(dirname "$0")/setup.sh"
export BRENNIC_SOAK_RUNS="${1:-1000}"
[ -n "${2:-}" ] && export BRENNIC_SOAK_SEED="$2"
cd "$BUILD_DIR/tests/brennic/stress"
"$root/scripts/wine-run.sh" "$BUILD_DIR/bin/brennic_stress_test.exe" \
  --gtest_also_run_disabled_tests --gtest_filter='BrennicSoak.*'
