// What every page test file shares: the command line, a static server for
// the built folder, one headless Chromium driven by puppeteer-core, fresh
// pages on the game, the game's state as the page's tests read it, and the
// "ok N name" lines that web/web-test.sh counts.
//
// A test file is run as: node web/test/NAME_test.mjs WEB_DIR DATA_DIR SCRIPT_TOOL OUT_DIR
//   WEB_DIR      build/web
//   DATA_DIR     the source tree's data/
//   SCRIPT_TOOL  the desktop's vortexroll_script
//   OUT_DIR      where screenshots and logs go
// It imports this module, calls test() for each case and finish() at the
// end, which exits 0 when every test passed, 1 otherwise, 77 when Chromium
// is missing.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const [webDir, dataDir, scriptTool, outDir] = process.argv.slice(2).map((p) => path.resolve(p));
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
if (!fs.existsSync(CHROMIUM)) {
  console.log('browser tests: no Chromium at ' + CHROMIUM);
  process.exit(77);
}
fs.mkdirSync(outDir, { recursive: true });

// The desktop tool draws into SDL's headless screen.
export const DUMMY_VIDEO = { ...process.env, SDL_VIDEODRIVER: 'dummy' };
export const PHASE = { GET_READY: 1, GO: 2, PLAYING: 3, FALLING: 4, FINISHED: 5 };

// --- A static server for WEB_DIR alone, on a free port ---

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.txt': 'text/plain', '.bmp': 'image/bmp',
                '.png': 'image/png', '.webmanifest': 'application/manifest+json', '.json': 'application/json' };
// While `server.offline` is set every request fails, as with the network off.
export const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://localhost');
  const file = path.join(webDir, decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname));
  server.requests.push(url.pathname);
  if (server.offline) {
    req.socket.destroy();
    return;
  }
  if (!file.startsWith(webDir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                       'Cache-Control': 'no-cache' });
  fs.createReadStream(file).pipe(res);
});
server.offline = false;
server.requests = [];
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
export const origin = 'http://127.0.0.1:' + server.address().port;

const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vortexroll-chromium-'));
export const browser = await puppeteer.launch({
  executablePath: CHROMIUM,
  headless: true,
  userDataDir,
  // The panel's solver may hold one wait open for minutes.
  protocolTimeout: 600000,
  // No name resolves but the server's address, so that a request outside
  // the page's folder goes nowhere; the pages record such requests instead
  // of pausing each request to look at it, which workers' own requests did
  // not always survive.
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1', '--window-size=1100,800'],
});

// Requests that left the page's own folder, over all tests.
const strayRequests = [];

// A phone held upright, with touch and no mouse; `landscape` turns it.
export function phone(landscape) {
  return landscape
    ? { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true }
    : { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: false };
}

// A fresh page on the game, with `init(arg)` run before the page's own
// script. Options: viewport (default a 1100x800 desktop), hash (the URL's
// fragment, without '#'), context (a browser context other than the default),
// beforeLoad (an async function of the page, run before it is loaded).
export async function openPage(init, arg, options = {}) {
  const page = await (options.context || browser).newPage();
  await page.setViewport(options.viewport || { width: 1100, height: 800 });
  page.on('request', (r) => {
    if (!r.url().startsWith(origin + '/') && !r.url().startsWith('data:') && !r.url().startsWith('blob:')) {
      strayRequests.push(r.url());
    }
  });
  page.on('pageerror', (e) => console.log('  page error: ' + e.message));
  page.on('console', (m) => { if (m.type() === 'error') console.log('  console: ' + m.text()); });
  if (init) await page.evaluateOnNewDocument(init, arg);
  if (options.beforeLoad) await options.beforeLoad(page);
  await page.goto(origin + '/' + (options.hash ? '#' + options.hash : ''), { waitUntil: 'load' });
  await page.waitForFunction(() => window.vortexPage && window.vortexPage.ready, { timeout: 60000 });
  return page;
}

// The game's fields the tests look at (web/web_exports.cpp), or null when
// no game runs.
export const state = (page) => page.evaluate(() => {
  const g = window.vortexPage.game;
  return g && !window.vortexPage.ended ? JSON.parse(g.UTF8ToString(g._web_game_state())) : null;
});

export async function waitForPhase(page, phase, timeout = 20000) {
  const waiting = page.waitForFunction((p) => {
    const g = window.vortexPage.game;
    return g && !window.vortexPage.ended && JSON.parse(g.UTF8ToString(g._web_game_state())).phase === p;
  }, { timeout, polling: 50 }, phase);
  await waiting.catch(async () => {
    throw new Error(`phase ${phase} not reached in ${timeout} ms: ${JSON.stringify(await state(page))}`);
  });
}

// The canvas's pixels as the page shows them, as RGBA words.
export const canvasPixels = (page) => page.evaluate(() => {
  const c = document.getElementById('screen');
  const copy = document.createElement('canvas');
  copy.width = 320;
  copy.height = 240;
  const ctx = copy.getContext('2d');
  ctx.drawImage(c, 0, 0);
  return Array.from(new Uint32Array(ctx.getImageData(0, 0, 320, 240).data.buffer));
});

// --- Scripted runs through the page's manual passes ---

// Runs script lines ("MS EVENT...") in a manual page; returns the digests,
// numbered from `first`.
export async function runScriptInPage(page, lines, first = 0) {
  return page.evaluate((lines, first) => {
    const KEYS = { U: 0, D: 1, L: 2, R: 3, N: 4, S: 5, X: 6 };
    const g = window.vortexPage.game;
    const out = [];
    for (let n = 0; n < lines.length; n++) {
      const [ms, ...events] = lines[n].trim().split(/\s+/);
      g.virtualClock = Number(ms);
      for (const e of events) {
        const down = e[0] === '+' ? 1 : 0;
        if (e[1] === 'P') g._web_push_pad_button(down, Number(e.slice(2)));
        else g._web_push_key(down, KEYS[e[1]]);
      }
      let quit = false;
      try { g._web_run_pass(); } catch (e) { quit = true; }
      out.push(n + first + ' ' + g.UTF8ToString(g._web_screen_digest()));
      if (quit || window.vortexPage.ended) { out.push('quit'); break; }
    }
    return out;
  }, lines, first);
}

// The steps of a replay file as held-direction letters, one per step.
export function replaySteps(text) {
  const steps = [];
  for (const line of text.split(/\r?\n/)) {
    const m = /^(\d+) ([LRUD]+|-)$/.exec(line.trim());
    if (m) for (let i = 0; i < +m[1]; i++) steps.push(m[2] === '-' ? '' : m[2]);
  }
  return steps;
}

// Plays `steps` in a manual page, one 10 ms step per pass, until the exit
// is requested; returns the steps run and the score the results show. The
// game handles events after drawing, so the keys for a step are pressed
// in the pass before the one whose frame runs it.
export async function playReplayInPage(page, steps) {
  return page.evaluate((steps) => {
    const KEYS = { U: 0, D: 1, L: 2, R: 3 };
    const g = window.vortexPage.game;
    const st = () => JSON.parse(g.UTF8ToString(g._web_game_state()));
    let ms = 0, held = '';
    const pass = () => { g.virtualClock = ms; g._web_run_pass(); ms += 10; };
    const press = (want) => {
      for (const k of 'UDLR') if (held.includes(k) !== want.includes(k)) g._web_push_key(want.includes(k) ? 1 : 0, KEYS[k]);
      held = want;
    };
    // Until "Go!" asks for play; the next pass enters it and runs no step.
    while (st().requested_phase !== 3 && ms < 10000) pass();
    press(steps[0] || '');
    pass();
    let s = 0;
    while (s < steps.length && st().requested_phase === 3) {
      press(steps[s + 1] || '');
      pass();
      s++;
    }
    pass();  // the results are entered
    const end = st();
    return { steps: s, phase: end.phase, score: end.score, ms };
  }, steps);
}

// --- Test cases ---

const results = [];
export async function test(name, body) {
  const started = Date.now();
  try {
    await body();
    results.push(true);
    console.log(`ok ${results.length} ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    results.push(false);
    console.log(`not ok ${results.length} ${name}: ${e.message}`);
  }
}

export function check(condition, message) {
  if (!condition) throw new Error(message);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Closes everything, with one last case: no page asked for anything
// outside its own folder. Exits with the file's status.
export async function finish() {
  await test('the page asked for nothing outside its own folder', async () => {
    check(strayRequests.length === 0, 'requests: ' + strayRequests.join(', '));
  });
  await browser.close();
  server.closeAllConnections();
  server.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
  const passed = results.filter(Boolean).length;
  console.log(`browser tests: ${passed} passed, ${results.length - passed} failed`);
  process.exit(passed === results.length ? 0 : 1);
}
