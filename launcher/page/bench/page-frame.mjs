// The page in headless Chromium: the bundle's size, and the time from a state push to its frame in
// the set-up view (the page's render, style and layout done, forced at once; then to the next
// animation frame, which also waits for the display's beat).
//   node page-frame.mjs <page.html> [pushes]
import { statSync } from 'node:fs';
import { openPage } from './chromium.mjs';

const [pageFile, countText] = process.argv.slice(2);
const count = Number(countText || 200);
const { browser, page, size } = await openPage(pageFile);

const figures = await page.evaluate(async (n) => {
  const steps = (active) =>
    ['runtime', 'folders', 'client', 'shortcut', 'finish'].map((id, i) => ({
      id,
      label: `Step ${id}`,
      detail: i === 1 ? '/home/you/.local/share/Drovik' : '',
      status: i < active ? 'done' : i === active ? 'active' : 'pending',
    }));
  const state = (i) => ({
    phase: 'setup',
    app: { platform: 'linux' },
    setup: { steps: steps(i % 5), error: i % 7 === 6 ? { code: 'disk', message: `Cannot write ${i}` } : null },
  });
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const layout = [];
  const toFrame = [];
  for (let i = 0; i < n + 20; ++i) {
    await frame();
    const text = JSON.stringify({ event: 'state', state: state(i) });
    const start = performance.now();
    window.__push(text);
    await Promise.resolve();
    document.querySelector('.progress-fill').getBoundingClientRect();
    const laidOut = performance.now();
    await frame();
    const framed = performance.now();
    if (i >= 20) {
      layout.push(laidOut - start);
      toFrame.push(framed - start);
    }
  }
  const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
  const p95 = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length * 0.95)];
  return { layoutMedian: median(layout), layoutP95: p95(layout), frameMedian: median(toFrame), frameP95: p95(toFrame) };
}, count);
await browser.close();
console.log(`page: ${size} bytes (${(statSync(pageFile).size / 1024).toFixed(1)} KiB)`);
console.log(
  `state push to rendered and laid out, set-up view: median ${figures.layoutMedian.toFixed(2)} ms, p95 ${figures.layoutP95.toFixed(2)} ms (goal: under 16 ms)`,
);
console.log(`state push to the next animation frame: median ${figures.frameMedian.toFixed(2)} ms, p95 ${figures.frameP95.toFixed(2)} ms`);
