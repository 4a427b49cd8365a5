// Films, series and the global search in Debian's chromium against
// `orvane-player --headless`: an M3U list of a channel, films and episodes
// with its guide, served by a fake provider (with a short generated video),
// TMDB played by a fake server; browse by category and sort, a detail with
// TMDB's facts, play a film and resume it, pick an episode and mark it seen,
// search by title, in the guide and by actor, and the films grid after
// 10,000 titles.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {
  freshHome, launchBrowser, screenshot, startHeadless, watchErrors,
} from './support/harness.mjs';

const scratch = freshHome('orvane-e2e-vod-');
let server;
let provider;
let tmdb;
let context;
let page;
let errors;

// A 40-second test picture, made once for the whole file.
function makeVideo() {
  const file = path.join(scratch.home, 'film.mp4');
  execFileSync('ffmpeg', [
    '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25', 
    '-t', '40', '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '25', '-pix_fmt', 'yuv420p', '-movflags', '+faststart', file,
  ]);
  return readFileSync(file);
}

// Plain coloured posters, 2:3.
function makePosters() {
  const posters = {};
  for (const [name, colour] of [['1', 'teal'], ['2', 'maroon'], ['3', 'olive'], ['s', 'navy']]) {
    const file = path.join(scratch.home, `poster-${name}.png`);
    execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=${colour}:s=200x300`, '-frames:v', '1', file]);
    posters[`/posters/${name}.png`] = readFileSync(file);
  }
  return posters;
}

// Serves the lists (made from the server's own address) and any /movie/ or
// /series/ address as the video, with ranges.
function startProvider(video, posters) {
  let lists = {};
  const requests = [];
  const srv = http.createServer((req, res) => {
    requests.push(req.url);
    const url = new URL(req.url, 'http://x');
    if (lists[url.pathname] !== undefined) {
      res.writeHead(200, { 'Content-Type': 'audio/x-mpegurl' });
      res.end(lists[url.pathname]);
      return;
    }
    if (posters[url.pathname]) {
      res.writeHead(200, { 'Content-Type': 'image/png' });
      res.end(posters[url.pathname]);
      return;
    }
    if (url.pathname === '/guide.xml') {
      res.writeHead(200, { 'Content-Type': 'application/xml' });
      res.end(guide());
      return;
    }
    if (url.pathname.startsWith('/movie/') || url.pathname.startsWith('/series/') || url.pathname.startsWith('/live/')) {
      const range = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range ?? '');
      if (range) {
        const start = Number(range[1]);
        const end = range[2] ? Math.min(Number(range[2]), video.length - 1) : video.length - 1;
        res.writeHead(206, {
          'Content-Type': 'video/mp4', 'Accept-Ranges': 'bytes', 'Content-Length': end - start + 1,
          'Content-Range': `bytes ${start}-${end}/${video.length}`,
        });
        res.end(video.subarray(start, end + 1));
      } else {
        res.writeHead(200, { 'Content-Type': 'video/mp4', 'Accept-Ranges': 'bytes', 'Content-Length': video.length });
        res.end(video);
      }
      return;
    }
    res.writeHead(404);
    res.end();
  });
  return new Promise((resolve) => srv.listen(0, '127.0.0.1', () => {
    const base = `http://127.0.0.1:${srv.address().port}`;
    lists = { '/list.m3u': catalogue(base), '/big.m3u': bigCatalogue(base) };
    resolve({ base, requests, stop: () => new Promise((r) => srv.close(() => r())) });
  }));
}

// TMDB: a search that finds one film, and its details.
function startTmdb() {
  const requests = [];
  const srv = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    requests.push(url.pathname);
    let body = null;
    if (url.pathname === '/3/search/movie') body = { results: url.searchParams.get('query') === 'Le Grand Voyage' ? [{ id: 4242 }] : [] };
    else if (url.pathname === '/3/search/tv') body = { results: [] };
    else if (url.pathname === '/3/search/person') body = { results: url.searchParams.get('query') === 'Alice Martin' ? [{ id: 77, name: 'Alice Martin' }] : [] };
    else if (url.pathname === '/3/person/77/combined_credits') {
      body = { cast: [{ media_type: 'movie', title: 'Le Grand Voyage', original_title: 'Le Grand Voyage', popularity: 12 }] };
    }
    else if (url.pathname === '/3/movie/4242') {
      body = {
        id: 4242, title: 'Le Grand Voyage (TMDB)', overview: 'Un <b>voyage</b> raconté par TMDB.', runtime: 101, vote_average: 7.25,
        genres: [{ name: 'Aventure' }, { name: 'Drame' }],
        credits: { cast: [{ name: 'Alice Martin' }, { name: 'Bruno Petit' }], crew: [{ job: 'Director', name: 'Claire Dubois' }] },
        videos: { results: [{ site: 'YouTube', type: 'Trailer', key: 'dQw4w9WgXcQ' }] },
      };
    }
    res.writeHead(body ? 200 : 404, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body ?? { status_message: 'not found' }));
  });
  return new Promise((resolve) => srv.listen(0, '127.0.0.1', () => resolve({
    base: `http://127.0.0.1:${srv.address().port}`, requests, stop: () => new Promise((r) => srv.close(() => r())),
  })));
}

function catalogue(base) {
  const logo = (n) => (n <= 3 ? ` tvg-logo="${base}/posters/${n}.png"` : '');
  const film = (name, group, n) => [`#EXTINF:-1${logo(n)} group-title="${group}",${name}`, `${base}/movie/u/p/${n}.mp4`];
  const episode = (series, s, e, title, n) => [
    `#EXTINF:-1 tvg-logo="${base}/posters/s.png" group-title="Séries FR",${series} S0${s}E0${e} ${title}`, `${base}/series/u/p/${n}.mp4`,
  ];
  return [
    `#EXTM3U url-tvg="${base}/guide.xml"`,
    '#EXTINF:-1 tvg-id="cine.fr" group-title="Cinéma",Ciné Club',
    `${base}/live/cine.ts`,
    ...film('Le Grand Voyage', 'Films Aventure', 1),
    ...film('Zorro revient', 'Films Aventure', 2),
    ...film('Amour de printemps', 'Films Drame', 3),
    ...film('Minuit à Lyon', 'Films Drame', 4),
    ...episode('Les Voisins', 1, 1, 'Pilote', 11),
    ...episode('Les Voisins', 1, 2, 'La fête', 12),
    ...episode('Les Voisins', 2, 1, 'Retour', 13),
    '',
  ].join('\n');
}

// The channel's guide: a programme on now and one that has ended.
function guide() {
  const at = (offsetMin) => {
    const d = new Date(Date.now() + offsetMin * 60000);
    const p = (n) => String(n).padStart(2, '0');
    return `${d.getUTCFullYear()}${p(d.getUTCMonth() + 1)}${p(d.getUTCDate())}${p(d.getUTCHours())}${p(d.getUTCMinutes())}00 +0000`;
  };
  return `<?xml version="1.0" encoding="UTF-8"?>
<tv>
  <channel id="cine.fr"><display-name>Ciné Club</display-name></channel>
  <programme channel="cine.fr" start="${at(-180)}" stop="${at(-120)}"><title>Journal du matin</title></programme>
  <programme channel="cine.fr" start="${at(-30)}" stop="${at(30)}"><title>Magazine du cinéma</title><category>Cinéma</category></programme>
</tv>
`;
}

function bigCatalogue(base) {
  const lines = ['#EXTM3U'];
  for (let i = 0; i < 10000; i++) lines.push(`#EXTINF:-1 group-title="Grand catalogue",Titre ${String(i).padStart(5, '0')}`, `${base}/movie/u/p/big${i}.mp4`);
  return `${lines.join('\n')}\n`;
}

const store = (fn, arg) => page.evaluate(fn, arg);
const titles = () => page.locator('.vod-card-title').allInnerTexts();

// Waits until the player reports a position of at least `secs`; a time-out
// names what the player last reported.
async function playedPast(secs) {
  try {
    await page.waitForFunction((s) => (window.__korvalink.store.getState().player?.timePos ?? 0) >= s, secs, { timeout: 30000 });
  } catch (e) {
    const state = await store(() => {
      const s = window.__korvalink.store.getState();
      return { playing: s.playing, player: s.player, error: s.lastPlayerError, toasts: s.toasts };
    });
    throw new Error(`${e.message}: ${JSON.stringify(state)}`);
  }
}

before(async () => {
  provider = await startProvider(makeVideo(), makePosters());
  tmdb = await startTmdb();
  server = await startHeadless({ ...scratch.env, ORVANE_TMDB_BASE_URL: `${tmdb.base}/3` });
  context = await launchBrowser(scratch.home);
  page = await context.newPage();
  errors = watchErrors(page);
  await page.goto(server.url);
  await page.waitForFunction(() => window.__orvaneReady === true, null, { timeout: 15000 });
  await store((url) => window.__korvalink.api.addPlaylist({ name: 'Vidéothèque', kind: 'm3u', m3uUrl: url }), `${provider.base}/list.m3u`);
  await page.locator('.app[data-layout="desktop"]').waitFor({ timeout: 20000 });
  await store(() => {
    const s = window.__korvalink.store.getState();
    return s.setSettings((cur) => ({ ...cur, metadata: { ...cur.metadata, tmdbApiKey: 'cle-de-test' } }));
  });
});

after(async () => {
  await context?.close();
  await server?.stop();
  await provider?.stop();
  await tmdb?.stop();
  scratch.remove();
});

test('films: browse, sort and choose a category; a detail shows TMDB facts as text', async () => {
  await page.getByRole('tab', { name: 'Films' }).click();
  const screen = page.locator('[data-screen="movies"]');
  await screen.locator('.vod-card').first().waitFor();
  assert.equal(await screen.locator('h2').innerText(), 'Tous les films');
  assert.equal(await screen.locator('.vod-count').innerText(), '4 films');
  await screen.locator('select').selectOption({ label: 'Nom A→Z' });
  await page.waitForFunction(() => document.querySelector('.vod-card-title')?.textContent === 'Amour de printemps');
  assert.deepEqual(await titles(), ['Amour de printemps', 'Le Grand Voyage', 'Minuit à Lyon', 'Zorro revient']);
  await screen.locator('select').selectOption({ label: 'Nom Z→A' });
  await page.waitForFunction(() => document.querySelector('.vod-card-title')?.textContent === 'Zorro revient');

  // A category of the sidebar.
  await page.locator('[data-screen="sidebar"]').getByText('Films Drame', { exact: true }).click();
  await screen.locator('h2', { hasText: 'Films Drame' }).waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.vod-card').length === 2);
  assert.deepEqual((await titles()).sort(), ['Amour de printemps', 'Minuit à Lyon']);
  await screen.locator('input[type="search"]').fill('minu');
  await page.waitForFunction(() => document.querySelectorAll('.vod-card').length === 1);
  assert.deepEqual(await titles(), ['Minuit à Lyon']);
  await screen.locator('input[type="search"]').fill('');
  await page.locator('[data-screen="sidebar"]').getByText('Tous les films', { exact: true }).click();
  await page.waitForFunction(() => document.querySelectorAll('.vod-card').length === 4);
  await screenshot(page, 'vod-films-grid');

  await screen.locator('.vod-card', { hasText: 'Le Grand Voyage' }).click();
  const detail = page.locator('[data-screen="detail"]');
  await detail.locator('h1', { hasText: 'Le Grand Voyage (TMDB)' }).waitFor({ timeout: 15000 });
  assert.equal(await screen.locator('.vod-main').isHidden(), true);
  // Markup in TMDB's text stays text.
  assert.equal(await detail.locator('.title-plot').innerText(), 'Un <b>voyage</b> raconté par TMDB.');
  assert.equal(await detail.locator('.title-plot b').count(), 0);
  assert.match(await detail.locator('.title-facts').innerText(), /1:41:00[\s\S]*Aventure, Drame[\s\S]*TMDB 7\.3/);
  assert.match(await detail.innerText(), /Réalisation :\s*Claire Dubois/);
  assert.match(await detail.innerText(), /Distribution :\s*Alice Martin, Bruno Petit/);
  assert.equal(await detail.getByRole('button', { name: 'Bande-annonce' }).count(), 1);
  // No external player is configured.
  assert.equal(await detail.getByRole('button', { name: 'Lecteur externe' }).count(), 0);
  assert.ok(tmdb.requests.includes('/3/search/movie') && tmdb.requests.includes('/3/movie/4242'));
  await screenshot(page, 'vod-film-detail');
  assert.deepEqual(errors, []);
});

test('a film plays, its position is kept when it stops, and it resumes from a saved position', async () => {
  const detail = page.locator('[data-screen="detail"]');
  await detail.getByRole('button', { name: 'Lire' }).click();
  const area = page.locator('.vod-player');
  await area.locator('strong', { hasText: 'Le Grand Voyage' }).waitFor();
  await playedPast(4);
  await screenshot(page, 'vod-film-playing');
  await area.getByRole('button', { name: 'Retour' }).click();
  await area.waitFor({ state: 'detached' });
  // The position is saved when the film stops, and turns "Lire" into
  // "Reprendre". (The stop's save and the detail's reload travel side by
  // side: the reload is asked again once the save has landed.)
  const id = await store(() => window.__korvalink.store.getState().detail.id);
  await page.waitForFunction(async (movieId) => (await window.__korvalink.api.getMovie(movieId, false)).progress > 0.05, id);
  await store(() => window.dispatchEvent(new CustomEvent('orvane:progress', { detail: null })));
  await detail.getByRole('button', { name: 'Reprendre' }).waitFor({ timeout: 10000 });

  await store((movieId) => window.__korvalink.api.setProgress('movie', movieId, 32, 40), id);
  await store(() => window.dispatchEvent(new CustomEvent('orvane:progress', { detail: null })));
  await detail.getByRole('button', { name: 'Reprendre' }).click();
  // The player starts from the saved position, not from the start.
  await playedPast(25);
  await area.getByRole('button', { name: 'Retour' }).click();
  await area.waitFor({ state: 'detached' });
  await detail.getByRole('button', { name: 'Retour' }).click();
  await page.locator('[data-screen="movies"] .vod-card').first().waitFor();
  // The card shows its progress after the stop.
  const bar = page.locator('.vod-card', { hasText: 'Le Grand Voyage' }).locator('.vod-progress span');
  await bar.waitFor();
  assert.deepEqual(errors, []);
});

test('series: the picker chooses a season, plays an episode and marks one seen', async () => {
  await page.getByRole('tab', { name: 'Séries' }).click();
  const screen = page.locator('[data-screen="series"]');
  await screen.locator('.vod-card', { hasText: 'Les Voisins' }).click();
  const detail = page.locator('[data-screen="detail"]');
  await detail.locator('h1', { hasText: 'Les Voisins' }).waitFor();
  assert.match(await detail.locator('.title-facts').innerText(), /2 saison\(s\) · 3 épisodes/);
  await detail.getByRole('button', { name: 'Lire S1E1' }).waitFor();
  await detail.getByRole('button', { name: "Choisir l'épisode" }).click();
  const picker = page.locator('[data-screen="episodes"]');
  await picker.locator('.picker-season', { hasText: 'Saison 1' }).waitFor();
  assert.deepEqual(await picker.locator('.picker-season').allInnerTexts(), ['Saison 1\n0/2', 'Saison 2\n0/1']);
  assert.deepEqual(await picker.locator('.episode-title').allInnerTexts(), ['1. Pilote', '2. La fête']);

  // Mark the pilot seen: its row and the season count follow.
  await picker.locator('.episode-row', { hasText: 'Pilote' }).getByTitle('Marquer comme vu').click();
  await picker.locator('.picker-season', { hasText: '1/2' }).waitFor();
  await picker.locator('.episode-row', { hasText: 'Pilote' }).getByTitle('Marquer comme non vu').waitFor();
  await screenshot(page, 'vod-episode-picker');
  // After the pilot, the main view offers the second episode.
  await picker.getByRole('button', { name: 'Retour', exact: true }).click();
  await detail.getByRole('button', { name: 'Lire S1E2' }).waitFor();
  await detail.getByRole('button', { name: "Choisir l'épisode" }).click();

  // The chosen season stays across reloads of the picker.
  await picker.locator('.picker-season', { hasText: 'Saison 2' }).click();
  assert.deepEqual(await picker.locator('.episode-title').allInnerTexts(), ['1. Retour']);
  await picker.locator('.episode-row', { hasText: 'Retour' }).click();
  const area = page.locator('.vod-player');
  await area.locator('strong', { hasText: 'Retour' }).waitFor();
  await playedPast(4);
  const episodeId = await store(() => window.__korvalink.store.getState().playing.id);
  await area.getByRole('button', { name: 'Retour' }).click();
  await area.waitFor({ state: 'detached' });
  await page.waitForFunction(async (id) => ((await window.__korvalink.api.getProgress('episode', id)) ?? [0])[0] > 3, episodeId);
  await store(() => window.dispatchEvent(new CustomEvent('orvane:progress', { detail: null })));
  await picker.locator('.picker-season.active', { hasText: 'Saison 2' }).waitFor();
  await picker.getByRole('button', { name: 'Retour', exact: true }).click();
  // The episode started last is offered next.
  await detail.getByRole('button', { name: /S2E1$/ }).waitFor();
  assert.deepEqual(errors, []);
});

test('global search: by title, in the guide and by actor, each hit opening what it names', async () => {
  const search = page.locator('[data-screen="search"]');
  const openSearch = async () => {
    await page.locator('[data-screen="topbar"]').getByRole('button', { name: 'Recherche globale' }).click();
    await search.waitFor();
  };

  // By title: a film opens its detail over the films screen.
  await openSearch();
  await search.locator('input').fill('grand voy');
  await search.getByRole('tab', { name: 'Films (1)' }).waitFor();
  assert.equal(await search.getByRole('tab', { name: /^Tout/ }).innerText(), 'Tout (1)');
  await screenshot(page, 'search-title');
  await search.locator('.search-row', { hasText: 'Le Grand Voyage' }).click();
  await search.waitFor({ state: 'detached' });
  await page.locator('[data-screen="movies"] [data-screen="detail"] h1', { hasText: 'Le Grand Voyage' }).waitFor();

  // In the guide: the programme on now plays its channel live.
  await page.waitForFunction(async () => {
    const s = window.__korvalink.store.getState();
    return (await window.__korvalink.api.searchEpg(s.playlistId, 'Magazine', 5)).length > 0;
  }, null, { timeout: 30000 });
  await openSearch();
  await search.locator('input').fill('Magazine');
  await search.getByRole('tab', { name: 'Guide TV (1)' }).click();
  await search.locator('.search-row', { hasText: 'Magazine du cinéma' }).waitFor();
  assert.match(await search.locator('.search-row small').innerText(), /^Ciné Club · .* · Cinéma$/);
  await screenshot(page, 'search-guide');
  await search.locator('.search-row', { hasText: 'Magazine du cinéma' }).click();
  await search.waitFor({ state: 'detached' });
  await page.waitForFunction(() => {
    const s = window.__korvalink.store.getState();
    return s.tab === 'live' && s.playing?.kind === 'live' && s.playing.title === 'Ciné Club';
  });
  await store(() => window.__korvalink.player.stop());

  // By actor: TMDB's credits of the person find the film in the list.
  await openSearch();
  await search.getByRole('button', { name: 'Acteur' }).click();
  await search.locator('input').fill('Alice Martin');
  await search.locator('.search-row', { hasText: 'Le Grand Voyage' }).waitFor();
  assert.equal(await search.getByRole('tab', { name: /^Guide TV/ }).innerText(), 'Guide TV (0)');
  await screenshot(page, 'search-actor');
  await search.locator('.search-row', { hasText: 'Le Grand Voyage' }).click();
  await page.locator('[data-screen="movies"] [data-screen="detail"] h1', { hasText: 'Le Grand Voyage' }).waitFor();
  await page.locator('[data-screen="detail"]').getByRole('button', { name: 'Retour' }).click();
  assert.deepEqual(errors, []);
});

test('the films grid stays responsive after scrolling through 10,000 titles', async () => {
  await page.getByRole('tab', { name: 'Films' }).click();
  await store(async (url) => {
    await window.__korvalink.api.addPlaylist({ name: 'Grand catalogue', kind: 'm3u', m3uUrl: url });
  }, `${provider.base}/big.m3u`);
  const id = await page.waitForFunction(
    () => window.__korvalink.store.getState().playlists.find((p) => p.name === 'Grand catalogue' && p.movieCount >= 10000)?.id,
    null,
    { timeout: 60000 },
  ).then((h) => h.jsonValue());
  await store((pid) => window.__korvalink.store.getState().selectPlaylist(pid), id);
  const screen = page.locator('[data-screen="movies"]');
  await screen.locator('.vod-count', { hasText: '10000 films' }).waitFor({ timeout: 20000 });

  // Count the list requests the page sends while it scrolls to the end.
  const asked = [];
  page.on('request', (r) => {
    const body = r.postData() ?? '';
    if (body.includes('"get_movies"')) asked.push(JSON.parse(body).args.q.offset);
  });
  const started = Date.now();
  let steps = 0;
  const loaded = () => page.locator('.vod-grid').getAttribute('data-loaded').then(Number);
  let count = await loaded();
  while (count < 10000) {
    await page.locator('.vod-scroll').evaluate((el) => { el.scrollTop = el.scrollHeight; });
    await page.waitForFunction((n) => Number(document.querySelector('.vod-grid')?.dataset.loaded) > n, count, { timeout: 10000 });
    count = await loaded();
    steps++;
  }
  const scrollMs = Date.now() - started;
  await screen.locator('.vod-end', { hasText: 'Fin des résultats' }).waitFor();
  // Only the rows in view are drawn.
  const drawn = await page.locator('.vod-card').count();
  assert.ok(drawn < 200, `${drawn} cards drawn`);

  // One request per page: offsets 60 apart, none asked twice.
  assert.equal(new Set(asked).size, asked.length, `offsets asked twice: ${asked}`);
  assert.equal(asked.length, steps);

  // Responsiveness at the end: the frame after a jump to another part of the grid.
  const frame = await page.locator('.vod-scroll').evaluate(async (el) => {
    const times = [];
    for (let i = 0; i < 10; i++) {
      const t = performance.now();
      el.scrollTop = (el.scrollHeight * ((i * 7) % 10)) / 10;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      times.push(performance.now() - t);
    }
    return Math.max(...times);
  });
  console.log(`films grid: 10000 titles in ${steps} pages, ${scrollMs} ms to scroll to the end, ${drawn} cards drawn, slowest frame after a jump ${frame.toFixed(1)} ms`);
  assert.ok(frame < 250, `a jump in the grid took ${frame} ms`);
  await screenshot(page, 'vod-films-10000');
  assert.deepEqual(errors, []);
});
