# The demo's symbols, sourced by scripts/demo/run.sh: the collector gets the demo
# host's and the library's modules (it turns each into a symbol file on arrival), so
# the crash it receives next is shown with function, file and line.
echo
echo "== symbols: the demo's modules go to the collector"
for module in report_demo_host.exe Quorvel.dll; do
  answer="$(curl -sS -F "symbol_file=@$BUILD_DIR/bin/$module" "$collector_url/api/symbols")"
  echo "-- $module: $answer"
done
