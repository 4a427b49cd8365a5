import { freshHome, launchBrowser, screenshot, startHeadless } from './harness.mjs';
import { startXtreamProvider, XTREAM_USER, XTREAM_PASSWORD } from './xtream_provider.mjs';
const scratch = freshHome('orvane-qa-x-');
const provider = await startXtreamProvider();
const server = await startHeadless(scratch.env);
const context = await launchBrowser(scratch.home, { width: 1600, height: 900 });
const page = await context.newPage();
page.on('console', (m) => console.log('console', m.type(), m.text()));
page.on('pageerror', (e) => console.log('pageerror', String(e)));
await page.goto(server.url);
await page.waitForFunction(() => window.__orvaneReady === true);
await page.evaluate(async ([server, username, password]) => {
  const { api, store } = window.__korvalink;
  await api.addPlaylist({ name: 'Mon abonnement', kind: 'xtream', server, username, password });
  await store.getState().reloadPlaylists();
}, [provider.base, XTREAM_USER, XTREAM_PASSWORD]);
await page.locator('.app[data-layout="desktop"]').waitFor();
const steps = (await import(process.env.QA_STEPS)).default;
try { await steps({ page, provider, server, scratch, screenshot }); } catch (e) { console.log('FAILED', e); }
await context.close(); await server.stop(); await provider.stop(); scratch.remove();
