// The page on a desktop, in Debian's headless Chromium: it loads and
// draws, keys and a (stubbed) pad roll the ball, Escape ends the game and
// the page offers to start again, the try-out panel checks and plays a
// level, replays reach the desktop's score, and a scripted run on a
// virtual clock draws frames whose digests equal the desktop build's for
// the same script. Run by web/web-test.sh (usage in harness.mjs).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { DUMMY_VIDEO, PHASE, browser, canvasPixels, check, dataDir, finish, openPage, origin, outDir,
         playReplayInPage, replaySteps, runScriptInPage, scriptTool, sleep, state, test,
         waitForPhase } from './harness.mjs';

// The colours of the floor tile (tile 0 of tiles2.bmp), as canvas words.
function floorColours() {
  const b = fs.readFileSync(path.join(dataDir, 'tiles2.bmp'));
  const offset = b.readUInt32LE(10), w = b.readInt32LE(18), h = b.readInt32LE(22), bpp = b.readUInt16LE(28);
  const rowBytes = Math.floor((w * bpp + 31) / 32) * 4, set = new Set();
  for (let y = 0; y < 32; y++) {
    const row = offset + (h > 0 ? h - 1 - y : y) * rowBytes;
    for (let x = 0; x < 32; x++) {
      const p = row + x * (bpp / 8);
      set.add((0xff000000 | (b[p] << 16) | (b[p + 1] << 8) | b[p + 2]) >>> 0);
    }
  }
  return set;
}

// A deterministic script: the drop-in, "Go!", rolling about level 0 with
// every arrow and diagonal, a fall or two, and Escape at the end.
function makeScript() {
  const lines = [];
  let ms = 0, seed = 12345;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const held = new Set();
  for (let n = 0; n < 900; n++) {
    const events = [];
    if (n > 120 && random() < 0.08) {
      const k = 'UDLR'[Math.floor(random() * 4)];
      events.push((held.has(k) ? '-' : '+') + k);
      if (held.has(k)) held.delete(k); else held.add(k);
    }
    if (n % 97 === 50) events.push('+N', '-N');
    if (n === 899) events.push('+X', '-X');
    lines.push(ms + (events.length ? ' ' + events.join(' ') : ''));
    ms += n % 3 === 0 ? 17 : 16;  // about 60 frames a second, unevenly
  }
  return lines;
}

await test('the page loads and draws the tunnel and the floor', async () => {
  const page = await openPage();
  await waitForPhase(page, PHASE.PLAYING);
  await sleep(300);
  const pixels = await canvasPixels(page);
  const floor = floorColours();
  let onFloor = 0, other = 0;
  const colours = new Set(pixels);
  for (const p of pixels) {
    if (floor.has(p)) onFloor++;
    else if ((p & 0xffffff) !== 0) other++;
  }
  check(colours.size > 2000, `only ${colours.size} colours on the screen`);
  check(onFloor > 5000, `only ${onFloor} pixels of floor tile colours`);
  check(other > 10000, `only ${other} pixels of tunnel (neither floor nor black)`);
  const scale = await page.evaluate(() => window.vortexPage.scale);
  const box = await (await page.$('#screen')).boundingBox();
  check(box.width === 320 * scale && box.height === 240 * scale && scale >= 2,
        `screen shown at ${box.width}x${box.height}, scale ${scale}`);
  const rendering = await page.$eval('#screen', (c) => getComputedStyle(c).imageRendering);
  check(rendering === 'pixelated', `image-rendering is ${rendering}`);
  const firstFrame = await page.evaluate(() => window.vortexPage.firstFrameMs);
  console.log(`  first frame ${firstFrame.toFixed(0)} ms after the page was asked for (local server)`);
  await page.screenshot({ path: path.join(outDir, 'page.png') });
  await page.close();
});

// The time one pass of the main loop takes, as the page measures it.
let frameMs = 0;

await test('arrow keys roll the ball and never scroll the page', async () => {
  const page = await openPage();
  await page.evaluate(() => { document.body.style.minHeight = '3000px'; });
  await waitForPhase(page, PHASE.PLAYING);
  await page.keyboard.press('Shift');  // a first key hands the focus to the game
  const focused = await page.evaluate(() => document.activeElement.id);
  check(focused === 'stage', `focus is on "${focused}"`);
  const before = await state(page);
  await page.keyboard.down('ArrowRight');
  await page.keyboard.down('ArrowDown');
  await sleep(700);
  await page.keyboard.up('ArrowRight');
  await page.keyboard.up('ArrowDown');
  await page.keyboard.press('Space');
  const after = await state(page);
  const scrolled = await page.evaluate(() => window.scrollY);
  check(after.ball_x > before.ball_x + 10 || after.phase !== PHASE.PLAYING,
        `ball x ${before.ball_x} -> ${after.ball_x}`);
  check(after.ball_y > before.ball_y + 10 || after.phase !== PHASE.PLAYING,
        `ball y ${before.ball_y} -> ${after.ball_y}`);
  check(scrolled === 0, `page scrolled to ${scrolled}`);
  frameMs = await page.evaluate(() => window.vortexPage.frameMs);
  console.log(`  ${frameMs.toFixed(2)} ms per pass of the main loop, averaged by the page while playing`);
  await page.close();
});

await test('a pad (stubbed Gamepad API) rolls the ball; Select ends the game', async () => {
  const page = await openPage(() => {
    const pad = { id: 'stub pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                  buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
    window.stubPad = pad;
    navigator.getGamepads = () => [pad, null, null, null];
  });
  await waitForPhase(page, PHASE.PLAYING);
  const before = await state(page);
  await page.evaluate(() => { window.stubPad.axes[0] = 0.9; window.stubPad.axes[1] = 1; });  // stick down-right
  await sleep(600);
  await page.evaluate(() => { window.stubPad.axes[0] = 0; window.stubPad.axes[1] = 0; });
  const mid = await state(page);
  check(mid.ball_x > before.ball_x + 5 && mid.ball_y > before.ball_y + 5,
        `stick: ball ${before.ball_x},${before.ball_y} -> ${mid.ball_x},${mid.ball_y}`);
  // The d-pad left turns the roll round: the ball is soon moving left.
  await page.evaluate(() => { window.stubPad.buttons[14].pressed = true; });
  let movedLeft = false, last = mid.ball_x;
  for (let i = 0; i < 30 && !movedLeft; i++) {
    await sleep(100);
    const now = await state(page);
    if (!now || now.phase !== PHASE.PLAYING) break;
    movedLeft = now.ball_x < last - 1;
    last = now.ball_x;
  }
  await page.evaluate(() => { window.stubPad.buttons[14].pressed = false; });
  check(movedLeft, `d-pad left: the ball never moved left (x ${mid.ball_x} -> ${last})`);
  await page.evaluate(() => { window.stubPad.buttons[8].pressed = true; });  // Select
  await sleep(200);
  await page.evaluate(() => { window.stubPad.buttons[8].pressed = false; });
  await page.waitForFunction(() => window.vortexPage.ended, { timeout: 5000 });
  await page.close();
});

await test('Escape ends the game and the page offers to start again', async () => {
  const page = await openPage();
  await waitForPhase(page, PHASE.GO, 10000).catch(() => {});
  await page.focus('#stage');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.vortexPage.ended, { timeout: 5000 });
  const overlay = await page.$eval('#overlay', (o) => ({ hidden: o.hidden, text: o.textContent }));
  check(!overlay.hidden && /ended/.test(overlay.text), `overlay: ${JSON.stringify(overlay)}`);
  const restartVisible = await page.$eval('#restart', (b) => !b.hidden && b.offsetWidth > 0);
  check(restartVisible, 'no restart button');
  await page.click('#restart');
  await waitForPhase(page, PHASE.PLAYING);
  await page.close();
});

await test('the try-out panel shows a checker error at its line and plays a valid level', async () => {
  const page = await openPage();
  await page.click('#tryout-toggle');
  const faulty = '#######\n#S___##\n#__o#\n#___E_#\n#######\n@20@Short row@\n';
  await page.$eval('#level-text', (t, text) => { t.value = text; t.dispatchEvent(new Event('input')); }, faulty);
  await page.waitForFunction(() => document.querySelectorAll('#diagnostics li').length > 0, { timeout: 20000 });
  const items = await page.$$eval('#diagnostics li', (lis) => lis.map((l) => ({ cls: l.className, line: +l.dataset.line, text: l.textContent })));
  check(items.some((d) => d.cls === 'error' && d.line === 3 && /cells where the first line has 7/.test(d.text)),
        'diagnostics: ' + JSON.stringify(items));
  const gutterMark = await page.$eval('#gutter-lines [data-line="3"]', (g) => g.className);
  check(gutterMark === 'error', `gutter line 3 is "${gutterMark}"`);
  // The page as the README and the page's manual show it: the game beside the checked level.
  await page.setViewport({ width: 1400, height: 700 });
  await sleep(300);
  await page.screenshot({ path: path.join(outDir, 'tryout.png') });
  await page.setViewport({ width: 1100, height: 800 });
  const valid = '#########\n#S_o___E#\n#_______#\n#########\n@20@Try-out@\n';
  await page.$eval('#level-text', (t, text) => { t.value = text; t.dispatchEvent(new Event('input')); }, valid);
  await page.waitForFunction(() => /0 errors, 0 warnings|no errors/.test(document.getElementById('summary').textContent) ||
    (document.querySelectorAll('#diagnostics li.error').length === 0 && document.getElementById('summary').textContent.length > 0),
    { timeout: 20000 });
  const errors = await page.$$eval('#diagnostics li.error', (l) => l.length);
  check(errors === 0, `${errors} errors for a valid level`);
  await page.click('#play-level');
  await waitForPhase(page, PHASE.PLAYING);
  const s = await state(page);
  check(s.cols === 9 && s.rows === 4 && s.level === 0, `playing a ${s.cols}x${s.rows} level ${s.level}`);
  check(await page.evaluate(() => document.activeElement.id === 'stage'), 'Play did not give the game the focus');
  // Rolling right reaches the exit: the results of this level.
  await page.keyboard.down('ArrowRight');
  await waitForPhase(page, PHASE.FINISHED);
  await page.keyboard.up('ArrowRight');
  await page.close();
});

// Replays of shipped levels: level 0 as it is, and others given to the
// game as its level 0 the way the try-out panel does.
await test('replays of shipped levels reach the results with the desktop replay player\'s score', async () => {
  for (const n of [0, 4, 8, 14]) {
    const replayPath = path.join(dataDir, 'solutions', `level${n}.replay`);
    const desktop = execFileSync(scriptTool, ['--replay', dataDir, replayPath], { env: DUMMY_VIDEO }).toString().trim();
    const m = /result 0 steps (\d+) score (\d+)/.exec(desktop);
    check(m, `desktop replay player: ${desktop}`);
    const page = await openPage(() => { window.vortexTest = { manual: true }; });
    const files = fs.readFileSync(path.join(dataDir, `level${n}.txt`));
    await page.evaluate(async (bytes) => {
      const p = window.vortexPage;
      const files = new Map([...p.gameFiles].filter(([k]) => !/^level\d+\.txt$/.test(k)));
      files.set('level0.txt', new Uint8Array(bytes));
      await p.startGame(files);
    }, Array.from(files));
    const web = await playReplayInPage(page, replaySteps(fs.readFileSync(replayPath, 'utf8')));
    check(web.phase === PHASE.FINISHED && web.score === +m[2] && web.steps === +m[1],
          `level ${n}: page ${JSON.stringify(web)}, desktop ${desktop}`);
    console.log(`  level ${n}: ${web.steps} steps, score ${web.score} (desktop: ${desktop})`);
    await page.close();
  }
});

await test('a scripted run on a virtual clock draws the desktop\'s frames, digest for digest', async () => {
  const script = makeScript();
  const scriptPath = path.join(outDir, 'frames.script');
  fs.writeFileSync(scriptPath, script.join('\n') + '\n');
  const desktop = execFileSync(scriptTool, [dataDir, scriptPath], { env: DUMMY_VIDEO }).toString().trim().split('\n');
  const page = await openPage(() => { window.vortexTest = { manual: true }; });
  const started = await page.evaluate(() => performance.now());
  const web = await runScriptInPage(page, script);
  const elapsed = (await page.evaluate(() => performance.now())) - started;
  fs.writeFileSync(path.join(outDir, 'frames.web.txt'), web.join('\n') + '\n');
  fs.writeFileSync(path.join(outDir, 'frames.desktop.txt'), desktop.join('\n') + '\n');
  const first = web.findIndex((line, i) => line !== desktop[i]);
  check(web.length === desktop.length && first < 0,
        `${web.length} frames in the page, ${desktop.length} on the desktop; first difference at line ${first}: ` +
        `${web[first]} vs ${desktop[first]}`);
  check(web[web.length - 1] === 'quit', 'the script\'s Escape did not end the game');
  console.log(`  ${web.length - 1} frames equal; ${(elapsed / (web.length - 1)).toFixed(2)} ms per frame in the page ` +
              '(pass, digest and canvas copy)');
  await page.close();
});

await test('without WebAssembly the page says so', async () => {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForFunction(() => !document.getElementById('overlay').hidden, { timeout: 10000 });
  const text = await page.$eval('#overlay-text', (p) => p.textContent);
  check(/cannot run WebAssembly/.test(text), `overlay: ${text}`);
  await page.close();
});

await finish();
