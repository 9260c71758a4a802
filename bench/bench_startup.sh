#!/usr/bin/env bash
# Start-up of the client against a bare Qt Quick Controls window, measured in the same run under one Xvfb
# display: the milliseconds from process start (the kernel's start time, /proc/self/stat) to the first
# frame of the home shell with 2,000 cached notes, and to the bare window's first frame, with the peak
# memory of each process (/usr/bin/time %M). The stand-in server holds 2,000 notes for one account; the
# client signs in once in a private D-Bus session with an unlocked gnome-keyring (so later runs start
# signed in), its cache is filled with the 2,000 notes and put back before every run (each run's first
# refresh rewrites it). Then RUNS runs of each, alternating, and the medians and ratios.
# Usage: bench/bench_startup.sh [BUILD_DIR] [RUNS]   (default: build/bench, a Release build, and 10 runs)
# TAVRIX_STARTUP_BIG_NOTE_MB=64 puts one note of that many megabytes in front of the cached notes (only in
# the cache: the server takes no note that large). With TAVRIX_STARTUP_OFFLINE=1 the server is stopped after
# the sign-in, so the client starts offline and its first frames show the cached notes (the big one too)
# instead of the server's first 200. With TAVRIX_STARTUP_CORPUS=1 the notes (TAVRIX_STARTUP_NOTES of them, 2,000
# unless set) are the benchmarks' realistic corpus (bench/corpus.h), in the cache and in the server's database
# (written there directly: posting 100,000 notes one by one takes minutes). TAVRIX_STARTUP_STALL_MS=N keeps
# each client run N ms after its home frame and gives the longest stall of its interface thread meanwhile.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build/bench}" && pwd)"
runs="${2:-10}"
notes="${TAVRIX_STARTUP_NOTES:-2000}"
big_mb="${TAVRIX_STARTUP_BIG_NOTE_MB:-0}"
offline="${TAVRIX_STARTUP_OFFLINE:-0}"
corpus="${TAVRIX_STARTUP_CORPUS:-0}"

client="$build/src/app/tavrix-notes"
bare="$build/bench/startup_bare_window"
seed="$build/bench/startup_seed_cache"
server="$build/server/tavrix-devserver"
for f in "$client" "$bare" "$seed" "$server"; do
  [ -x "$f" ] || { echo "no $f; build the tavrix-notes, startup_bare_window, startup_seed_cache and tavrix-devserver targets" >&2; exit 1; }
done
for c in Xvfb dbus-run-session gnome-keyring-daemon python3; do
  command -v "$c" >/dev/null || { echo "$c is missing (scripts/setup installs it)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package \"time\")" >&2; exit 1; }

if [ -z "${TAVRIX_STARTUP_INNER:-}" ]; then
  # A private home, data and configuration, and a private session bus for the credential store.
  tmp="$(mktemp -d /tmp/tavrix-startup.XXXXXX)"
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp/runtime" TAVRIX_STARTUP_INNER="$tmp" \
    dbus-run-session -- bash "${BASH_SOURCE[0]}" "$build" "$runs"
  exit $?
fi

tmp="$TAVRIX_STARTUP_INNER"
unset TAVRIX_STARTUP_INNER TAVRIX_DATA_DIR TAVRIX_SIGN_IN_USER TAVRIX_SIGN_IN_PASSWORD
eval "$(printf 'tavrix-bench' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL

server_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
}
trap cleanup EXIT

# One display for every run, so starting Xvfb is in no figure.
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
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

# The account and its notes, over one kept-alive connection; the created notes go to notes.json.
posted="$notes"
[ "$corpus" = "1" ] && posted=1  # the sign-in run waits for a note on screen
python3 - "$url" "$posted" "$tmp/notes.json" <<'PY'
import http.client, json, sys, urllib.parse
url, count, out = urllib.parse.urlparse(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
conn = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
def call(method, path, body=None, headers=None):
    h = {"Content-Type": "application/json", **(headers or {})}
    conn.request(method, path, json.dumps(body) if body is not None else None, h)
    r = conn.getresponse()
    data = r.read()
    if r.status >= 300:
        sys.exit(f"{method} {path}: {r.status} {data[:200]!r}")
    return json.loads(data) if data else None
number = call("POST", "/auth/register", {"username": "bench", "password": "bench123",
              "deviceId": "TN-BENCH-SEED", "trackingAccepted": False})["userNumber"]
call("POST", "/admin/users/approve", {"userNumber": number}, {"X-Admin-Key": "bench-key"})
token = call("POST", "/auth/token", {"username": "bench", "password": "bench123",
             "deviceId": "TN-BENCH-SEED", "deviceName": "seed"})["token"]
auth = {"Authorization": f"Bearer {token}", "X-Device-Id": "TN-BENCH-SEED", "X-Device-Name": "seed"}
colors = ["blue", "green", "yellow", "red", "purple", "orange", "pink", "teal"]
categories = ["work", "personal", "ideas", "shopping"]
created = []
for i in range(count):
    note = {"id": 0, "title": f"Note {i + 1}: weekly planning",
            "content": f"Item {i + 1}. Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
                       "tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam.",
            "createdAt": f"2026-{1 + i % 12:02d}-{1 + i % 28:02d}T09:00:00.000Z",
            "color": colors[i % len(colors)], "categoryId": categories[i % len(categories)],
            "isArchived": False, "isTrashed": False, "isReminderSet": i % 10 == 0, "isVoiceNote": False}
    created.append(call("POST", "/notes", note, auth))
created.reverse()  # the server lists the newest first
json.dump(created, open(out, "w"))
PY

profile=bench
common=(--profile "$profile" --server "$url" --exit-on-home)
# The one sign-in; it waits for its first refresh, so the sign-in is stored when it quits.
TAVRIX_SIGN_IN_USER=bench TAVRIX_SIGN_IN_PASSWORD=bench123 "$client" "${common[@]}" >"$tmp/signin.out" 2>"$tmp/signin.err" \
  || { echo "sign-in run failed" >&2; cat "$tmp/signin.out" "$tmp/signin.err" >&2; exit 1; }
if [ "$corpus" = "1" ]; then
  "$seed" "$profile" --corpus "$notes" "$tmp/corpus.json"
  python3 - "$tmp/server.sqlite" "$tmp/corpus.json" <<'PY'
import json, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], timeout=30)
user = db.execute("SELECT id FROM users WHERE username = 'bench'").fetchone()[0]
now = int(time.time() * 1000)
rows = [(n["id"], user, n.get("title") or "", n.get("content") or "", 1 if n.get("isArchived") else 0,
         n["createdAt"], now, json.dumps(n, ensure_ascii=False)) for n in json.load(open(sys.argv[2]))]
db.execute("DELETE FROM notes WHERE user_id = ?", (user,))
db.executemany("INSERT INTO notes (id, user_id, title, content, archived, created_at, updated_ms, json)"
               " VALUES (?, ?, ?, ?, ?, ?, ?, ?)", rows)
db.commit()
PY
  rm -f "$tmp/corpus.json"
else
  "$seed" "$profile" "$tmp/notes.json" "$big_mb"
fi
data_dir="$XDG_DATA_HOME/Pemvane/tavrix-notes/profiles/$profile"
[ -d "$data_dir" ] || { echo "no profile folder $data_dir" >&2; exit 1; }
cp -a "$data_dir" "$tmp/profile-snapshot"
if [ "$offline" = "1" ]; then
  kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true
  server_pid=""
fi

run_client() {
  rm -rf "$data_dir" && cp -a "$tmp/profile-snapshot" "$data_dir"
  /usr/bin/time -f 'maxrss-kib=%M' -o "$tmp/time" "$client" "${common[@]}" >"$tmp/run.out" 2>"$tmp/run.err" \
    || { echo "client run failed" >&2; cat "$tmp/run.out" "$tmp/run.err" >&2; exit 1; }
  home="$(sed -n 's/^startup: home-frame-ms=\([0-9.]*\) notes=\([0-9]*\).*/\1 \2/p' "$tmp/run.out")"
  shown="$(sed -n 's/^startup: notes-frame-ms=\([0-9.]*\) notes=\([0-9]*\).*/\1 \2/p' "$tmp/run.out")"
  rss="$(sed -n 's/^maxrss-kib=//p' "$tmp/time")"
  [ -n "$home" ] && [ -n "$shown" ] && [ -n "$rss" ] || { echo "unexpected client output" >&2; cat "$tmp/run.out" "$tmp/run.err" >&2; exit 1; }
  phases="$(sed -n 's/^startup: before main \([-0-9.]*\) ms, loading starts \([-0-9.]*\) ms, window created \([-0-9.]*\) ms, first frame \([-0-9.]*\) ms, home chosen \([-0-9.]*\) ms, home synchronised \([-0-9.]*\) ms$/\1 \2 \3 \4 \5 \6/p' "$tmp/run.err")"
  stall="$(sed -n 's/^startup: longest-stall-ms=\([0-9.]*\) .*/\1/p' "$tmp/run.out")"
  [ -n "$stall" ] && echo "stall $stall" >>"$tmp/results"
  echo "client $home $shown $rss $phases" >>"$tmp/results"
}
run_bare() {
  /usr/bin/time -f 'maxrss-kib=%M' -o "$tmp/time" "$bare" >"$tmp/run.out" 2>"$tmp/run.err" \
    || { echo "bare window run failed" >&2; cat "$tmp/run.out" "$tmp/run.err" >&2; exit 1; }
  first="$(sed -n 's/^startup: first-frame-ms=\([0-9.]*\).*/\1/p' "$tmp/run.out")"
  rss="$(sed -n 's/^maxrss-kib=//p' "$tmp/time")"
  [ -n "$first" ] && [ -n "$rss" ] || { echo "unexpected bare window output" >&2; cat "$tmp/run.out" "$tmp/run.err" >&2; exit 1; }
  phases="$(sed -n 's/^startup: before main \([0-9.]*\) ms, main window created \([0-9.]*\) ms$/\1 \2/p' "$tmp/run.err")"
  echo "bare $first $rss $phases" >>"$tmp/results"
}

# One unmeasured run of each first (files into the page cache).
run_bare; run_client; : >"$tmp/results"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq 1 "$runs"); do
  if [ $((i % 2)) -eq 1 ]; then run_client; run_bare; else run_bare; run_client; fi
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$tmp/results" "$runs" "$notes" "$load_before" "$load_after" "$big_mb" "$offline" "$corpus" <<'PY'
import statistics, sys
path, runs, notes, before, after, big_mb, offline, corpus = sys.argv[1:9]
client, bare, stalls = [], [], []
for line in open(path):
    f = line.split()
    if f[0] == "stall":
        stalls.append(float(f[1]))
    elif f[0] == "client":
        client.append((float(f[1]), int(f[2]), float(f[3]), int(f[4]), int(f[5]), *map(float, f[6:12])))
        # before main, loading starts (sign-in restore begun), window, first frame, home chosen, home synchronised
    else:
        bare.append((float(f[1]), int(f[2]), *map(float, f[3:5])))
med = lambda xs: statistics.median(xs)
b_ms, b_kib = med([b[0] for b in bare]), med([b[1] for b in bare])
home_ms, shown_ms = med([c[0] for c in client]), med([c[2] for c in client])
c_kib = med([c[4] for c in client])
notes_at_home = sorted({c[1] for c in client})
notes_shown = sorted({c[3] for c in client})
big = f" and one {big_mb} MB note in the cache" if int(big_mb) > 0 else ""
big += " (the realistic corpus)" if corpus == "1" else ""
big += ", client offline (server stopped after the sign-in)" if offline == "1" else ""
print(f"runs: {runs} of each, alternating; {notes} notes on the server{big}; load average before {before}, after {after}")
print(f"{'':34}{'median ms':>10}{'min':>8}{'max':>8}{'peak MiB':>10}")
print(f"{'bare window, first frame':34}{b_ms:10.0f}{min(b[0] for b in bare):8.0f}{max(b[0] for b in bare):8.0f}{b_kib/1024:10.1f}")
print(f"{'client, home shell first frame':34}{home_ms:10.0f}{min(c[0] for c in client):8.0f}{max(c[0] for c in client):8.0f}{c_kib/1024:10.1f}")
print(f"{'client, first frame with notes':34}{shown_ms:10.0f}{min(c[2] for c in client):8.0f}{max(c[2] for c in client):8.0f}")
cp = lambda i: med([c[i] for c in client])
print(f"phases, median ms from process start: bare window: before main {med([b[2] for b in bare]):.0f}, "
      f"window created {med([b[3] for b in bare]):.0f}, first frame {b_ms:.0f}")
print(f"  client: before main {cp(5):.0f}, sign-in restore begun and window loading {cp(6):.0f}, window created {cp(7):.0f}, "
      f"first frame (loading screen) {cp(8):.0f}, sign-in restored and home shell chosen {cp(9):.0f}, "
      f"home shell built and synchronised {cp(10):.0f}, its frame swapped {home_ms:.0f}")
print(f"notes held at the home shell's first frame: {notes_at_home}; at the first frame with notes: {notes_shown}")
if stalls:
    print(f"longest stall of the interface thread after the home frame (TAVRIX_STARTUP_STALL_MS): median {med(stalls):.0f} ms, "
          f"max {max(stalls):.0f} ms (peak memory then counts that time too)")
t, m = home_ms / b_ms, c_kib / b_kib
print(f"ratio to the bare window: time {t:.2f} (first frame with notes {shown_ms / b_ms:.2f}), peak memory {m:.2f}; goal at most 1.5: "
      + ("met" if t <= 1.5 and m <= 1.5 else "not met"))
PY
