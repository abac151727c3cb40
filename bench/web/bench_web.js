// bench_web.js BASE CHROMIUM RUNS: the first frame's time and the balloons' frame times
// of the game's page (bench/web/bench-web serves it and says what is measured).
const { launch, PageConsole } = require('../../tests/web/browser.js');

const [base, executablePath, runsText] = process.argv.slice(2);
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
    for (let i = 0; i < runs; ++i) {
      const { context, page } = await fresh(browser, 'index.html');
      firsts.push(await page.evaluate(() => performance.getEntriesByName('lp-first-frame')[0].startTime));
      await context.close();
    }
    console.log(`first frame after navigation (ms): median ${median(firsts).toFixed(0)} of ${runs}: ` +
                firsts.map((t) => t.toFixed(0)).join(' '));

    const rows = [];
    for (let i = 0; i < runs; ++i) {
      const { context, page, con } = await fresh(browser, 'test.html?replay=to-balloons.lps&seed=7&live=1');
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
