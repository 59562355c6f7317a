#!/usr/bin/env bash
# The test command's run of the demo's whole journey (the demo_journey test): runs
# scripts/demo/run.sh on the built tree and checks that the crash reached the
# collector processed and symbolized, and that Brennic's reports arrived there too.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="$(cd "${1:-$root/build}" && pwd)"
export BUILD_DIR
out="$("$root/scripts/demo/run.sh" 2>&1)"
status=$?
echo "$out"
fail() { echo "demo_journey: $1"; exit 1; }
[ $status -eq 0 ] || fail "the demo ended with exit code $status"
echo "$out" | grep -Eq '^-- crash group: 1 report\(s\)  report_demo_host\.exe!wmain' ||
  fail "no crash group with the symbolized top frame"
echo "$out" | grep -Eq '^-- report done: .*\(0xC0000005\) at 0x00000010' || fail "the report is not processed as the crash"
echo "$out" | grep -Eq '^   report_demo_host\.exe!wmain .*report_demo_host\.cpp:[0-9]+' ||
  fail "the first frame has no source file and line"
echo "$out" | grep -Eq '^-- Brennic: [1-9][0-9]* error event\(s\) \(E1001, E1002\), virus counts: .*Trojan\.Agent' ||
  fail "Brennic's error events and virus counts did not arrive"
echo "demo_journey: passed"
