// What the browser tests share: Debian's chromium, headless, driven by
// playwright-core, and a page's console kept as lines that can be waited for.
const { chromium } = require('playwright-core');

const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;

// `gesturePolicy`: the browser's own rule that no sound starts before a gesture, as a
// visitor's browser has it; without it, pages may play at once (the replays need no gesture).
function options(executablePath, gesturePolicy) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (!gesturePolicy) args.push('--autoplay-policy=no-user-gesture-required');
  return {
    executablePath,
    headless: true,
    chromiumSandbox: !isRoot,  // the sandbox cannot start as root
    args,
  };
}

function launch(executablePath, { gesturePolicy = false } = {}) {
  return chromium.launch(options(executablePath, gesturePolicy));
}

// A browser with a profile of its own in `userDataDir` (not incognito, as a visitor's
// browser is: the installability check needs it); returns its one context.
function launchProfile(executablePath, userDataDir, contextOptions = {}, { gesturePolicy = false } = {}) {
  return chromium.launchPersistentContext(userDataDir, { ...options(executablePath, gesturePolicy), ...contextOptions });
}

// Keeps every console line of `page` (and counts its errors); `echo` prints each as it comes.
class PageConsole {
  constructor(page, echo) {
    this.lines = [];
    this.pageErrors = 0;
    this.waiters = [];
    page.on('console', (msg) => {
      const text = msg.text();
      if (echo) console.log(`console.${msg.type()}: ${text}`);
      this.lines.push(text);
      for (const w of this.waiters.slice()) if (w.test(text)) { this.waiters.splice(this.waiters.indexOf(w), 1); w.resolve(text); }
    });
    page.on('response', (r) => { if (r.status() >= 400) console.log(`http ${r.status()}: ${r.url()}`); });
    page.on('pageerror', (e) => { ++this.pageErrors; console.log(`page error: ${e.message}`); });
  }

  // Resolves with the first line (from line `from` on) that `test` accepts, or null after `ms`.
  waitFor(from, test, ms) {
    const seen = this.lines.slice(from).find(test);
    if (seen !== undefined) return Promise.resolve(seen);
    return new Promise((resolve) => {
      const w = { test, resolve };
      this.waiters.push(w);
      setTimeout(() => { const i = this.waiters.indexOf(w); if (i >= 0) this.waiters.splice(i, 1); resolve(null); }, ms);
    });
  }
}

module.exports = { launch, launchProfile, PageConsole };
