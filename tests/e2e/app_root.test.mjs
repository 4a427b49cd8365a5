// The application root in Debian's chromium against `orvane-player
// --headless` with a fresh data folder: the layout it picks with and without
// a playlist, the language switch, and core events reaching the store and
// the screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  freshHome, launchBrowser, SAMPLE_M3U, screenshot, startFakeProvider, startHeadless, watchErrors,
} from './support/harness.mjs';

const scratch = freshHome();
let server;
let provider;
let context;

before(async () => {
  provider = await startFakeProvider({ '/lists/france.m3u': SAMPLE_M3U });
  server = await startHeadless(scratch.env);
  context = await launchBrowser(scratch.home);
});

after(async () => {
  await context?.close();
  await server?.stop();
  await provider?.stop();
  scratch.remove();
});

async function openApp() {
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(server.url);
  await page.locator('.app[data-layout]').waitFor({ timeout: 15000 });
  return { page, errors };
}

test('without a playlist the root shows the top bar and the onboarding', async () => {
  const { page, errors } = await openApp();
  await page.locator('.app[data-layout="onboarding"]').waitFor();
  assert.equal(await page.locator('[data-screen="topbar"]').count(), 1);
  assert.equal(await page.locator('[data-screen="sidebar"]').count(), 0);
  assert.equal(await page.getByRole('heading', { name: 'Bienvenue dans Orvane Player' }).count(), 1);
  const state = await page.evaluate(() => {
    const s = window.__korvalink.store.getState();
    return { ready: window.__orvaneReady, platform: s.platform, playlistId: s.playlistId, theme: document.documentElement.dataset.theme, hasSettings: s.settings !== null };
  });
  assert.deepEqual(state, { ready: true, platform: 'linux', playlistId: null, theme: 'dark', hasSettings: true });
  await screenshot(page, 'root-onboarding');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the language follows the settings and comes back to French', async () => {
  const { page, errors } = await openApp();
  const heading = page.locator('[data-screen="onboarding"] h1');
  await page.evaluate(() => window.__korvalink.store.getState().setSettings({ language: 'en' }));
  await page.getByRole('heading', { name: 'Welcome to Orvane Player' }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  await screenshot(page, 'root-onboarding-en');
  await page.evaluate(() => window.__korvalink.store.getState().setSettings({ language: 'ar' }));
  await page.waitForFunction(() => document.documentElement.lang === 'ar');
  assert.notEqual(await heading.innerText(), 'Welcome to Orvane Player');
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).direction), 'ltr');
  // The saved language survives a reload of the page.
  await page.reload();
  await page.waitForFunction(() => document.documentElement.lang === 'ar' && window.__orvaneReady === true);
  await page.evaluate(() => window.__korvalink.store.getState().setSettings({ language: 'fr' }));
  await page.getByRole('heading', { name: 'Bienvenue dans Orvane Player' }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'fr');
  assert.deepEqual(errors, []);
  await page.close();
});

test('core events reach the store and the notices', async () => {
  const { page, errors } = await openApp();
  await page.waitForFunction(() => window.__orvaneReady === true);
  await page.evaluate(async () => {
    const { invoke } = window.__korvalink;
    await invoke('emit_to_all', {
      event: 'playlist:progress',
      payload: { playlistId: 'p1', stage: 'live', message: 'Chaînes…', current: 3, total: 10, done: false, error: null, pace: 'gentle' },
    });
    await invoke('emit_to_all', { event: 'reminder:due', payload: { id: 'r1', channel: 'TF1', title: 'Journal', start: 0 } });
  });
  await page.locator('.toast', { hasText: 'Rappel : Journal' }).waitFor({ timeout: 10000 });
  assert.match(await page.locator('.toast', { hasText: 'Rappel : Journal' }).innerText(), /Commence bientôt sur TF1/);
  await page.waitForFunction(() => window.__korvalink.store.getState().refreshing.p1 !== undefined);
  const refreshing = await page.evaluate(() => {
    const s = window.__korvalink.store.getState();
    return { text: s.refreshing.p1, progress: s.refreshProgress.p1 };
  });
  assert.deepEqual(refreshing, { text: 'Chaînes… · ralenti pendant la lecture', progress: { current: 3, total: 10 } });
  await screenshot(page, 'root-event-notice');
  await page.evaluate(() =>
    window.__korvalink.invoke('emit_to_all', {
      event: 'playlist:progress',
      payload: { playlistId: 'p1', stage: 'done', message: '', current: 10, total: 10, done: true, error: 'Serveur injoignable' },
    }),
  );
  await page.locator('.toast', { hasText: 'Mise à jour de la liste' }).waitFor({ timeout: 10000 });
  assert.equal(await page.evaluate(() => window.__korvalink.store.getState().refreshing.p1), undefined);
  assert.deepEqual(errors, []);
  await page.close();
});

test('with a playlist the root shows the desktop layout, also after a reload', async () => {
  const { page, errors } = await openApp();
  await page.waitForFunction(() => window.__orvaneReady === true);
  const added = await page.evaluate(
    (url) => window.__korvalink.api.addPlaylist({ name: 'Fausse liste', kind: 'm3u', m3uUrl: url }),
    `${provider.base}/lists/france.m3u`,
  );
  assert.equal(added.name, 'Fausse liste');
  // The import ends with "playlist:updated": the root reloads the playlists and leaves the onboarding.
  await page.locator('.app[data-layout="desktop"]').waitFor({ timeout: 20000 });
  await page.locator('.playlist-switcher', { hasText: 'Fausse liste' }).waitFor();
  await page.locator('[data-screen="sidebar"][data-tab="live"]').waitFor();
  assert.equal(await page.locator('[data-screen="onboarding"]').count(), 0);
  assert.equal(await page.evaluate(() => window.__korvalink.store.getState().playlistId), added.id);
  await screenshot(page, 'root-desktop');
  await page.reload();
  await page.locator('.app[data-layout="desktop"]').waitFor({ timeout: 15000 });
  assert.ok(provider.requests.some((r) => r.startsWith('/lists/france.m3u')));
  assert.deepEqual(errors, []);
  await page.close();
});
