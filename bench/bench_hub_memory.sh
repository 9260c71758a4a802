#!/usr/bin/env bash
# The stand-in server's memory while a hub connection stops reading and the note it joined keeps changing
# (bench/hub_slow_reader.py): over the hub from another connection of the user, then over REST from
# another device. Extra arguments go to the server (for example --hub-max-buffered-bytes 1048576).
# Usage: bench/bench_hub_memory.sh [BUILD_DIR] [SECONDS] [SERVER ARGS...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/release}"
secs="${2:-10}"
shift $(( $# > 2 ? 2 : $# ))
server="$build/server/tavrix-devserver"
[ -x "$server" ] || { echo "no $server; build the tavrix-devserver target first" >&2; exit 1; }

tmp="$(mktemp -d /tmp/tavrix-bench.XXXXXX)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$tmp"; }
trap cleanup EXIT
"$server" --port 0 --admin-key bench-key --auto-approve --enable-fault-controls --quiet "$@" >"$tmp/out" 2>"$tmp/err" &
pid=$!
url=""
for _ in $(seq 1 100); do
  url="$(grep -m1 -o 'http://127\.0\.0\.1:[0-9]*' "$tmp/out" || true)"
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "server did not start" >&2; cat "$tmp/err" >&2; exit 1; }

json() { python3 -c 'import json,sys; print(json.load(sys.stdin)[sys.argv[1]])' "$1"; }
curl -sf -X POST "$url/auth/register" -H 'Content-Type: application/json' \
  -d '{"username":"bench","password":"bench123","deviceId":"TN-A","trackingAccepted":false}' >/dev/null
token() {
  curl -sf -X POST "$url/auth/token" -H 'Content-Type: application/json' \
    -d "{\"username\":\"bench\",\"password\":\"bench123\",\"deviceId\":\"$1\",\"deviceName\":\"$1\"}" | json token
}
a="$(token TN-A)"
b="$(token TN-B)"
id="$(curl -sf -X POST "$url/notes" -H "Authorization: Bearer $a" -H 'Content-Type: application/json' \
  -d '{"id":0,"title":"Slow reader","content":"start","createdAt":"2026-05-01T09:00:00.000Z","isArchived":false,"isTrashed":false,"isReminderSet":false,"isVoiceNote":false}' | json id)"

echo "server: $server $* ($url), $(nproc) cores, ${secs}s per load, load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/bench/hub_slow_reader.py" "$url" "$a" "$b" "$id" "$pid" "$secs"
echo "-- server log lines about the hub's outgoing limit:"
grep -c 'unsent' "$tmp/err" || true
grep -m2 'unsent' "$tmp/err" || true
