// smoke.js URL CHROMIUM SCREENSHOT: opens URL in headless Chromium, echoes the
// console, waits for "smoke: done ...", takes a screenshot. Exit 0 only on
// "smoke: done ok" with no page error.
const { chromium } = require('playwright-core');

const [url, executablePath, screenshot] = process.argv.slice(2);
const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;

(async () => {
  const browser = await chromium.launch({
    executablePath,
    headless: true,
    chromiumSandbox: !isRoot,  // the sandbox cannot start as root
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
  let verdict = null;
  let pageErrors = 0;
  try {
    const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
    const done = new Promise((resolve) => {
      page.on('console', (msg) => {
        const text = msg.text();
        console.log(`console.${msg.type()}: ${text}`);
        if (text.startsWith('smoke: done')) resolve(text);
      });
    });
    page.on('response', (r) => { if (r.status() >= 400) console.log(`http ${r.status()}: ${r.url()}`); });
    page.on('pageerror', (e) => { ++pageErrors; console.log(`page error: ${e.message}`); });
    const started = Date.now();
    await page.goto(url);
    verdict = await Promise.race([done, new Promise((r) => setTimeout(() => r(null), 60000))]);
    const load = await page.evaluate(() => {
      const n = performance.getEntriesByType('navigation')[0];
      return n ? Math.round(n.loadEventEnd) : -1;
    });
    console.log(`page: load event ${load} ms after navigation, verdict after ${Date.now() - started} ms`);
    await page.screenshot({ path: screenshot });
    console.log(`screenshot: ${screenshot}`);
  } finally {
    await browser.close();
  }
  if (verdict === null) console.log('FAIL the page said no "smoke: done" within 60 s');
  if (pageErrors) console.log(`FAIL ${pageErrors} page errors`);
  process.exit(verdict !== null && /^smoke: done ok( \[.*\])?$/.test(verdict) && pageErrors === 0 ? 0 : 1);
})().catch((e) => { console.log(`FAIL ${e.stack || e}`); process.exit(1); });
