# The demo's Brennic virus part, sourced by scripts/demo.sh right after its error
# step: it uses that step's product folder ($product) and $BUILD_DIR. Detections
# are counted into the program's store file; DealWithList(2, 0) moves them into the
# virus list (the store goes with them); later detections wait in the store again,
# "rundll32 Brennic.dll,Run32Send virustime" gathers every program's store and
# DealWithList(2, 1) sends the list, each as one VirusInfo report in the upload
# module's Outbox\. Every count is in exactly one place at every step.
echo
echo "== Brennic: virus counts travel from VrelReportVirusInfo to the upload module's outbox"
cp "$BUILD_DIR/bin/virus_host.exe" "$product/"
cd "$product"
echo "-- three detections of two viruses, then unload: the counts wait in the program's store file"
wine virus_host.exe load Brennic.dll report Trojan.Agent 'C:\a.exe' report Trojan.Agent 'C:\b.exe' \
  reportmd5 Worm.Mailer 'C:\c.exe' 0123456789abcdef0123456789abcdef | tr -d '\r'
echo "-- Data\\VrelVirus\\virus_host.exe.data: $(stat -c %s Data/VrelVirus/virus_host.exe.data) bytes, 132 per virus"
echo "-- DealWithList(2, 0): the worker moves the counts into the virus list, without sending"
wine virus_host.exe load Brennic.dll deal 2 0 waitfor 'Data\VrelVirus\virus_host.exe.xml' '</virlist>' | tr -d '\r'
tr -d '\r' < Data/VrelVirus/virus_host.exe.xml
echo "-- left in Data\\VrelVirus: $(ls Data/VrelVirus | tr '\n' ' ')(the store went with its counts)"
echo "-- one more detection, then unload: it waits in a new store file"
wine virus_host.exe load Brennic.dll report Trojan.Agent 'C:\d.exe' | tr -d '\r'
echo "-- rundll32 Brennic.dll,Run32Send virustime: every program's stored counts, merged, in one report"
wine rundll32.exe Brennic.dll,Run32Send virustime
echo "-- DealWithList(2, 1): the virus list is sent"
wine virus_host.exe load Brennic.dll deal 2 1 sleep 2000 | tr -d '\r'
for report in Outbox/report-*; do
  [ "$(cat "$report/type.txt")" = VirusInfo ] || continue
  echo "-- $report: type VirusInfo, attached $(ls "$report/attachment")"
  tr -d '\r' < "$report"/attachment/*.xml
done
echo "-- left in Data\\VrelVirus: $(ls Data/VrelVirus | tr '\n' ' ')"
