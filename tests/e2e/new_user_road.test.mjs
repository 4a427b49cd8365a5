// The whole road of a new user, walked as one person in Debian's chromium
// against `orvane-player --headless` and a fake Xtream panel (live channels,
// films, a series, an XMLTV guide and streams made with ffmpeg): onboarding,
// the Xtream account, the import, a category, a channel playing with its
// guide, the guide grid, a film played, stopped and resumed, the episode
// picker, the global search, a scheduled recording, the settings, and a
// restart of the program on the same data folder that keeps all of it.
// Screenshots of every stop are saved as artefacts ("road-*.png").
import { test as nodeTest, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshHome, launchBrowser, screenshot, startHeadless } from './support/harness.mjs';
import { programmeTitle } from './support/live_provider.mjs';
import {
  startXtreamProvider, XTREAM_CHANNELS, XTREAM_FILMS, XTREAM_PASSWORD, XTREAM_SERIES, XTREAM_USER,
} from './support/xtream_provider.mjs';

const scratch = freshHome('orvane-e2e-road-');
// The recordings folder (in the user's videos folder) stays in the scratch home.
const appEnv = { ...scratch.env, HOME: scratch.home };
let provider;
let server;
let context;
let page;
// What went wrong in the page: uncaught errors, unhandled rejections and
// console errors, with the step that saw them.
const problems = [];
let step = 'start';
// Every command the page sent, in order: {cmd, args}.
const sent = [];

function watch(p) {
  p.on('pageerror', (e) => problems.push(`${step}: page error: ${e}`));
  p.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) problems.push(`${step}: console: ${m.text()}`);
  });
  p.on('response', (res) => {
    if (res.status() >= 400) problems.push(`${step}: ${res.status()} for ${res.url().replace(/token=[^&]*/, 'token=…')}`);
  });
  p.on('request', (req) => {
    if (!req.url().endsWith('/ipc')) return;
    try {
      sent.push(JSON.parse(req.postData() ?? '{}'));
    } catch {
      // not a command
    }
  });
}

async function openPage() {
  page = await context.newPage();
  watch(page);
  await page.goto(server.url);
  await page.waitForFunction(() => window.__orvaneReady === true, null, { timeout: 20000 });
}

before(async () => {
  provider = await startXtreamProvider({ holdFilms: true });
  server = await startHeadless(appEnv);
  context = await launchBrowser(scratch.home, { width: 1600, height: 900 });
  await openPage();
});

after(async () => {
  await page?.evaluate(() => window.__korvalink.player.stop()).catch(() => {});
  await context?.close();
  await server?.stop();
  await provider?.stop();
  scratch.remove();
});

// A step of the road; a failed step leaves a screenshot of where it stood.
function test(name, body) {
  nodeTest(name, async (t) => {
    try {
      await body(t);
    } catch (e) {
      await screenshot(page, `road-failed-${step.replace(/\W+/g, '-')}`).catch(() => {});
      throw e;
    }
  });
}

const store = (fn, arg) => page.evaluate(fn, arg);
const waitState = (fn, arg, timeout = 20000) => page.waitForFunction(fn, arg, { timeout, polling: 100 });
const shot = (name) => screenshot(page, `road-${name}`);
const cells = () => page.locator('[data-testid="channel-list"] .channel-cell');
const nowIndex = () => Math.floor((Math.floor(Date.now() / 1000) - provider.start) / 1800);
const slotStart = (i) => provider.start + i * 1800;
const toast = (title) => page.locator('.toast', { has: page.locator('.toast-title', { hasText: title }) });
const commands = (cmd) => sent.filter((c) => c.cmd === cmd);
const walkClean = () => assert.deepEqual(problems, [], 'the page reported no errors');

test('onboarding: the Xtream account is added and its import shows its progress', async () => {
  step = 'onboarding';
  await page.locator('.app[data-layout="onboarding"]').waitFor();
  await shot('01-onboarding');
  await page.locator('[data-screen="onboarding"] .card[data-kind="xtream"]').click();
  const form = page.locator('[data-screen="playlist-form"]');
  await form.waitFor();
  await form.getByLabel('Nom de la liste').fill('Mon abonnement');
  await form.getByLabel('URL du serveur').fill(provider.base);
  await form.getByLabel("Nom d'utilisateur").fill(XTREAM_USER);
  await form.locator('input[type="password"]').fill(XTREAM_PASSWORD);
  await form.getByRole('button', { name: 'Vérifier la connexion' }).click();
  await form.getByTestId('test-result').filter({ hasText: 'Connexion OK' }).waitFor({ timeout: 15000 });
  await shot('02-xtream-form');
  await form.getByRole('button', { name: 'Ajouter' }).click();
  await form.waitFor({ state: 'detached' });
  await page.locator('.app[data-layout="desktop"]').waitFor({ timeout: 20000 });
  // While the panel holds the films back, the top bar says so.
  await page.getByTestId('refresh-tag').filter({ hasText: 'Chargement des films' }).waitFor({ timeout: 20000 });
  await shot('03-importing');
  // The tabs sit in the middle of the top bar and stay there when the tag goes.
  const tabsBox = () => page.getByRole('tablist').boundingBox();
  const during = await tabsBox();
  assert.ok(Math.abs(during.x + during.width / 2 - 800) <= 2, `tabs centred: ${JSON.stringify(during)}`);
  provider.releaseFilms();

  // The import ends with every section counted on the playlist.
  const counts = await waitState(
    () => {
      const p = window.__korvalink.store.getState().playlists[0];
      return p && p.liveCount > 0 && p.movieCount > 0 && p.seriesCount > 0 && { c: p.liveCount, m: p.movieCount, s: p.seriesCount };
    },
    null,
    60000,
  ).then((h) => h.jsonValue());
  assert.deepEqual(counts, { c: XTREAM_CHANNELS.length, m: XTREAM_FILMS.length, s: XTREAM_SERIES.length });
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="channel-list"] .channel-cell').length === n, XTREAM_CHANNELS.length, { timeout: 30000 });
  await page.getByTestId('refresh-tag').waitFor({ state: 'detached', timeout: 30000 });
  assert.deepEqual(await tabsBox(), during);
  await shot('04-live-after-import');
  walkClean();
});

test('live: a category, a channel playing, its guide and now/next', async () => {
  step = 'live';
  const sidebar = page.locator('[data-screen="sidebar"]');
  await sidebar.locator('.side-row', { hasText: 'Sport' }).first().click();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="channel-list"] .channel-cell').length === 2);
  assert.equal(await page.locator('.channel-list-head strong').innerText(), 'Sport');
  await sidebar.locator('.side-row[data-section="all"]').click();
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="channel-list"] .channel-cell').length === n, XTREAM_CHANNELS.length);

  // The lists draw their own box: the real window's engine would paint a
  // light native one under the theme's light text.
  assert.equal(await page.locator('[data-testid="channel-list"] select').evaluate((el) => getComputedStyle(el).appearance), 'none');

  await cells().filter({ hasText: 'France 2' }).click();
  await waitState(() => window.__korvalink.store.getState().playing?.kind === 'live');
  await waitState(() => (window.__korvalink.store.getState().player?.timePos ?? 0) > 1);
  const fr2 = XTREAM_CHANNELS[1];
  const i = nowIndex();
  await page.locator('[data-testid="now-panel"] .on-air strong', { hasText: programmeTitle(fr2, i) }).waitFor({ timeout: 30000 });
  await page.locator('[data-testid="now-panel"]', { hasText: programmeTitle(fr2, i + 1) }).waitFor();
  const schedule = page.locator('[data-testid="channel-schedule"]');
  await schedule.locator('.schedule-row.onair', { hasText: programmeTitle(fr2, i) }).waitFor({ timeout: 10000 });
  await shot('05-live-playing');
  walkClean();
});

test('the guide grid: every channel, a programme to come scheduled for recording from its menu', async () => {
  step = 'guide grid';
  await page.locator('[data-testid="channel-schedule"] button', { hasText: 'Guide TV' }).click();
  const grid = page.locator('[data-testid="guide-grid"]');
  await grid.waitFor();
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="guide-grid"] .guide-row').length === n, XTREAM_CHANNELS.length);
  await grid.locator('.guide-block.onair').first().waitFor({ timeout: 20000 });
  assert.equal(await grid.locator('.guide-block.onair').count(), XTREAM_CHANNELS.length);
  await shot('06-guide-grid');

  // A programme to come on Arte: its menu schedules the recording.
  const arte = XTREAM_CHANNELS[2];
  const i = nowIndex();
  const row = grid.locator('.guide-row').nth(2);
  const block = row.locator(`.guide-block[data-start="${slotStart(i + 2)}"]`);
  assert.match(await block.innerText(), new RegExp(programmeTitle(arte, i + 2)));
  await block.click({ button: 'right' });
  const menu = page.locator('.context-menu');
  await menu.waitFor();
  assert.equal(await menu.locator('.context-menu-title').innerText(), programmeTitle(arte, i + 2));
  await shot('07-programme-menu');
  await menu.locator('.context-menu-item', { hasText: "Programmer l'enregistrement" }).click();
  await page.locator('.toast', { hasText: 'Enregistrement programmé' }).waitFor({ timeout: 10000 });
  walkClean();
});

test('recordings: the scheduled programme is in the list', async () => {
  step = 'recordings';
  const arte = XTREAM_CHANNELS[2];
  const title = programmeTitle(arte, nowIndex() + 2);
  await page.locator('[data-screen="sidebar"] .side-row', { hasText: 'Planifié' }).click();
  const screen = page.locator('[data-screen="recordings"]');
  await screen.waitFor();
  await screen.locator('.rec-row', { hasText: title }).waitFor({ timeout: 10000 });
  assert.match(await screen.locator('.rec-row', { hasText: title }).innerText(), /Arte/);
  // The core gives no free-space figure: no empty tag beside "Ouvrir le dossier".
  await screen.getByRole('button', { name: 'Ouvrir le dossier' }).waitFor();
  assert.equal(await screen.locator('.rec-tag').isVisible(), false);
  await page.locator('[data-screen="sidebar"] .side-row', { hasText: 'Planifié' }).locator('.count', { hasText: '1' }).waitFor();
  await shot('08-recordings-scheduled');
  await page.locator('[data-screen="sidebar"] .side-row[data-section="all"]').click();
  await page.locator('[data-screen="live"]').waitFor();
  walkClean();
});

test('recordings: a channel recorded at once, then played from the finished list', async () => {
  step = 'record now';
  // The channel menu of the guide grid's row.
  await page.locator('[data-testid="guide-grid"] .channel-cell', { hasText: 'Sport 1' }).click({ button: 'right' });
  await page.locator('.context-menu-item', { hasText: 'Enregistrer maintenant' }).click();
  await toast('Enregistrement démarré').waitFor({ timeout: 10000 });
  // The panel's stream is a short clip: the recording ends with it.
  const done = page.locator('[data-screen="sidebar"] .side-row', { hasText: 'Terminé' });
  await done.locator('.count', { hasText: '1' }).waitFor({ timeout: 30000 });
  await done.click();
  const row = page.locator('[data-screen="recordings"] .rec-row[data-status="completed"]', { hasText: 'Sport 1' });
  await row.waitFor();
  await shot('09-recording-completed');
  await row.getByRole('button', { name: 'Lire' }).click();
  await waitState(() => window.__korvalink.store.getState().playing?.kind === 'recording');
  await waitState(() => (window.__korvalink.store.getState().player?.timePos ?? 0) > 1);
  assert.match(await store(() => window.__korvalink.store.getState().playing.url), /^file:\/\/.*Sport%201/);
  await shot('10-recording-playing');
  await store(() => window.__korvalink.player.stop());
  walkClean();
});

// Waits until the player reports a position of at least `secs`.
async function playedPast(secs) {
  try {
    await waitState((s) => (window.__korvalink.store.getState().player?.timePos ?? 0) >= s, secs, 40000);
  } catch (e) {
    const state = await store(() => {
      const s = window.__korvalink.store.getState();
      return { playing: s.playing, player: s.player, toasts: s.toasts };
    });
    throw new Error(`${e.message}: ${JSON.stringify(state)}`);
  }
}

test('films: a detail, played, stopped, and resumed where it stopped', async () => {
  step = 'films';
  await page.getByRole('tab', { name: 'Films' }).click();
  const screen = page.locator('[data-screen="movies"]');
  await screen.locator('.vod-card').first().waitFor({ timeout: 15000 });
  assert.equal(await screen.locator('.vod-count').innerText(), `${XTREAM_FILMS.length} films`);
  await shot('11-films');
  await screen.locator('.vod-card', { hasText: 'Le Grand Voyage' }).click();
  const detail = page.locator('[data-screen="detail"]');
  await detail.locator('h1', { hasText: 'Le Grand Voyage' }).waitFor({ timeout: 15000 });
  await detail.getByText('Deux amis traversent le pays à vélo.').waitFor();
  await shot('12-film-detail');

  await detail.getByRole('button', { name: 'Lire' }).click();
  const area = page.locator('.vod-player');
  await area.locator('strong', { hasText: 'Le Grand Voyage' }).waitFor();
  await playedPast(3);
  // The user skips ahead past the first half minute, then stops.
  const forward = area.locator('button[title="Avancer de 10 s (→)"]');
  for (let k = 0; k < 3; k++) await forward.click();
  await playedPast(33);
  await shot('13-film-playing');
  await area.getByRole('button', { name: 'Retour' }).click();
  await area.waitFor({ state: 'detached' });
  await detail.getByRole('button', { name: 'Reprendre' }).waitFor({ timeout: 15000 });
  await shot('14-film-resume');
  const stoppedAt = await store(async () => {
    const s = window.__korvalink.store.getState();
    return (await window.__korvalink.api.getProgress('movie', s.detail.id))?.[0] ?? 0;
  });
  assert.ok(stoppedAt >= 33, `position kept: ${stoppedAt}`);
  await detail.getByRole('button', { name: 'Reprendre' }).click();
  await area.locator('strong', { hasText: 'Le Grand Voyage' }).waitFor();
  // It starts again where it stopped, not from the start.
  await waitState(() => window.__korvalink.store.getState().player?.timePos > 0);
  const resumedAt = await store(() => window.__korvalink.store.getState().player.timePos);
  assert.ok(resumedAt >= stoppedAt - 2, `resumed at ${resumedAt}, stopped at ${stoppedAt}`);
  await area.getByRole('button', { name: 'Retour' }).click();
  await area.waitFor({ state: 'detached' });
  await detail.getByRole('button', { name: 'Retour' }).click();
  await screen.locator('.vod-card', { hasText: 'Le Grand Voyage' }).locator('.vod-progress span').waitFor();
  walkClean();
});

test('series: the episode picker plays an episode of the second season', async () => {
  step = 'series';
  await page.getByRole('tab', { name: 'Séries' }).click();
  const screen = page.locator('[data-screen="series"]');
  await screen.locator('.vod-card', { hasText: 'Les Voisins' }).click();
  const detail = page.locator('[data-screen="detail"]');
  await detail.locator('h1', { hasText: 'Les Voisins' }).waitFor({ timeout: 15000 });
  await detail.getByRole('button', { name: 'Lire S1E1' }).waitFor({ timeout: 15000 });
  await shot('15-series-detail');
  await detail.getByRole('button', { name: "Choisir l'épisode" }).click();
  const picker = page.locator('[data-screen="episodes"]');
  await picker.locator('.picker-season', { hasText: 'Saison 1' }).waitFor();
  assert.deepEqual(await picker.locator('.picker-season').allInnerTexts(), ['Saison 1\n0/3', 'Saison 2\n0/2']);
  await picker.locator('.picker-season', { hasText: 'Saison 2' }).click();
  assert.deepEqual(await picker.locator('.episode-title').allInnerTexts(), ['1. Retour', '2. Le mariage']);
  await shot('16-episode-picker');
  await picker.locator('.episode-row', { hasText: 'Le mariage' }).click();
  const area = page.locator('.vod-player');
  await area.locator('strong', { hasText: 'Les Voisins - S02E02 - Le mariage' }).waitFor();
  await playedPast(3);
  await shot('17-episode-playing');
  await area.getByRole('button', { name: 'Retour' }).click();
  await area.waitFor({ state: 'detached' });
  await picker.getByRole('button', { name: 'Retour', exact: true }).click();
  await detail.getByRole('button', { name: 'Retour' }).click();
  walkClean();
});

test('global search: a channel, a film and a programme of the guide', async () => {
  step = 'search';
  const search = page.locator('[data-screen="search"]');
  await page.locator('[data-screen="topbar"]').getByRole('button', { name: 'Recherche globale' }).click();
  await search.waitFor();
  await search.locator('input').fill('voyage');
  await search.locator('.search-row', { hasText: 'Le Grand Voyage' }).waitFor({ timeout: 10000 });
  await shot('18-search-film');
  await search.locator('input').fill('sport');
  await search.locator('.search-row', { hasText: 'Sport 1' }).waitFor({ timeout: 10000 });
  // A programme of the guide on air now plays its channel.
  const info = XTREAM_CHANNELS[5];
  const title = programmeTitle(info, nowIndex());
  await search.locator('input').fill(title);
  await search.getByRole('tab', { name: /^Guide TV/ }).click();
  await search.locator('.search-row', { hasText: title }).waitFor({ timeout: 10000 });
  await shot('19-search-guide');
  await search.locator('.search-row', { hasText: title }).click();
  await search.waitFor({ state: 'detached' });
  await waitState(() => {
    const s = window.__korvalink.store.getState();
    return s.tab === 'live' && s.playing?.kind === 'live' && s.playing.title === 'Info Continu';
  });
  await shot('20-search-played');
  walkClean();
});


test('settings: the light theme, English, and the playlist renamed', async () => {
  step = 'settings';
  await page.locator('[data-screen="topbar"]').getByRole('button', { name: 'Réglages' }).click();
  const settings = page.locator('[data-screen="settings"]');
  await settings.waitFor();
  await shot('21-settings');
  await settings.locator('[data-tab="appearance"]').click();
  await settings.locator('[data-theme-card="light"]').click();
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
  await settings.getByLabel('Langue').selectOption('en');
  await page.waitForFunction(() => document.documentElement.lang === 'en');
  await shot('22-settings-light-english');

  await settings.locator('.settings-nav-entry.sub', { hasText: 'Mon abonnement' }).click();
  await settings.getByLabel('Nom', { exact: true }).fill('Salon');
  await settings.getByRole('button', { name: 'Enregistrer', exact: true }).click();
  await toast('Liste enregistrée').waitFor({ timeout: 10000 });
  await settings.locator('.settings-nav-entry.sub', { hasText: 'Salon' }).waitFor();
  await shot('23-settings-playlist');
  await page.keyboard.press('Escape');
  await settings.waitFor({ state: 'detached' });
  await page.locator('.playlist-switcher', { hasText: 'Salon' }).waitFor();
  await shot('24-english-light');
  walkClean();
});

test('a restart on the same data folder keeps the account, the guide, the recording, the film position and the settings', async () => {
  step = 'restart';
  await store(() => window.__korvalink.player.stop());
  await page.close();
  await server.stop();
  // The same address as before: the page's own preferences (guide mode,
  // splitter) live in the browser's storage of that address.
  server = await startHeadless(appEnv, undefined, ['--port', new URL(server.url).port]);
  await openPage();
  await page.locator('.app[data-layout="desktop"]').waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  await page.locator('.playlist-switcher', { hasText: 'Salon' }).waitFor();
  const counts = await store(() => {
    const p = window.__korvalink.store.getState().playlists[0];
    return { c: p.liveCount, m: p.movieCount, s: p.seriesCount };
  });
  assert.deepEqual(counts, { c: XTREAM_CHANNELS.length, m: XTREAM_FILMS.length, s: XTREAM_SERIES.length });
  await page.waitForFunction((n) => document.querySelectorAll('.channel-cell').length >= n, XTREAM_CHANNELS.length, { timeout: 20000 });
  await shot('25-restarted');

  // The guide is still there: the on-air blocks of the grid.
  await page.locator('[data-testid="guide-grid"] .guide-block.onair').first().waitFor({ timeout: 20000 });
  // The scheduled recording.
  const arte = XTREAM_CHANNELS[2];
  const recordings = await store(() => window.__korvalink.api.listRecordings(null));
  assert.ok(recordings.some((r) => r.status === 'scheduled' && r.channelName === 'Arte' && r.title.startsWith(`${arte.name} · `)), JSON.stringify(recordings));
  // The film's position: its card shows the progress and its detail offers to resume.
  await page.getByRole('tab').nth(1).click();
  const screen = page.locator('[data-screen="movies"]');
  const card = screen.locator('.vod-card', { hasText: 'Le Grand Voyage' });
  await card.locator('.vod-progress span').waitFor({ timeout: 15000 });
  await card.click();
  await page.locator('[data-screen="detail"] h1', { hasText: 'Le Grand Voyage' }).waitFor();
  await shot('26-restarted-film');
  walkClean();
});
