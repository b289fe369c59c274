// Pictures of the page in Chromium for a look:
//   node shot.mjs <page.html> <out.png> [<state.json>] [<out2.png> <state2.json> ...]
// Each picture on a page of its own, loaded afresh, in one browser.
import { readFileSync } from 'node:fs';
import { launchBrowser, openPage } from './chromium.mjs';

const [pageFile, ...pictures] = process.argv.slice(2);
const browser = await launchBrowser();
for (let i = 0; i < pictures.length; i += 2) {
  const [out, stateFile] = pictures.slice(i, i + 2);
  const { page } = await openPage(pageFile, { browser });
  await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  if (stateFile) {
    const state = readFileSync(stateFile, 'utf8');
    await page.evaluate((s) => window.__push(JSON.stringify({ event: 'state', state: JSON.parse(s) })), state);
  }
  await new Promise((r) => setTimeout(r, 200));
  await page.screenshot({ path: out });
  await page.close();
}
await browser.close();
