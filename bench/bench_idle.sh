#!/usr/bin/env bash
# Idle cost of the client: the share of one core its process uses over a quiet minute on the home shell, in
# the wide layout (sidebar, 1280x800) and the narrow one (bottom bar, 800x900). The stand-in server holds
# 50 notes for one account; the client signs in once in a private D-Bus session with an unlocked
# gnome-keyring, then each layout starts signed in, settles for SETTLE seconds (first refresh, hub
# connection, entrance animations) and is measured over SECONDS seconds from the kernel's CPU counters of
# the process (/proc/PID/stat utime + stime). Idle should cost nothing: nothing animates while nothing changes.
# Usage: bench/bench_idle.sh [BUILD_DIR] [SECONDS] [SETTLE]   (default: build/bench, 60 and 20)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build/bench}" && pwd)"
seconds="${2:-60}"
settle="${3:-20}"

client="$build/src/app/tavrix-notes"
server="$build/server/tavrix-devserver"
for f in "$client" "$server"; do
  [ -x "$f" ] || { echo "no $f; build the tavrix-notes and tavrix-devserver targets" >&2; exit 1; }
done
for c in Xvfb dbus-run-session gnome-keyring-daemon python3; do
  command -v "$c" >/dev/null || { echo "$c is missing (scripts/setup installs it)" >&2; exit 1; }
done

if [ -z "${TAVRIX_IDLE_INNER:-}" ]; then
  tmp="$(mktemp -d /tmp/tavrix-idle.XXXXXX)"
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp/runtime" TAVRIX_IDLE_INNER="$tmp" \
    dbus-run-session -- bash "${BASH_SOURCE[0]}" "$build" "$seconds" "$settle"
  exit $?
fi

tmp="$TAVRIX_IDLE_INNER"
unset TAVRIX_IDLE_INNER TAVRIX_DATA_DIR TAVRIX_SIGN_IN_USER TAVRIX_SIGN_IN_PASSWORD
eval "$(printf 'tavrix-bench' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL

server_pid=""
xvfb_pid=""
client_pid=""
cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
}
trap cleanup EXIT

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1440x1000x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
export QT_QPA_PLATFORM=xcb

"$server" --port 0 --data "$tmp/server.sqlite" --admin-key bench-key --quiet >"$tmp/server.out" 2>"$tmp/server.err" &
server_pid=$!
url=""
for _ in $(seq 1 100); do
  url="$(grep -m1 -o 'http://127\.0\.0\.1:[0-9]*' "$tmp/server.out" || true)"
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "server did not start" >&2; cat "$tmp/server.err" >&2; exit 1; }

python3 - "$url" <<'PY'
import http.client, json, sys, urllib.parse
url = urllib.parse.urlparse(sys.argv[1])
conn = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
def call(method, path, body=None, headers=None):
    conn.request(method, path, json.dumps(body) if body is not None else None,
                 {"Content-Type": "application/json", **(headers or {})})
    r = conn.getresponse()
    data = r.read()
    if r.status >= 300:
        sys.exit(f"{method} {path}: {r.status} {data[:200]!r}")
    return json.loads(data) if data else None
number = call("POST", "/auth/register", {"username": "idle", "password": "idle1234",
              "deviceId": "TN-IDLE-SEED", "trackingAccepted": False})["userNumber"]
call("POST", "/admin/users/approve", {"userNumber": number}, {"X-Admin-Key": "bench-key"})
token = call("POST", "/auth/token", {"username": "idle", "password": "idle1234",
             "deviceId": "TN-IDLE-SEED", "deviceName": "seed"})["token"]
auth = {"Authorization": f"Bearer {token}", "X-Device-Id": "TN-IDLE-SEED", "X-Device-Name": "seed"}
for i in range(50):
    call("POST", "/notes", {"id": 0, "title": f"Note {i + 1}", "content": f"Item {i + 1}. Lorem ipsum dolor sit amet.",
                            "createdAt": "2026-12-01T09:00:00.000Z", "color": "blue", "categoryId": "work",
                            "isArchived": False, "isTrashed": False, "isReminderSet": False, "isVoiceNote": False}, auth)
PY

common=(--profile idle --server "$url")
TAVRIX_SIGN_IN_USER=idle TAVRIX_SIGN_IN_PASSWORD=idle1234 "$client" "${common[@]}" --exit-on-home \
  >"$tmp/signin.out" 2>"$tmp/signin.err" || { echo "sign-in run failed" >&2; cat "$tmp/signin.err" >&2; exit 1; }

ticks="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
measure() {  # layout name, window size
  "$client" "${common[@]}" --size "$2" >"$tmp/$1.out" 2>"$tmp/$1.err" &
  client_pid=$!
  sleep "$settle"
  kill -0 "$client_pid" 2>/dev/null || { echo "client ended early" >&2; cat "$tmp/$1.err" >&2; exit 1; }
  local load before after
  load="$(cut -d' ' -f1-3 /proc/loadavg)"
  before="$(cpu_ticks "$client_pid")"
  sleep "$seconds"
  after="$(cpu_ticks "$client_pid")"
  kill "$client_pid" 2>/dev/null; wait "$client_pid" 2>/dev/null || true
  client_pid=""
  python3 -c "import sys; t=(int(sys.argv[2])-int(sys.argv[1]))/int(sys.argv[3]); print(f'{sys.argv[4]:8} {sys.argv[5]:>9}: {t:6.2f} s of CPU in {sys.argv[6]} s = {100*t/int(sys.argv[6]):5.2f} % of one core; load average {sys.argv[7]}')" \
    "$before" "$after" "$ticks" "$1" "$2" "$seconds" "$load"
}
echo "idle client on the home shell, $settle s to settle, then $seconds s measured; build $build"
measure wide 1280x800
measure narrow 800x900
