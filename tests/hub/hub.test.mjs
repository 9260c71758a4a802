// Conformance of the stand-in hub with the official SignalR JavaScript client.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import * as signalR from "@microsoft/signalr";
import WebSocket from "ws";
import { DevServer } from "./devserver.mjs";

const quiet = { log() {} };

function connection(server, account, { negotiate = true, url, reconnect } = {}) {
  const options = negotiate ? {} : { skipNegotiation: true, transport: signalR.HttpTransportType.WebSockets };
  if (account) options.accessTokenFactory = () => account.token;
  let builder = new signalR.HubConnectionBuilder()
    .withUrl(url ?? `${server.baseUrl}/hubs/notes`, options)
    .configureLogging(quiet);
  if (reconnect) builder = builder.withAutomaticReconnect(reconnect);
  const conn = builder.build();
  conn.keepAliveIntervalInMilliseconds = 200;
  return conn;
}

// Resolves with the arguments of the next `method` event on conn.
function next(conn, method, timeoutMs = 3000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { conn.off(method, handler); reject(new Error(`no ${method}`)); }, timeoutMs);
    const handler = (...args) => { clearTimeout(timer); conn.off(method, handler); resolve(args); };
    conn.on(method, handler);
  });
}

// Records every event of the given methods.
function record(conn, ...methods) {
  const seen = [];
  for (const m of methods) conn.on(m, (...args) => seen.push([m, ...args]));
  return seen;
}

// A raw WebSocket after the handshake (none when handshake is null); collects the hub's messages.
async function rawHub(server, account, handshake = { protocol: "json", version: 1 }) {
  const ws = new WebSocket(`${server.baseUrl.replace(/^http/, "ws")}/hubs/notes`, {
    headers: { Authorization: `Bearer ${account.token}` },
    maxPayload: 64 * 1024 * 1024,
  });
  const messages = [];
  const closed = new Promise((resolve) => ws.on("close", (code) => resolve(code)));
  ws.on("message", (data) => {
    for (const part of data.toString().split("\x1e")) if (part) messages.push(JSON.parse(part));
  });
  await new Promise((resolve, reject) => { ws.on("open", resolve); ws.on("error", reject); });
  if (handshake) ws.send(JSON.stringify(handshake) + "\x1e");
  return { ws, messages, closed };
}

const settle = (ms = 150) => new Promise((r) => setTimeout(r, ms));

describe("hub", () => {
  const server = new DevServer({ hubPingMs: 200, hubTimeoutMs: 5000 });
  let alice, aliceOther, bob, note;
  const open = [];
  const started = async (conn) => { open.push(conn); await conn.start(); return conn; };

  before(async () => {
    await server.start();
    alice = await server.createUser("alice");
    aliceOther = await server.signIn("alice", "secret123", "TN-HUB-ALICE-2");
    bob = await server.createUser("bob");
    note = await server.createNote(alice, "Shared", "first");
  });
  after(async () => {
    await Promise.all(open.map((c) => c.stop()));
    await server.dispose();
  });

  test("connects with and without negotiation, token in the header or the query", async () => {
    for (const conn of [
      connection(server, alice),
      connection(server, alice, { negotiate: false }),
      connection(server, null, { negotiate: false, url: `${server.baseUrl}/hubs/notes?access_token=${encodeURIComponent(alice.token)}` }),
    ]) {
      await started(conn);
      assert.equal(conn.state, signalR.HubConnectionState.Connected);
      assert.equal(await conn.invoke("JoinNote", note.id, "Probe"), null);
      await conn.stop();
    }
  });

  test("a wrong or missing token is refused", async () => {
    const wrong = { token: "not-a-token" };
    for (const conn of [
      connection(server, wrong),
      connection(server, wrong, { negotiate: false }),
      connection(server, null, { negotiate: false }),
    ]) {
      await assert.rejects(conn.start());
      assert.equal(conn.state, signalR.HubConnectionState.Disconnected);
    }
  });

  test("JoinNote, UpdateNoteContent and LeaveNote complete and reach the other members", async () => {
    const a = await started(connection(server, alice));
    const b = await started(connection(server, aliceOther, { negotiate: false }));

    const aPresence = next(a, "PresenceUpdate");
    assert.equal(await a.invoke("JoinNote", note.id, "Laptop"), null);
    assert.deepEqual((await aPresence)[0], ["Laptop"]);

    const both = Promise.all([next(a, "PresenceUpdate"), next(b, "PresenceUpdate")]);
    await b.invoke("JoinNote", note.id, "Desktop");
    for (const [names] of await both) assert.deepEqual([...names].sort(), ["Desktop", "Laptop"]);

    const aSeen = record(a, "ContentUpdate");
    const bContent = next(b, "ContentUpdate");
    assert.equal(await a.invoke("UpdateNoteContent", note.id, "typed text ✓"), null);
    assert.deepEqual(await bContent, [note.id, "typed text ✓"]);
    await settle();
    assert.deepEqual(aSeen, [], "the sender gets no echo");

    const bPresence = next(b, "PresenceUpdate");
    assert.equal(await a.invoke("LeaveNote", note.id), null);
    assert.deepEqual((await bPresence)[0], ["Desktop"]);

    const bSeen = record(b, "ContentUpdate");
    await a.invoke("UpdateNoteContent", note.id, "after leaving");
    await b.invoke("LeaveNote", note.id);
    await b.invoke("UpdateNoteContent", note.id, "nobody listens");
    await settle();
    assert.deepEqual(bSeen, [["ContentUpdate", note.id, "after leaving"]]);
  });

  test("another user's note, bad arguments and unknown methods complete with an error", async () => {
    const conn = await started(connection(server, bob));
    const seen = record(conn, "PresenceUpdate");
    await assert.rejects(conn.invoke("JoinNote", note.id, "Intruder"));
    await assert.rejects(conn.invoke("UpdateNoteContent", note.id, "overwrite"));
    await assert.rejects(conn.invoke("JoinNote", "not-an-id", "x"));
    await assert.rejects(conn.invoke("UpdateNoteContent", note.id));
    await assert.rejects(conn.invoke("NoSuchMethod", 1), /NoSuchMethod/);
    assert.equal(conn.state, signalR.HubConnectionState.Connected);
    assert.deepEqual(seen, []);
  });

  test("REST changes reach the user's other devices as NoteUpdated and NoteDeleted", async () => {
    const same = await started(connection(server, alice));
    const other = await started(connection(server, aliceOther));
    const stranger = await started(connection(server, bob));
    const sameSeen = record(same, "NoteUpdated", "NoteDeleted");
    const strangerSeen = record(stranger, "NoteUpdated", "NoteDeleted");

    const created = next(other, "NoteUpdated");
    const fresh = await server.createNote(alice, "Live", "hello");
    assert.deepEqual((await created)[0], fresh);

    const updated = next(other, "NoteUpdated");
    const res = await server.request("PUT", `/notes/${fresh.id}`, { ...fresh, title: "Live 2" }, alice.headers);
    assert.equal(res.status, 200);
    const [event] = await updated;
    assert.equal(event.id, fresh.id);
    assert.equal(event.title, "Live 2");
    assert.equal(event.deviceId, alice.deviceId);
    assert.ok(event.createdAt);

    const deleted = next(other, "NoteDeleted");
    assert.equal((await server.request("DELETE", `/notes/${fresh.id}`, undefined, alice.headers)).status, 204);
    assert.deepEqual(await deleted, [fresh.id]);

    await settle();
    assert.deepEqual(sameSeen, [], "the device that made the change is not told");
    assert.deepEqual(strangerSeen, [], "other users are not told");
  });

  test("signing a device out closes its hub connection", async () => {
    const extra = await server.signIn("alice", "secret123", "TN-HUB-ALICE-3");
    const conn = await started(connection(server, extra));
    const closed = new Promise((resolve) => conn.onclose(resolve));
    assert.equal((await server.request("DELETE", "/auth/devices/TN-HUB-ALICE-3", undefined, alice.headers)).status, 204);
    await closed;
    assert.equal(conn.state, signalR.HubConnectionState.Disconnected);
  });
});

describe("hub keep-alive", () => {
  const server = new DevServer({ hubPingMs: 50, hubTimeoutMs: 300 });
  let alice;
  before(async () => {
    await server.start();
    alice = await server.createUser("alice");
  });
  after(() => server.dispose());

  const raw = () => rawHub(server, alice);

  test("the server pings and drops a silent client", async () => {
    const { messages, closed } = await raw();
    const start = Date.now();
    await closed;
    const elapsed = Date.now() - start;
    assert.deepEqual(messages[0], {}, "handshake answer");
    assert.ok(messages.filter((m) => m.type === 6).length >= 2, JSON.stringify(messages));
    assert.equal(messages.at(-1).type, 7, "a close message before dropping");
    assert.ok(elapsed >= 250, `dropped after ${elapsed} ms`);
  });

  test("a client that keeps talking stays connected", async () => {
    const { ws, closed } = await raw();
    let isClosed = false;
    closed.then(() => { isClosed = true; });
    for (let i = 0; i < 8; ++i) {
      await settle(100);
      ws.send(JSON.stringify({ type: 6 }) + "\x1e");
    }
    assert.equal(isClosed, false);
    ws.close();
  });

  test("a malformed handshake is answered with an error", async () => {
    const ws = new WebSocket(`${server.baseUrl.replace(/^http/, "ws")}/hubs/notes`, {
      headers: { Authorization: `Bearer ${alice.token}` },
    });
    const messages = [];
    ws.on("message", (d) => messages.push(d.toString()));
    const closed = new Promise((resolve) => ws.on("close", resolve));
    await new Promise((resolve) => ws.on("open", resolve));
    ws.send(JSON.stringify({ protocol: "messagepack", version: 1 }) + "\x1e");
    await closed;
    assert.match(messages[0], /"error":"Requested protocol 'messagepack' is not available\."/);
  });
});

describe("hub limits", () => {
  const server = new DevServer({ hubPingMs: 1000, hubTimeoutMs: 10000 });
  let alice;
  before(async () => {
    await server.start();
    alice = await server.createUser("alice");
  });
  after(() => server.dispose());

  test("a handshake error names the protocol as JSON text", async () => {
    const { messages, closed } = await rawHub(server, alice, { protocol: 'x"},{"y', version: 1 });
    await closed;
    assert.deepEqual(messages, [{ error: `Requested protocol 'x"},{"y' is not available.` }]);
  });

  test("a whole message over 4 MiB gets the close message", async () => {
    const { ws, messages, closed } = await rawHub(server, alice);
    ws.send(JSON.stringify({ type: 6, pad: "x".repeat(5 * 1024 * 1024) }) + "\x1e");
    await closed;
    assert.deepEqual(messages[0], {}, "handshake answer");
    assert.equal(messages.at(-1).type, 7, JSON.stringify(messages));
    assert.match(messages.at(-1).error, /Message too large/);
  });

  test("a far larger message is refused by the socket", async () => {
    const { ws, closed } = await rawHub(server, alice);
    ws.send(JSON.stringify({ type: 6, pad: "x".repeat(20 * 1024 * 1024) }) + "\x1e");
    // Dropped without being held whole: "too big", or the connection cut.
    assert.ok([1006, 1009].includes(await closed));
    const other = await rawHub(server, alice);
    for (let waited = 0; other.messages.length === 0 && waited < 5000; waited += 50) await settle(50);
    assert.deepEqual(other.messages[0], {}, "the hub still answers");
    other.ws.close();
  });

  test("a type outside the integer range is a message without a type", async () => {
    const { ws, messages, closed } = await rawHub(server, alice);
    await settle(100);
    ws.send('{"type":1e300}\x1e');
    await closed;
    assert.equal(messages.at(-1).type, 7, JSON.stringify(messages));
    assert.match(messages.at(-1).error, /without a type/);
  });
});

describe("hub reconnection", () => {
  const server = new DevServer({ hubPingMs: 100, hubTimeoutMs: 5000 });
  after(() => server.dispose());

  test("the client reconnects after the server restarts and keeps working", async () => {
    await server.start();
    const alice = await server.createUser("alice");
    const note = await server.createNote(alice, "Persisted");
    const conn = connection(server, alice, { negotiate: false, reconnect: [0, 100, 200, 400, 800, 1600] });
    conn.serverTimeoutInMilliseconds = 2000;
    await conn.start();
    const reconnecting = new Promise((resolve) => conn.onreconnecting(resolve));
    const reconnected = new Promise((resolve) => conn.onreconnected(resolve));

    await server.stop();
    await reconnecting;
    await server.start();
    await reconnected;
    assert.equal(conn.state, signalR.HubConnectionState.Connected);
    // The data and the token survived; the hub works on the new connection.
    const presence = next(conn, "PresenceUpdate");
    assert.equal(await conn.invoke("JoinNote", note.id, "Back"), null);
    assert.deepEqual((await presence)[0], ["Back"]);
    await conn.stop();
  });
});
