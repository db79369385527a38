// Any level, Continue and offline play, in headless Chromium: the level
// list starts level 12 and the game draws level 12's first frames (its
// name on the title line) as the desktop does; play goes on to the next
// level and wraps after the last; the device remembers the furthest level
// and best scores and offers Continue; #play=N links; after one visit the
// page loads and plays with the network off, and a new build replaces the
// offline copy. Run by web/web-test.sh (usage in harness.mjs).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { DUMMY_VIDEO, PHASE, browser, check, dataDir, finish, openPage, outDir, playReplayInPage, replaySteps,
         runScriptInPage, scriptTool, server, sleep, state, test, waitForPhase, webDir } from './harness.mjs';
import { waitForPanel } from './panel_support.mjs';

const MANUAL = () => { window.vortexTest = { manual: true }; };
const levelCount = fs.readdirSync(dataDir).filter((f) => /^level\d+\.txt$/.test(f)).length;
const nameOf = (n) => /@\d+@([^@\r\n]*)@\s*$/.exec(fs.readFileSync(path.join(dataDir, `level${n}.txt`), 'latin1'))[1];

// The desktop's score for a shipped level's replay.
function desktopScore(n) {
  const out = execFileSync(scriptTool, ['--replay', dataDir, path.join(dataDir, 'solutions', `level${n}.replay`)],
                           { env: DUMMY_VIDEO }).toString();
  return Number(/score (\d+)/.exec(out)[1]);
}

// Plays shipped level `n`'s replay in a manual page, then presses Return on
// the results; returns the game's state once the next level is loaded.
async function finishAndGoOn(page, n) {
  const steps = replaySteps(fs.readFileSync(path.join(dataDir, 'solutions', `level${n}.replay`), 'utf8'));
  const run = await playReplayInPage(page, steps);
  check(run.phase === PHASE.FINISHED, `level ${n}'s replay ended in phase ${run.phase}`);
  return page.evaluate((ms) => {
    const g = window.vortexPage.game;
    g._web_push_key(1, 4);
    g._web_push_key(0, 4);
    for (let i = 0; i < 5; i++, ms += 10) { g.virtualClock = ms; g._web_run_pass(); }
    return { ...JSON.parse(g.UTF8ToString(g._web_game_state())), shown: window.vortexPage.level,
             status: document.getElementById('status').textContent };
  }, run.ms);
}

await test('the level list starts level 12: the desktop\'s frames of level 12, its name on the title line', async () => {
  // The desktop on a folder whose first level is level 12, pictures beside it.
  const folder = path.join(outDir, 'level12-first');
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder);
  for (const f of fs.readdirSync(dataDir).filter((f) => f.endsWith('.bmp'))) fs.copyFileSync(path.join(dataDir, f), path.join(folder, f));
  fs.copyFileSync(path.join(dataDir, 'level12.txt'), path.join(folder, 'level0.txt'));
  const script = Array.from({ length: 60 }, (_, n) => String(n * 16));
  fs.writeFileSync(path.join(outDir, 'level12.script'), script.join('\n') + '\n');
  const desktop = execFileSync(scriptTool, [folder, path.join(outDir, 'level12.script')], { env: DUMMY_VIDEO })
    .toString().trim().split('\n');

  const page = await openPage(MANUAL);
  await page.click('#levels-toggle');
  const entry = await page.$eval('#level-list a[data-level="12"]', (a) => a.textContent);
  check(entry === `12 · ${nameOf(12)}`, `the list says "${entry}"`);
  await page.click('#level-list a[data-level="12"]');
  await page.waitForFunction(() => window.vortexPage.currentFiles && window.vortexPage.currentFiles.levelStart === 12);
  const web = await runScriptInPage(page, script);
  const first = web.findIndex((line, i) => line !== desktop[i]);
  check(first < 0 && web.length === desktop.length, `frame ${first} differs: ${web[first]} vs ${desktop[first]}`);
  const status = await page.$eval('#status', (s) => s.textContent);
  check(status === `Level 12: ${nameOf(12)}`, `status "${status}"`);
  check(await page.$eval('#levels', (l) => l.hidden), 'the list stayed open');
  await page.close();
});

await test('play goes on from the chosen level and wraps after the last; the device keeps progress', async () => {
  const last = levelCount - 1;
  const page = await openPage(MANUAL);
  await page.evaluate(() => localStorage.clear());
  for (const [from, next] of [[12, 13], [last, 0]]) {
    await page.evaluate((n) => window.vortexPage.startLevel(n), from);
    const s = await finishAndGoOn(page, from);
    check(s.phase === PHASE.GET_READY && s.shown === next && s.status === `Level ${next}: ${nameOf(next)}`,
          `after level ${from}: ${JSON.stringify(s)}`);
  }
  const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('vortexroll.progress')));
  check(kept.furthest === last, `furthest ${kept.furthest}`);
  for (const n of [12, last]) {
    const score = desktopScore(n);
    check(kept.best[n] === score, `best on level ${n}: ${kept.best[n]}, the desktop's replay scores ${score}`);
  }
  // Continue, on the next visit, starts the furthest level.
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.vortexPage.ready);
  const resume = await page.$eval('#continue', (b) => ({ hidden: b.hidden, text: b.textContent }));
  check(!resume.hidden && resume.text === `Continue at ${last}`, `Continue: ${JSON.stringify(resume)}`);
  check(await page.$eval(`#level-list a[data-level="12"] + .best`, (b) => b.textContent) === `best ${desktopScore(12)}`,
        'the list shows no best score for level 12');
  await page.click('#continue');
  await page.waitForFunction((n) => window.vortexPage.currentFiles.levelStart === n, {}, last);
  await runScriptInPage(page, ['0', '16']);
  check(await page.evaluate(() => window.vortexPage.level) === last, 'Continue did not start the furthest level');
  await page.close();
});

await test('#play=N starts level N; a number out of range says so and plays from level 0', async () => {
  for (const [hash, level, said] of [['play=7', 7, `Level 7: ${nameOf(7)}`],
                                     ['play=99', 0, `There is no level 99 (0 to ${levelCount - 1}). Level 0: ${nameOf(0)}`],
                                     ['level=abc&play=3', 3, `Level 3: ${nameOf(3)}`]]) {
    const page = await openPage(null, undefined, { hash });
    await waitForPhase(page, PHASE.GO);
    const shown = await page.evaluate(() => ({ level: window.vortexPage.level, status: document.getElementById('status').textContent }));
    check(shown.level === level && shown.status === said, `#${hash}: ${JSON.stringify(shown)}`);
    if (level === 0) check(await page.evaluate(() => window.vortexPage.currentFiles === window.vortexPage.gameFiles),
                           `#${hash}: not the shipped folder`);
    await page.close();
  }
});

await test('after one visit the page loads and plays with the network off; a new build replaces the copy', async () => {
  const context = await browser.createBrowserContext();
  const page = await openPage(null, undefined, { context });
  await page.evaluate(() => navigator.serviceWorker.ready);
  // The visit ends when the try-out panel's first check is back. Its worker
  // may have been made before the service worker took the page, and then
  // fetches its scripts from the server: one still fetching when the
  // network goes off would fail on this page and knock at the server after
  // the count below starts.
  await waitForPanel(page);
  const cached = await page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith('vortexroll-')));
  check(cached.length === 1, `caches ${cached}`);
  // Chromium's own verdict on the manifest, icons and worker (this test's
  // fresh profile is an incognito one, which is no fault of the page).
  const cdp = await page.createCDPSession();
  const errors = (await cdp.send('Page.getInstallabilityErrors')).installabilityErrors
    .filter((e) => e.errorId !== 'in-incognito');
  check(errors.length === 0, 'not installable: ' + JSON.stringify(errors));
  const manifest = JSON.parse(fs.readFileSync(path.join(webDir, 'manifest.webmanifest'), 'utf8'));
  check(manifest.orientation === 'landscape' && /^(fullscreen|standalone)$/.test(manifest.display),
        `manifest: ${manifest.orientation}, ${manifest.display}`);
  for (const icon of manifest.icons.filter((i) => i.type === 'image/png')) {
    const png = fs.readFileSync(path.join(webDir, icon.src));
    const size = `${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`;
    check(size === icon.sizes, `${icon.src} is ${size}, the manifest says ${icon.sizes}`);
  }
  server.offline = true;
  server.requests.length = 0;
  await page.setOfflineMode(true);
  try {
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.vortexPage && window.vortexPage.ready, { timeout: 30000 });
    const firstFrame = await page.evaluate(() => window.vortexPage.firstFrameMs);
    console.log(`  offline: first frame ${firstFrame.toFixed(0)} ms after the page was asked for`);
    await waitForPhase(page, PHASE.PLAYING);
    await page.keyboard.press('Shift');
    const before = await state(page);
    await page.keyboard.down('ArrowRight');
    await sleep(500);
    await page.keyboard.up('ArrowRight');
    const after = await state(page);
    check(after.ball_x > before.ball_x + 5 || after.phase !== PHASE.PLAYING, `offline: ball ${before.ball_x} -> ${after.ball_x}`);
    // Only the browser's own look for a newer sw.js may knock, and fail.
    const asked = server.requests.filter((r) => r !== '/sw.js');
    check(asked.length === 0, `offline, the page asked the server for ${asked.join(', ')}`);
  } finally {
    server.offline = false;
    await page.setOfflineMode(false);
  }
  // A new build: another sw.js, whose cache takes the old one's place.
  const sw = path.join(webDir, 'sw.js');
  const shipped = fs.readFileSync(sw, 'utf8');
  check(/^const BUILD = '[0-9a-f]{16}';$/m.test(shipped) && /^const FILES = \[.*"vortexroll\.wasm".*\];$/m.test(shipped),
        'the shipped sw.js names no build or files');
  fs.writeFileSync(sw, shipped.replace(/^const BUILD = .*$/m, "const BUILD = 'next-build';"));
  try {
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await page.waitForFunction(async () => (await caches.keys()).join() === 'vortexroll-next-build', { timeout: 30000 });
  } finally {
    fs.writeFileSync(sw, shipped);
  }
  await page.close();
  await context.close();
});

await finish();
