// The settings window as a new user meets it, in Debian's chromium against
// `orvane-player --headless`: theme and language, a playlist's name, hidden
// categories and guide sources, the settings lock, a backup exported and
// restored into a second program with its own data folder, and the
// diagnostics report copied. The system file dialogs are played by the test.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import {
  freshHome, launchBrowser, SAMPLE_M3U, screenshot, startFakeProvider, startHeadless, watchErrors,
} from './support/harness.mjs';

// A small guide for the channel "tf1.fr" of the sample list, around now.
function guideXml() {
  const stamp = (secs) => new Date(secs * 1000).toISOString().replace(/[-:T]/g, '').slice(0, 14) + ' +0000';
  const now = Math.floor(Date.now() / 1000);
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<tv>',
    '<channel id="tf1.fr"><display-name>TF1</display-name></channel>',
    `<programme channel="tf1.fr" start="${stamp(now - 1800)}" stop="${stamp(now + 1800)}"><title>Journal</title></programme>`,
    `<programme channel="tf1.fr" start="${stamp(now + 1800)}" stop="${stamp(now + 5400)}"><title>Film</title></programme>`,
    '</tv>',
    '',
  ].join('\n');
}

const first = freshHome();
const second = freshHome();
let provider;
let server;
let context;

before(async () => {
  provider = await startFakeProvider({ '/lists/france.m3u': SAMPLE_M3U, '/guide.xml': guideXml() });
  server = await startHeadless(first.env);
  context = await launchBrowser(first.home);
});

after(async () => {
  await context?.close();
  await server?.stop();
  await provider?.stop();
  first.remove();
  second.remove();
});

async function openApp(url = server.url) {
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(url);
  await page.locator('.app[data-layout]').waitFor({ timeout: 15000 });
  return { page, errors };
}

// The shell's file dialogs answer `chosen` (a path) in place of the user.
async function playFileDialogs(page, chosen) {
  await page.route('**/ipc', async (route) => {
    const body = route.request().postDataJSON();
    if (body?.cmd === 'plugin:dialog|save' || body?.cmd === 'plugin:dialog|open') {
      await route.fulfill({ json: { ok: chosen } });
      return;
    }
    await route.continue();
  });
}

async function openSettings(page) {
  await page.getByRole('button', { name: 'Réglages' }).click();
  const window = page.locator('[data-screen="settings"]');
  await window.waitFor();
  return window;
}

const toast = (page, title) => page.locator('.toast', { has: page.locator('.toast-title', { hasText: title }) });

test('a new user changes the theme and the language from the settings window', async () => {
  const { page, errors } = await openApp();
  await page.locator('.app[data-layout="onboarding"]').waitFor();
  const settings = await openSettings(page);
  await settings.locator('[data-tab="appearance"]').click();
  await settings.getByText('Préférences de thème et d\'interface.').waitFor();

  // The light theme: the attribute and the page's own colours change at once.
  const background = () => page.evaluate(() => getComputedStyle(document.querySelector('.modal-window')).backgroundColor);
  const before = await background();
  await settings.locator('[data-theme-card="light"]').click();
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
  await page.waitForFunction((old) => getComputedStyle(document.querySelector('.modal-window')).backgroundColor !== old, before);
  assert.equal(await settings.locator('[data-theme-card="light"]').getAttribute('aria-checked'), 'true');
  await screenshot(page, 'settings-appearance-light');

  // English: the onboarding behind the window speaks it once the window closes.
  await settings.getByLabel('Langue').selectOption('en');
  await page.keyboard.press('Escape');
  await settings.waitFor({ state: 'detached' });
  await page.getByRole('heading', { name: 'Welcome to Orvane Player' }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  await screenshot(page, 'settings-language-en');

  // Both were saved by the core: a reload keeps them.
  await page.reload();
  await page.getByRole('heading', { name: 'Welcome to Orvane Player' }).waitFor({ timeout: 15000 });
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
  await page.evaluate(() => window.__korvalink.store.getState().setSettings({ language: 'fr', theme: 'dark' }));
  await page.getByRole('heading', { name: 'Bienvenue dans Orvane Player' }).waitFor();
  assert.deepEqual(errors, []);
  await page.close();
});

test('a playlist is renamed, a category hidden and a guide source added by address', async () => {
  const { page, errors } = await openApp();
  await page.evaluate(async (m3uUrl) => {
    const { api, store } = window.__korvalink;
    const added = await api.addPlaylist({ name: 'Liste M3U', kind: 'm3u', m3uUrl });
    await store.getState().reloadPlaylists();
    store.getState().selectPlaylist(added.id);
  }, `${provider.base}/lists/france.m3u`);
  const sidebar = page.locator('[data-screen="sidebar"]');
  await sidebar.locator('[data-section="all"] .count', { hasText: '3' }).waitFor({ timeout: 30000 });

  const settings = await openSettings(page);
  await settings.locator('.settings-nav-entry.sub', { hasText: 'Liste M3U' }).click();
  await settings.getByText('Listes de lecture ›').waitFor();
  await settings.getByLabel('Nom', { exact: true }).fill('Salon');
  await settings.getByRole('button', { name: 'Enregistrer', exact: true }).click();
  await toast(page, 'Liste enregistrée').waitFor();
  await settings.locator('.settings-nav-entry.sub', { hasText: 'Salon' }).waitFor();

  await settings.locator('.sub-strip [data-sub="visibility"]').click();
  const live = settings.locator('.category-switches[data-kind="live"]');
  await live.getByRole('button', { name: 'Sport' }).waitFor();
  await live.getByRole('button', { name: 'Sport' }).click();
  await settings.getByText('2 · 1 masquée(s)').waitFor();
  await screenshot(page, 'settings-playlist-visibility');
  await settings.getByRole('button', { name: 'Enregistrer', exact: true }).click();
  await toast(page, 'Liste enregistrée').first().waitFor();

  await settings.locator('.sub-strip [data-sub="epg"]').click();
  await settings.getByLabel('Adresse du guide XMLTV').fill(`${provider.base}/guide.xml`);
  await settings.getByRole('button', { name: 'Ajouter', exact: true }).click();
  const source = settings.locator('.epg-source-row', { hasText: 'EPG personnalisé' });
  await source.waitFor();
  // The guide refresh runs in the background; once the core holds its counts,
  // the page shows them the next time it lists the sources.
  await page.waitForFunction(async () => {
    const { api, store } = window.__korvalink;
    const sources = await api.listEpgSources(store.getState().playlistId);
    return sources.some((s) => s.programsCount === 2);
  }, null, { timeout: 30000, polling: 250 });
  await settings.locator('.sub-strip [data-sub="general"]').click();
  await settings.locator('.sub-strip [data-sub="epg"]').click();
  await source.filter({ hasText: '1 chaînes · 2 programmes' }).waitFor();
  assert.match(await source.textContent(), /1 chaînes · 2 programmes/);
  await screenshot(page, 'settings-playlist-epg');

  await page.keyboard.press('Escape');
  await settings.waitFor({ state: 'detached' });
  await page.locator('.playlist-switcher', { hasText: 'Salon' }).waitFor();
  await sidebar.getByText('1 catégorie(s) masquée(s)').waitFor();
  assert.equal(await sidebar.locator('.category-row', { hasText: 'Sport' }).count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('with "Verrouiller les paramètres" and a parental PIN, the window asks for the PIN first', async () => {
  const { page, errors } = await openApp();
  let settings = await openSettings(page);
  await screenshot(page, 'settings-general');
  const parental = settings.locator('[data-section="parental"]');
  await parental.getByLabel('Nouveau PIN').fill('2468');
  await parental.getByRole('button', { name: 'Appliquer' }).click();
  await toast(page, 'Contrôle parental mis à jour').waitFor();
  await parental.getByLabel('Ancien PIN').waitFor();
  await parental.getByRole('button', { name: 'Verrouiller les paramètres' }).click();
  await page.waitForFunction(() => window.__korvalink.store.getState().settings.parental.lockSettings === true);
  await page.keyboard.press('Escape');
  await settings.waitFor({ state: 'detached' });
  await page.evaluate(() => window.__korvalink.api.parentalLock());

  await page.getByRole('button', { name: 'Réglages' }).click();
  const pin = page.locator('[data-screen="parental-pin"]');
  await pin.waitFor();
  await pin.getByLabel('Code PIN').fill('1111');
  await pin.getByRole('button', { name: 'Déverrouiller' }).click();
  await pin.getByText('Code incorrect.').waitFor();
  await screenshot(page, 'settings-parental-pin');
  await pin.getByLabel('Code PIN').fill('2468');
  await pin.getByLabel('Code PIN').press('Enter');
  settings = page.locator('[data-screen="settings"]');
  await settings.waitFor();

  // Unlock the settings again for the tests that follow.
  await settings.locator('[data-section="parental"]').getByRole('button', { name: 'Verrouiller les paramètres' }).click();
  await page.waitForFunction(() => window.__korvalink.store.getState().settings.parental.lockSettings === false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a backup exported here is restored by a second program on a fresh data folder', async () => {
  const file = path.join(first.home, 'orvane-backup.json');
  const { page, errors } = await openApp();
  await playFileDialogs(page, file);
  const settings = await openSettings(page);
  await settings.locator('[data-tab="backup"]').click();
  await settings.getByRole('button', { name: 'Exporter' }).click();
  await toast(page, 'Sauvegarde exportée').waitFor();
  assert.ok(existsSync(file));
  assert.equal(statSync(file).mode & 0o777, 0o600);
  assert.match(readFileSync(file, 'utf8'), /Salon/);
  await page.close();

  const other = await startHeadless(second.env);
  try {
    const { page: fresh, errors: freshErrors } = await openApp(other.url);
    await fresh.locator('.app[data-layout="onboarding"]').waitFor();
    await playFileDialogs(fresh, file);
    const restore = await openSettings(fresh);
    await restore.locator('[data-tab="backup"]').click();
    await restore.getByRole('button', { name: 'Restaurer' }).click();
    const done = toast(fresh, 'Sauvegarde restaurée');
    await done.waitFor();
    assert.equal(await done.locator('.toast-message').textContent(), '1 liste(s)');
    await restore.locator('.settings-nav-entry.sub', { hasText: 'Salon' }).waitFor();
    await screenshot(fresh, 'settings-backup-restored');
    await fresh.keyboard.press('Escape');
    // The restored list is refreshed: its channels come back, Sport still hidden.
    const sidebar = fresh.locator('[data-screen="sidebar"]');
    await sidebar.locator('[data-section="all"] .count', { hasText: '3' }).waitFor({ timeout: 30000 });
    await sidebar.getByText('1 catégorie(s) masquée(s)').waitFor();
    assert.deepEqual(freshErrors, []);
    await fresh.close();
  } finally {
    await other.stop();
  }
  assert.deepEqual(errors, []);
});

test('the diagnostics report is copied to the clipboard without the list address', async () => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(server.url).origin });
  const { page, errors } = await openApp();
  const settings = await openSettings(page);
  await settings.locator('[data-tab="troubleshoot"]').click();
  await settings.getByText('État des sources').waitFor();
  await settings.getByRole('button', { name: 'Copier le rapport de diagnostic' }).click();
  await toast(page, 'Rapport copié').waitFor();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.ok(copied.length > 40, copied);
  assert.ok(!copied.includes('/lists/france.m3u'), 'the report carries no stream or list address');
  await screenshot(page, 'settings-troubleshoot');

  // The about page names this system's engines and data folder.
  await settings.locator('[data-tab="about"]').click();
  await settings.getByText('Lecteur IPTV pour Linux').waitFor();
  await settings.getByText(/^libVLC : OK · ffmpeg : (OK|introuvable)$/).waitFor();
  assert.match(await settings.getByTestId('app-version').textContent(), /^\d+\.\d+/);
  await settings.getByText(first.env.XDG_DATA_HOME, { exact: false }).first().waitFor();
  await screenshot(page, 'settings-about');
  assert.deepEqual(errors, []);
  await page.close();
});
