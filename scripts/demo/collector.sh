# The demo's collector, sourced by scripts/demo.sh (uses $root and $BUILD_DIR):
# starts quorvel-collector on a loopback port with a fresh data folder (embedded
# SQLite) and sets $collector_url. It is stopped when the demo ends, unless
# DEMO_KEEP_COLLECTOR=1 (scripts/demo.sh --keep), which leaves it running and says
# how to stop it.
collector_data="$(mktemp -d /tmp/quorvel-demo-collector.XXXXXX)"
collector_log="$collector_data/collector.log"
"$BUILD_DIR/native/src/quorvel-collector" --listen "127.0.0.1:${DEMO_PORT:-0}" --data "$collector_data" \
  >"$collector_log" 2>&1 &
collector_pid=$!

collector_stop() {
  if [ "${DEMO_KEEP_COLLECTOR:-0}" = 1 ]; then
    echo "== the collector keeps running (pid $collector_pid): $collector_url"
    echo "   stop it with: kill $collector_pid   (its data: $collector_data)"
    return
  fi
  kill "$collector_pid" 2>/dev/null && wait "$collector_pid" 2>/dev/null
  rm -rf "$collector_data"
}

collector_port=""
for _ in $(seq 1 100); do
  collector_port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$collector_log" | head -1)"
  [ -n "$collector_port" ] && break
  kill -0 "$collector_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$collector_port" ]; then
  echo "the collector did not start:"; cat "$collector_log"; exit 1
fi
collector_url="http://127.0.0.1:$collector_port"
echo "== collector listening on $collector_url (data $collector_data)"
