#!/usr/bin/env bash
# Saves pictures of the collector's three pages into docs/pictures/: starts the
# collector from build/native on a free loopback port with a fresh data folder,
# uploads sample data as the client programs do (the test dump with its report, a
# Brennic error list and virus lists), waits until the reports are processed, and has
# headless Chromium take the pictures. Stops the collector and removes the folder.
#   scripts/dashboard-screenshots.sh [OUTPUT_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/pictures}"
collector="$root/build/native/src/quorvel-collector"
fixtures="$root/collector/tests/fixtures"
chromium="${CHROMIUM:-/usr/bin/chromium}"
[ -x "$collector" ] || { echo "build the collector first (scripts/build.sh)" >&2; exit 1; }
[ -x "$chromium" ] || { echo "no $chromium: run scripts/install-deps.sh" >&2; exit 1; }
command -v curl >/dev/null || { echo "needs curl" >&2; exit 1; }

work="$(mktemp -d /tmp/dashboard-shots-XXXXXX)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$collector" --listen 127.0.0.1:0 --data "$work/data" 2>"$work/log" &
pid=$!
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$work/log")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/log" >&2; echo "collector did not start" >&2; exit 1; }
base="http://127.0.0.1:$port"

upload_crash() {  # product version guid comment
  curl -sf "$base/api/minidump" \
    -F "upload_file_minidump=@$fixtures/access_violation_write.dmp;filename=MarluneApp312.dmp" \
    -F "report_json=@$fixtures/access_violation_write.json;filename=MarluneApp312.json" \
    -F "attachment_1=@$fixtures/access_violation_write.json;filename=import.log" \
    -F "product=$1" -F "version=$2" -F "guid=$3" -F "kind=1" -F "comment=$4" -F "email=user@example.org" |
    sed -n 's/.*"id": *"\([0-9a-f]*\)".*/\1/p'
}
id=""
n=0
for v in 1.2.0 1.2.0 1.2.1 1.3.0; do
  n=$((n + 1))
  id="$(upload_crash Inventory "$v" "shot-$n" "It closed while I was importing the spring stock list.")"
done
upload_crash Ledger 2.0.4 shot-ledger "Crashed after opening a large ledger." >/dev/null
# Reports without a dump, as the client sends a user abort or a deadlock report.
report_only() {  # kind kind-name guid
  printf '{"report": {"kind": %s, "kindName": "%s"}, "messageLog": [{"time": "2026-12-13T08:00:00.000Z", "text": "waiting for the import"}]}' \
    "$1" "$2" >"$work/report-$3.json"
  curl -sf "$base/api/minidump" -F "report_json=@$work/report-$3.json;filename=MarluneApp400.json" \
    -F product=Inventory -F version=1.3.0 -F "guid=$3" -F "kind=$1" >/dev/null
}
report_only 4 "user abort" shot-abort-1
report_only 4 "user abort" shot-abort-2
report_only 0 deadlock shot-deadlock
# A dump cut short in transfer: processing fails, and the front page says why.
head -c 4000 "$fixtures/access_violation_write.dmp" >"$work/cut.dmp"
curl -sf "$base/api/minidump" -F "upload_file_minidump=@$work/cut.dmp;filename=MarluneApp518.dmp" \
  -F product=Inventory -F version=1.3.0 -F guid=shot-cut >/dev/null

errlist="$work/errlist.xml"
printf '<errList cid="WS-0142">\r\n<err id="1001" info="scan engine stopped" time="2026-12-13 8:14:2"/>\r\n<err id="2003" info="update server not reachable" time="2026-12-13 9:40:51"/>\r\n</errList>\r\n' >"$errlist"
curl -sf "$base/api/brennic" -F type=RunState -F param_HV_ErrorID=0 -F "attachment=@$errlist;filename=errlist.xml" >/dev/null
curl -sf "$base/api/brennic" -F type=RunState -F cid=WS-0377 -F param_HV_ErrorID=1001 \
  -F "param_HV_Info=scan engine stopped" >/dev/null
for cid in WS-0142 WS-0377; do
  virlist="$work/virlist-$cid.xml"
  printf '<virlist cid="%s">\r\n<vir name="W32.Dropper.Gen" md5="3f2a9c0e5b7d41a88c6e0f1d2b3a4c5d" num="3"/>\r\n<vir name="Trojan.Agent.Kx" md5="9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d4e" num="1"/>\r\n</virlist>\r\n' "$cid" >"$virlist"
  curl -sf "$base/api/brennic" -F type=VirusInfo -F "attachment=@$virlist;filename=virlist.xml" >/dev/null
done

for _ in $(seq 300); do
  curl -sf "$base/api/reports/$id" | grep -q '"state": *"pending"' || break
  sleep 0.1
done

mkdir -p "$out"
shoot() {  # name path height
  "$chromium" --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/chromium" \
    --window-size="1280,$3" --screenshot="$out/$1.png" "$base$2" 2>/dev/null
  echo "$out/$1.png"
}
shoot dashboard-groups / 700
shoot dashboard-report "/reports/$id" 1600
shoot dashboard-brennic /brennic 760
