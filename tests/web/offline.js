// offline.js BASE CHROMIUM SCRIPT TRACE SERVER_PID SEED LATE LATE_SCRIPT LATE_TRACE LATE_SEED: the
// served game as a school's tablet meets it.
//   served     the page's address carries only the documented options: a test hook
//              (?file=, ?replay=, ?env=, ?arg=) fetches nothing and changes nothing, a
//              bad option shows a grown-up's message, never a black page, and the
//              settings file beside the page (little-puzzles.conf) is read
//   installs   Chromium's installability check reports no errors (manifest, icons,
//              service worker)
//   offline    after one visit the network is cut (the browser offline, the server
//              stopped): the game's page shows its first frame again, and the test page
//              (test.html?replay=SCRIPT) plays board 001 to its celebration with the same
//              trace as the desktop (TRACE); so does LATE_SCRIPT (LATE_TRACE), the board of
//              package LATE, which the page never fetched in its visit (its requests of it
//              fail): only the service worker kept it
//   persist    a grown-up's change (the difficulty saved) asks the browser to keep the store
// BASE serves the game's folder with the test page and SCRIPT beside it; SERVER_PID is the
// server's process (stopped to cut the network), SEED the script's seed.
// Exit 0 only when every check held.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { launch, launchProfile, PageConsole } = require('./browser.js');

const [base, executablePath, script, traceFile, serverPid, seed, late, lateScript, lateTrace, lateSeed] =
  process.argv.slice(2);
const kFirstFrameMs = 60000;
const failures = [];
const check = (ok, what) => { console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`); if (!ok) failures.push(what); };

async function firstFrame(page, con, from = 0) {
  return (await con.waitFor(from, (t) => t.startsWith('lp: first frame'), kFirstFrameMs)) !== null;
}

// The page's canvas is drawn (not black): the menu shows.
async function drawn(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const probe = document.createElement('canvas');
    probe.width = 64; probe.height = 48;
    const g = probe.getContext('2d');
    g.drawImage(c, 0, 0, 64, 48);
    const d = g.getImageData(0, 0, 64, 48).data;
    let lit = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 60) ++lit;
    return lit / (64 * 48);
  });
}

async function served(browser) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, serviceWorkers: 'block' });
  try {
    const page = await context.newPage();
    const con = new PageConsole(page, false);
    const asked = [];
    page.on('request', (r) => asked.push(new URL(r.url()).pathname));
    await page.goto(base + 'index.html?file=/data/content/manifest.json=/planted.json&replay=/planted.lps' +
                    '&env=LITTLE_PUZZLES_DATA=/nowhere&arg=--volume&arg=900&seed=1');
    check(await firstFrame(page, con), 'the page with test hooks in its address still starts the game');
    await page.waitForTimeout(1500);
    check(await drawn(page) > 0.5, 'the menu is drawn');
    check(!asked.includes('/planted.json') && !asked.includes('/planted.lps'),
          `the hooks fetched nothing (asked: ${asked.filter((p) => p.startsWith('/planted')).join(', ') || 'none'})`);
    check(!con.lines.some((t) => t.startsWith('lp-trace: ')), 'no trace goes to the console');
    // The school's settings file beside the page is read (its planted unknown key is reported).
    check(con.lines.some((t) => /little-puzzles\.conf:2: /.test(t)),
          'the settings file beside the page is read (its bad line 2 is reported)');

    const bad = await context.newPage();
    const badCon = new PageConsole(bad, false);
    await bad.goto(base + 'index.html?scan=99999');
    const done = await badCon.waitFor(0, (t) => t.startsWith('lp: done '), kFirstFrameMs);
    check(done === 'lp: done 2', `a bad option ends the run with status 2 (${done})`);
    const message = await bad.evaluate(() => {
      const m = document.getElementById('message');
      return m && !m.classList.contains('hidden') ? m.innerText : '';
    });
    check(/--scan/.test(message), `a bad option shows a grown-up's message naming it: ${JSON.stringify(message.slice(0, 160))}`);
  } finally {
    await context.close();
  }
}

async function offline() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'lp-web-profile.'));
  const context = await launchProfile(executablePath, profile, { viewport: { width: 1024, height: 768 } });
  try {
    const page = await context.newPage();
    const con = new PageConsole(page, false);
    // The page's own requests of one board's package fail in this visit (the worker's, made
    // apart from the page, do not).
    const lateUrl = new RegExp('/packages/' + late + '\\.[0-9a-f]+\\.pack$');
    let lateAsked = 0;
    await page.route(lateUrl, (route) => { ++lateAsked; return route.abort(); });
    await page.goto(base + 'index.html');
    check(await firstFrame(page, con), 'first visit: the first frame');
    check(await con.waitFor(0, (t) => t.startsWith('package board-'), 30000) !== null,
          'first visit: the still menu fetches the boards\' packages');
    // The worker keeps every file before it takes over: wait until it is active.
    const active = await page.evaluate(() => navigator.serviceWorker.ready.then((r) => !!r.active));
    check(active, 'the service worker is active after the first visit');

    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    check(installabilityErrors.length === 0,
          `installable (errors: ${installabilityErrors.map((e) => e.errorId).join(', ') || 'none'})`);
    const manifest = await cdp.send('Page.getAppManifest');
    check(manifest.errors.length === 0, `the manifest parses (${manifest.errors.map((e) => e.message).join('; ') || 'no errors'})`);

    // Its prefetch came to it and failed: the page asks no more for it.
    await con.waitFor(0, (t) => t.startsWith('package ' + late + ': could not fetch'), 60000);
    check(lateAsked > 0 && !con.lines.some((t) => t.startsWith('package ' + late + ': ready')),
          `first visit: the page asked for ${late} (${lateAsked} times) and never had it`);
    await page.unroute(lateUrl);

    // The test pages and their scripts, once online under the worker (kept as they are fetched).
    const testUrl = base + "test.html?replay=" + encodeURIComponent(script) + "&seed=" + seed;
    const lateUrlPage = base + "test.html?replay=" + encodeURIComponent(lateScript) + "&seed=" + lateSeed;
    await page.goto(testUrl);
    check(await con.waitFor(0, (t) => t.startsWith('lp: done '), 180000) !== null, 'online: the replay ran');
    const kept = await page.evaluate((u) => fetch(u).then((x) => x.ok, () => false), base + lateScript);
    check(kept, `online: ${lateScript} fetched under the worker`);

    // The network cut: the server stopped and the browser offline.
    try { process.kill(Number(serverPid)); } catch (e) { /* gone already */ }
    await context.setOffline(true);

    let from = con.lines.length;
    await page.goto(base + 'index.html');
    check(await firstFrame(page, con, from), 'offline: the game\'s page shows its first frame again');
    check(con.lines.slice(from).some((t) => /little-puzzles\.conf:2: /.test(t)), 'offline: the settings file is read from the kept copy');
    await page.waitForTimeout(1500);
    check(await drawn(page) > 0.5, 'offline: the menu is drawn');

    from = con.lines.length;
    await page.goto(testUrl);
    const done = await con.waitFor(from, (t) => t.startsWith('lp: done '), 180000);
    check(done === 'lp: done 0', `offline: board 001 replayed to its end (${done})`);
    const web = con.lines.slice(from).filter((t) => t.startsWith('lp-trace: ')).map((t) => t.slice(10));
    const native = fs.readFileSync(traceFile, 'utf8').replace(/\n$/, '').split('\n');
    const same = web.length === native.length && web.every((l, i) => l === native[i]);
    check(same, `offline: the trace is the desktop's (${web.length} records, the desktop made ${native.length})`);
    check(web.some((l) => { const r = JSON.parse(l); return r.ev === 'position' && r.position === 3; }),
          'offline: the celebration (position 3) was reached');

    from = con.lines.length;
    await page.goto(lateUrlPage);
    const lateDone = await con.waitFor(from, (t) => t.startsWith('lp: done '), 180000);
    check(lateDone === 'lp: done 0', `offline: ${lateScript} replayed to its end, ${late} from the worker's copy (${lateDone})`);
    const lateWeb = con.lines.slice(from).filter((t) => t.startsWith('lp-trace: ')).map((t) => t.slice(10));
    const lateNative = fs.readFileSync(lateTrace, 'utf8').replace(/\n$/, '').split('\n');
    check(lateWeb.length === lateNative.length && lateWeb.every((l, i) => l === lateNative[i]),
          `offline: its trace is the desktop's (${lateWeb.length} records, the desktop made ${lateNative.length})`);
    check(con.pageErrors === 0, `no page errors (${con.pageErrors})`);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function persist(browser) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, serviceWorkers: 'block' });
  try {
    const page = await context.newPage();
    const con = new PageConsole(page, false);
    await page.goto(base + 'test.html?replay=menu_difficulty_persists.lps&seed=1');
    await con.waitFor(0, (t) => t.startsWith('lp: done '), 180000);
    check(con.lines.some((t) => t.startsWith('store: the browser was asked to keep it')),
          'a saved choice asks the browser to keep the store');
    const quiet = await context.newPage();
    const quietCon = new PageConsole(quiet, false);
    await quiet.goto(base + 'test.html?replay=' + encodeURIComponent(script) + '&seed=1');
    await quietCon.waitFor(0, (t) => t.startsWith('lp: done '), 180000);
    check(!quietCon.lines.some((t) => t.startsWith('store: the browser was asked')),
          'a child\'s play alone asks nothing of the browser');
  } finally {
    await context.close();
  }
}

(async () => {
  const browser = await launch(executablePath);
  try {
    await served(browser);
    await persist(browser);
    await offline();
  } finally {
    await browser.close();
  }
  console.log(failures.length ? `FAIL ${failures.length} check(s) failed` : 'PASS every check held');
  process.exit(failures.length ? 1 : 0);
})().catch((e) => { console.log(`FAIL ${e.stack || e}`); process.exit(1); });
