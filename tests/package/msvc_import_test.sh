#!/usr/bin/env bash
# The import libraries for Microsoft's linker (Quorvel.lib, Brennic.lib): one short
# import member per export beside the three objects of the import descriptor (as
# Microsoft's lib.exe writes them), and lld-link, which reads import libraries as
# Microsoft's linker does, links a program compiled for the MSVC target against
# them; the program's import table must name the DLLs' real exports.
# Arguments: library folder, this folder, clang, lld-link, llvm-readobj, objdump.
set -euo pipefail
lib="$1" here="$2" clang="$3" lld_link="$4" readobj="$5" objdump="$6"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for name in Quorvel Brennic; do
  [ -f "$lib/$name.lib" ] || fail "$name.lib was not made"
  members="$("$readobj" "$lib/$name.lib" | grep -c '^Format: COFF-import-file' || true)"
  others="$("$readobj" "$lib/$name.lib" | grep '^Format:' | grep -vc 'COFF-import-file' || true)"
  echo "$name.lib: $members short import members, $others other members"
  [ "$others" = 3 ] || fail "$name.lib holds members that are neither short imports nor the descriptor"
done
[ "$("$readobj" "$lib/Quorvel.lib" | grep -c '^Format: COFF-import-file')" = 16 ] || fail "Quorvel.lib lacks exports"
[ "$("$readobj" "$lib/Brennic.lib" | grep -c '^Format: COFF-import-file')" = 5 ] || fail "Brennic.lib lacks exports"

"$clang" --target=i686-pc-windows-msvc -c "$here/msvc_caller.c" -o "$work/caller.obj"
"$lld_link" /nologo /entry:start /subsystem:console /nodefaultlib /out:"$work/caller.exe" "$work/caller.obj" \
  "$lib/Quorvel.lib" "$lib/Brennic.lib"
imports="$("$objdump" -p "$work/caller.exe")"
echo "$imports" | sed -n '/DLL Name/,/^$/p'
for name in Quorvel_Initialize Quorvel_AddText Quorvel_UserAbort Quorvel_AddFile VrelQuorvel DealWithList Run32Send; do
  grep -Eq "[[:space:]]$name\$" <<<"$imports" || fail "caller.exe does not import $name"
done
# Exported under a name of its own, "_Quorvel_CommonExceptionFilter@4": taken by ordinal.
# (objdump: the thunk's high bit marks an import by ordinal.)
grep -Eq "^[[:space:]]+80000003[[:space:]]+3[[:space:]]+<none>" <<<"$imports" ||
  fail "caller.exe does not import Quorvel.dll's ordinal 3"
