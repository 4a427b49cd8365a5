// A live-TV provider on 127.0.0.1 for the live screen's browser tests: an
// M3U list whose header names an XMLTV guide, a small generated guide around
// the current time, media streams made with ffmpeg, a catch-up archive, a
// stream that ends every few seconds and one that answers 404.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, renameSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';

const HALF_HOUR = 1800;

// Clips made once per machine (kept in the temporary folder): a long one for
// steady channels and the archive, a short one for the stream that drops.
export function makeClips(dir = path.join(tmpdir(), 'orvane-e2e-media')) {
  mkdirSync(dir, { recursive: true });
  const clips = { long: path.join(dir, 'long-40s.ts'), short: path.join(dir, 'short-3s.ts') };
  const make = (file, secs, tone) => {
    if (existsSync(file)) return;
    // Each process writes its own file and renames it: two test files may
    // make the clips at the same time.
    const tmp = `${file}.${process.pid}.part.ts`;
    const run = spawnSync('ffmpeg', [
      '-nostdin', '-loglevel', 'error', '-y',
      '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25',
      '-f', 'lavfi', '-i', `sine=frequency=${tone}`,
      '-t', String(secs), '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '25', '-pix_fmt', 'yuv420p',
      '-c:a', 'aac', '-f', 'mpegts', tmp,
    ]);
    if (run.status !== 0) throw new Error(`ffmpeg failed: ${run.stderr}`);
    renameSync(tmp, file);
  };
  make(clips.long, 40, 440);
  make(clips.short, 3, 660);
  return clips;
}

// The channels of the list. `stream` picks the answer of the fake: a steady
// clip, the clip that ends after 3 seconds, or a 404.
export const LIVE_CHANNELS = [
  { id: 'tf1.fr', name: 'TF1 HD', group: 'France', number: 1, stream: 'long', archive: true },
  { id: 'fr2.fr', name: 'France 2', group: 'France', number: 2, stream: 'long', archive: false },
  { id: 'arte.fr', name: 'Arte', group: 'France', number: 7, stream: 'long', archive: true },
  { id: 'm6.fr', name: 'M6 FHD', group: 'France', number: 6, stream: 'long', archive: false },
  { id: 'sport1', name: 'Sport 1', group: 'Sport', number: 20, stream: 'short', archive: false },
  { id: 'lost', name: 'Chaîne perdue', group: 'Sport', number: null, stream: 'missing', archive: false },
  { id: 'info', name: 'Info Continu', group: 'Info', number: 15, stream: 'long', archive: false },
  { id: 'zik', name: 'Zik Hits', group: 'Musique', number: null, stream: 'long', archive: false },
];

// The start of the generated guide: the current half hour, minus six hours.
export function guideStart(nowSecs = Math.floor(Date.now() / 1000)) {
  return Math.floor(nowSecs / HALF_HOUR) * HALF_HOUR - 6 * 3600;
}

const xmltvTime = (secs) => `${new Date(secs * 1000).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;
const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// Programmes of half an hour from six hours ago to two days ahead, titled
// "<channel> · <index>", the index counted from the guide start.
export function programmeTitle(channel, index) {
  return `${channel.name.replace(/ (HD|FHD)$/, '')} · ${index}`;
}

// `slots` programmes of `length` seconds each from `start`.
export function guideXml(channels, start = guideStart(), { slots = (6 + 48) * 2, length = HALF_HOUR } = {}) {
  const out = ['<?xml version="1.0" encoding="UTF-8"?>', '<tv generator-info-name="orvane-e2e">'];
  for (const c of channels) out.push(`<channel id="${esc(c.id)}"><display-name>${esc(c.name)}</display-name></channel>`);
  for (const c of channels) {
    if (c.noGuide) continue;
    for (let i = 0; i < slots; i++) {
      const from = start + i * length;
      out.push(
        `<programme start="${xmltvTime(from)}" stop="${xmltvTime(from + length)}" channel="${esc(c.id)}">` +
          `<title>${esc(programmeTitle(c, i))}</title><desc>Résumé ${i} de ${esc(c.name)}.</desc>` +
          `<category>Magazine</category></programme>`,
      );
    }
  }
  out.push('</tv>', '');
  return out.join('\n');
}

export function m3uList(base, channels) {
  const lines = [`#EXTM3U url-tvg="${base}/guide.xml"`];
  for (const c of channels) {
    const attrs = [`tvg-id="${c.id}"`, `group-title="${c.group}"`];
    if (c.number !== null && c.number !== undefined) attrs.push(`tvg-chno="${c.number}"`);
    if (c.archive) attrs.push('catchup="default"', `catchup-source="${base}/archive/${c.id}.ts?utc={utc}&utcend={utcend}"`, 'catchup-days="3"');
    lines.push(`#EXTINF:-1 ${attrs.join(' ')},${c.name}`, `${base}/live/${c.id}.ts`);
  }
  lines.push('');
  return lines.join('\n');
}

// Starts the provider; answers {base, listUrl, requests, stop}.
export function startLiveProvider({ channels = LIVE_CHANNELS, clips = makeClips(), start = guideStart(), guide = {} } = {}) {
  const requests = [];
  const bytes = { long: readFileSync(clips.long), short: readFileSync(clips.short) };
  const byId = new Map(channels.map((c) => [c.id, c]));
  let base = '';
  let guideText = null;
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    requests.push(req.url);
    const send = (status, type, body) => {
      res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(body) });
      res.end(req.method === 'HEAD' ? undefined : body);
    };
    if (url.pathname === '/list.m3u') return send(200, 'audio/x-mpegurl', m3uList(base, channels));
    if (url.pathname === '/guide.xml') return send(200, 'application/xml', (guideText ??= guideXml(channels, start, guide)));
    const live = url.pathname.match(/^\/(live|archive)\/(.+)\.ts$/);
    const channel = live && byId.get(decodeURIComponent(live[2]));
    if (channel && (live[1] === 'archive' || channel.stream !== 'missing')) {
      return send(200, 'video/mp2t', live[1] === 'archive' ? bytes.long : bytes[channel.stream]);
    }
    return send(404, 'text/plain', 'not found');
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      base = `http://127.0.0.1:${server.address().port}`;
      resolve({
        base,
        listUrl: `${base}/list.m3u`,
        requests,
        stop: () =>
          new Promise((r) => {
            server.closeAllConnections?.();
            server.close(() => r());
          }),
      });
    });
  });
}
