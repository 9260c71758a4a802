#!/usr/bin/env bash
# Requests per second of the stand-in server on loopback, measured with wrk (Debian package "wrk"):
# GET /notes with 200 notes and PUT /notes/{id}; the latency of GET /notes while 20 connections send wrong
# passwords (with the sign-in throttle off, so every attempt is hashed: the worst case for the server's
# CPU); the server's peak memory under four concurrent 100 MB uploads.
# Usage: bench/bench_server.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/release}"
secs="${2:-10}"
server="$build/server/tavrix-devserver"
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }
[ -x "$server" ] || { echo "no $server; build the tavrix-devserver target first" >&2; exit 1; }

tmp="$(mktemp -d /tmp/tavrix-bench.XXXXXX)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$tmp"; }
trap cleanup EXIT
"$server" --port 0 --data "$tmp/bench.sqlite" --admin-key bench-key --quiet \
  --free-sign-in-failures 1000000 --free-sign-in-failures-per-address 1000000 >"$tmp/out" 2>"$tmp/err" &
pid=$!
url=""
for _ in $(seq 1 100); do
  url="$(grep -m1 -o 'http://127\.0\.0\.1:[0-9]*' "$tmp/out" || true)"
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "server did not start" >&2; cat "$tmp/err" >&2; exit 1; }

json() { python3 -c 'import json,sys; print(json.load(sys.stdin)[sys.argv[1]])' "$1"; }
number="$(curl -sf -X POST "$url/auth/register" -H 'Content-Type: application/json' \
  -d '{"username":"bench","password":"bench123","deviceId":"TN-BENCH","trackingAccepted":false}' | json userNumber)"
curl -sf -X POST "$url/admin/users/approve" -H 'X-Admin-Key: bench-key' -H 'Content-Type: application/json' \
  -d "{\"userNumber\":\"$number\"}" >/dev/null
token="$(curl -sf -X POST "$url/auth/token" -H 'Content-Type: application/json' \
  -d '{"username":"bench","password":"bench123","deviceId":"TN-BENCH","deviceName":"bench"}' | json token)"
note='{"id":0,"title":"Benchmark note","content":"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation.","createdAt":"2026-05-01T09:00:00.000Z","color":"blue","categoryId":"work","isArchived":false,"isTrashed":false,"isReminderSet":false,"isVoiceNote":false}'
for _ in $(seq 1 200); do
  curl -sf -X POST "$url/notes" -H "Authorization: Bearer $token" -H 'Content-Type: application/json' -d "$note" >/dev/null
done
id="$(curl -sf "$url/notes?limit=1" -H "Authorization: Bearer $token" | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["id"])')"
bytes="$(curl -sf "$url/notes?limit=200" -H "Authorization: Bearer $token" | wc -c)"

cat >"$tmp/put.lua" <<LUA
wrk.method = "PUT"
wrk.body = '$note'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer $token"
wrk.headers["X-Device-Id"] = "TN-BENCH"
wrk.headers["X-Device-Name"] = "bench"
LUA

echo "server: $server ($url), $(nproc) cores, ${secs}s per run, wrk -t1 -c8"
echo "== GET / (baseline: no token, no database)"
wrk -t1 -c8 -d"${secs}s" "$url/" | grep -E 'Requests/sec|Latency|requests in|Non-2xx'
echo "== GET /notes?limit=200 (200 notes, $bytes bytes per reply)"
wrk -t1 -c8 -d"${secs}s" -H "Authorization: Bearer $token" -H 'X-Device-Id: TN-BENCH' "$url/notes?limit=200" | grep -E 'Requests/sec|Latency|requests in|Non-2xx'
echo "== PUT /notes/$id"
wrk -t1 -c8 -d"${secs}s" -s "$tmp/put.lua" "$url/notes/$id" | grep -E 'Requests/sec|Latency|requests in|Non-2xx'

echo "== peak memory under four concurrent 100 MB uploads (POST /upload, signed in)"
hwm() { awk '/VmHWM/{print $2}' "/proc/$pid/status"; }
before="$(hwm)"
python3 - "$url" "$token" <<'PY'
import socket, sys, threading, urllib.parse
u = urllib.parse.urlparse(sys.argv[1]); token = sys.argv[2]
size = 100 * 1024 * 1024
head = ("POST /upload HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer %s\r\nX-Device-Id: TN-BENCH\r\n"
        "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: %d\r\n\r\n" % (token, size)).encode()
answers = []
def send():
    s = socket.create_connection((u.hostname, u.port))
    chunk = b"x" * (1 << 20)
    try:
        s.sendall(head)
        for _ in range(100):
            s.sendall(chunk)
    except OSError:
        pass
    try:
        answers.append(s.recv(200).split(b"\r\n")[0].decode())
    except OSError as e:
        answers.append(str(e))
threads = [threading.Thread(target=send) for _ in range(4)]
[t.start() for t in threads]; [t.join() for t in threads]
print("answers:", answers)
PY
after="$(hwm)"
echo "peak before ${before} kB, after ${after} kB: grew $(( (after - before) / 1024 )) MiB"

cat >"$tmp/signin.lua" <<'LUA'
wrk.method = "POST"
wrk.body = '{"username":"bench","password":"wrong-password","deviceId":"TN-FLOOD"}'
wrk.headers["Content-Type"] = "application/json"
LUA
echo "== sign-in flood: wrk -t2 -c20 POST /auth/token with a wrong password, and meanwhile GET /notes?limit=200 on one connection"
wrk -t2 -c20 -d"${secs}s" --timeout 30s -s "$tmp/signin.lua" "$url/auth/token" >"$tmp/flood.txt" &
flood=$!
sleep 1
wrk -t1 -c1 -d"$((secs > 3 ? secs - 2 : 1))s" --latency -H "Authorization: Bearer $token" -H 'X-Device-Id: TN-BENCH' \
  "$url/notes?limit=200" | grep -E 'Requests/sec| 50%| 90%| 99%'
wait "$flood"
echo "-- the flood:"
grep -E 'Requests/sec|requests in|Non-2xx' "$tmp/flood.txt"
