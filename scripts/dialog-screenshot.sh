#!/usr/bin/env bash
# Renders the crash dialog (crash_dialog_probe.exe, a fixture crash report) under
# Xvfb at 96 and 144 DPI, with its details open and a comment typed, and once more
# after "Send report", and saves the pictures into docs/pictures/. Uses a Wine prefix
# of its own (build/wineprefix-pictures), so that the DPI set here never reaches the
# tests' prefix.
# Usage: scripts/dialog-screenshot.sh [BUILD_DIR]   (after scripts/build.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="$(cd "${1:-$root/build}" && pwd)"
probe="$BUILD_DIR/bin/crash_dialog_probe.exe"
[ -f "$probe" ] || { echo "dialog-screenshot.sh: build first ($probe is missing)" >&2; exit 1; }
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "dialog-screenshot.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
. "$root/scripts/wine-env.sh"
export WINEPREFIX="$BUILD_DIR/wineprefix-pictures"
out="$root/docs/pictures"
mkdir -p "$out"
work="$(mktemp -d)"

number_file="$work/display"
timeout 600 Xvfb -displayfd 3 -screen 0 1600x1400x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$number_file")"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
# Wine's own Tahoma (the dialog font) and Marlett (the caption buttons), from the
# fonts-wine package: this Wine build does not look for them where Debian puts them.
for font in tahoma tahomabd marlett; do
  if [ -f "/usr/share/wine/fonts/$font.ttf" ]; then
    cp -n "/usr/share/wine/fonts/$font.ttf" "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  fi
done

# Waits until the dialog is drawn: its title shows up as an X window's name.
wait_for_window() {
  for _ in $(seq 300); do
    xdotool search --name "$1" >/dev/null 2>&1 && { sleep 1; return 0; }
    sleep 0.1
  done
  echo "dialog-screenshot.sh: no window \"$1\"" >&2
  return 1
}

# shoot DPI NAME details|sent: the details open with a comment typed, or the answer
# shown after "Send report".
shoot() {
  local dpi="$1" name="$2" state="$3"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -w
  # A desktop of its own (a virtual desktop window on the display): its DPI is read when it starts.
  wine explorer /desktop="Pictures$dpi,1500x1300" "$probe" crash 'C:\windows\temp\sent.txt' >/dev/null 2>&1 &
  local run=$!
  wait_for_window "Marlune Demo Host"
  if [ "$state" = details ]; then
    xdotool key alt+r
    sleep 0.5
  fi
  xdotool key alt+w
  xdotool type --delay 20 "It closed while I was saving a drawing."
  if [ "$state" = sent ]; then
    xdotool key alt+s
    sleep 0.5
  fi
  xdotool mousemove 1590 1390  # no hover highlight in the picture
  sleep 1
  import -window root "$work/screen.png"
  # The dialog alone: cut the virtual desktop's area, then its plain background.
  convert "$work/screen.png" -crop 1500x1300+0+0 +repage -trim +repage \
    -bordercolor white -border 0 "$out/$name"
  xdotool key Escape
  wait "$run" 2>/dev/null || true
  wineserver -w
  echo "saved $out/$name ($(identify -format '%wx%h' "$out/$name"))"
}

shoot 96 crash-dialog-96dpi.png details
shoot 144 crash-dialog-144dpi.png details
shoot 96 crash-dialog-sent-96dpi.png sent
