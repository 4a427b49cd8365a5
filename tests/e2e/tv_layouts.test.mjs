// The television, set-top-box and touch layouts in Debian's chromium against
// `orvane-player --headless` started with ORVANE_PLATFORM_OVERRIDE, driven
// with the keys of a remote: the terms gate, the mode chooser, the live
// list, zapping with digits and channel keys, the guide, a film and the
// settings.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshHome, launchBrowser, screenshot, startHeadless, watchErrors } from './support/harness.mjs';
import { guideStart, startLiveProvider } from './support/live_provider.mjs';
import { remote, startFilmsAndLive } from './support/remote.mjs';

let live;
let provider;

before(async () => {
  live = await startLiveProvider({ start: guideStart() });
  provider = await startFilmsAndLive(live.base);
});

after(async () => {
  await provider?.stop();
  await live?.stop();
});

// A program on a fresh home that believes it runs on a television.
async function openTv(platform = 'tizen') {
  const scratch = freshHome('orvane-e2e-tv-');
  const server = await startHeadless({ ...scratch.env, ORVANE_PLATFORM_OVERRIDE: platform });
  const context = await launchBrowser(scratch.home, { width: 1280, height: 720 });
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(server.url);
  const close = async () => {
    await page.evaluate(() => window.__korvalink.player.stop()).catch(() => {});
    await context.close();
    await server.stop();
    scratch.remove();
  };
  return { page, errors, close, ...remote(page) };
}

const settings = (page) => page.evaluate(() => window.__korvalink.store.getState().settings);
const playing = (page) => page.evaluate(() => window.__korvalink.store.getState().playing);

async function addPlaylist(page, name) {
  await page.evaluate(
    async ({ name, url }) => {
      const k = window.__korvalink;
      const p = await k.api.addPlaylist({ name, kind: 'm3u', m3uUrl: url });
      await k.store.getState().reloadPlaylists();
      k.store.getState().selectPlaylist(p.id);
    },
    { name, url: provider.listUrl },
  );
  await page.waitForFunction(() => {
    const s = window.__korvalink.store.getState();
    return s.playlists.some((p) => p.liveCount >= 8 && p.movieCount >= 3);
  }, null, { timeout: 60000, polling: 250 });
}

// Moves along a row of elements until `want(focused)` holds.
async function moveTo(t, key, want, what, max = 12) {
  for (let i = 0; i < max; i++) {
    if (want(await t.focused())) return;
    await t.press(key);
  }
  assert.fail(`could not reach ${what}: focus on ${JSON.stringify(await t.focused())}`);
}

async function tab(t, id) {
  await moveTo(t, 'ArrowUp', (f) => f?.data.tab !== undefined, 'the tab bar', 6);
  const order = ['home', 'live', 'guide', 'movies', 'series', 'search', 'settings', 'quit'];
  const at = order.indexOf((await t.focused()).data.tab);
  await moveTo(t, at < order.indexOf(id) ? 'ArrowRight' : 'ArrowLeft', (f) => f?.data.tab === id, `tab ${id}`);
  await t.press('Enter');
  await t.page.locator(`[data-tv-screen="${id}"]`).waitFor();
}

test('television layout: terms, mode, settings, live list, zapping, guide and a film with the remote', async () => {
  const t = await openTv('tizen');
  const { page } = t;
  try {
    // The terms come first, in French, with the language buttons.
    await page.locator('.app[data-layout="terms"]').waitFor({ timeout: 15000 });
    await page.locator('.terms-text h2', { hasText: "Conditions d'utilisation" }).waitFor();
    await screenshot(page, 'tv-terms-fr');
    // Up from "Accepter" to the text, up again to the languages, then to English.
    await t.press('ArrowUp', 2);
    await moveTo(t, 'ArrowUp', (f) => f?.lang !== null, 'the languages', 3);
    const order = ['fr', 'en', 'ar', 'es', 'pt', 'tr'];
    for (let i = 0; i < 6 && (await t.focused()).lang !== 'en'; i++) {
      const at = order.indexOf((await t.focused()).lang);
      await t.press(Math.floor(at / 3) !== 0 ? 'ArrowUp' : at < 1 ? 'ArrowRight' : 'ArrowLeft');
    }
    await t.press('Enter');
    await page.locator('.terms-text h2', { hasText: 'Terms of use' }).waitFor();
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    await screenshot(page, 'tv-terms-en');
    // Down through the text (it scrolls) to "Accept".
    await moveTo(t, 'ArrowDown', (f) => f?.text === 'Accept', 'Accept', 10);
    await t.press('Enter');

    // The mode chooser, in English now; Right to "Television", OK.
    await page.locator('.app[data-layout="mode"]').waitFor();
    assert.equal((await settings(page)).termsAccepted, 1);
    assert.equal((await settings(page)).language, 'en');
    await screenshot(page, 'tv-mode-chooser');
    await t.press('ArrowRight');
    await t.press('Enter');
    await page.locator('.app[data-layout="tv"] [data-screen="remote-tv"]').waitFor();
    assert.equal((await settings(page)).uiMode, 'tv');
    assert.ok(await page.evaluate(() => document.documentElement.classList.contains('tv')));

    await addPlaylist(page, 'Salon');
    await page.locator('[data-screen="wait"]').waitFor({ state: 'detached', timeout: 30000 });
    await page.locator('[data-screen="tv-home"] [data-tile="live"]').waitFor();
    await screenshot(page, 'tv-home-en');

    // Settings → Display → Language → Français, all with the remote.
    await tab(t, 'settings');
    await page.locator('[data-screen="remote-settings"]').waitFor();
    await t.press('ArrowDown', 2);
    await t.press('Enter');
    assert.equal((await t.focused()).data.rowId, 'language');
    await t.press('Enter');
    await page.locator('.remote-choices').waitFor();
    await screenshot(page, 'tv-settings-language');
    await moveTo(t, 'ArrowUp', (f) => f?.text === 'Français', 'Français', 4);
    await t.press('Enter');
    await page.locator('.remote-settings-sections button', { hasText: 'Affichage' }).waitFor();
    assert.equal((await settings(page)).language, 'fr');
    await screenshot(page, 'tv-settings-fr');
    await t.press('Escape'); // rows → sections
    await t.press('Escape'); // sections → home
    await page.locator('[data-tv-screen="home"]').waitFor();

    // The live list: sections and channels; the second channel plays, OK again goes full screen.
    await tab(t, 'live');
    await page.locator('[data-screen="tv-live"] [data-channel-index="0"]:focus').waitFor();
    assert.equal((await t.focused()).text.includes('TF1 HD'), true);
    await t.press('ArrowDown');
    await t.press('Enter');
    await page.waitForFunction(() => window.__korvalink.store.getState().playing?.title === 'France 2');
    await page.locator('.tv-row.channel.playing', { hasText: 'France 2' }).waitFor();
    await page.locator('.tv-now-next .tv-programme.now').waitFor();
    await screenshot(page, 'tv-live');
    await t.press('Enter');
    await page.locator('[data-screen="tv-player"] [data-testid="tv-banner"]', { hasText: 'France 2' }).waitFor();
    assert.ok(await page.evaluate(() => document.documentElement.classList.contains('tv-fs')));
    await screenshot(page, 'tv-player-banner');

    // Zapping: the channel keys move along the list, digits pick by number.
    await t.press('PageUp');
    await page.waitForFunction(() => window.__korvalink.store.getState().playing?.title === 'Arte');
    await t.press('PageDown');
    await page.waitForFunction(() => window.__korvalink.store.getState().playing?.title === 'France 2');
    await t.press('1');
    await t.press('5');
    await page.locator('.remote-digits', { hasText: '15' }).waitFor();
    await page.waitForFunction(() => window.__korvalink.store.getState().playing?.title === 'Info Continu', null, { timeout: 6000 });
    await page.locator('.remote-digits').waitFor({ state: 'detached' });

    // Down opens the action bar; OK on "Chaînes" opens the list over the video.
    await t.press('ArrowDown');
    await page.locator('.tv-action-bar [data-action="channels"].focused').waitFor();
    await screenshot(page, 'tv-player-actions');
    await t.press('Enter');
    // The list is the section chosen with the first channel ("France"); Down, OK plays from it.
    await page.locator('.tv-overlay[data-overlay="channels"] h3', { hasText: 'France' }).waitFor();
    await page.locator('.tv-overlay li.focused', { hasText: 'TF1 HD' }).waitFor();
    await t.press('ArrowDown');
    await page.locator('.tv-overlay li.focused', { hasText: 'France 2' }).waitFor();
    await screenshot(page, 'tv-player-channels');
    await t.press('Enter');
    await page.locator('.tv-overlay').waitFor({ state: 'detached' });
    await page.waitForFunction(() => window.__korvalink.store.getState().playing?.title === 'France 2');
    await t.press('Escape');
    await page.locator('[data-screen="tv-live"]').waitFor();
    assert.equal((await playing(page))?.title, 'France 2');

    // The Guide key opens the grid; Right steps to the next programme; OK on it sets a reminder.
    await t.press('Guide');
    await page.locator('[data-screen="tv-guide"] .tv-guide-cell.focused').waitFor({ timeout: 10000 });
    await screenshot(page, 'tv-guide');
    const nowTitle = await page.locator('.tv-guide-focused').textContent();
    await t.press('ArrowRight');
    await page.waitForFunction((before) => document.querySelector('.tv-guide-focused')?.textContent !== before, nowTitle);
    await t.press('Enter');
    await page.locator('.toast', { hasText: 'Rappel ajouté' }).waitFor();
    await t.press('Info');
    await page.waitForFunction((before) => document.querySelector('.tv-guide-focused')?.textContent === before, nowTitle);

    // Leaving the guide for the home screen stops the live channel.
    await t.press('Escape'); // grid → sections
    await t.press('Escape'); // sections → home
    await page.locator('[data-tv-screen="home"]').waitFor();
    await page.waitForFunction(() => window.__korvalink.store.getState().playing === null);

    // A film: the films tab, the first card, its detail, "Lecture" in full screen; Back stops it.
    await tab(t, 'movies');
    await page.locator('[data-screen="tv-movies"] .tv-card').first().waitFor();
    await page.locator('[data-screen="tv-movies"] .tv-card:focus').waitFor();
    await t.press('ArrowLeft');
    assert.equal((await t.focused()).text, 'Tous les films');
    await t.press('ArrowRight');
    assert.ok((await t.focused()).data.cardId);
    await screenshot(page, 'tv-films');
    await t.press('Enter');
    await page.locator('[data-screen="remote-detail"] h1').waitFor();
    await moveTo(t, 'ArrowDown', (f) => f?.data.action === 'play', 'the play button', 4);
    await screenshot(page, 'tv-film-detail');
    await t.press('Enter');
    await page.locator('[data-screen="tv-player"]').waitFor();
    await page.waitForFunction(() => window.__korvalink.store.getState().playing?.kind === 'movie');
    await page.waitForFunction(() => (window.__korvalink.store.getState().player?.timePos ?? 0) > 0.5, null, { timeout: 20000 });
    await screenshot(page, 'tv-film-playing');
    await t.press('Escape');
    await page.locator('[data-screen="remote-detail"]').waitFor();
    assert.equal(await playing(page), null);
    assert.deepEqual(t.errors, []);
  } finally {
    await t.close();
  }
});
