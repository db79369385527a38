// The page on a phone, touch only, in headless Chromium's phone emulation:
// a slide on the pad draws the frames the same keys draw on the desktop,
// Start advances the results while a thumb holds the pad, nothing
// scrolls, and the layout in both orientations (controls big enough and
// labelled, beside or below the screen, the screen at the sizes it should
// have). Run by web/web-test.sh (usage in harness.mjs).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { DUMMY_VIDEO, PHASE, check, dataDir, finish, openPage, outDir, phone, runScriptInPage, scriptTool,
         sleep, state, test, waitForPhase } from './harness.mjs';

// The centre of a pad cell or button, in page coordinates.
async function centre(page, selector) {
  const box = await (await page.$(selector)).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}
const cell = (dir) => `#touch-pad [data-dir="${dir}"]`;

// Waits until the pad shows exactly the cells `dirs` as held.
async function padHolds(page, dirs) {
  await page.waitForFunction((want) => {
    const held = [...document.querySelectorAll('#touch-pad .held')].map((c) => c.dataset.dir).sort();
    return held.join(' ') === want.slice().sort().join(' ');
  }, { timeout: 5000, polling: 10 }, dirs);
}

await test('a slide on the pad from Right to Down-right draws the frames the same keys draw', async () => {
  // Frame times as in the desktop tests' scripts; the keys go down and up at
  // lines RIGHT, DOWN_RIGHT and LIFT, after "Go!".
  const RIGHT = 150, DOWN_RIGHT = 200, LIFT = 250, LINES = 300;
  const times = [];
  for (let n = 0, ms = 0; n < LINES; n++, ms += n % 3 === 0 ? 17 : 16) times.push(ms);
  const keys = { [RIGHT]: ' +R', [DOWN_RIGHT]: ' +D', [LIFT]: ' -R -D' };
  const script = times.map((ms, n) => ms + (keys[n] || ''));
  const scriptPath = path.join(outDir, 'slide.script');
  fs.writeFileSync(scriptPath, script.join('\n') + '\n');
  const desktop = execFileSync(scriptTool, [dataDir, scriptPath], { env: DUMMY_VIDEO }).toString().trim().split('\n');

  const page = await openPage(() => { window.vortexTest = { manual: true }; }, undefined, { viewport: phone(false) });
  const plain = times.map(String);
  const web = await runScriptInPage(page, plain.slice(0, RIGHT));
  const before = await state(page);
  check(before.phase === PHASE.PLAYING, `phase ${before.phase} when the thumb goes down`);
  const right = await centre(page, cell('1,0')), downRight = await centre(page, cell('1,1'));
  const thumb = await page.touchscreen.touchStart(right.x, right.y);
  await padHolds(page, ['1,0']);
  web.push(...await runScriptInPage(page, plain.slice(RIGHT, DOWN_RIGHT), RIGHT));
  // The thumb slides round the rim without lifting, in small steps.
  for (let i = 1; i <= 4; i++) {
    await thumb.move(right.x + (downRight.x - right.x) * i / 4, right.y + (downRight.y - right.y) * i / 4);
  }
  await padHolds(page, ['1,1']);
  web.push(...await runScriptInPage(page, plain.slice(DOWN_RIGHT, LIFT), DOWN_RIGHT));
  const during = await state(page);
  await thumb.end();
  await padHolds(page, []);
  web.push(...await runScriptInPage(page, plain.slice(LIFT), LIFT));
  check(during.ball_x > before.ball_x + 5 && during.ball_y > before.ball_y + 5,
        `the ball went from ${before.ball_x},${before.ball_y} to ${during.ball_x},${during.ball_y}`);
  const first = web.findIndex((line, i) => line !== desktop[i]);
  check(web.length === desktop.length && first < 0,
        `${web.length} frames in the page, ${desktop.length} on the desktop; first difference at line ${first}: ` +
        `${web[first]} vs ${desktop[first]}`);
  await page.close();
});

// A level of two: roll right to the exit.
const SHORT = '#########\n#S_o___E#\n#_______#\n#########\n@20@Short@\n';

await test('Start advances the results while a thumb holds the pad, and nothing scrolls or zooms', async () => {
  const page = await openPage(null, undefined, { viewport: phone(true) });
  await page.evaluate(async (text) => {
    const p = window.vortexPage;
    const files = new Map([...p.gameFiles].filter(([k]) => !/^level\d+\.txt$/.test(k)));
    files.set('level0.txt', new TextEncoder().encode(text));
    files.set('level1.txt', new TextEncoder().encode(text.replace('@Short@', '@Second@')));
    await p.startGame(files);
    document.body.style.minHeight = '3000px';  // room to scroll, were scrolling possible
  }, SHORT);
  await waitForPhase(page, PHASE.PLAYING);
  // The thumb lands on Right, then wanders far below the pad, as a drag
  // that would scroll the page; the pad keeps it and reads Down-right.
  const right = await centre(page, cell('1,0'));
  const thumb = await page.touchscreen.touchStart(right.x, right.y);
  await waitForPhase(page, PHASE.FINISHED);
  for (let i = 1; i <= 5; i++) await thumb.move(right.x + 10 * i, right.y + 30 * i);
  await padHolds(page, ['1,1']);
  const start = await centre(page, '#touch-start');
  const finger = await page.touchscreen.touchStart(start.x, start.y);
  await finger.end();
  await waitForPhase(page, PHASE.GET_READY, 5000);
  const s = await state(page);
  check(s.level === 1, `after Start the game is at level ${s.level}`);
  await thumb.end();
  const view = await page.evaluate(() => ({ y: window.scrollY, x: window.scrollX, zoom: visualViewport.scale,
                                            selected: String(getSelection()) }));
  check(view.y === 0 && view.x === 0 && view.zoom === 1 && view.selected === '', `page moved: ${JSON.stringify(view)}`);
  await page.close();
});

// The boxes of the screen and controls, and what the controls say.
function layout(page) {
  return page.evaluate(() => {
    const box = (el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
    const controls = [...document.querySelectorAll('#touch-pad .dir, #touch-buttons button')]
      .map((el) => ({ label: el.getAttribute('aria-label'), ...box(el) }));
    return { screen: box(document.getElementById('screen')), pad: box(document.getElementById('touch-pad')),
             buttons: box(document.getElementById('touch-buttons')), controls, dpr: devicePixelRatio,
             width: innerWidth, height: innerHeight, docHeight: document.documentElement.scrollHeight,
             help: document.getElementById('help').textContent,
             rendering: getComputedStyle(document.getElementById('screen')).imageRendering };
  });
}
const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

await test('on a phone the controls are labelled, thumb-sized and beside or below the screen', async () => {
  for (const landscape of [false, true]) {
    const page = await openPage(null, undefined, { viewport: phone(landscape) });
    await waitForPhase(page, PHASE.PLAYING);
    await sleep(300);
    const l = await layout(page);
    const name = landscape ? 'landscape' : 'portrait';
    const labels = l.controls.map((c) => c.label).sort();
    check(labels.join() === ['Down', 'Down-left', 'Down-right', 'Left', 'Right', 'Select', 'Start', 'Up', 'Up-left',
                             'Up-right'].join(), `${name}: labels ${labels}`);
    for (const c of l.controls) check(c.w >= 44 && c.h >= 44, `${name}: ${c.label} is ${c.w}x${c.h}`);
    check(!overlaps(l.screen, l.pad) && !overlaps(l.screen, l.buttons), `${name}: controls over the screen`);
    // Layout rounds sizes to 1/64 px.
    check(Math.abs(l.screen.h - l.screen.w * 0.75) < 0.05 && l.rendering === 'pixelated',
          `${name}: screen ${JSON.stringify(l.screen)}`);
    check(l.docHeight <= l.height, `${name}: the page is ${l.docHeight} px high in a ${l.height} px window`);
    check(/pad/.test(l.help) && /Start/.test(l.help) && !/Arrows/.test(l.help), `${name}: help "${l.help}"`);
    if (landscape) {
      // The largest whole multiple of device pixels beside the controls.
      const devicePixels = Math.round(l.screen.w * l.dpr);
      check(devicePixels % 320 === 0 && Math.abs(devicePixels - l.screen.w * l.dpr) < 0.2,
            `landscape: ${l.screen.w * l.dpr} device pixels wide`);
      check(l.pad.x + l.pad.w <= l.screen.x && l.screen.x + l.screen.w <= l.buttons.x, 'landscape: not side by side');
      const next = (devicePixels / 320 + 1) * 320 / l.dpr;
      check(next > l.buttons.x - l.pad.x - l.pad.w || next * 0.75 > l.height - l.screen.y,
            `landscape: ${next} px would have fitted`);
    } else {
      // The full width, the controls below.
      check(Math.abs(l.screen.w - (l.width - 16)) < 1, `portrait: screen ${l.screen.w} px in ${l.width}`);
      check(l.pad.y >= l.screen.y + l.screen.h && l.buttons.y >= l.screen.y + l.screen.h, 'portrait: controls not below');
    }
    console.log(`  ${name} ${l.width}x${l.height}: screen ${l.screen.w.toFixed(1)}x${l.screen.h.toFixed(1)} CSS px` +
                ` (${(l.screen.w * l.dpr).toFixed(0)} device px wide)`);
    await page.screenshot({ path: path.join(outDir, `phone-${name}.png`) });
    await page.close();
  }
});

await finish();
