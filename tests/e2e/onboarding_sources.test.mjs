// A new user on an empty data folder: the onboarding, the playlist form with
// its connection test, and the sidebar showing the imported catalogue.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  freshHome, launchBrowser, SAMPLE_M3U, screenshot, startFakeProvider, startHeadless, watchErrors,
} from './support/harness.mjs';

// A small Xtream server: one account, two live categories, three channels.
function xtreamApi(url) {
  const q = url.searchParams;
  if (q.get('username') !== 'alice' || q.get('password') !== 'secret') return { user_info: { auth: 0 } };
  switch (q.get('action')) {
    case null:
      return {
        user_info: { auth: 1, status: 'Active', exp_date: null, max_connections: '2', active_cons: '0', is_trial: '0' },
        server_info: { url: '127.0.0.1', timezone: 'Europe/Paris' },
      };
    case 'get_live_categories':
      return [{ category_id: '10', category_name: 'Infos', parent_id: 0 }, { category_id: '20', category_name: 'Sport', parent_id: 0 }];
    case 'get_live_streams':
      return [
        { num: 1, name: 'Info 24', stream_id: 101, stream_type: 'live', category_id: '10', epg_channel_id: 'info24.fr', tv_archive: 0 },
        { num: 2, name: 'Météo', stream_id: 102, stream_type: 'live', category_id: '10', epg_channel_id: '', tv_archive: 0 },
        { num: 3, name: 'Sport 1', stream_id: 103, stream_type: 'live', category_id: '20', epg_channel_id: '', tv_archive: 0 },
      ];
    default:
      return [];
  }
}

const scratch = freshHome();
let server;
let provider;
let context;

before(async () => {
  provider = await startFakeProvider({ '/player_api.php': xtreamApi, '/lists/france.m3u': SAMPLE_M3U });
  server = await startHeadless(scratch.env);
  context = await launchBrowser(scratch.home);
});

after(async () => {
  await context?.close();
  await server?.stop();
  await provider?.stop();
  scratch.remove();
});

test('a new user adds an Xtream account through the form and sees its channels counted in the sidebar', async () => {
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(server.url);
  await page.locator('.app[data-layout="onboarding"]').waitFor({ timeout: 15000 });
  await page.locator('[data-screen="onboarding"] .card[data-kind="xtream"]').click();
  const form = page.locator('[data-screen="playlist-form"]');
  await form.waitFor();

  // A pasted list address is split into server, user name and password.
  await form.getByLabel('URL du serveur').fill(`${provider.base}/get.php?username=alice&password=wrong&type=m3u_plus`);
  assert.equal(await form.getByLabel('URL du serveur').inputValue(), provider.base);
  assert.equal(await form.getByLabel("Nom d'utilisateur").inputValue(), 'alice');

  // A wrong password fails the test in the danger colour; the right one passes.
  await form.getByRole('button', { name: 'Vérifier la connexion' }).click();
  const result = form.getByTestId('test-result');
  await result.filter({ hasText: 'Échec : ' }).waitFor();
  assert.match(await result.getAttribute('class'), /danger/);
  await form.locator('input[type="password"]').fill('secret');
  await form.getByRole('button', { name: 'Vérifier la connexion' }).click();
  await result.filter({ hasText: 'Connexion OK · statut Active · 2 connexion(s) · expire jamais' }).waitFor();
  await screenshot(page, 'playlist-form-xtream');

  await form.getByLabel('Nom de la liste').fill('Mon abonnement');
  await form.getByRole('button', { name: 'Ajouter' }).click();
  await form.waitFor({ state: 'detached' });
  await page.locator('.app[data-layout="desktop"]').waitFor();

  const sidebar = page.locator('[data-screen="sidebar"][data-tab="live"]');
  await sidebar.locator('.category-row[data-category="10"] .count', { hasText: '2' }).waitFor({ timeout: 30000 });
  await sidebar.locator('[data-section="all"] .count', { hasText: '3' }).waitFor();
  await page.locator('.playlist-switcher', { hasText: 'Mon abonnement' }).waitFor();

  // Picking a category sets the live section.
  await sidebar.locator('.category-row[data-category="20"]').click();
  const section = await page.evaluate(() => window.__korvalink.store.getState().liveSection);
  assert.deepEqual(section, { kind: 'category', id: '20', name: 'Sport' });
  assert.equal(await page.evaluate(() => window.__korvalink.store.getState().settings.onboardingDone), true);
  await screenshot(page, 'sidebar-live-xtream');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a second source, an M3U list by address, comes from the playlist switcher', async () => {
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(server.url);
  await page.locator('.app[data-layout="desktop"]').waitFor({ timeout: 15000 });
  await page.locator('.playlist-switcher .switcher-button').click();
  await page.getByText('VOTRE LISTE DE LECTURE (1)').waitFor();
  await page.getByRole('menuitem', { name: 'Ajouter une nouvelle liste de lecture' }).click();
  const form = page.locator('[data-screen="playlist-form"]');
  await form.locator('.card[data-kind="m3u"]').click();
  await form.getByLabel('URL de la liste').fill(`${provider.base}/lists/france.m3u`);
  await form.getByRole('button', { name: 'Vérifier la connexion' }).click();
  await form.getByTestId('test-result').filter({ hasText: 'Liste valide · 3 entrées' }).waitFor();
  await form.getByRole('button', { name: 'Ajouter' }).click();
  await form.waitFor({ state: 'detached' });

  // The new list is selected, named after its kind, and its categories counted.
  await page.locator('.playlist-switcher', { hasText: 'Liste M3U' }).waitFor();
  await page.locator('[data-screen="sidebar"] [data-section="all"] .count', { hasText: '3' }).waitFor({ timeout: 30000 });
  await page.locator('[data-screen="sidebar"] .category-row', { hasText: 'Sport' }).waitFor();
  await screenshot(page, 'sidebar-live-m3u');
  assert.deepEqual(errors, []);
  await page.close();
});
