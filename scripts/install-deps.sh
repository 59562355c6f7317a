#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine:
# the i686 mingw-w64 cross compiler, 32-bit Wine, CMake, GoogleTest's sources and
# the LLVM tools for the import libraries; for the collector the host compiler, its
# libraries, libdwarf (the symbol tool reads PE modules with it), PostgreSQL (its tests
# start a throwaway cluster), Chromium (the dashboard's
# browser tests and screenshots load the pages headless; curl uploads the pictures'
# sample data; the demo reads the collector's answers with jq) and the pinned
# minidump processor from npm.
# Does nothing for what is already present.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  updated=0
fi
for p in g++-mingw-w64-i686 wine wine32:i386 cmake googletest make; do
  have "$p" || need+=("$p")
done
# The zip check in the tests reads archives with unzip.
have unzip || need+=(unzip)
# The crash dialog's tests and pictures: a private X display, its pictures and
# keys, and Wine's own fonts (Tahoma, and Marlett for the window buttons).
for p in xvfb xdotool imagemagick fonts-wine; do
  have "$p" || need+=("$p")
done
for p in g++ pkg-config libcpp-httplib-dev libsqlite3-dev libpq-dev nlohmann-json3-dev postgresql chromium \
         fonts-dejavu-core curl jq libdwarf-dev libelf-dev zlib1g-dev; do
  have "$p" || need+=("$p")
done
command -v npm >/dev/null || need+=(npm)
# llvm-dlltool makes the import libraries for Microsoft's linker; clang and lld-link
# (a linker that reads them as Microsoft's does) check them in the tests.
for p in llvm clang lld; do
  have "$p" || need+=("$p")
done

if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
# The stack walker comes prebuilt in this npm package. Pinned, and installed into the
# native build tree rather than system-wide: the build finds it at a fixed path, it
# goes away with the tree, and nothing of it is committed. Its install script is
# skipped: it would rebuild the walker with a tool we do not have.
minidump_version=0.26.0
npm_dir="$(cd "$(dirname "$0")/.." && pwd)/build/native/npm"
installed="$(sed -n 's/^  "version": "\(.*\)",$/\1/p' "$npm_dir/node_modules/minidump/package.json" 2>/dev/null || true)"
if [ "$installed" != "$minidump_version" ]; then
  mkdir -p "$npm_dir"
  npm install --ignore-scripts --no-audit --no-fund --prefix "$npm_dir" "minidump@$minidump_version" >/dev/null
fi
echo "dependencies ready"
