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

test('a playlist added through the onboarding form ends with its channels on the live screen', async () => {
  await page.locator('[data-screen="onboarding"] .card[data-kind="m3u"]').click();
  const form = page.locator('[data-screen="playlist-form"]');
  await form.getByLabel('Nom de la liste').fill('Fausse TV');
  await form.getByLabel('URL de la liste').fill(provider.listUrl);
  await form.locator('button', { hasText: 'Ajouter' }).click();
  await page.locator('.app[data-layout="desktop"]').waitFor({ timeout: 60000 });
  await page.locator('[data-screen="live"]').waitFor();
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="channel-list"] .channel-cell').length === n, LIVE_CHANNELS.length, { timeout: 60000 });
  assert.deepEqual(await shownNames(), LIVE_CHANNELS.map((c) => c.name.replace(/ (HD|FHD)$/, '')));
  assert.equal(await page.locator('.channel-list-head .count').innerText(), String(LIVE_CHANNELS.length));
  // Quality tags become badges; a channel without number nor logo shows "TV".
  assert.equal(await cells().nth(0).locator('.badge').innerText(), 'HD');
  assert.equal(await cells().nth(5).locator('.channel-logo').innerText(), 'TV');
  assert.equal(await cells().nth(0).locator('small').innerText(), 'Rattrapage disponible');
  assert.equal(await page.locator('.player-empty strong').innerText(), 'Rien ne joue');
  await screenshot(page, 'live-channels');
});

test('pick a category, search, sort, favourite and reorder', async () => {
  // A category of the sidebar shows its channels only, under its name.
  await page.locator('[data-screen="sidebar"] .side-row', { hasText: 'Sport' }).first().click();
  await waitNames((n) => n.length === 2, 'category Sport');
  assert.deepEqual(await shownNames(), ['Sport 1', 'Chaîne perdue']);
  assert.equal(await page.locator('.channel-list-head strong').innerText(), 'Sport');
  await page.locator('[data-screen="sidebar"] .side-row[data-section="all"]').click();
  await waitNames((n) => n.length === LIVE_CHANNELS.length, 'all channels');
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

const nowIndex = () => Math.floor((Math.floor(Date.now() / 1000) - start) / 1800);
const slotStart = (i) => start + i * 1800;

test('the channel schedule: catch-up from a past programme, the programme menu, day paging', async () => {
  const schedule = page.locator('[data-testid="channel-schedule"]');
  await schedule.locator('.list-note', { hasText: 'Choisissez une chaîne dans la liste' }).waitFor();
  await cells().filter({ hasText: 'TF1' }).click();
  await waitState(() => window.__korvalink.store.getState().playing?.title === 'TF1 HD');
  const tf1 = LIVE_CHANNELS[0];
  const i = nowIndex();
  await schedule.locator('.schedule-row.onair', { hasText: programmeTitle(tf1, i) }).waitFor({ timeout: 10000 });
  assert.match(await schedule.locator('.schedule-row.onair').innerText(), /EN COURS/);
  const past = schedule.locator(`.schedule-row[data-start="${slotStart(i - 2)}"]`);
  assert.match(await past.innerText(), /Rattrapage/);
  assert.equal(await past.getAttribute('title'), 'Regarder en rattrapage');
  await screenshot(page, 'live-schedule');

  // A click on the past programme plays it from the archive.
  await past.click();
  await waitState(() => window.__korvalink.store.getState().playing?.kind === 'catchup');
  const item = await store(() => window.__korvalink.store.getState().playing);
  assert.equal(item.title, `TF1 HD · ${programmeTitle(tf1, i - 2)}`);
  assert.ok(item.url.includes(`/archive/tf1.fr.ts?utc=${slotStart(i - 2)}&utcend=${slotStart(i - 1)}`), item.url);
  assert.deepEqual(commands('resolve_catchup_url').at(-1).args, { channelId: item.id, start: slotStart(i - 2), stop: slotStart(i - 1) });
  await waitState(() => (window.__korvalink.store.getState().player?.timePos ?? 0) > 0.5);
  await page.locator('[data-testid="now-panel"]', { hasText: 'Rattrapage ·' }).waitFor();
  // "Aller au direct" goes back to the live channel.
  await page.locator('[data-testid="player-box"] button[title="Aller au direct"]').click();
  await waitState(() => window.__korvalink.store.getState().playing?.kind === 'live');

  // The programme menu of a programme to come: schedule, reminder, play, look up.
  const future = schedule.locator(`.schedule-row[data-start="${slotStart(i + 2)}"]`);
  await future.click({ button: 'right' });
  const menu = page.locator('.context-menu');
  await menu.waitFor();
  assert.deepEqual(await menu.locator('.context-menu-item').allInnerTexts(), ["Programmer l'enregistrement", 'Me rappeler', 'Lire la chaîne', 'Chercher ce titre (TVMaze)']);
  assert.equal(await menu.locator('.context-menu-title').innerText(), programmeTitle(tf1, i + 2));
  await menu.locator('.context-menu-item', { hasText: 'Me rappeler' }).click();
  await page.locator('.toast', { hasText: 'Rappel ajouté' }).waitFor({ timeout: 10000 });
  assert.deepEqual(commands('add_reminder').at(-1).args, { channelId: item.id, title: programmeTitle(tf1, i + 2), start: slotStart(i + 2), stop: slotStart(i + 3) });
  // The programme on air offers to record it; a past one of an archive channel, catch-up.
  await schedule.locator('.schedule-row.onair').click({ button: 'right' });
  assert.deepEqual(await menu.locator('.context-menu-item').allInnerTexts(), ['Enregistrer ce programme', 'Lire la chaîne', 'Chercher ce titre (TVMaze)']);
  await page.keyboard.press('Escape');
  await past.click({ button: 'right' });
  assert.deepEqual(await menu.locator('.context-menu-item').allInnerTexts(), ['Regarder en rattrapage', 'Lire la chaîne', 'Chercher ce titre (TVMaze)']);
  await page.keyboard.press('Escape');

  // Next day: tomorrow's programmes from local midnight; "Aujourd'hui" comes back.
  const today = await schedule.locator('.guide-day').innerText();
  await schedule.locator('button[title="Jour suivant"]').click();
  await page.waitForFunction((t) => document.querySelector('[data-testid="channel-schedule"] .guide-day')?.textContent !== t, today);
  const midnight = new Date();
  midnight.setHours(24, 0, 0, 0);
  const tomorrow = midnight.getTime() / 1000;
  await page.waitForFunction(
    (t) => Number(document.querySelector('[data-testid="channel-schedule"] .schedule-row')?.getAttribute('data-start')) >= t - 1800,
    tomorrow,
  );
  const first = Number(await schedule.locator('.schedule-row').first().getAttribute('data-start'));
  assert.ok(first <= tomorrow, `the first programme of tomorrow starts at ${first}, midnight is ${tomorrow}`);
  assert.equal(await schedule.locator('.schedule-row.onair').count(), 0);
  await schedule.locator('button', { hasText: "Aujourd'hui" }).click();
  await schedule.locator('.schedule-row.onair').waitFor();
});

test('the guide grid: rows and blocks, paging by hour and day, catch-up, menus, splitter', async () => {
  const before = commands('get_epg_window').length;
  await page.locator('[data-testid="channel-schedule"] button', { hasText: 'Guide TV' }).click();
  const grid = page.locator('[data-testid="guide-grid"]');
  await grid.waitFor();
  // Guide mode has no list column and is remembered.
  assert.equal(await page.locator('[data-testid="channel-list"]').count(), 0);
  assert.equal(await store(() => localStorage.getItem('liveGuide')), '1');
  // The splitter: dragging up makes the player smaller, never under 240 pixels; remembered.
  const topRow = page.locator('.live-top');
  const height = (await topRow.boundingBox()).height;
  const bar = await page.locator('.live-splitter').boundingBox();
  await page.mouse.move(bar.x + bar.width / 2, bar.y + 4);
  await page.mouse.down();
  await page.mouse.move(bar.x + bar.width / 2, bar.y + 4 - 80, { steps: 4 });
  await page.mouse.up();
  const smaller = (await topRow.boundingBox()).height;
  assert.ok(Math.abs(smaller - (height - 80)) <= 2, `${height} → ${smaller}`);
  assert.equal(await store(() => localStorage.getItem('playerH')), String(Math.round(smaller)));
  await page.mouse.move(bar.x + bar.width / 2, bar.y - 80 + 4);
  await page.mouse.down();
  await page.mouse.move(bar.x + bar.width / 2, 20, { steps: 4 });
  await page.mouse.up();
  assert.equal(Math.round((await topRow.boundingBox()).height), 240);

  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="guide-grid"] .guide-row').length === n, LIVE_CHANNELS.length);
  const i = nowIndex();
  await grid.locator('.guide-block.onair').first().waitFor({ timeout: 10000 });
  assert.equal(await grid.locator('.guide-block.onair').count(), LIVE_CHANNELS.length);
  // The grid opened at the current half hour minus 30 minutes, 3 hours wide.
  const base = Math.floor(Date.now() / 1000 / 1800) * 1800 - 1800;
  const ask = commands('get_epg_window').slice(before).find((c) => c.args.channelIds.length > 1).args;
  assert.deepEqual([ask.from, ask.to], [base - 3600, base + 3 * 3600 + 3600]);
  assert.equal(ask.channelIds.length, LIVE_CHANNELS.length, 'the visible rows (with their margin) in one request');
  assert.equal(await grid.locator('.guide-tick').count(), 7);
  assert.equal(await grid.locator('.guide-now-line').count(), LIVE_CHANNELS.length);
  const firstTick = await grid.locator('.guide-tick').first().innerText();
  // Archive channels mark their past programmes for catch-up.
  assert.ok((await grid.locator('.guide-row').nth(0).locator('.guide-block.past.catchup').count()) >= 1);
  assert.equal(await grid.locator('.guide-row').nth(1).locator('.guide-block.catchup').count(), 0);
  await screenshot(page, 'live-guide-grid');

  // "Avancer" moves by half the window; "Reculer" back.
  await grid.locator('button[title="Avancer"]').click();
  await page.waitForFunction((t) => document.querySelector('.guide-tick')?.textContent !== t, firstTick);
  assert.ok(commands('get_epg_window').some((c) => c.args.from === base + 5400 - 3600 && c.args.channelIds.length === LIVE_CHANNELS.length));
  await grid.locator('button[title="Reculer"]').click();
  await page.waitForFunction((t) => document.querySelector('.guide-tick')?.textContent === t, firstTick);
  // Next day: the date tag moves on and the on-air blocks are gone; "Maintenant" returns.
  const today = await grid.locator('.guide-day').innerText();
  await grid.locator('button[title="Jour suivant"]').click();
  await page.waitForFunction((t) => document.querySelector('[data-testid="guide-grid"] .guide-day')?.textContent !== t, today);
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="guide-grid"] .guide-block.future').length > 0);
  assert.equal(await grid.locator('.guide-block.onair').count(), 0);
  assert.equal(await grid.locator('.guide-now-line').count(), 0);
  await grid.locator('button', { hasText: 'Maintenant' }).click();
  await grid.locator('.guide-block.onair').first().waitFor();
  // Six hours: saved in the settings, twelve ticks more.
  await grid.locator('select[title="Heures affichées"]').selectOption('6');
  await waitState(() => window.__korvalink.store.getState().settings?.epgWindowHours === 6, 10000);
  assert.equal(await grid.locator('.guide-tick').count(), 13);
  await grid.locator('select[title="Heures affichées"]').selectOption('3');

  // A past programme of an archive channel plays from the archive; one of a
  // channel without archive plays the channel live.
  const arteRow = grid.locator('.guide-row').nth(2);
  await arteRow.locator(`.guide-block[data-start="${slotStart(i - 1)}"]`).click();
  await waitState(() => window.__korvalink.store.getState().playing?.kind === 'catchup' && window.__korvalink.store.getState().playing?.title.startsWith('Arte'));
  const frRow = grid.locator('.guide-row').nth(1);
  await frRow.locator(`.guide-block[data-start="${slotStart(i - 1)}"]`).click();
  await waitState(() => window.__korvalink.store.getState().playing?.kind === 'live' && window.__korvalink.store.getState().playing?.title === 'France 2');

  // The menus of the grid: a programme's and a channel's.
  await frRow.locator('.guide-block.onair').click({ button: 'right' });
  const menu = page.locator('.context-menu');
  assert.deepEqual(await menu.locator('.context-menu-item').allInnerTexts(), ['Enregistrer ce programme', 'Lire la chaîne', 'Chercher ce titre (TVMaze)']);
  await page.keyboard.press('Escape');
  await frRow.locator('.channel-cell').click({ button: 'right' });
  assert.equal(await menu.locator('.context-menu-title').innerText(), 'France 2');
  await menu.locator('.context-menu-item', { hasText: "Programmer l'enregistrement" }).click();
  await page.locator('[data-screen="schedule-recording"]').waitFor();
  assert.equal(await page.locator('[data-screen="schedule-recording"] [data-channel]').getAttribute('data-channel'), await frRow.getAttribute('data-channel-id'));
  await page.locator('[data-screen="schedule-recording"] button', { hasText: 'Annuler' }).click();
  await page.locator('[data-screen="schedule-recording"]').waitFor({ state: 'detached' });

  // Reloaded, the screen opens in guide mode again.
  await page.reload();
  await page.locator('[data-testid="guide-grid"] .guide-row').first().waitFor({ timeout: 15000 });
  assert.equal(await page.locator('[data-testid="channel-list"]').count(), 0);
  await page.locator('[data-testid="guide-grid"] button', { hasText: 'Liste des chaînes' }).click();
  await page.locator('[data-testid="channel-list"]').waitFor();
  assert.equal(await store(() => localStorage.getItem('liveGuide')), '0');
  await store(() => localStorage.removeItem('playerH'));
  assert.deepEqual(errors, []);
});
