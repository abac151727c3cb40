// bench_web.js BASE CHROMIUM RUNS SITE TEST_PAGE: the first frame's time, the bytes
// fetched before it, the tap to a board, the offline start and the balloons' frame times of
// the game's page (bench/web/bench-web serves SITE at BASE and says what is measured).
// TEST_PAGE is the page that takes a script from its address (test.html; index.html in
// builds from before the two were apart).
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { launch, launchProfile, PageConsole } = require('../../tests/web/browser.js');

const [base, executablePath, runsText, site, testPage] = process.argv.slice(2);
const runs = Number(runsText);
const kCelebrationMs = 6000;

const median = (v) => { const s = v.slice().sort((a, b) => a - b); return s[Math.floor((s.length - 1) / 2)]; };

async function fresh(browser, address, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, ...options });
  const page = await context.newPage();
  const con = new PageConsole(page, false);
  await page.goto(base + address);
  const first = await con.waitFor(0, (t) => t.startsWith('lp: first frame'), 60000);
  if (first === null) throw new Error(`no first frame at ${address}; last lines: ${con.lines.slice(-5).join(' | ')}`);
  return { context, page, con };
}

(async () => {
  const browser = await launch(executablePath, { gesturePolicy: true });  // the first touch starts the audio
  try {
    const firsts = [];
    let fetched = null;
    for (let i = 0; i < runs; ++i) {
      const { context, page } = await fresh(browser, 'index.html');
      firsts.push(await page.evaluate(() => performance.getEntriesByName('lp-first-frame')[0].startTime));
      // What the page fetched before its first frame (the page itself too).
      if (!fetched) {
        fetched = await page.evaluate(() => {
          const first = performance.getEntriesByName('lp-first-frame')[0].startTime;
          return [location.pathname].concat(performance.getEntriesByType('resource')
            .filter((e) => e.responseEnd <= first).map((e) => new URL(e.name).pathname));
        });
      }
      await context.close();
    }
    console.log(`first frame after navigation (ms): median ${median(firsts).toFixed(0)} of ${runs}: ` +
                firsts.map((t) => t.toFixed(0)).join(' '));
    let raw = 0, gz = 0;
    const names = [];
    for (const p of new Set(fetched)) {
      const file = path.join(site, p.replace(/^\//, ''));
      if (!fs.existsSync(file) || fs.statSync(file).isDirectory()) continue;
      const bytes = fs.readFileSync(file);
      raw += bytes.length;
      gz += zlib.gzipSync(bytes, { level: 9 }).length;
      names.push(path.basename(file));
    }
    console.log(`bytes before the first frame: raw ${raw}, gzipped (gzip -9) ${gz}, in ${names.length} files: ${names.join(' ')}`);

    // A tap on tile 1 to the board's first frame (its position record, then the frame that
    // shows it): on a page that fetches the data as the game's does but prefetches nothing
    // (the board's package is fetched on the tap), and on one that has every package.
    const tapTimes = async (address) => {
      const taps = [];
      for (let i = 0; i < runs; ++i) {
        const { context, page, con } = await fresh(browser, address, { hasTouch: true });
        await page.waitForTimeout(3000);  // the menu's tiles slide in
        await page.touchscreen.tap(500, 650);  // the first touch opens the audio
        await page.waitForTimeout(1000);
        const from = con.lines.length;
        const t0 = Date.now();
        await page.touchscreen.tap(70, 490);
        const isBoard = (t) => {
          if (!t.startsWith('lp-trace: ')) return false;
          const r = JSON.parse(t.slice('lp-trace: '.length));
          return r.ev === 'position' && r.position === 2;
        };
        const opened = await con.waitFor(from, isBoard, 10000);
        if (opened !== null) {
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
          taps.push(Date.now() - t0);
        }
        await context.close();
      }
      return taps;
    };
    const lazy = fs.existsSync(path.join(site, 'packages.json'));
    if (lazy) {
      const taps = await tapTimes(testPage + '?trace=1&packages=start&prefetch=0');
      console.log(`tile tap to the board's first frame (ms, its package not fetched yet): median ` +
                  `${taps.length ? median(taps).toFixed(0) : '-'} of ${taps.length}: ${taps.join(' ')}`);
    }
    const cached = await tapTimes(testPage + '?trace=1');
    console.log(`tile tap to the board's first frame (ms, ${lazy ? 'its package at hand' : 'every board in the first download'}): ` +
                `median ${cached.length ? median(cached).toFixed(0) : '-'} of ${cached.length}: ${cached.join(' ')}`);

    // The offline start: one visit, the network cut, a reload. Without a service worker
    // there is no offline start.
    const offline = [];
    for (let i = 0; i < runs; ++i) {
      const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'lp-bench-profile.'));
      const context = await launchProfile(executablePath, profile, { viewport: { width: 1024, height: 768 } });
      try {
        const page = await context.newPage();
        const con = new PageConsole(page, false);
        await page.goto(base + 'index.html');
        await con.waitFor(0, (t) => t.startsWith('lp: first frame'), 60000);
        const worker = await page.evaluate(() => ('serviceWorker' in navigator) &&
          Promise.race([navigator.serviceWorker.ready.then((r) => !!r.active),
                        new Promise((r) => setTimeout(() => r(false), 10000))]));
        await context.setOffline(true);
        const from = con.lines.length;
        await page.goto(base + 'index.html').catch(() => {});
        const first = worker ? await con.waitFor(from, (t) => t.startsWith('lp: first frame'), 60000) : null;
        offline.push(first === null ? null : await page.evaluate(() => performance.getEntriesByName('lp-first-frame')[0].startTime));
      } finally {
        await context.close();
        fs.rmSync(profile, { recursive: true, force: true });
      }
    }
    const started = offline.filter((t) => t !== null);
    console.log(`offline reload to the first frame (ms): ${started.length} of ${runs} started` +
                (started.length ? `, median ${median(started).toFixed(0)}: ${started.map((t) => t.toFixed(0)).join(' ')}` : ''));

    const rows = [];
    for (let i = 0; i < runs; ++i) {
      const { context, page, con } = await fresh(browser, testPage + '?replay=to-balloons.lps&seed=7&live=1');
      const from = con.lines.length;
      await page.evaluate(() => Module._lp_frames_begin());
      await page.waitForTimeout(kCelebrationMs);
      await page.evaluate(() => Module._lp_frames_end());
      const line = await con.waitFor(from, (t) => t.startsWith('lp-frames: '), 5000);
      rows.push(line);
      console.log(`balloons, run ${i + 1}: ${line.slice('lp-frames: '.length)} (frames, ms in the loop's callback)`);
      await context.close();
    }
    const field = (name) => median(rows.map((r) => Number(r.match(new RegExp(`${name} ([0-9.]+)`))[1])));
    console.log(`balloons over ${runs} runs: median of medians ${field('median').toFixed(3)} ms, ` +
                `median p99 ${field('p99').toFixed(3)} ms`);

    // The longest frame of a first touch on nothing (the audio opens) and of the tap that
    // opens board 001 (its pictures are decoded in that frame: no threads here).
    const touch = [], board = [], home = [];
    const longest = async (page, con, act) => {
      const from = con.lines.length;
      await page.evaluate(() => Module._lp_frames_begin());
      await act();
      await page.waitForTimeout(1500);
      await page.evaluate(() => Module._lp_frames_end());
      const line = await con.waitFor(from, (t) => t.startsWith('lp-frames: '), 5000);
      return Number(line.match(/max ([0-9.]+)/)[1]);
    };
    for (let i = 0; i < runs; ++i) {
      const { context, page, con } = await fresh(browser, 'index.html', { hasTouch: true });
      await page.waitForTimeout(3000);  // the menu's tiles slide in
      touch.push(await longest(page, con, () => page.touchscreen.tap(500, 650)));
      board.push(await longest(page, con, () => page.touchscreen.tap(70, 490)));
      await page.waitForTimeout(1500);  // the board's pieces slide in
      home.push(await longest(page, con, () => page.touchscreen.tap(64, 64)));  // Home: the menu's pictures
      await context.close();
    }
    console.log(`longest frame of the first touch (the audio opens), ms: median ${median(touch).toFixed(1)}: ${touch.join(' ')}`);
    console.log(`longest frame of the tap that opens board 001, ms: median ${median(board).toFixed(1)}: ${board.join(' ')}`);
    console.log(`longest frame of Home back to the menu, ms: median ${median(home).toFixed(1)}: ${home.join(' ')}`);
  } finally {
    await browser.close();
  }
})().catch((e) => { console.log(`bench failed: ${e.stack || e}`); process.exit(1); });
