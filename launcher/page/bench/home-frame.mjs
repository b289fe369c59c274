// The home area in headless Chromium: the time from a state push to its render, style and layout
// on the Mods tab showing 20 hits with icons and the account's 96 x 96 face, and from a progress
// push to its layout on the Overview tab.
//   node home-frame.mjs <page.html> [pushes]
import { deflateSync } from 'node:zlib';
import { openPage } from './chromium.mjs';

const [pageFile, countText] = process.argv.slice(2);
const count = Number(countText || 200);

// A PNG of `side` x `side` RGBA pixels of one colour, as a data: address.
function pngAddress(side, [r, g, b]) {
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = table[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (kind, body) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(body.length);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([Buffer.from(kind), body])));
    return Buffer.concat([head, Buffer.from(kind), body, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: side }, () => [r, g, b, 255]).flat())]);
  const pixels = Buffer.concat(Array.from({ length: side }, () => row));
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(pixels)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
  return `data:image/png;base64,${png.toString('base64')}`;
}

const avatar = pngAddress(96, [198, 134, 98]);
const hits = Array.from({ length: 20 }, (_, i) => ({
  projectId: `p${String(i).padStart(4, '0')}`,
  slug: `mod-${i}`,
  title: `Mod number ${i}`,
  description: 'A made-up mod for the benchmark, with a description long enough to wrap onto a second line of its row.',
  author: 'Someone',
  downloads: 1000 * (i + 1),
  categories: ['fabric', 'utility'],
  icon: pngAddress(64, [20 * i, 120, 200 - 5 * i]),
  blocked: i === 0,
  blockedReason: i === 0 ? 'Mod number 0 is filed under Optimization on Modvane.' : '',
}));

const { browser, page, size } = await openPage(pageFile);
const figures = await page.evaluate(
  async (n, hits, avatar) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const state = (i, game) => ({
      phase: 'home',
      app: { platform: 'linux', version: '1.4.0', gameVersion: '26.3', gameDir: '/home/you/.local/share/Drovik/game/26.3' },
      auth: { configured: true, status: 'signedIn', message: '', error: null },
      account: { name: 'Ann', uuid: '0123456789abcdef0123456789abcdef', hasProfile: true, avatar },
      game,
      settings: { keepOpen: true },
      mods: {
        dir: '/home/you/.local/share/Drovik/mods',
        gameVersion: '26.3',
        installed: i % 2 ? { p0003: { title: 'Mod number 3', version: '1.0.0', file: 'm3.jar', loader: 'fabric' } } : {},
        busy: { [hits[1 + (i % 19)].projectId]: 'Downloading…' },
        blocked: [],
      },
    });
    const ready = { status: 'ready', phase: '', label: '', done: 0, total: 0, error: null, version: '26.3', data: true };
    const push = (s) => window.__push(JSON.stringify({ event: 'state', state: s }));
    const measure = async (make, probe) => {
      const times = [];
      for (let i = 0; i < n + 20; ++i) {
        await frame();
        const text = make(i);
        const start = performance.now();
        window.__push(text);
        await Promise.resolve();
        document.querySelector(probe).getBoundingClientRect();
        if (i >= 20) times.push(performance.now() - start);
      }
      const sorted = [...times].sort((x, y) => x - y);
      return { median: sorted[Math.floor(sorted.length / 2)], p95: sorted[Math.floor(sorted.length * 0.95)] };
    };
    push(state(0, ready));
    await frame();
    // The Mods tab, its search answered with the 20 hits.
    [...document.querySelectorAll('[role=tab]')].find((b) => b.textContent === 'Mods').click();
    const asked = () => window.__posted.map((t) => JSON.parse(t)).filter((m) => m.method === 'searchMods');
    for (let i = 0; i < 100 && asked().length === 0; ++i) await new Promise((r) => setTimeout(r, 10));
    const request = asked().pop();
    window.__push(JSON.stringify({ id: request.id, ok: true, result: { hits, total: 20, offset: 0, limit: 20, query: '' } }));
    for (let i = 0; i < 100 && document.querySelectorAll('.hit').length < 20; ++i) await frame();
    const shown = document.querySelectorAll('.hit img').length;
    const mods = await measure((i) => JSON.stringify({ event: 'state', state: state(i, ready) }), '.hits');
    // The Overview tab with the install card.
    [...document.querySelectorAll('[role=tab]')].find((b) => b.textContent === 'Overview').click();
    await frame();
    const total = 402000000;
    const working = (i) => ({ ...ready, status: 'working', phase: 'assets', label: 'Downloading sounds and languages', done: (i * total) / (n + 20), total });
    push(state(0, working(0)));
    await frame();
    const progress = await measure((i) => JSON.stringify({ event: 'state', state: state(0, working(i)) }), '.progress-fill');
    return { shown, mods, progress };
  },
  count,
  hits,
  avatar,
);
await browser.close();
console.log(`page: ${size} bytes; ${figures.shown} hit icons shown`);
console.log(
  `state push on the Mods tab (20 hits with icons, 96 x 96 face) to its layout: median ${figures.mods.median.toFixed(2)} ms, p95 ${figures.mods.p95.toFixed(2)} ms (goal: under 16 ms)`,
);
console.log(
  `progress push on the Overview tab to its layout: median ${figures.progress.median.toFixed(2)} ms, p95 ${figures.progress.p95.toFixed(2)} ms (goal: under 16 ms)`,
);
