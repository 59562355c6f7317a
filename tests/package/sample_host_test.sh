#!/usr/bin/env bash
# Installs the build into a fresh prefix, builds samples/host against it with
# find_package, installs the host into an application folder and runs it under Wine
# until the access violation it commits is reported.
# Arguments: cmake, source folder, build folder.
set -euo pipefail
cmake="$1" source="$2" build="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/Quorvel.dll bin/Brennic.dll bin/QuorvelClient.exe lib/libQuorvel.dll.a lib/libBrennic.dll.a \
  include/quorvel.h include/quorvel_version.h include/brennic.h include/brennic_version.h \
  include/quorvel/report_format.h include/quorvel/launcher_messages.h \
  include/brennic/upload_module.h include/brennic/install_module.h \
  lib/cmake/Quorvel/QuorvelConfig.cmake lib/cmake/Quorvel/QuorvelConfigVersion.cmake \
  lib/cmake/Brennic/BrennicConfig.cmake lib/cmake/Brennic/BrennicConfigVersion.cmake; do
  [ -f "$work/prefix/$file" ] || fail "the installed prefix lacks $file"
done
# Every installed header compiles on its own from the prefix: none reaches back into
# the sources.
for header in "$work/prefix/include"/*.h "$work/prefix/include"/quorvel/*.h "$work/prefix/include"/brennic/*.h; do
  echo "#include \"$header\"" | i686-w64-mingw32-g++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only \
    -I"$work/prefix/include" -x c++ - || fail "$header does not compile on its own"
done
# The import library the linker writes from the DLL's own .def file names only the
# plain export names; the installed one must resolve what a __stdcall caller asks for.
symbols="$(i686-w64-mingw32-nm "$work/prefix/lib/libQuorvel.dll.a")"
grep -q ' __imp__Quorvel_Initialize@4$' <<<"$symbols" || fail "libQuorvel.dll.a does not define __imp__Quorvel_Initialize@4"

"$cmake" -S "$source/samples/host" -B "$work/host-build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchain-i686-mingw.cmake" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
"$cmake" --build "$work/host-build" >/dev/null
"$cmake" --install "$work/host-build" --prefix "$work/app" >/dev/null

BUILD_DIR="$build"
. "$source/scripts/wine-env.sh"
cd "$work/app"
wine cmd /c mkdir '%LOCALAPPDATA%\Marlune\Quorvel' >/dev/null 2>&1 || true
status=0
output="$(wine cmd /c sample_host.exe crash </dev/null 2>&1 | tr -d '\r')" || status=$?
echo "$output"
grep -q "Quorvel 1\.[0-9]*\.[0-9]*, Brennic" <<<"$output" || fail "no version line"
report="$(sed -n 's/^sample_host: report //p' <<<"$output")"
[ -n "$report" ] || fail "the host named no report file"
# The reporter ends the process with exit code 0 once the report is handed over.
[ "$status" = 0 ] || fail "exit status $status"
json="$(wine "$work/prefix/bin/quorvel_report.exe" --json "$report" </dev/null 2>&1 | tr -d '\r')" ||
  fail "the report reader refused $report: $json"
wine cmd /c del "%LOCALAPPDATA%\\Marlune\\Quorvel\\${report%.qvrp}.*" >/dev/null 2>&1 || true
grep -q '"exceptionCode": "0xC0000005"' <<<"$json" || fail "no access violation in the report: $json"
grep -q '"0x0000000000000010"' <<<"$json" || fail "the report lacks the faulting address 0x10: $json"
echo "the sample host's crash was reported in $report"
