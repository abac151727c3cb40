// e2e.js BASE CHROMIUM CASES SCREENSHOT: the end-to-end replays in headless Chromium.
// CASES (from e2e_cases.py) lists each script's runs with the page's address and the
// desktop's trace; each script gets a browser context of its own (a fresh IndexedDB),
// each run a load of BASE/test.html (the test page) with its address. The run's trace is what the page
// prints after "lp-trace: " until "lp: done STATUS"; it must equal the desktop's, line
// for line, and so must the exit status. Then the game is opened without a script: its
// first frame must come, the menu's screenshot goes to SCREENSHOT, the first touch must
// open the audio and a board, and a link must open a new tab.
// Exit 0 only when every run matched and the menu showed without a page error.
const fs = require('fs');
const path = require('path');
const { launch, PageConsole } = require('./browser.js');

const [base, executablePath, casesFile, screenshot] = process.argv.slice(2);
const casesDir = path.dirname(casesFile);
const kRunMs = 180000;

function readLines(file) {
  const text = fs.readFileSync(file, 'utf8');
  return text === '' ? [] : text.replace(/\n$/, '').split('\n');
}

// The first line where the two traces part, described; null when they are the same.
function firstDifference(web, native) {
  for (let i = 0; i < Math.max(web.length, native.length); ++i) {
    if (web[i] !== native[i]) {
      return `record ${i + 1} of ${native.length} (the page made ${web.length}):\n` +
             `    desktop: ${native[i] === undefined ? '(none)' : native[i].slice(0, 400)}\n` +
             `    browser: ${web[i] === undefined ? '(none)' : web[i].slice(0, 400)}`;
    }
  }
  return null;
}

async function replayScript(browser, entry) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  const failures = [];
  let records = 0;
  try {
    const page = await context.newPage();
    const con = new PageConsole(page, false);
    for (let i = 0; i < entry.runs.length; ++i) {
      const run = entry.runs[i];
      const from = con.lines.length;
      await page.goto(base + 'test.html' + run.query);
      const done = await con.waitFor(from, (t) => t.startsWith('lp: done '), kRunMs);
      const label = `${entry.name} run ${i + 1} of ${entry.runs.length}`;
      if (done === null) {
        failures.push(`${label}: no "lp: done" within ${kRunMs / 1000} s; last lines:\n    ` +
                      con.lines.slice(-8).join('\n    '));
        break;
      }
      const lines = con.lines.slice(from);
      const web = lines.filter((t) => t.startsWith('lp-trace: ')).map((t) => t.slice('lp-trace: '.length));
      const native = readLines(path.join(casesDir, run.trace));
      records += native.length;
      const status = Number(done.slice('lp: done '.length));
      if (status !== run.exit) failures.push(`${label}: exit ${status} in the browser, ${run.exit} on the desktop`);
      const diff = firstDifference(web, native);
      if (diff) failures.push(`${label}: the traces differ at ${diff}`);
      if (con.pageErrors) failures.push(`${label}: ${con.pageErrors} page errors`);
    }
  } finally {
    await context.close();
  }
  return { failures, records };
}

// The game as a visitor opens it on a tablet: the first frame, then the menu a moment
// later (shot), silent until the first touch, which opens the audio and is the game's
// tap too: a finger's tap on the first tile opens its board. Then the button asks for
// full screen.
async function menuScreenshot(browser) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, hasTouch: true });
  try {
    const page = await context.newPage();
    const con = new PageConsole(page, false);
    await page.goto(base + 'test.html?trace=1');
    const first = await con.waitFor(0, (t) => t.startsWith('lp: first frame'), 60000);
    if (first === null) return [`the game showed no first frame within 60 s; last lines:\n    ${con.lines.slice(-8).join('\n    ')}`];
    console.log(first);
    await page.waitForTimeout(3000);  // the menu's tiles slide in
    await page.screenshot({ path: screenshot });
    console.log(`menu screenshot: ${screenshot}`);
    const failures = [];
    const audio = () => page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'));
    // The device may be open before a gesture, but silent: its context suspended.
    const before = await audio();
    if (before === 'running') failures.push(`the audio was running before any gesture (${before})`);
    const from = con.lines.length;
    await page.touchscreen.tap(70, 490);  // the first tile (the window shows the stage at 1:1)
    const isBoard = (t) => {
      if (!t.startsWith('lp-trace: ')) return false;
      const r = JSON.parse(t.slice('lp-trace: '.length));
      return r.ev === 'position' && r.position === 2;
    };
    const opened = await con.waitFor(from, isBoard, 10000);
    if (opened === null) failures.push('the first touch did not reach the game: no board opened');
    const after = await audio();
    if (after !== 'running') failures.push(`the first touch did not start the audio (its state: ${after})`);
    await page.click('#full');
    await page.waitForTimeout(300);
    if (!await page.evaluate(() => !!document.fullscreenElement)) failures.push('the full-screen button did not make the page fill the screen');
    if (con.pageErrors) failures.push(`the menu page had ${con.pageErrors} page errors`);
    return failures;
  } finally {
    await context.close();
  }
}

// A link opens in a tab of its own and the game's page stays: the settings (the gear
// held) and their privacy button, whose page comes with the game's files.
async function linkOpensTab(browser) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  try {
    const page = await context.newPage();
    const con = new PageConsole(page, false);
    await page.goto(base + 'test.html?trace=1');
    if (await con.waitFor(0, (t) => t.startsWith('lp: first frame'), 60000) === null) return ['no first frame within 60 s'];
    await page.waitForTimeout(3000);
    await page.mouse.move(951, 68);  // the gear, held past its 3 s (a slow machine drops ticks)
    await page.mouse.down();
    await page.waitForTimeout(4500);
    await page.mouse.up();
    await page.waitForTimeout(1000);
    const tab = context.waitForEvent('page', { timeout: 10000 }).catch(() => null);
    await page.mouse.click(412, 572);  // Privacy, in the panel's footer
    const failures = [];
    const isLink = (t) => t.startsWith('lp-trace: ') && JSON.parse(t.slice('lp-trace: '.length)).ev === 'link';
    if (await con.waitFor(0, isLink, 5000) === null) failures.push('the privacy button made no link record');
    const opened = await tab;
    if (opened === null) {
      failures.push('no new tab opened for the link');
    } else {
      await opened.waitForLoadState();
      const text = await opened.textContent('body');
      if (!/privacy/i.test(text || '')) failures.push(`the new tab does not show the privacy page: ${(text || '').slice(0, 80)}`);
    }
    if (page.isClosed()) failures.push("the game's page went away");
    if (con.pageErrors) failures.push(`${con.pageErrors} page errors`);
    return failures;
  } finally {
    await context.close();
  }
}

(async () => {
  const cases = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
  const browser = await launch(executablePath);
  let failed = 0, passed = 0;
  try {
    for (const entry of cases) {
      const { failures, records } = await replayScript(browser, entry);
      if (failures.length) {
        ++failed;
        console.log(`FAIL ${entry.name}\n  ${failures.join('\n  ')}`);
      } else {
        ++passed;
        console.log(`PASS ${entry.name} (${entry.runs.length} run${entry.runs.length > 1 ? 's' : ''}, ${records} records the same)`);
      }
    }
    // The menu as a visitor's browser shows it: no sound may start before a gesture there.
    const visitor = await launch(executablePath, { gesturePolicy: true });
    for (const [name, check, where] of [['menu', menuScreenshot, visitor], ['link', linkOpensTab, browser]]) {
      let failures;
      try {
        failures = await check(where);
      } finally {
        if (where === visitor) await visitor.close();
      }
      if (failures.length) {
        ++failed;
        console.log(`FAIL ${name}\n  ${failures.join('\n  ')}`);
      } else {
        ++passed;
        console.log(`PASS ${name}`);
      }
    }
  } finally {
    await browser.close();
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})().catch((e) => { console.log(`FAIL ${e.stack || e}`); process.exit(1); });
