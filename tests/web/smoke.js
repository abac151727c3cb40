// smoke.js URL CHROMIUM SCREENSHOT: opens URL in headless Chromium, echoes the
// console, waits for "smoke: done ...", takes a screenshot, then reloads the
// page and checks that the store kept what the first visit saved. Exit 0 only
// when both visits say "smoke: done ok", the second counts visit 2, and no
// page error happened.
const { launch, PageConsole } = require('./browser.js');

const [url, executablePath, screenshot] = process.argv.slice(2);

(async () => {
  const browser = await launch(executablePath);
  const verdicts = [];
  let pageErrors = 0;
  let secondVisit = null;
  try {
    const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
    const con = new PageConsole(page, true);
    const waitFor = con.waitFor.bind(con);
    const lines = con.lines;
    const isDone = (t) => t.startsWith('smoke: done');

    const started = Date.now();
    await page.goto(url);
    verdicts.push(await waitFor(0, isDone, 60000));
    const load = await page.evaluate(() => {
      const n = performance.getEntriesByType('navigation')[0];
      return n ? Math.round(n.loadEventEnd) : -1;
    });
    console.log(`page: load event ${load} ms after navigation, verdict after ${Date.now() - started} ms`);
    await page.screenshot({ path: screenshot });
    console.log(`screenshot: ${screenshot}`);

    // Second visit: the store must have kept the first one's count.
    if (await waitFor(0, (t) => t === 'smoke: store saved', 10000) === null) console.log('FAIL the store was never saved');
    const from = lines.length;
    console.log('page: reloading');
    await page.reload();
    verdicts.push(await waitFor(from, isDone, 60000));
    secondVisit = await waitFor(from, (t) => t.startsWith('smoke: store visit '), 1000);
    pageErrors = con.pageErrors;
  } finally {
    await browser.close();
  }
  const ok = (v) => v !== null && /^smoke: done ok( \[.*\])?$/.test(v);
  let failed = false;
  verdicts.forEach((v, i) => {
    if (v === null) { console.log(`FAIL visit ${i + 1}: the page said no "smoke: done" within 60 s`); failed = true; }
    else if (!ok(v)) failed = true;
  });
  if (verdicts.length < 2) failed = true;
  if (!secondVisit || !/^smoke: store visit 2\b/.test(secondVisit)) {
    console.log(`FAIL the second visit did not find the first one's store (${secondVisit})`);
    failed = true;
  }
  if (pageErrors) { console.log(`FAIL ${pageErrors} page errors`); failed = true; }
  process.exit(failed ? 1 : 0);
})().catch((e) => { console.log(`FAIL ${e.stack || e}`); process.exit(1); });
