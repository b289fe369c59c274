// Pictures of the page in Chromium for a look: node shot.mjs <page.html> <out.png> <state.json>
import { readFileSync } from 'node:fs';
import { openPage } from './chromium.mjs';

const [pageFile, out, stateFile] = process.argv.slice(2);
const { browser, page } = await openPage(pageFile);
await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
if (stateFile) {
  const state = readFileSync(stateFile, 'utf8');
  await page.evaluate((s) => window.__push(JSON.stringify({ event: 'state', state: JSON.parse(s) })), state);
}
await new Promise((r) => setTimeout(r, 200));
await page.screenshot({ path: out });
await browser.close();
