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

// Down the box's side menu to an entry.
async function menuTo(t, id) {
  const selected = () => t.page.locator('.box-side-menu .selected').getAttribute('data-menu');
  for (let i = 0; i < 14 && (await selected()) !== id; i++) await t.press('ArrowDown');
  assert.equal(await selected(), id);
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
    await page.locator('[data-screen="tv-movies"] [data-action="sort"]', { hasText: 'Ajout récent' }).waitFor();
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

test('set-top-box layout: the channel list, zapping, colour keys, the side menu, a film and the guide', async () => {
  const t = await openTv('android');
  const { page } = t;
  try {
    await page.locator('.app[data-layout="terms"]').waitFor({ timeout: 15000 });
    await t.press('Enter');
    await page.locator('.app[data-layout="mode"]').waitFor();
    await t.press('Enter'); // the first card, "Box"
    await page.locator('[data-screen="remote-box"]').waitFor();
    assert.equal((await settings(page)).uiMode, 'box');
    assert.ok(await page.evaluate(() => ['tv', 'box'].every((c) => document.documentElement.classList.contains(c))));
    await addPlaylist(page, 'Box');
    await page.locator('[data-screen="wait"]').waitFor({ state: 'detached', timeout: 30000 });

    // Nothing played yet: the channel list is open; OK previews, OK again closes the list.
    const listEl = page.locator('[data-testid="box-channel-list"]');
    await listEl.locator('.box-channels li.focused', { hasText: 'TF1 HD' }).waitFor({ timeout: 15000 });
    await t.press('Enter');
    await page.waitForFunction(() => window.__korvalink.store.getState().playing?.title === 'TF1 HD');
    await listEl.locator('li.playing', { hasText: 'TF1 HD' }).waitFor();
    await screenshot(page, 'box-channel-list');
    await t.press('Enter');
    await listEl.waitFor({ state: 'detached' });
    await page.locator('[data-testid="box-banner"]', { hasText: 'TF1 HD' }).waitFor();
    await screenshot(page, 'box-live-banner');

    // Channel keys and digits.
    await t.press('PageUp');
    await page.waitForFunction(() => window.__korvalink.store.getState().playing?.title === 'France 2');
    await t.press('7');
    await page.waitForFunction(() => window.__korvalink.store.getState().playing?.title === 'Arte', null, { timeout: 6000 });

    // Colour keys: blue favourite, yellow without a PIN, red options.
    await t.press('Blue');
    await page.locator('.toast', { hasText: 'Ajouté aux favoris' }).waitFor();
    await t.press('Yellow');
    await page.locator('.toast', { hasText: "Définissez d'abord un code PIN" }).waitFor();
    await t.press('Red');
    await page.locator('[data-screen="remote-options"]').waitFor();
    await screenshot(page, 'box-options');
    await t.press('Escape');
    await page.locator('[data-screen="remote-options"]').waitFor({ state: 'detached' });
    // Info shows or hides the banner; once a colour key was used it carries their hints.
    if (!(await page.locator('[data-testid="box-banner"]').isVisible())) await t.press('Info');
    await page.locator('[data-testid="box-banner"] .box-colour-hints .blue', { hasText: 'Retirer des favoris' }).waitFor();
    await t.press('Info');
    await page.locator('[data-testid="box-banner"]').waitFor({ state: 'detached' });

    // Down: the quick action bar; "Chaînes" opens the list.
    await t.press('ArrowDown');
    await page.locator('[data-testid="box-quick-bar"] [data-action="menu"].focused').waitFor();
    await screenshot(page, 'box-quick-bar');
    await t.press('ArrowRight');
    await t.press('Enter');
    await listEl.waitFor();
    await t.press('Escape');
    await listEl.waitFor({ state: 'detached' });

    // A long OK opens the side menu; down to "VOD", a film, its detail, play.
    await page.keyboard.down('Enter');
    await page.locator('[data-testid="box-side-menu"]').waitFor();
    await page.keyboard.up('Enter');
    await screenshot(page, 'box-side-menu');
    await menuTo(t, 'vod');
    await t.press('Enter');
    await page.locator('[data-box-view="vod"] .tv-card:focus').waitFor({ timeout: 15000 });
    await screenshot(page, 'box-vod');
    // The box's own sort labels: OK on the sort button steps to the next sort.
    const sortButton = page.locator('[data-box-view="vod"] [data-action="sort"]');
    await sortButton.filter({ hasText: 'par ajout' }).waitFor();
    await t.press('ArrowUp');
    await moveTo(t, 'ArrowRight', (f) => f?.data.action === 'sort', 'the sort button', 10);
    await t.press('Enter');
    await sortButton.filter({ hasText: 'A → Z' }).waitFor();
    await t.press('Enter');
    await sortButton.filter({ hasText: 'par note' }).waitFor();
    await t.press('ArrowDown');
    await page.locator('[data-box-view="vod"] .tv-card:focus').waitFor();
    await t.press('Enter');
    await page.locator('[data-screen="remote-detail"] h1').waitFor();
    await moveTo(t, 'ArrowDown', (f) => f?.data.action === 'play', 'the play button', 4);
    await t.press('Enter');
    await page.waitForFunction(() => window.__korvalink.store.getState().playing?.kind === 'movie');
    await page.locator('[data-screen="tv-player"]').waitFor();
    await t.press('Escape');
    await page.locator('[data-screen="remote-detail"]').waitFor();
    assert.equal(await playing(page), null);

    // The guide from the side menu; Back twice returns to the live screen.
    await t.press('ContextMenu');
    await page.locator('[data-testid="box-side-menu"]').waitFor();
    await menuTo(t, 'guide');
    await t.press('Enter');
    await page.locator('[data-box-view="guide"] .tv-guide-cell.focused').waitFor({ timeout: 10000 });
    await screenshot(page, 'box-guide');
    await t.press('Escape');
    await t.press('Escape');
    await page.locator('[data-box-view="live"]').waitFor();

    // Green: the full-screen search, with one rail per kind of result.
    await t.press('Green');
    await page.locator('[data-screen="box-search"] input:focus').waitFor();
    await page.keyboard.type('Voyage');
    await page.locator('.box-rail h3', { hasText: 'Films (1)' }).waitFor();
    await screenshot(page, 'box-search');
    // ChannelDown in a rail jumps by the cards the rail shows (at least 2) and stops at its ends.
    await page.locator('[data-screen="box-search"] input').fill('TF1');
    const guideRail = page.locator('.box-rail', { hasText: /Guide TV \(\d+\)/ });
    await guideRail.waitFor();
    await moveTo(t, 'ArrowDown', (f) => /^TF1 · \d+/.test(f?.text ?? ''), 'the first programme card', 6);
    const railState = () =>
      page.evaluate(() => {
        const el = document.activeElement;
        const rail = el.closest('[data-rail]');
        const edge = rail.getBoundingClientRect().right - parseFloat(getComputedStyle(rail).paddingRight);
        const cards = [...rail.children];
        return { at: cards.indexOf(el), count: cards.length, shown: cards.filter((c) => c.getBoundingClientRect().right <= edge + 0.5).length };
      });
    const first = await railState();
    assert.equal(first.at, 0);
    assert.ok(first.shown >= 2 && first.count > first.shown, JSON.stringify(first));
    await t.press('PageDown');
    assert.equal((await railState()).at, first.shown);
    await screenshot(page, 'box-search-rail');
    await t.press('PageUp');
    await t.press('PageUp');
    assert.equal((await railState()).at, 0);
    await t.press('Escape');
    await page.locator('[data-box-view="live"]').waitFor();
    assert.deepEqual(t.errors, []);
  } finally {
    await t.close();
  }
});

test('touch layout: playlists first, the live page, the player controls, search, resuming a film and the settings', async () => {
  const scratch = freshHome('orvane-e2e-mobile-');
  const server = await startHeadless({ ...scratch.env, ORVANE_PLATFORM_OVERRIDE: 'ios' });
  const context = await launchBrowser(scratch.home, { width: 480, height: 900 });
  const page = await context.newPage();
  const errors = watchErrors(page);
  try {
    await page.goto(server.url);
    await page.getByRole('button', { name: 'Accepter' }).click({ timeout: 15000 });
    await page.locator('.mode-card[data-mode="mobile"]').click();
    await page.locator('[data-screen="remote-mobile"][data-mobile-page="playlists"]').waitFor();
    assert.ok(await page.evaluate(() => ['tv', 'tv-mobile', 'mobile'].every((c) => document.documentElement.classList.contains(c))));
    await page.locator('.toast', { hasText: 'Mode Mobile sur une box' }).waitFor({ timeout: 8000 });
    await addPlaylist(page, 'Téléphone');
    await page.locator('[data-screen="wait"]').waitFor({ state: 'detached', timeout: 30000 });

    await page.locator('.mobile-tabs button', { hasText: 'Accueil' }).click();
    await page.locator('[data-screen="mobile-home"] [data-tile="live"]').click();
    await page.locator('[data-screen="mobile-live"]').getByText('Touchez une chaîne').waitFor();
    await page.locator('.mobile-channel', { hasText: 'France 2' }).waitFor();
    await screenshot(page, 'mobile-live');
    await page.locator('.mobile-channel', { hasText: 'France 2' }).click();
    await page.locator('[data-screen="mobile-player"]').waitFor();
    await page.getByRole('button', { name: 'Chaîne suivante' }).click();
    await page.waitForFunction(() => window.__korvalink.store.getState().playing?.title === 'Arte');
    await screenshot(page, 'mobile-player');
    await page.getByRole('button', { name: 'Retour' }).click();
    await page.locator('[data-screen="mobile-live"]').waitFor();
    // Leaving the live page stops the channel.
    await page.locator('.mobile-tabs button', { hasText: 'Films' }).click();
    await page.waitForFunction(() => window.__korvalink.store.getState().playing === null);

    // Search from the header; the film was left at 31 s of 120: the question comes first.
    const filmId = await page.evaluate(async () => {
      const k = window.__korvalink;
      const hits = await k.api.globalSearch('Voyage', k.store.getState().playlistId, 200);
      const id = hits.find((h) => h.kind === 'movie').itemId;
      await k.api.setProgress('movie', id, 31, 120);
      return id;
    });
    await page.getByPlaceholder('Rechercher un titre, un acteur, une chaîne').fill('Voyage');
    await page.keyboard.press('Enter');
    await page.locator('[data-screen="mobile-search"] .tv-card', { hasText: 'Le Grand Voyage' }).click();
    await page.locator('[data-mobile-page="film"] [data-screen="remote-detail"] h1', { hasText: 'Le Grand Voyage' }).waitFor();
    await page.locator('[data-action="play"]').click();
    await page.locator('[data-testid="resume-question"]', { hasText: 'Reprendre « Le Grand Voyage »' }).waitFor();
    await screenshot(page, 'mobile-resume-question');
    await page.getByRole('button', { name: 'Non' }).click();
    await page.locator('[data-screen="mobile-player"]').waitFor();
    await page.waitForFunction((id) => window.__korvalink.store.getState().playing?.id === id, filmId);
    await page.getByRole('button', { name: 'Retour' }).click();
    await page.locator('[data-mobile-page="film"]').waitFor();
    assert.equal(await playing(page), null);

    // Menu opens the settings page; Back pops it.
    await page.keyboard.press('m');
    const settingsPage = page.locator('[data-mobile-page="settings"] [data-screen="remote-settings"].tiles');
    await settingsPage.waitFor();
    await screenshot(page, 'mobile-settings');
    // Sections and rows are tiles: a tap on a section, a row, then a choice.
    await settingsPage.locator('[data-section]', { hasText: 'Affichage' }).click();
    await settingsPage.locator('[data-row-id]', { hasText: "Format de l'heure" }).click();
    await settingsPage.getByRole('option', { name: '12 heures (2:05 PM)' }).click();
    await page.waitForFunction(() => window.__korvalink.store.getState().settings.timeFormat === '12');
    await settingsPage.locator('[data-row-id]', { hasText: "Format de l'heure" }).filter({ hasText: '12 heures' }).waitFor();
    await screenshot(page, 'mobile-settings-display');
    // Back leaves the rows, then pops the page (a thumb's pause between the two presses).
    const keys = remote(page);
    await keys.press('Escape');
    await settingsPage.locator('[data-section]:focus', { hasText: 'Affichage' }).waitFor();
    await keys.press('Escape');
    await page.locator('[data-mobile-page="film"]').waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await page.evaluate(() => window.__korvalink.player.stop()).catch(() => {});
    await context.close();
    await server.stop();
    scratch.remove();
  }
});
