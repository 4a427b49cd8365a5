// The notifications panel of the top bar: a scheduled recording and two
// programme reminders on a playlist, the badge, deleting a reminder, and a
// recording row leading to the recordings list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SAMPLE_M3U, screenshot, useHeadlessApp, watchErrors } from './support/harness.mjs';

const app = useHeadlessApp({ '/france.m3u': SAMPLE_M3U });

test('the panel lists what is scheduled and the reminders; a reminder is deleted, a recording row opens its list', async () => {
  const page = await app.context.newPage();
  const errors = watchErrors(page);
  await page.goto(app.server.url);
  await page.locator('.app[data-layout="onboarding"]').waitFor({ timeout: 15000 });

  // Set-up through the page's command layer: a list, then one booking and two reminders.
  await page.evaluate((url) => window.__korvalink.api.addPlaylist({ name: 'France', kind: 'm3u', m3uUrl: url }), `${app.provider.base}/france.m3u`);
  await page.waitForFunction(
    async () => {
      const s = window.__korvalink.store.getState();
      const id = s.playlists[0]?.id;
      if (!id) await s.reloadPlaylists();
      const list = id ? await window.__korvalink.api.getLiveChannels({ playlistId: id, limit: 5, withEpg: false }) : null;
      return (list?.items?.length ?? 0) > 0;
    },
    null,
    { timeout: 30000, polling: 500 },
  );
  await page.evaluate(async () => {
    const { api, store } = window.__korvalink;
    const playlistId = store.getState().playlists[0].id;
    const channels = (await api.getLiveChannels({ playlistId, limit: 5, withEpg: false })).items;
    const t = Math.floor(Date.now() / 1000);
    await api.scheduleRecording(channels[0].id, 'Film du soir', t + 7200, t + 10800);
    await api.addReminder(channels[1].id, 'Le grand match', t + 3600, t + 7200);
    await api.addReminder(channels[2].id, 'Journal', t + 5400, t + 6000);
  });
  await page.reload();
  await page.locator('.app[data-layout="desktop"]').waitFor({ timeout: 15000 });

  const bell = page.getByRole('button', { name: 'Notifications' });
  await bell.locator('.badge', { hasText: '2' }).waitFor();
  await bell.click();
  const panel = page.locator('[data-screen="notifications"]');
  await panel.locator('.notif-row', { hasText: 'Film du soir' }).filter({ hasText: 'Programmé · ' }).waitFor();
  await panel.locator('.notif-row', { hasText: 'Le grand match' }).filter({ hasText: 'Rappel · France 2 · ' }).waitFor();
  await screenshot(page, 'notifications-panel');

  await panel.locator('.notif-row', { hasText: 'Journal' }).getByRole('button', { name: 'Supprimer le rappel' }).click();
  await panel.locator('.notif-row', { hasText: 'Journal' }).waitFor({ state: 'detached' });
  await bell.locator('.badge', { hasText: '1' }).waitFor();

  // The bell closes the panel; a press outside closes it too.
  await bell.click();
  await panel.waitFor({ state: 'detached' });
  await bell.click();
  await panel.waitFor();
  await page.mouse.click(600, 500);
  await panel.waitFor({ state: 'detached' });

  await page.getByRole('tab', { name: 'Films' }).click();
  await bell.click();
  await panel.locator('.notif-row', { hasText: 'Film du soir' }).click();
  await panel.waitFor({ state: 'detached' });
  const section = await page.evaluate(() => {
    const s = window.__korvalink.store.getState();
    return { tab: s.tab, section: s.liveSection };
  });
  assert.deepEqual(section, { tab: 'live', section: { kind: 'recordings', status: 'scheduled' } });
  await screenshot(page, 'notifications-to-recordings');
  assert.deepEqual(errors, []);
});
