// What the try-out panel's browser tests share: a static server for the
// built page, Debian's headless Chromium through puppeteer-core, a page
// opened with its panel ready, and ok / not ok lines as the other browser
// tests print them.
//
// Every panel_*_test.mjs takes: WEB_DIR DATA_DIR SCRIPT_TOOL OUT_DIR
//   (defaults build/web, data, build/tools/frame_script/vortexroll_script,
//   build/web-test), and LEVELCHECK in the environment names the desktop's
//   levelcheck (default: the one beside SCRIPT_TOOL's build, tools/levelcheck/).
// Exits 0 when every test passes, 1 otherwise, 77 without Chromium.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const args = process.argv.slice(2);
const arg = (i, fallback) => path.resolve(args[i] || path.join(ROOT, fallback));
export const WEB_DIR = arg(0, 'build/web');
export const DATA_DIR = arg(1, 'data');
export const SCRIPT_TOOL = arg(2, 'build/tools/frame_script/vortexroll_script');
export const OUT_DIR = arg(3, 'build/web-test');
// The desktop's levelcheck, from the build that made SCRIPT_TOOL.
export const LEVELCHECK = path.resolve(process.env.LEVELCHECK || path.join(path.dirname(SCRIPT_TOOL), '../levelcheck/levelcheck'));
// The desktop tools draw into SDL's headless screen.
export const DUMMY_VIDEO = { ...process.env, SDL_VIDEODRIVER: 'dummy' };

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
if (!fs.existsSync(CHROMIUM)) {
  console.log('browser tests: no Chromium at ' + CHROMIUM);
  process.exit(77);
}
fs.mkdirSync(OUT_DIR, { recursive: true });

// puppeteer-core from wherever the web tests' packages were installed.
function loadPuppeteer() {
  for (const dir of ['web/test', 'web', 'tools/web']) {
    try {
      return createRequire(path.join(ROOT, dir, 'package.json'))('puppeteer-core');
    } catch (e) { /* not installed there */ }
  }
  console.log('browser tests: puppeteer-core is not installed (npm ci in the web tests\' folder)');
  process.exit(77);
}
const puppeteer = loadPuppeteer();

// --- A static server for WEB_DIR alone, on a free port ---

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
                '.wasm': 'application/wasm', '.txt': 'text/plain', '.bmp': 'image/bmp', '.png': 'image/png' };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://localhost');
  const file = path.join(WEB_DIR, decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname));
  if (!file.startsWith(WEB_DIR + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
export const ORIGIN = 'http://127.0.0.1:' + server.address().port;

const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vortexroll-panel-'));
export const browser = await puppeteer.launch({
  executablePath: CHROMIUM,
  headless: true,
  userDataDir,
  protocolTimeout: 600000,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--window-size=1400,900'],
});

// A page on `hash` (say "#level=...") with the panel ready and shown; the
// page's errors are printed and counted in page.errors.
export async function openPanel(hash = '', { fresh = true } = {}) {
  const page = await browser.newPage();
  page.errors = [];
  await page.setViewport({ width: 1400, height: 900 });
  page.on('pageerror', (e) => { page.errors.push(e.message); console.log('  page error: ' + e.message); });
  page.on('console', (m) => { if (m.type() === 'error') console.log('  console: ' + m.text()); });
  if (fresh) {
    // Every test starts from an empty store, except those that reload on purpose.
    const cdp = await page.createCDPSession();
    await cdp.send('Storage.clearDataForOrigin', { origin: ORIGIN, storageTypes: 'local_storage' });
    await cdp.detach();
  }
  await page.goto(ORIGIN + '/' + hash, { waitUntil: 'load' });
  await waitForPanel(page);
  if (await page.$eval('#tryout', (t) => t.hidden)) await page.click('#tryout-toggle');
  return page;
}

// Waits until the panel has started and its latest check is back.
export async function waitForPanel(page) {
  await page.waitForFunction(() => window.vortexPanel && window.vortexPanel.started, { timeout: 60000 });
  await waitForCheck(page);
}

export async function waitForCheck(page, timeout = 60000) {
  await page.waitForFunction(() => {
    const p = window.vortexPanel;
    return p.check && !p.checking && !p.pendingCheck();
  }, { timeout, polling: 50 });
}

// The panel's level bytes, as a Buffer.
export async function levelBytes(page) {
  return Buffer.from(await page.evaluate(() => { window.vortexPanel.flushTextEdit(); return Array.from(window.vortexPanel.bytes); }));
}

// The diagnostics the panel shows, as the desktop's levelcheck prints them (FILE:L:C: kind: message).
export async function panelDiagnostics(page) {
  return page.evaluate(() => window.vortexPanel.check.items.map((d) =>
    (d.line ? `level.txt:${d.line}:${d.column}: ` : 'level.txt: ') + d.kind + ': ' + d.message));
}

// The README's example level, as its section on making levels shows it.
export function readmeLevel() {
  const readme = fs.readFileSync(path.join(ROOT, 'README.md'), 'latin1');
  // The first plain fenced block of the section that ends in a trailer line;
  // the section's shell blocks and compiler output come before or after it.
  const section = readme.slice(readme.indexOf('## Making levels'));
  for (const m of section.matchAll(/^```(\w*)\n([\s\S]*?)^```$/gm)) {
    if (m[1] === '' && /^@[^\n]*@\n$/m.test(m[2])) return Buffer.from(m[2], 'latin1');
  }
  throw new Error("README's Making levels has no example level");
}

// --- ok / not ok ---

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

// Closes everything and exits with the tests' status.
export async function finish() {
  await browser.close();
  server.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
  const passed = results.filter(Boolean).length;
  console.log(`browser tests: ${passed} passed, ${results.length - passed} failed`);
  process.exit(passed === results.length ? 0 : 1);
}
