#!/usr/bin/env python3
# The stand-in server's memory while a hub connection stops reading: one device joins a note over a raw
# WebSocket and never reads again; meanwhile (1) another connection of the same user sends
# UpdateNoteContent of that note as fast as the server takes it, then (2) another device edits the note
# over REST. Prints the server's resident memory (VmRSS) over time, whether the server closed the slow
# connection, how fast it still answers, and the memory after every connection has closed.
# Usage: hub_slow_reader.py BASE_URL TOKEN_A TOKEN_B NOTE_ID SERVER_PID [SECONDS]
import base64, http.client, json, os, socket, struct, sys, threading, time, urllib.parse

base, token_a, token_b, note_id, pid = sys.argv[1:6]
secs = float(sys.argv[6]) if len(sys.argv) > 6 else 10.0
u = urllib.parse.urlparse(base)
note_id = int(note_id)


def rss_mib():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return -1


def masked_frame(text):
    payload = text.encode()
    n = len(payload)
    mask = os.urandom(4)
    if n < 126:
        head = struct.pack("!BB", 0x81, 0x80 | n)
    elif n < 65536:
        head = struct.pack("!BBH", 0x81, 0x80 | 126, n)
    else:
        head = struct.pack("!BBQ", 0x81, 0x80 | 127, n)
    key = (mask * (n // 4 + 1))[:n]
    body = (int.from_bytes(payload, "big") ^ int.from_bytes(key, "big")).to_bytes(n, "big") if n else b""
    return head + mask + body


def hub(token, rcvbuf=None):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.connect((u.hostname, u.port))
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall((f"GET /hubs/notes HTTP/1.1\r\nHost: {u.hostname}:{u.port}\r\nUpgrade: websocket\r\n"
               f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
               f"Authorization: Bearer {token}\r\n\r\n").encode())
    head = b""
    while b"\r\n\r\n" not in head:
        b = s.recv(1)
        if not b:
            raise SystemExit("hub upgrade refused")
        head += b
    if not head.startswith(b"HTTP/1.1 101"):
        raise SystemExit("hub upgrade refused: " + head.split(b"\r\n")[0].decode())
    s.sendall(masked_frame('{"protocol":"json","version":1}\x1e'))
    s.recv(64)  # the handshake's answer
    return s


def join_and_stop_reading(token):
    s = hub(token, rcvbuf=16384)
    s.sendall(masked_frame(json.dumps({"type": 1, "target": "JoinNote", "arguments": [note_id, "slow"]}) + "\x1e"))
    return s


def hub_connections():
    c = http.client.HTTPConnection(u.hostname, u.port, timeout=10)
    c.request("GET", "/_test/hub")
    n = json.loads(c.getresponse().read())["connections"]
    c.close()
    return n


def answer_ms():
    t = time.monotonic()
    c = http.client.HTTPConnection(u.hostname, u.port, timeout=30)
    c.request("GET", "/notes?limit=1", headers={"Authorization": "Bearer " + token_b})
    c.getresponse().read()
    c.close()
    return (time.monotonic() - t) * 1000


def sample(stop, samples):
    start = time.monotonic()
    while not stop.is_set():
        samples.append((time.monotonic() - start, rss_mib()))
        stop.wait(0.5)


def run(label, load):
    slow = join_and_stop_reading(token_a)
    time.sleep(0.3)
    before = rss_mib()
    stop = threading.Event()
    samples = []
    sampler = threading.Thread(target=sample, args=(stop, samples))
    sampler.start()
    sent = load(stop)
    stop.set()
    sampler.join()
    ms = answer_ms()
    time.sleep(0.5)
    left = hub_connections()  # the slow connection alone, unless the server closed it
    peak = max(r for _, r in samples)
    print(f"-- {label}: {sent / 1e6:.0f} MB sent in {secs:.0f} s")
    print("   rss MiB by time: " + ", ".join(f"{t:.0f}s {r:.0f}" for t, r in samples[:: max(1, len(samples) // 10)]))
    print(f"   rss before {before:.0f} MiB, peak {peak:.0f} MiB (+{peak - before:.0f}); slow connection "
          + ("closed by the server" if left == 0 else "still open"))
    print(f"   GET /notes answered in {ms:.1f} ms right after the load")
    slow.close()


def flood_hub(stop):
    s = hub(token_a)  # the same user, another connection
    def drain():
        try:
            while s.recv(65536):
                pass
        except OSError:
            pass
    threading.Thread(target=drain, daemon=True).start()
    frame = masked_frame(json.dumps({"type": 1, "target": "UpdateNoteContent",
                                     "arguments": [note_id, "x" * 65536]}) + "\x1e")
    sent, end = 0, time.monotonic() + secs
    while time.monotonic() < end:
        s.sendall(frame)
        sent += len(frame)
    s.shutdown(socket.SHUT_RDWR)
    s.close()
    return sent


def flood_rest(stop):
    c = http.client.HTTPConnection(u.hostname, u.port, timeout=30)
    body = json.dumps({"id": note_id, "title": "Slow reader", "content": "y" * 262144,
                       "createdAt": "2026-05-01T09:00:00.000Z", "isArchived": False, "isTrashed": False,
                       "isReminderSet": False, "isVoiceNote": False}).encode()
    headers = {"Authorization": "Bearer " + token_b, "Content-Type": "application/json", "X-Device-Name": "other"}
    sent, end = 0, time.monotonic() + secs
    while time.monotonic() < end:
        c.request("PUT", f"/notes/{note_id}", body=body, headers=headers)
        r = c.getresponse()
        r.read()
        if r.status != 200:
            raise SystemExit(f"PUT /notes/{note_id} answered {r.status}")
        sent += len(body)
    c.close()
    return sent


start = rss_mib()
print(f"server rss at start {start:.0f} MiB")
run("UpdateNoteContent from another connection of the user, 64 KiB each", flood_hub)
run("PUT /notes/{id} from another device, 256 KiB each", flood_rest)
time.sleep(2)
print(f"after every connection closed: rss {rss_mib():.0f} MiB, hub connections {hub_connections()}")
