// The live screen with 5,000 channels and their guide, in Debian's chromium
// against `orvane-player --headless`: the time from the core's reply to the
// first rows drawn, the rows kept in the page while scrolling, the guide
// grid's first visible rows and what its 30-second tick asks the core for.
// The figures are printed; the test checks the rules that keep the list
// smooth (rows in the page, size of the requests), not the times.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshHome, launchBrowser, screenshot, startHeadless, watchErrors } from './support/harness.mjs';
import { guideStart, startLiveProvider } from './support/live_provider.mjs';

// Figures taken under the sanitizers would say nothing: not run there.
const skip = process.env.ORVANE_SANITIZED === '1' ? 'not measured under the sanitizers' : false;
const COUNT = 5000;
const channels = Array.from({ length: COUNT }, (_, i) => ({
  id: `gen${i}`,
  name: `Chaîne ${String(i).padStart(4, '0')}`,
  group: `Groupe ${i % 20}`,
  number: i + 1,
  stream: 'long',
  archive: i % 10 === 0,
}));
const start = guideStart() + 3 * 3600; // three hours before the current half hour

const scratch = skip ? { remove() {} } : freshHome('orvane-e2e-perf-');
let server;
let provider;
let context;
let page;
let errors;
const sent = [];

before(async () => {
  if (skip) return;
  provider = await startLiveProvider({ channels, start, guide: { slots: 9, length: 3600 } });
  server = await startHeadless(scratch.env);
  context = await launchBrowser(scratch.home, { width: 1600, height: 900 });
  page = await context.newPage();
  errors = watchErrors(page);
  page.on('request', (req) => {
    if (!req.url().endsWith('/ipc')) return;
    try {
      sent.push({ ...JSON.parse(req.postData() ?? '{}'), at: Date.now() });
    } catch {
      // not a command
    }
  });
  // The page clock of each reply of the two commands measured here.
  await page.addInitScript(() => {
    window.__replies = [];
    const fetch0 = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const response = await fetch0(input, init);
      if (String(input).endsWith('/ipc') && typeof init?.body === 'string') {
        const { cmd } = JSON.parse(init.body);
        if (cmd === 'get_live_channels' || cmd === 'get_epg_window') {
          await response.clone().arrayBuffer();
          window.__replies.push({ cmd, at: performance.now() });
        }
      }
      return response;
    };
  });
  await page.goto(server.url);
  await page.waitForFunction(() => window.__orvaneReady === true, null, { timeout: 15000 });
});

after(async () => {
  await context?.close();
  await server?.stop();
  await provider?.stop();
  scratch.remove();
});

const rowsInPage = (selector) => page.evaluate((s) => document.querySelectorAll(s).length, selector);

test('5,000 channels: first rows soon after the reply, only the visible rows in the page', { skip }, async () => {
  // The guide refresh ends with "epg:updated", which reloads the guide grid:
  // the later steps start after it, so that their requests are their own.
  await page.evaluate(async () => {
    window.__guideUpdates = 0;
    await window.__korvalink.on('epg:updated', () => {
      window.__guideUpdates += 1;
    });
  });
  const added = await page.evaluate((url) => window.__korvalink.api.addPlaylist({ name: 'Grande liste', kind: 'm3u', m3uUrl: url }), provider.listUrl);
  assert.equal(added.name, 'Grande liste');
  await page.locator('[data-testid="channel-list"] .count', { hasText: String(COUNT) }).waitFor({ timeout: 60000 });
  // The guide is imported after the catalogue: wait for it to answer.
  await page.waitForFunction(
    async () => {
      const s = window.__korvalink.store.getState();
      const t = Math.floor(Date.now() / 1000);
      const page0 = await window.__korvalink.api.getLiveChannels({ playlistId: s.playlistId, offset: 0, limit: 1 });
      const id = page0.items[0]?.id;
      const w = id ? await window.__korvalink.api.getEpgWindow([id], t - 3600, t + 3600) : {};
      return (w[id] ?? []).length > 0;
    },
    null,
    { timeout: 90000, polling: 1000 },
  );
  await page.waitForFunction(() => window.__guideUpdates > 0, null, { timeout: 120000 });

  // A new sort reloads the 5,000 channels: the time from the reply to the
  // first rows drawn in the new order.
  const figures = await page.evaluate(async () => {
    const before = window.__replies.length;
    const select = document.querySelector('[data-testid="channel-list"] select[title="Trier"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
    setValue.call(select, 'name_desc');
    select.dispatchEvent(new Event('change', { bubbles: true }));
    const drawn = await new Promise((resolve) => {
      const check = () => {
        const first = document.querySelector('[data-testid="channel-list"] .channel-name > span')?.textContent;
        if (first === 'Chaîne 4999') resolve(performance.now());
        else requestAnimationFrame(check);
      };
      check();
    });
    const reply = window.__replies.slice(before).find((r) => r.cmd === 'get_live_channels');
    return { reply: reply.at, drawn, rows: document.querySelectorAll('[data-testid="channel-list"] .channel-row').length };
  });
  const firstRowsMs = Math.round(figures.drawn - figures.reply);
  console.log(`[perf] 5000 channels: first rows drawn ${firstRowsMs} ms after the reply (goal: under 300 ms); ${figures.rows} rows in the page`);
  assert.ok(figures.rows < 100, `rows in the page: ${figures.rows}`);

  // Scrolling to the middle and the end keeps to the visible rows plus overscan.
  for (const share of [0.5, 1]) {
    await page.evaluate((f) => {
      const list = document.querySelector('[data-testid="channel-list"] [data-windowed-list]');
      list.scrollTop = (list.scrollHeight - list.clientHeight) * f;
    }, share);
    await page.waitForTimeout(300);
    if (share === 1) await page.locator('[data-testid="channel-list"] .channel-row', { hasText: 'Chaîne 0000' }).waitFor();
    const rows = await rowsInPage('[data-testid="channel-list"] .channel-row');
    console.log(`[perf] scrolled to ${share * 100} %: ${rows} rows in the page`);
    assert.ok(rows < 100, `rows in the page: ${rows}`);
  }
  await screenshot(page, 'live-5000-channels');
});

test('guide grid over 5,000 channels: visible rows first, the tick asks only for them', { skip }, async () => {
  // The new sort reloads the list: wait for its reply and a drawn frame before opening the guide.
  const beforeSort = await page.evaluate(() => window.__replies.length);
  await page.locator('[data-testid="channel-list"] select[title="Trier"]').selectOption('default');
  await page.waitForFunction((n) => window.__replies.slice(n).some((r) => r.cmd === 'get_live_channels'), beforeSort, { timeout: 60000 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const mark = sent.length;
  const t0 = await page.evaluate(() => performance.now());
  await page.locator('[data-testid="channel-schedule"] button', { hasText: 'Guide TV' }).click();
  // Every drawn row holds at least one block: the first visible rows are filled.
  const filled = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const check = () => {
          const rows = [...document.querySelectorAll('[data-testid="guide-grid"] .guide-row')];
          if (rows.length > 0 && rows.every((r) => r.querySelector('.guide-block'))) resolve({ at: performance.now(), rows: rows.length });
          else requestAnimationFrame(check);
        };
        check();
      }),
  );
  const asks = () => sent.slice(mark).filter((c) => c.cmd === 'get_epg_window' && c.args.channelIds.length > 1);
  const first = asks()[0].args.channelIds;
  const firstReply = await page.evaluate((t) => window.__replies.find((r) => r.cmd === 'get_epg_window' && r.at > t)?.at, t0);
  console.log(
    `[perf] guide grid, 5000 channels: first visible rows filled ${Math.round(filled.at - t0)} ms after the switch (goal: under 500 ms; ` +
      `first guide reply at ${Math.round(firstReply - t0)} ms); ${filled.rows} rows in the page; first request for ${first.length} channels`,
  );
  assert.ok(filled.rows < 100, `rows in the page: ${filled.rows}`);
  assert.ok(first.length <= 150, `first request: ${first.length} channels`);
  // The first request holds the rows in view (the list may still settle on its sort while it is sent).
  const topRow = await page.locator('[data-testid="guide-grid"] .guide-row').first().getAttribute('data-channel-id');
  assert.ok(first.includes(topRow), `first request ${first.slice(0, 3)}… lacks the top row ${topRow}`);
  // Then the rest, chunk after chunk of at most 150, every channel once.
  const deadline = Date.now() + 60000;
  while (Date.now() < deadline && new Set(asks().flatMap((c) => c.args.channelIds)).size < COUNT) await page.waitForTimeout(250);
  const all = asks();
  assert.equal(new Set(all.flatMap((c) => c.args.channelIds)).size, COUNT);
  assert.ok(all.every((c) => c.args.channelIds.length <= 150));
  console.log(`[perf] guide grid: whole list asked in ${all.length} requests of at most 150 channels`);
  await screenshot(page, 'live-5000-guide');

  // The 30-second tick asks again for the visible rows only.
  const tickMark = sent.length;
  const tickAsks = () => sent.slice(tickMark).filter((c) => c.cmd === 'get_epg_window');
  const tickDeadline = Date.now() + 45000;
  while (Date.now() < tickDeadline && tickAsks().length === 0) await page.waitForTimeout(250);
  const ticks = tickAsks();
  console.log(`[perf] guide grid tick: ${ticks.map((c) => c.args.channelIds.length).join(', ')} channels asked`);
  assert.ok(ticks.length >= 1, 'the tick asked the core');
  const inPage = await rowsInPage('[data-testid="guide-grid"] .guide-row');
  assert.ok(ticks.every((c) => c.args.channelIds.length <= inPage), `tick asks ${ticks.map((c) => c.args.channelIds.length)} for ${inPage} rows in the page`);
  await page.locator('[data-testid="guide-grid"] button', { hasText: 'Liste des chaînes' }).click();
  assert.deepEqual(errors, []);
});
