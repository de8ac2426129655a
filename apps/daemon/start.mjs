// The demo local host: a small stand-in for the product's own server. It listens on a free
// loopback port, tells the desktop app where through host.json, answers the health check
// and serves the onboarding page. Node 20, no dependencies.
//
// It can misbehave on purpose, for tests, through variables that only it reads:
//   ORVANE_DEMO_EXIT_CODE=N       exit with code N right after writing host.json
//   ORVANE_DEMO_EXIT_AFTER_MS=N   exit with code 3 N ms after start, never listening
//   ORVANE_DEMO_NEVER_HEALTHY=1   answer the health check with 503
//   ORVANE_DEMO_BAD_PORT=string   write the port as a JSON string
//   ORVANE_DEMO_PIECES=1          send the health answer's status line in two pieces
//   ORVANE_DEMO_EXIT_ON_REQUEST=N exit with code 3 while answering its Nth request
//   ORVANE_DEMO_STUBBORN=1        ignore SIGTERM, and start two helpers that ignore it too:
//                                 one in the host's process group, one in a session of its own
//
// And it can show what a writer's page would keep, for tests of the desktop app:
//   ORVANE_DEMO_DRAFT=1           add a draft field that asks before the page is left once it
//                                 was edited, and a count of this origin's visits kept in
//                                 the page's own storage
//   ORVANE_DEMO_SLOW_FILES=N      send each file of /desktop/files in two halves, N ms apart

import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const dataDir = process.env.ORVANE_DESKTOP_DATA_DIR;
const appVersion = process.env.ORVANE_APP_VERSION ?? "unknown";
const misbehave = {
  exitCode: process.env.ORVANE_DEMO_EXIT_CODE,
  neverHealthy: process.env.ORVANE_DEMO_NEVER_HEALTHY === "1",
  badPort: process.env.ORVANE_DEMO_BAD_PORT === "string",
  pieces: process.env.ORVANE_DEMO_PIECES === "1",
  exitOnRequest: Number(process.env.ORVANE_DEMO_EXIT_ON_REQUEST ?? 0),
  stubborn: process.env.ORVANE_DEMO_STUBBORN === "1",
  slowFiles: Number(process.env.ORVANE_DEMO_SLOW_FILES ?? 0),
};
const showDraft = process.env.ORVANE_DEMO_DRAFT === "1";
let requests = 0;

if (!dataDir) {
  console.error("ORVANE_DESKTOP_DATA_DIR is not set; the desktop app starts this host.");
  process.exit(2);
}

if (process.env.ORVANE_DEMO_EXIT_AFTER_MS) {
  await new Promise((resolve) => setTimeout(resolve, Number(process.env.ORVANE_DEMO_EXIT_AFTER_MS)));
  process.exit(3);
}

const draftSection = `
    <label for="draft">Draft</label>
    <textarea id="draft"></textarea>
    <p class="visits" id="visits"></p>
    <script>
      let edited = false;
      document.getElementById("draft").addEventListener("input", () => { edited = true; });
      window.addEventListener("beforeunload", (event) => {
        if (!edited) return;
        event.preventDefault();
        event.returnValue = "";
      });
      const visits = Number(localStorage.getItem("visits") ?? 0) + 1;
      localStorage.setItem("visits", String(visits));
      document.getElementById("visits").textContent = "Visits on this origin: " + visits;
    </script>`;

const onboardingPage = `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Welcome to Orvane</title>
<style>
  :root { background: #fbfaf7; color-scheme: light; }
  * { box-sizing: border-box; }
  html, body { margin: 0; height: 100%; }
  body {
    font: 15px -apple-system, BlinkMacSystemFont, system-ui, sans-serif;
    color: #17181b;
    background: linear-gradient(135deg, #fdf5ec, #f6ecf7);
    display: grid;
    grid-template-rows: 52px 1fr;
    -webkit-font-smoothing: antialiased;
  }
  .titlebar {
    height: 52px;
    display: flex;
    align-items: center;
    justify-content: center;
    font-size: 13px;
    color: #6b6f78;
    user-select: none;
    -webkit-user-select: none;
    cursor: default;
  }
  main { display: grid; place-items: center; padding: 24px; }
  .card {
    max-width: 560px;
    background: #fff;
    border-radius: 20px;
    padding: 44px 48px 40px;
    box-shadow: 0 24px 60px rgba(23, 24, 27, 0.08), 0 2px 6px rgba(23, 24, 27, 0.05);
  }
  h1 { font: 400 38px/1.15 Georgia, "Times New Roman", serif; margin: 0 0 12px; }
  h2 { font: 400 19px/1.3 Georgia, "Times New Roman", serif; margin: 0 0 4px; }
  p { line-height: 1.6; margin: 0 0 20px; color: #3a3d44; }
  ol { list-style: none; padding: 0; margin: 0 0 28px; display: grid; gap: 16px; }
  li { display: grid; grid-template-columns: 32px 1fr; gap: 12px; align-items: start; }
  li p { margin: 0; font-size: 14px; }
  .step {
    width: 32px; height: 32px; border-radius: 50%;
    display: grid; place-items: center;
    background: #eef0fd; color: #5059e2; font-weight: 600;
  }
  button {
    font: inherit; font-weight: 600;
    color: #fff; background: #5059e2;
    border: 0; border-radius: 10px;
    padding: 12px 22px; cursor: pointer;
  }
  button:hover { background: #424bd0; }
  .version { margin-top: 18px; font-size: 12px; color: #6b6f78; }
  .opened { margin: 18px 0 0; font-size: 13px; }
  textarea { width: 100%; min-height: 60px; font: inherit; margin: 6px 0 4px; }
  .files { margin: 18px 0 0; font-size: 14px; }
  a { color: #5059e2; }
</style>
</head>
<body>
<header class="titlebar" id="titlebar">Orvane</header>
<main>
  <section class="card">
    <h1>Welcome to Orvane</h1>
    ${showDraft ? draftSection : ""}
    <p>Collaborative writing on your desktop: drafts, comments and edits from everyone on your
    team, together in one calm place.</p>
    <ol>
      <li><span class="step">1</span><div><h2>Start a draft</h2><p>Begin with a blank page or bring in a document you already have.</p></div></li>
      <li><span class="step">2</span><div><h2>Invite your co-writers</h2><p>Everyone writes in the same draft at the same time, and sees who is where.</p></div></li>
      <li><span class="step">3</span><div><h2>Shape it together</h2><p>Suggest, comment and resolve without losing a single version.</p></div></li>
    </ol>
    <button type="button">Create your first draft</button>
    <p class="opened" id="opened" hidden></p>
    <p class="files"><a href="/desktop/files">Files and exports</a></p>
    <div class="version">Orvane ${escapeHtml(appVersion)}</div>
  </section>
</main>
<script>
  // The desktop app hands over links of its scheme, given at its launch, as this event.
  window.addEventListener("orvane-desktop-link", (event) => {
    const opened = document.getElementById("opened");
    opened.textContent = "Opened from a link: " + event.detail.url;
    opened.hidden = false;
  });
  // The top bar moves the window when the desktop app offers its drag command.
  document.getElementById("titlebar").addEventListener("mousedown", (event) => {
    if (event.button === 0 && window.orvane && typeof window.orvane.invoke === "function") {
      window.orvane.invoke("start_dragging");
    }
  });
</script>
</body>
</html>
`;

// The sample document every way of saving it gives: the same bytes, long enough that a
// download of it is cut half way when the disk fills.
const sampleNotes = Array.from({ length: 1200 }, (_, index) =>
  `Line ${index + 1} of the sample notes: drafts, comments and edits, together in one calm place.\n`).join("");

const filesPage = `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Files and exports</title>
<style>
  body { font: 15px system-ui, sans-serif; color: #17181b; background: #fbfaf7; margin: 0; padding: 40px 48px; }
  h1 { font: 400 32px Georgia, serif; margin: 0 0 20px; }
  ul { list-style: none; padding: 0; display: grid; gap: 14px; }
  a { color: #5059e2; }
  button { font: inherit; color: #fff; background: #5059e2; border: 0; border-radius: 8px; padding: 8px 16px; }
</style>
</head>
<body>
<h1>Files and exports</h1>
<ul>
  <li><a href="/desktop/files/notes.txt">Download notes</a></li>
  <li><a href="/desktop/files/notes.txt?inline" download="notes.txt">Save notes</a></li>
  <li><button type="button" id="export">Export notes</button></li>
  <li><button type="button" id="notify">Notify me</button> <span id="notify-state">Notifications: not asked</span></li>
  <li><a id="elsewhere" href="#">Open this page on 127.0.0.1</a></li>
</ul>
<script>
  const notes = ${JSON.stringify(sampleNotes)};
  document.getElementById("export").addEventListener("click", () => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([notes], { type: "text/plain" }));
    link.download = "notes.txt";
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  });
  const state = document.getElementById("notify-state");
  document.getElementById("notify").addEventListener("click", async () => {
    const answer = await Notification.requestPermission();
    state.textContent = "Notifications: " + answer;
    if (answer !== "granted") return;
    const notice = new Notification("Draft saved", { body: "Your notes are safe." });
    notice.onclick = () => { state.textContent = "Notifications: clicked"; };
  });
  // The same page under another origin of the same host.
  document.getElementById("elsewhere").href = "http://127.0.0.1:" + location.port + "/desktop/files";
</script>
</body>
</html>
`;

// Sends a sample file as a download (an attachment) or, asked for "?inline", as a page.
function answerFile(request, response, inline) {
  const body = Buffer.from(sampleNotes);
  const headers = { "Content-Type": "text/plain; charset=utf-8", "Content-Length": body.length };
  if (!inline) headers["Content-Disposition"] = 'attachment; filename="notes.txt"';
  response.writeHead(200, headers);
  const half = Math.floor(body.length / 2);
  response.write(body.subarray(0, half));
  setTimeout(() => {
    response.end(body.subarray(half), () => console.log(`sent notes.txt at ${process.hrtime.bigint()} ns`));
  }, misbehave.slowFiles);
}

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function answerHealth(request, response) {
  if (misbehave.neverHealthy) {
    response.writeHead(503, { "Content-Type": "text/plain" });
    response.end("starting\n");
    return;
  }
  if (misbehave.pieces) {
    const socket = response.socket;
    socket.write("HTTP/1.1 2");
    setTimeout(() => {
      socket.end("00 OK\r\nContent-Type: text/plain\r\nContent-Length: 3\r\nConnection: close\r\n\r\nok\n");
    }, 50);
    return;
  }
  response.writeHead(200, { "Content-Type": "text/plain" });
  response.end("ok\n");
}

const server = createServer((request, response) => {
  console.log(`${request.method} ${request.url} ${request.headers.host ?? "-"}`);
  requests += 1;
  if (requests === misbehave.exitOnRequest) {
    console.log(`exiting on request ${requests}`);
    process.exit(3);
  }
  const path = new URL(request.url, "http://localhost").pathname;
  if (request.method === "GET" && path === "/api/health") {
    answerHealth(request, response);
  } else if (request.method === "GET" && path === "/desktop/onboarding") {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(onboardingPage);
  } else if (request.method === "GET" && path === "/desktop/files") {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(filesPage);
  } else if (request.method === "GET" && path === "/desktop/files/notes.txt") {
    answerFile(request, response, new URL(request.url, "http://localhost").searchParams.has("inline"));
  } else {
    response.writeHead(404, { "Content-Type": "text/plain" });
    response.end("not found\n");
  }
});

// Written whole to a temporary file and renamed, so a reader never sees half of it.
function writeHostJson(port) {
  const target = join(dataDir, "host.json");
  const temporary = `${target}.${process.pid}.tmp`;
  const document = misbehave.badPort ? `{"port":"${port}"}` : JSON.stringify({ port });
  writeFileSync(temporary, document + "\n", { mode: 0o600 });
  renameSync(temporary, target);
}

// The desktop app offers the port of the host before this one: listening there again keeps
// the page's origin, and with it the page's own storage, from one start to the next. A port
// that is taken, or none offered, gives a free one.
function preferredPort() {
  const text = process.env.ORVANE_DESKTOP_PREFERRED_PORT ?? "";
  const port = Number(text);
  return /^[0-9]{1,5}$/.test(text) && port >= 1 && port <= 65535 ? port : 0;
}

function listen(port) {
  const onListening = () => {
    server.removeListener("error", onError);
    const { port: listening } = server.address();
    writeHostJson(listening);
    console.log(`listening on 127.0.0.1:${listening}`);
    if (misbehave.exitCode !== undefined) process.exit(Number(misbehave.exitCode));
  };
  const onError = (error) => {
    server.removeListener("listening", onListening);
    if (port === 0) throw error;
    console.log(`port ${port} is not free (${error.code}); taking another`);
    listen(0);
  };
  server.once("error", onError);
  server.once("listening", onListening);
  server.listen(port, "127.0.0.1");
}

listen(preferredPort());

function startStubbornHelpers() {
  const loop = "trap '' TERM; while :; do sleep 1; done";
  for (const detached of [false, true]) {
    const helper = spawn("/bin/sh", ["-c", loop], { detached, stdio: "ignore" });
    console.log(`helper ${helper.pid}${detached ? " in a session of its own" : ""}`);
  }
}

if (misbehave.stubborn) {
  startStubbornHelpers();
  process.on("SIGTERM", () => console.log("ignoring SIGTERM"));
} else {
  process.on("SIGTERM", () => {
    server.close();
    process.exit(0);
  });
}
