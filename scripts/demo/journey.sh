# The end of the demo's journey, sourced by scripts/demo/run.sh: waits until the
# collector has processed the crash, prints its group with the symbolized top frame,
# what arrived from Brennic, and where the dashboard is.
echo
echo "== collector: what arrived"
group=""
for _ in $(seq 1 300); do
  group="$(curl -sS "$collector_url/api/groups" |
    jq -r '.groups[] | select(.signature | test("report_demo_host")) |
      "\(.count) report(s)  \(.signature)  versions \(.versions | join(", "))  last \(.last_report)"' |
    head -1)"
  [ -n "$group" ] && break
  sleep 0.2
done
if [ -z "$group" ]; then
  echo "the crash did not reach the collector; the client's log:"
  wine cmd /c type '%LOCALAPPDATA%\Marlune\Quorvel\QuorvelClient.log' 2>/dev/null | tr -d '\r' | tail -20
  exit 1
fi
echo "-- crash group: $group"
report="${group##* }"
curl -sS "$collector_url/api/reports/$report" |
  jq -r '"-- report \(.state): \(.exception_name) (\(.exception_code)) at \(.crash_address)",
         (.frames[:3][] | "   \(.module)!\(.function // "?") \(.file // "")\(if .line then ":\(.line)" else "" end) +\(.offset)")'
curl -sS "$collector_url/api/brennic" |
  jq -r '"-- Brennic: \(.events | length) error event(s) (\([.events[].error_id] | unique | join(", "))), virus counts: \([.viruses[] | "\(.name) \(.count)"] | join(", "))"'
echo "-- dashboard: $collector_url/  (this crash: $collector_url/reports/$report)"
