// Shared pieces of the browser tests: a fresh home for the program, the
// program in headless mode, Debian's chromium through playwright-core, a
// small fake provider on 127.0.0.1, and screenshots as test artefacts.
import { spawn } from 'node:child_process';
import { after, before } from 'node:test';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../../web/package.json'));
const { chromium } = require('playwright-core');

export const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
];

// A scratch home: XDG folders for the program and a profile for chromium.
export function freshHome(prefix = 'orvane-e2e-') {
  const home = mkdtempSync(path.join(tmpdir(), prefix));
  for (const d of ['data', 'config', 'cache', 'run']) mkdirSync(path.join(home, d), { recursive: true, mode: 0o700 });
  return {
    home,
    env: {
      ...process.env,
      XDG_DATA_HOME: path.join(home, 'data'),
      XDG_CONFIG_HOME: path.join(home, 'config'),
      XDG_CACHE_HOME: path.join(home, 'cache'),
      XDG_RUNTIME_DIR: path.join(home, 'run'),
    },
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

// Starts `orvane-player --headless` on a home (with `args` after it, such as
// a port); answers {url, stop}.
export function startHeadless(env, bin = process.env.ORVANE_PLAYER_BIN, args = []) {
  if (!bin) throw new Error('ORVANE_PLAYER_BIN must name the built program');
  const server = spawn(bin, ['--headless', ...args], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const stop = async () => {
    if (server.exitCode !== null || server.signalCode !== null) return;
    const ended = new Promise((r) => server.once('exit', r));
    server.kill('SIGTERM');
    await ended;
  };
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`no address printed: ${out}`)), 30000);
    server.on('exit', (code) => reject(new Error(`server ended with ${code}: ${out}`)));
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/^ORVANE_HEADLESS_URL=(\S+)$/m);
      if (m) {
        clearTimeout(timer);
        resolve({ url: m[1], stop, process: server });
      }
    });
  });
}

export async function launchBrowser(home, viewport = { width: 1280, height: 800 }) {
  return chromium.launchPersistentContext(path.join(home, 'chromium'), {
    executablePath: '/usr/bin/chromium',
    args: CHROMIUM_ARGS,
    viewport,
  });
}

// Collects the page's uncaught errors, for a test to assert there are none.
export function watchErrors(page) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  return errors;
}

// Saves a screenshot under the artefact folder (ORVANE_E2E_ARTIFACTS, or a
// folder in the system's temporary folder); answers its path.
export async function screenshot(page, name) {
  const dir = process.env.ORVANE_E2E_ARTIFACTS || path.join(tmpdir(), 'orvane-e2e-artifacts');
  mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${name}.png`);
  await page.screenshot({ path: file });
  return file;
}

// A small provider on 127.0.0.1: M3U lists by path, or a function of the
// request's URL answering the text or a JSON value. Answers {base, stop, requests}.
export function startFakeProvider(lists = {}) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const url = new URL(req.url, 'http://x');
    const route = lists[url.pathname];
    const body = typeof route === 'function' ? route(url) : route;
    if (body === undefined) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    const json = typeof body !== 'string';
    res.writeHead(200, { 'Content-Type': json ? 'application/json' : 'audio/x-mpegurl' });
    res.end(json ? JSON.stringify(body) : body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        base: `http://127.0.0.1:${port}`,
        requests,
        stop: () => new Promise((r) => server.close(() => r())),
      });
    });
  });
}

export const SAMPLE_M3U = [
  '#EXTM3U',
  '#EXTINF:-1 tvg-id="tf1.fr" group-title="France",TF1 HD',
  'http://127.0.0.1:9/live/tf1.ts',
  '#EXTINF:-1 tvg-id="fr2.fr" group-title="France",France 2',
  'http://127.0.0.1:9/live/fr2.ts',
  '#EXTINF:-1 group-title="Sport",Sport 1',
  'http://127.0.0.1:9/live/sport1.ts',
  '',
].join('\n');

// One program on a fresh home and one browser for a test file, with a fake
// provider serving `routes` when given; all stopped after the file. Answers
// an object whose members are set once the file's set-up has run.
export function useHeadlessApp(routes = null) {
  const app = { scratch: freshHome(), server: null, provider: null, context: null };
  before(async () => {
    if (routes) app.provider = await startFakeProvider(routes);
    app.server = await startHeadless(app.scratch.env);
    app.context = await launchBrowser(app.scratch.home);
  });
  after(async () => {
    await app.context?.close();
    await app.server?.stop();
    await app.provider?.stop();
    app.scratch.remove();
  });
  return app;
}
