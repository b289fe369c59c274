// Debian's Chromium, headless, through puppeteer-core: the page's second engine. Background
// networking is off and every request but the page's own is refused, so nothing leaves the
// machine.
import puppeteer from 'puppeteer-core';
import { readFileSync } from 'node:fs';

export const CHROMIUM = process.env.DROVIK_CHROMIUM || '/usr/bin/chromium';

export function launchBrowser() {
  return puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-default-apps',
      '--disable-domain-reliability',
      '--disable-sync',
      '--no-first-run',
      '--no-pings',
      '--metrics-recording-only',
      '--disable-gpu',
    ],
  });
}

// The page on a new tab of `browser` (a browser of its own when none is given).
export async function openPage(pageFile, { width = 1100, height = 700, browser } = {}) {
  browser = browser || (await launchBrowser());
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  // The host's object: texts the page posts are kept; the test pushes texts as message events.
  await page.evaluateOnNewDocument(() => {
    const target = new EventTarget();
    window.__posted = [];
    window.__push = (data) => {
      const event = new Event('message');
      event.data = data;
      target.dispatchEvent(event);
    };
    window.chrome = window.chrome || {};
    window.chrome.webview = {
      postMessage: (text) => window.__posted.push(text),
      addEventListener: (type, fn) => target.addEventListener(type, fn),
    };
  });
  const html = readFileSync(pageFile, 'utf8');
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url() === 'https://app.drovik.invalid/') {
      request.respond({
        status: 200,
        contentType: 'text/html; charset=utf-8',
        headers: {
          'Content-Security-Policy':
            "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; font-src data:; base-uri 'none'; form-action 'none'",
        },
        body: html,
      });
    } else if (request.url().startsWith('data:')) {
      request.continue();
    } else {
      request.abort();
    }
  });
  await page.goto('https://app.drovik.invalid/', { waitUntil: 'load' });
  await page.waitForFunction(() => window.__posted.length > 0);
  return { browser, page, size: Buffer.byteLength(html) };
}
