// The page served by `orvane-player --headless`, in headless Chromium: it
// shows its splash, then reaches the core through the same page code over
// HTTP (app_info, an event over the event stream), and its themes resolve.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshHome, launchBrowser, startHeadless } from './support/harness.mjs';

const scratch = freshHome();
let server;
let appUrl;
let context;

before(async () => {
  server = await startHeadless(scratch.env);
  appUrl = server.url;
  context = await launchBrowser(scratch.home);
});

after(async () => {
  await context?.close();
  await server?.stop();
  scratch.remove();
});

test('the splash shows first, then the page reaches the core over HTTP', async () => {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  // Hold the page's script back so the splash can be seen before it is replaced.
  let release;
  const held = new Promise((r) => (release = r));
  await page.route(/\/assets\/.*\.js$/, async (route) => {
    await held;
    await route.continue();
  });
  await page.goto(appUrl, { waitUntil: 'commit' });
  const splash = page.locator('#boot');
  await splash.waitFor({ state: 'visible', timeout: 10000 });
  assert.equal(await page.locator('#boot img').getAttribute('alt'), 'Orvane Player');
  assert.equal(await page.locator('#boot img').evaluate((img) => img.complete && img.naturalWidth), 1671);
  assert.equal(await page.title(), 'Orvane Player');
  release();

  await page.locator('.app[data-layout]').waitFor({ timeout: 15000 });
  assert.equal(await page.locator('#boot').count(), 0, 'the first render replaces the splash');

  const result = await page.evaluate(async () => {
    const k = window.__korvalink;
    const info = await k.api.appInfo();
    let got = null;
    const stop = await k.on('test:ping', (p) => (got = p));
    await k.invoke('emit_to_all', { event: 'test:ping', payload: { n: 2 } });
    const t0 = Date.now();
    while (got === null && Date.now() - t0 < 10000) await new Promise((r) => setTimeout(r, 20));
    await stop();
    let unknown = null;
    try {
      await k.invoke('no_such_command');
    } catch (e) {
      unknown = String(e);
    }
    const host = window.__ORVANE_HOST__;
    return { version: info.version, got, unknown, transport: host.transport, native: host.nativePlayer, frozen: Object.isFrozen(host) };
  });
  assert.deepEqual(result, {
    version: '0.2.37',
    got: { n: 2 },
    unknown: 'Command no_such_command not found',
    transport: 'http',
    native: true,
    frozen: true,
  });
  assert.deepEqual(errors, []);
  await page.close();
});

test('themes set the shared properties; the wallpaper shows behind the translucent ones only', async () => {
  const page = await context.newPage();
  await page.goto(appUrl);
  await page.locator('.app[data-layout]').waitFor({ timeout: 15000 });
  const look = await page.evaluate(() => {
    const root = document.documentElement;
    // Colours are read back resolved, whatever form the stylesheet keeps them in.
    const probe = document.createElement('div');
    document.body.appendChild(probe);
    const resolved = (property) => {
      probe.style.color = `var(${property})`;
      return getComputedStyle(probe).color;
    };
    const out = {};
    for (const theme of ['dark', 'light', 'oled', 'luna', 'forest', 'sunset']) {
      root.dataset.theme = theme;
      out[theme] = {
        bg: resolved('--bg'),
        border: resolved('--border'),
        accent: resolved('--accent'),
        wallpaper: getComputedStyle(root).backgroundImage.includes('/wallpaper.png'),
      };
    }
    root.dataset.theme = 'dark';
    root.classList.add('tv');
    out.tvDark = getComputedStyle(root).backgroundImage.includes('/wallpaper.png');
    return out;
  });
  const translucent = 'rgba(11, 14, 20, 0.62)';
  const blue = 'rgb(62, 166, 255)';
  assert.deepEqual(look.dark, { bg: translucent, border: 'rgb(34, 42, 56)', accent: blue, wallpaper: true });
  assert.deepEqual(look.light, { bg: 'rgb(243, 245, 249)', border: 'rgb(221, 227, 236)', accent: 'rgb(31, 115, 230)', wallpaper: false });
  assert.deepEqual(look.oled, { bg: 'rgb(0, 0, 0)', border: 'rgb(29, 29, 29)', accent: blue, wallpaper: false });
  // luna keeps the translucent dark panels and changes only borders and accents
  assert.deepEqual(look.luna, { bg: translucent, border: 'rgb(38, 42, 85)', accent: 'rgb(139, 124, 255)', wallpaper: true });
  assert.deepEqual(look.forest, { bg: translucent, border: 'rgb(32, 58, 47)', accent: 'rgb(61, 220, 151)', wallpaper: true });
  assert.deepEqual(look.sunset, { bg: translucent, border: 'rgb(59, 35, 41)', accent: 'rgb(255, 122, 89)', wallpaper: true });
  assert.equal(look.tvDark, false, 'the television layout shows no wallpaper');
  await page.close();
});
