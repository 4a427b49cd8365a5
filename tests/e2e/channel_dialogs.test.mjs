// The channel dialogs in Debian's chromium against `orvane-player --headless`
// and a fake provider whose guide holds a channel the list does not name:
// renaming a channel from its menu, assigning that guide channel to a
// channel without guide and seeing its programme in the grid, and
// scheduling recordings by time from the channel menu and from the
// recordings screen's channel picker.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshHome, launchBrowser, screenshot, startFakeProvider, startHeadless, watchErrors } from './support/harness.mjs';
import { guideStart, guideXml, m3uList, programmeTitle } from './support/live_provider.mjs';

// TF1 maps itself through its guide id; "Chaîne Mystère" has no guide until
// the user gives it "Planète Docu".
const LIVE = [
  { id: 'tf1.fr', name: 'TF1 HD', group: 'France', number: 1 },
  { id: 'mystere', name: 'Chaîne Mystère', group: 'France', number: 2 },
];
const GUIDE = [
  { id: 'tf1.fr', name: 'TF1 HD' },
  { id: 'docu.fr', name: 'Planète Docu' },
];

const scratch = freshHome('orvane-e2e-dialogs-');
const start = guideStart();
let provider;
let server;
let context;
let page;
let errors;

before(async () => {
  let base = '';
  const guide = guideXml(GUIDE, start);
  provider = await startFakeProvider({ '/list.m3u': () => m3uList(base, LIVE), '/guide.xml': () => guide });
  base = provider.base;
  server = await startHeadless(scratch.env);
  context = await launchBrowser(scratch.home, { width: 1500, height: 900 });
  page = await context.newPage();
  errors = watchErrors(page);
  await page.goto(server.url);
  await page.waitForFunction(() => window.__orvaneReady === true, null, { timeout: 15000 });
});

after(async () => {
  await context?.close();
  await server?.stop();
  await provider?.stop();
  scratch.remove();
});

const listNames = () => page.locator('[data-testid="channel-list"] .channel-cell .channel-name > span').allInnerTexts();
const menuItem = (text) => page.locator('.context-menu .context-menu-item', { hasText: text });
const nowIndex = () => Math.floor((Date.now() / 1000 - start) / 1800);

test('a channel renamed from its menu shows its new name in the list', async () => {
  await page.locator('[data-screen="onboarding"] .card[data-kind="m3u"]').click();
  const form = page.locator('[data-screen="playlist-form"]');
  await form.getByLabel('Nom de la liste').fill('Dialogues TV');
  await form.getByLabel('URL de la liste').fill(`${provider.base}/list.m3u`);
  await form.locator('button', { hasText: 'Ajouter' }).click();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="channel-list"] .channel-cell').length === 2, null, { timeout: 60000 });
  assert.deepEqual(await listNames(), ['TF1', 'Chaîne Mystère']);

  await page.locator('[data-testid="channel-list"] .channel-cell', { hasText: 'Chaîne Mystère' }).click({ button: 'right' });
  await menuItem('Modifier le nom de la chaîne').click();
  const dialog = page.locator('[data-screen="rename-channel"]');
  const input = dialog.getByRole('textbox', { name: 'Nom de la chaîne' });
  assert.equal(await input.inputValue(), 'Chaîne Mystère');
  // The field has the focus: typing replaces the selected name.
  await input.fill('Docu Mystère');
  await screenshot(page, 'channel-rename-dialog');
  await dialog.locator('button', { hasText: 'Enregistrer' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.waitForFunction(
    () => [...document.querySelectorAll('[data-testid="channel-list"] .channel-name > span')].some((s) => s.textContent === 'Docu Mystère'),
    null,
    { timeout: 10000 },
  );
  assert.deepEqual(await listNames(), ['TF1', 'Docu Mystère']);
  await screenshot(page, 'channel-renamed');
});

test('a guide channel assigned from the menu brings its programmes into the grid', async () => {
  await page.locator('button[title="Grille horaire de toutes les chaînes"]').click();
  const grid = page.locator('[data-testid="guide-grid"]');
  const tf1Row = grid.locator('.guide-row').nth(0);
  const docuRow = grid.locator('.guide-row').nth(1);
  // The guide import runs after the list's: wait for TF1's programme on air.
  await tf1Row.locator('.guide-block.onair').waitFor({ timeout: 60000 });
  assert.match(await docuRow.locator('.channel-cell').innerText(), /Docu Mystère/);
  assert.equal(await docuRow.locator('.guide-block.onair').count(), 0);

  await docuRow.locator('.channel-cell').click({ button: 'right' });
  await menuItem('Attribuer un EPG').click();
  const dialog = page.locator('[data-screen="epg-mapping"]');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.modal-titles p').innerText(), 'Docu Mystère');
  const search = dialog.locator('input[type="search"]');
  assert.equal(await search.inputValue(), 'Docu Mystère');
  assert.equal(await dialog.locator('.epg-mapping-current').count(), 0);
  // No guide channel holds that name.
  await dialog.getByText("Aucune chaîne EPG trouvée. Vérifiez que l'EPG est chargé (Paramètres → Liste → EPG).").waitFor({ timeout: 10000 });
  await search.fill('docu');
  const hit = dialog.locator('.epg-hit', { hasText: 'Planète Docu' });
  await hit.waitFor({ timeout: 10000 });
  assert.match(await hit.innerText(), /docu\.fr · /);
  assert.equal(await dialog.locator('.epg-hit').count(), 1);
  await screenshot(page, 'channel-epg-mapping-dialog');
  await hit.click();
  await dialog.waitFor({ state: 'detached' });

  // The channels reload and the grid shows the guide channel's programme.
  const onAir = docuRow.locator('.guide-block.onair');
  await onAir.waitFor({ timeout: 15000 });
  assert.match(await onAir.innerText(), new RegExp(programmeTitle(GUIDE[1], nowIndex()).replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
  await screenshot(page, 'channel-epg-mapped-grid');

  // Opened again, the dialog names the mapping; Escape closes it.
  await docuRow.locator('.channel-cell').click({ button: 'right' });
  await menuItem('Attribuer un EPG').click();
  await dialog.locator('.epg-mapping-current', { hasText: 'Actuellement associé à Planète Docu (manuel)' }).waitFor({ timeout: 10000 });
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  await grid.locator('button', { hasText: 'Liste des chaînes' }).click();
  await page.locator('[data-testid="channel-list"]').waitFor();
});

test('recordings scheduled by time from the channel menu and the channel picker show under "Planifié"', async () => {
  const tomorrow = await page.evaluate(() => {
    const d = new Date(Date.now() + 24 * 3600 * 1000);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  });
  await page.locator('[data-testid="channel-list"] .channel-cell', { hasText: 'TF1' }).click({ button: 'right' });
  await menuItem("Programmer l'enregistrement").click();
  const dialog = page.locator('[data-screen="schedule-recording"]');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.modal-titles p').innerText(), 'TF1 HD');
  assert.equal(await dialog.getByLabel('Titre').inputValue(), 'TF1 HD');
  assert.equal(await dialog.getByLabel('Durée (minutes)').inputValue(), '60');
  await dialog.getByLabel('Titre').fill('Soirée cinéma');
  await dialog.getByLabel('Date').fill(tomorrow);
  await dialog.getByLabel('Heure de début').fill('20:30');
  await dialog.getByLabel('Durée (minutes)').fill('90');
  await screenshot(page, 'channel-schedule-dialog');
  await dialog.locator('button', { hasText: 'Programmer' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.locator('.toast', { hasText: 'Enregistrement programmé' }).first().waitFor({ timeout: 10000 });

  // The recordings screen's "Enregistrer par heure" picks a channel and opens the same dialog.
  await page.locator('[data-screen="sidebar"] .side-row', { hasText: 'Règles de programmation' }).click();
  await page.locator('[data-screen="recordings"] button', { hasText: 'Enregistrer par heure' }).click();
  const picker = page.locator('[data-screen="channel-picker"]');
  await picker.locator('.rec-pick', { hasText: 'Docu Mystère' }).click();
  await dialog.waitFor();
  assert.equal(await dialog.locator('.modal-titles p').innerText(), 'Docu Mystère');
  await dialog.getByLabel('Date').fill(tomorrow);
  await dialog.getByLabel('Heure de début').fill('06:00');
  await dialog.locator('button', { hasText: 'Programmer' }).click();
  await dialog.waitFor({ state: 'detached' });

  await page.locator('[data-screen="sidebar"] .side-row', { hasText: 'Planifié' }).click();
  const rows = page.locator('[data-screen="recordings"][data-status="scheduled"] .rec-row');
  await page.waitForFunction(() => document.querySelectorAll('[data-screen="recordings"] .rec-row[data-status="scheduled"]').length === 2, null, { timeout: 10000 });
  const film = rows.filter({ hasText: 'Soirée cinéma' });
  assert.match(await film.locator('.rec-line').innerText(), /20:30 – 22:00/);
  const docu = rows.filter({ hasText: 'Docu Mystère' });
  assert.match(await docu.locator('.rec-line').innerText(), /06:00 – 07:00/);
  await screenshot(page, 'channel-schedule-planned');
  assert.deepEqual(errors, []);
});
