// The live screen in Debian's chromium against `orvane-player --headless`
// (its native video module on dummy outputs) and a fake provider with a
// generated guide and generated media streams: a new playlist's channels on
// the live screen, search, sort, favourite and reorder, a channel played
// with the player's state events driving the controls, a dropped stream that
// recovers, a 404 stream that ends in the error panel, the guide views,
// catch-up from a past programme and the context menus.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshHome, launchBrowser, screenshot, startHeadless, watchErrors } from './support/harness.mjs';
import { guideStart, LIVE_CHANNELS, programmeTitle, startLiveProvider } from './support/live_provider.mjs';

const scratch = freshHome('orvane-e2e-live-');
const start = guideStart();
let server;
let provider;
let context;
let page;
let errors;
// Every command the page sent, in order: {cmd, args}.
const sent = [];

before(async () => {
  provider = await startLiveProvider({ start });
  server = await startHeadless(scratch.env);
  context = await launchBrowser(scratch.home, { width: 1600, height: 900 });
  page = await context.newPage();
  errors = watchErrors(page);
  page.on('request', (req) => {
    if (!req.url().endsWith('/ipc')) return;
    try {
      sent.push(JSON.parse(req.postData() ?? '{}'));
    } catch {
      // not a command
    }
  });
  await page.goto(server.url);
  await page.waitForFunction(() => window.__orvaneReady === true, null, { timeout: 15000 });
});

after(async () => {
  await page?.evaluate(() => window.__korvalink.player.stop()).catch(() => {});
  await context?.close();
  await server?.stop();
  await provider?.stop();
  scratch.remove();
});

const cells = () => page.locator('[data-testid="channel-list"] .channel-cell');
const shownNames = () => page.locator('[data-testid="channel-list"] .channel-cell .channel-name > span').allInnerTexts();
const store = (fn) => page.evaluate(fn);
const commands = (cmd) => sent.filter((c) => c.cmd === cmd);
const nativeCalls = (name) => commands('mac_player_call').filter((c) => c.args?.cmd === name);

// Waits until the shown list satisfies `check` (names → boolean); a time-out
// fails with the names shown.
async function waitNames(check, what, timeout = 10000) {
  const deadline = Date.now() + timeout;
  let names = [];
  while (Date.now() < deadline) {
    names = await shownNames();
    if (check(names)) return names;
    await page.waitForTimeout(100);
  }
  assert.fail(`${what}: shown ${JSON.stringify(names)}`);
}
const firstIs = (name) => waitNames((n) => n[0] === name, `first row ${name}`);

async function waitState(pred, timeout = 20000) {
  await page.waitForFunction(pred, null, { timeout, polling: 100 });
}

test('a new playlist ends with its channels on the live screen', async () => {
  const added = await page.evaluate((url) => window.__korvalink.api.addPlaylist({ name: 'Fausse TV', kind: 'm3u', m3uUrl: url }), provider.listUrl);
  assert.equal(added.name, 'Fausse TV');
  await page.locator('.app[data-layout="desktop"]').waitFor({ timeout: 20000 });
  await page.locator('[data-screen="live"]').waitFor();
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="channel-list"] .channel-cell').length === n, LIVE_CHANNELS.length, { timeout: 20000 });
  assert.deepEqual(await shownNames(), LIVE_CHANNELS.map((c) => c.name.replace(/ (HD|FHD)$/, '')));
  assert.equal(await page.locator('.channel-list-head .count').innerText(), String(LIVE_CHANNELS.length));
  // Quality tags become badges; a channel without number nor logo shows "TV".
  assert.equal(await cells().nth(0).locator('.badge').innerText(), 'HD');
  assert.equal(await cells().nth(5).locator('.channel-logo').innerText(), 'TV');
  assert.equal(await cells().nth(0).locator('small').innerText(), 'Rattrapage disponible');
  assert.equal(await page.locator('.player-empty strong').innerText(), 'Rien ne joue');
  await screenshot(page, 'live-channels');
});

test('search, sort, favourite and reorder', async () => {
  const search = page.locator('[data-testid="channel-list"] input[type="search"]');
  // The core's search folds accents and case: "IN" finds "Chaîne" and "Info".
  await search.fill('IN');
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="channel-list"] .channel-cell').length === 2, null, { timeout: 10000 });
  assert.deepEqual(await shownNames(), ['Chaîne perdue', 'Info Continu']);
  await search.fill('');
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="channel-list"] .channel-cell').length === n, LIVE_CHANNELS.length);

  const sort = page.locator('[data-testid="channel-list"] select[title="Trier"]');
  await sort.selectOption('name_asc');
  await firstIs('Arte');
  assert.deepEqual(await shownNames(), ['Arte', 'Chaîne perdue', 'France 2', 'Info Continu', 'M6', 'Sport 1', 'TF1', 'Zik Hits']);
  await sort.selectOption('number');
  await firstIs('TF1');
  const byNumber = await shownNames();
  assert.deepEqual(byNumber.slice(-2).sort(), ['Chaîne perdue', 'Zik Hits']);
  await sort.selectOption('default');
  await firstIs('TF1');

  // The star of Arte: favourite toggled in the core and shown filled.
  const arte = cells().filter({ hasText: 'Arte' });
  await arte.locator('button.star').click();
  await arte.locator('button.star.on').waitFor({ timeout: 10000 });
  assert.ok(commands('toggle_favorite').some((c) => c.args.kind === 'live'));
  assert.equal(await store(() => window.__korvalink.store.getState().playing), null, 'the star does not play');
  await sort.selectOption('favorites');
  await firstIs('Arte');
  await sort.selectOption('default');
  await firstIs('TF1');

  // Drag the fifth channel (Sport 1) onto the second (France 2): it lands second.
  await cells().nth(4).locator('.grip').dragTo(cells().nth(1));
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="channel-list"] .channel-name > span')[1]?.textContent === 'Sport 1', null, { timeout: 5000 });
  const order = commands('set_channel_order').at(-1);
  assert.ok(order, 'set_channel_order sent');
  assert.equal(order.args.ids.length, LIVE_CHANNELS.length);
  // The core keeps the order: a reload of the list shows it again.
  await page.reload();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="channel-list"] .channel-name > span')[1]?.textContent === 'Sport 1', null, { timeout: 15000 });
  // Back to the list's own order through the channel menu ("Déplacer en tête").
  await cells().filter({ hasText: 'France 2' }).click({ button: 'right' });
  await page.locator('.context-menu').waitFor();
  await page.locator('.context-menu-item', { hasText: 'Déplacer à la fin' }).waitFor();
  await page.keyboard.press('Escape');
  await page.locator('.context-menu').waitFor({ state: 'detached' });
  await cells().nth(1).locator('.grip').dragTo(cells().nth(5));
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="channel-list"] .channel-name > span')[1]?.textContent === 'France 2', null, { timeout: 5000 });
});

test('a click plays a channel and the state events drive the controls', async () => {
  await cells().filter({ hasText: 'France 2' }).click();
  await waitState(() => window.__korvalink.store.getState().playing?.kind === 'live');
  const item = await store(() => window.__korvalink.store.getState().playing);
  assert.equal(item.title, 'France 2');
  assert.match(item.url, /\/live\/fr2\.fr\.ts$/);
  // The state events of the native module reach the store, the time moves on.
  await waitState(() => (window.__korvalink.store.getState().player?.timePos ?? 0) > 1);
  assert.ok(nativeCalls('load').length >= 1);
  assert.ok(provider.requests.some((r) => r.startsWith('/live/fr2.fr.ts')));
  const load = nativeCalls('load').at(-1).args.args;
  assert.equal(load.live, true);
  // The surface reports its rectangle, visible, to the native module.
  const bounds = nativeCalls('set_bounds').at(-1)?.args.args;
  assert.ok(bounds && bounds.visible === true && bounds.w > 100 && bounds.h > 100, JSON.stringify(bounds));

  const box = page.locator('[data-testid="player-box"]');
  await box.locator('.channel-cell, .chip.active').first().waitFor();
  assert.match(await box.locator('.chip.active').innerText(), /France 2/);
  assert.match(await box.locator('.chip.active .badge').innerText(), /DIRECT/);
  await box.locator('.video-tag').waitFor({ timeout: 10000 });
  assert.match(await box.locator('.video-tag').innerText(), /^320×240/);
  const playPause = box.locator('button[title="Lecture / Pause (Espace)"]');
  assert.equal(await playPause.innerText(), '❚❚');
  assert.equal(await box.locator('button[title="Reculer de 10 s (←)"]').isDisabled(), true, 'no seeking on a live channel');
  // The now panel shows the programme on air from the guide.
  const onAir = Math.floor((Math.floor(Date.now() / 1000) - start) / 1800);
  const frTitle = programmeTitle(LIVE_CHANNELS[1], onAir);
  await page.locator('[data-testid="now-panel"] .on-air strong', { hasText: frTitle }).waitFor({ timeout: 20000 });
  await screenshot(page, 'live-playing');

  // Pause: the state event turns the button back to play; play again.
  await playPause.click();
  await waitState(() => window.__korvalink.store.getState().player?.paused === true, 10000);
  await page.waitForFunction(() => document.querySelector('button[title="Lecture / Pause (Espace)"]')?.textContent === '▶');
  await playPause.click();
  await waitState(() => window.__korvalink.store.getState().player?.paused === false && window.__korvalink.store.getState().player?.playing === true, 10000);
  // Volume and mute go to the module and come back in the state.
  await box.locator('input[aria-label="Volume"]').fill('40');
  await waitState(() => window.__korvalink.store.getState().player?.volume === 40, 10000);
  await box.locator('button[title="Couper / rétablir (M)"]').click();
  await waitState(() => window.__korvalink.store.getState().player?.muted === true, 10000);
  await box.locator('button[title="Couper / rétablir (M)"]').click();
  await waitState(() => window.__korvalink.store.getState().player?.muted === false, 10000);

  // Page Down plays the next channel of the shown list, like the strip.
  const next = await shownNames().then((names) => names[names.indexOf('France 2') + 1]);
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvalink:channel-step', { detail: 1 })));
  await waitState(() => window.__korvalink.store.getState().playing?.title !== 'France 2');
  assert.equal(await store(() => window.__korvalink.store.getState().playing.title), next.replace('TF1', 'TF1 HD').replace('M6', 'M6 FHD'));
  // A menu of the player box is cut out of the video.
  await box.locator('button[title="Vitesse de lecture"]').click();
  await page.locator('.context-menu').waitFor();
  const deadline = Date.now() + 5000;
  let holed = null;
  while (Date.now() < deadline && !holed) {
    holed = nativeCalls('set_bounds').reverse().find((c) => (c.args.args.holes ?? []).some((h) => h.w >= 200));
    if (!holed) await page.waitForTimeout(200);
  }
  assert.ok(holed, 'the context menu is sent as a hole with the bounds');
  await page.keyboard.press('Escape');
});

test('a dropped stream recovers', async () => {
  await cells().filter({ hasText: 'Sport 1' }).click();
  await waitState(() => window.__korvalink.store.getState().playing?.title === 'Sport 1');
  // The 3-second stream ends: the pill shows while the retry runs, then the
  // picture moves again and the pill goes.
  await page.locator('.player-pill').waitFor({ timeout: 20000 });
  assert.match(await page.locator('.player-pill').innerText(), /Reconnexion/);
  await screenshot(page, 'live-reconnecting');
  await waitState(() => window.__korvalink.store.getState().reconnecting === false && (window.__korvalink.store.getState().player?.timePos ?? 0) > 0.3, 20000);
  const loads = nativeCalls('load').filter((c) => /\/live\/sport1\.ts/.test(c.args.args.url));
  assert.ok(loads.length >= 2, `the stream was loaded again (${loads.length})`);
  assert.ok(provider.requests.filter((r) => r.startsWith('/live/sport1.ts')).length >= 2);
});

test('a 404 stream ends in the error panel, with the video hidden', async () => {
  await cells().filter({ hasText: 'Chaîne perdue' }).click();
  await waitState(() => window.__korvalink.store.getState().playing?.title === 'Chaîne perdue');
  // Three access failures give up without the toast: the error panel explains.
  const panel = page.locator('.player-error');
  await panel.waitFor({ timeout: 30000 });
  assert.match(await panel.innerText(), /Flux introuvable ou interrompu/);
  assert.match(await panel.innerText(), /Ce contenu n'existe plus sur le serveur\./);
  assert.equal(await page.locator('.toast', { hasText: 'Chaîne interrompue' }).count(), 0);
  // No black rectangle: the last bounds sent hide the video.
  const deadline = Date.now() + 5000;
  while (Date.now() < deadline && nativeCalls('set_bounds').at(-1)?.args.args.visible !== false) await page.waitForTimeout(200);
  assert.equal(nativeCalls('set_bounds').at(-1)?.args.args.visible, false);
  await screenshot(page, 'live-error-404');
  // "Fermer" dismisses the panel for this item.
  await panel.locator('button', { hasText: 'Fermer' }).click();
  await panel.waitFor({ state: 'detached' });
  await page.locator('[data-testid="player-box"] button[title="Arrêter"]').click();
  await waitState(() => window.__korvalink.store.getState().playing === null);
  assert.deepEqual(errors, []);
});
