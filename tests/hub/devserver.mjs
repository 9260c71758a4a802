// Starts tavrix-devserver for the hub tests: free loopback port, temporary database, given options.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

const binary = process.env.TAVRIX_DEVSERVER;

export class DevServer {
  constructor({ hubPingMs = 15000, hubTimeoutMs = 30000, extraArgs = [] } = {}) {
    this.dir = mkdtempSync(path.join(tmpdir(), "tavrix-hub-"));
    this.dataFile = path.join(this.dir, "server.sqlite");
    this.adminKey = "hub-test-admin-key";
    this.port = 0;
    this.args = ["--data", this.dataFile, "--admin-key", this.adminKey, "--enable-fault-controls",
      "--pbkdf2-iterations", "1000", "--hub-ping-ms", String(hubPingMs), "--hub-timeout-ms", String(hubTimeoutMs),
      "--quiet", ...extraArgs];
    this.child = null;
    this.devices = 0;
  }

  // Starts the server (again on the same port after stop()) and resolves when it prints its address.
  async start() {
    if (!binary) throw new Error("TAVRIX_DEVSERVER is not set");
    this.child = spawn(binary, ["--port", String(this.port), ...this.args], {
      stdio: ["ignore", "pipe", "inherit"],
      env: { ...process.env, QT_LOGGING_RULES: "tavrix.devserver.*.info=false", TAVRIX_ADMIN_KEY: "" },
    });
    const child = this.child;
    this.baseUrl = await new Promise((resolve, reject) => {
      let out = "";
      const timer = setTimeout(() => reject(new Error(`no address printed: ${out}`)), 15000);
      child.stdout.on("data", (chunk) => {
        out += chunk;
        const m = /http:\/\/127\.0\.0\.1:(\d+)/.exec(out);
        if (m) {
          clearTimeout(timer);
          this.port = Number(m[1]);
          resolve(m[0]);
        }
      });
      child.on("exit", (code) => { clearTimeout(timer); reject(new Error(`server exited (${code}): ${out}`)); });
    });
    child.stdout.resume();
    return this.baseUrl;
  }

  async stop() {
    const child = this.child;
    if (!child || child.exitCode !== null) return;
    this.child = null;
    await new Promise((resolve) => {
      child.once("exit", resolve);
      child.kill("SIGTERM");
    });
  }

  async dispose() {
    await this.stop();
    rmSync(this.dir, { recursive: true, force: true });
  }

  async request(method, urlPath, body, headers = {}) {
    const res = await fetch(this.baseUrl + urlPath, {
      method,
      headers: { "Content-Type": "application/json", ...headers },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    return { status: res.status, json: text ? JSON.parse(text) : undefined };
  }

  // Registers, approves and signs in a user; returns { token, deviceId, headers }.
  async createUser(username, password = "secret123") {
    const deviceId = `TN-HUB${++this.devices}-${username.toUpperCase()}`;
    const reg = await this.request("POST", "/auth/register", { username, password, deviceId, trackingAccepted: false });
    if (reg.status !== 201) throw new Error(`register: ${reg.status}`);
    await this.request("POST", "/admin/users/approve", { userNumber: reg.json.userNumber }, { "X-Admin-Key": this.adminKey });
    return this.signIn(username, password, deviceId);
  }

  async signIn(username, password, deviceId) {
    const deviceName = `${deviceId} name`;
    const res = await this.request("POST", "/auth/token", { username, password, deviceId, deviceName });
    if (res.status !== 200) throw new Error(`sign-in: ${res.status}`);
    const token = res.json.token;
    return {
      username, password, deviceId, token,
      headers: { Authorization: `Bearer ${token}`, "X-Device-Id": deviceId, "X-Device-Name": deviceName },
    };
  }

  async createNote(account, title, content = "") {
    const note = {
      id: 0, title, content, createdAt: "2026-05-01T09:00:00.000Z", isArchived: false, isTrashed: false,
      isReminderSet: false, isVoiceNote: false,
    };
    const res = await this.request("POST", "/notes", note, account.headers);
    if (res.status !== 201) throw new Error(`create note: ${res.status}`);
    return res.json;
  }
}
