// Driving the remote-control layouts like a user with a remote: keys with
// the pause a thumb leaves between presses, the remote's own keys (Guide,
// colour keys) through the host's key entry, and where the focus is.
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { LIVE_CHANNELS, m3uList, makeClips } from './live_provider.mjs';

const KEYBOARD = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Enter', 'Escape', 'PageUp', 'PageDown', 'ContextMenu', ' ']);

export function remote(page) {
  const press = async (key, times = 1) => {
    for (let i = 0; i < times; i++) {
      if (KEYBOARD.has(key) || /^[0-9]$/.test(key)) await page.keyboard.press(key);
      else await page.evaluate((k) => window.__orvaneKey(k), key);
      // The burst filter drops the same key again within 90 ms.
      await page.waitForTimeout(130);
    }
  };
  const focused = () =>
    page.evaluate(() => {
      const el = document.activeElement;
      return el ? { text: el.textContent?.trim() ?? '', data: { ...el.dataset }, lang: el.getAttribute('lang') } : null;
    });
  return { press, focused };
}

// A provider of live channels (the live provider's) and a few films, all on
// 127.0.0.1: the list names the live provider's streams and guide, and the
// films are served from the clip.
export function startFilmsAndLive(liveBase, films = ['Le Grand Voyage', 'Nuit Blanche', 'Zéro Absolu']) {
  const clip = readFileSync(makeClips().long);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/list.m3u') {
      const base = `http://127.0.0.1:${server.address().port}`;
      const lines = [m3uList(liveBase, LIVE_CHANNELS).trimEnd()];
      films.forEach((name, i) => lines.push(`#EXTINF:-1 group-title="Films FR",${name}`, `${base}/movie/u/p/${i + 1}.mp4`));
      res.writeHead(200, { 'Content-Type': 'audio/x-mpegurl' });
      res.end(`${lines.join('\n')}\n`);
      return;
    }
    if (url.pathname.startsWith('/movie/')) {
      res.writeHead(200, { 'Content-Type': 'video/mp2t', 'Content-Length': clip.length });
      res.end(req.method === 'HEAD' ? undefined : clip);
      return;
    }
    res.writeHead(404).end();
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => {
      const base = `http://127.0.0.1:${server.address().port}`;
      resolve({ listUrl: `${base}/list.m3u`, stop: () => new Promise((r) => (server.closeAllConnections?.(), server.close(() => r()))) });
    }),
  );
}
