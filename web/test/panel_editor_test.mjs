// The tile editor: painting with the mouse, the palette and the keys,
// resizing, the time limit and name fields, undo and redo all make the
// text the test expects byte for byte; the download is that text; an edit
// of the text redraws the grid; levelcheck's diagnostics outline their cells.
// Usage: node panel_editor_test.mjs [WEB_DIR DATA_DIR SCRIPT_TOOL OUT_DIR]
import fs from 'node:fs';
import path from 'node:path';
import { OUT_DIR, check, finish, levelBytes, openPanel, sleep, test, waitForCheck } from './panel_support.mjs';

const CELL = 16;
const START = '#####\n#S_E#\n#####\n@9@Tiny@\n';

// The page point at the centre of map cell (row, col).
async function cellPoint(page, row, col) {
  const box = await (await page.$('#grid')).boundingBox();
  return { x: box.x + col * CELL + CELL / 2, y: box.y + row * CELL + CELL / 2 };
}

// The RGBA pixels of cell (row, col) on the grid's canvas.
const cellPixels = (page, row, col) => page.evaluate((r, c, size) =>
  Array.from(document.getElementById('grid').getContext('2d').getImageData(c * size, r * size, size, size).data), row, col, CELL);

const text = (page) => page.evaluate(() => window.vortexPanel.editorText());

async function expectText(page, want, when) {
  await page.waitForFunction((w) => window.vortexPanel.editorText() === w, { timeout: 5000 }, want).catch(() => {});
  const got = await text(page);
  check(got === want, `${when}: the text is ${JSON.stringify(got)}, expected ${JSON.stringify(want)}`);
  check((await levelBytes(page)).equals(Buffer.from(want, 'latin1')), `${when}: the level's bytes are not the text`);
}

await test('painting, resizing and the fields make the text; undo and redo walk it back and forth', async () => {
  const page = await openPanel();
  await page.$eval('#level-text', (t, s) => { t.value = s; t.dispatchEvent(new Event('input')); }, START);
  await waitForCheck(page);
  const history = [START];

  // The palette's coin, clicked onto a cell.
  await page.click('#palette button[data-tile="o"]');
  let p = await cellPoint(page, 1, 2);
  await page.mouse.click(p.x, p.y);
  history.push('#####\n#SoE#\n#####\n@9@Tiny@\n');
  await expectText(page, history.at(-1), 'a coin painted');

  // Resized to 7 x 4: new cells are holes.
  await page.$eval('#map-cols', (i) => { i.value = '7'; });
  await page.$eval('#map-rows', (i) => { i.value = '4'; });
  await page.click('#resize-map');
  history.push('#####..\n#SoE#..\n#####..\n.......\n@9@Tiny@\n');
  await expectText(page, history.at(-1), 'resized');

  // A stroke of slippery floor along the new row: one undo step.
  await page.keyboard.press('Escape');
  await page.click('#palette button[data-tile="="]');
  p = await cellPoint(page, 3, 0);
  const q = await cellPoint(page, 3, 6);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.move(q.x, q.y, { steps: 12 });
  await page.mouse.up();
  history.push('#####..\n#SoE#..\n#####..\n=======\n@9@Tiny@\n');
  await expectText(page, history.at(-1), 'a stroke');

  // Keys on the grid: ">" picks the conveyor, arrows move, Space paints.
  await page.focus('#grid-box');
  await page.keyboard.type('>');
  await page.keyboard.press('ArrowUp');
  for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Space');
  history.push('#####..\n#SoE#..\n#####>.\n=======\n@9@Tiny@\n');
  await expectText(page, history.at(-1), 'keys');

  // The fields rewrite the trailer, one undo step each.
  await page.$eval('#time-limit', (i) => { i.value = '33'; i.dispatchEvent(new Event('change')); });
  history.push('#####..\n#SoE#..\n#####>.\n=======\n@33@Tiny@\n');
  await expectText(page, history.at(-1), 'the time limit');
  await page.$eval('#level-name', (i) => { i.value = 'Painted \xe9'; i.dispatchEvent(new Event('change')); });
  history.push('#####..\n#SoE#..\n#####>.\n=======\n@33@Painted \xe9@\n');
  await expectText(page, history.at(-1), 'the name');

  for (let i = history.length - 2; i >= 0; i--) {
    await page.click('#undo');
    await expectText(page, history[i], `undo back to step ${i}`);
  }
  for (let i = 1; i < history.length; i++) {
    await page.click('#redo');
    await expectText(page, history[i], `redo to step ${i}`);
  }
  check(await page.$eval('#redo', (b) => b.disabled), 'Redo is still offered after the last step');

  // The download is the text's bytes: Latin-1 "é" is one byte.
  const downloads = fs.mkdtempSync(path.join(OUT_DIR, 'downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click('#download-level');
  const file = path.join(downloads, 'level.txt');
  for (let i = 0; i < 50 && !fs.existsSync(file); i++) await sleep(100);
  const got = fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
  check(got.equals(Buffer.from(history.at(-1), 'latin1')), `downloaded ${JSON.stringify(got.toString('latin1'))}`);
  fs.rmSync(downloads, { recursive: true, force: true });
  await page.close();
});

await test('a check worker that fails to start is tried once more, then replaced by the next check', async () => {
  // The page's first `failing` workers are pointed at a script the server does not have.
  const failFirst = (failing) => {
    const Real = window.Worker;
    let made = 0;
    window.Worker = function (url, options) {
      return new Real(made++ < failing ? 'no_such_worker.js' : url, options);
    };
  };
  const summary = (page) => page.$eval('#summary', (s) => s.textContent);
  const once = await openPanel('', { init: failFirst, initArg: 1 });
  check(/cells/.test(await summary(once)), `one failed worker: the first check says "${await summary(once)}"`);
  await once.close();
  const twice = await openPanel('', { init: failFirst, initArg: 2 });
  check(/worker failed/.test(await summary(twice)), `two failed workers: the first check says "${await summary(twice)}"`);
  await twice.$eval('#level-text', (t, s) => { t.value = s; t.dispatchEvent(new Event('input')); }, START);
  await waitForCheck(twice, 20000);
  check(/cells/.test(await summary(twice)), `after an edit the check says "${await summary(twice)}"`);
  await twice.close();
});

await test('an edit of the text redraws the grid, and diagnostics outline their cells', async () => {
  const page = await openPanel();
  await page.$eval('#level-text', (t, s) => { t.value = s; t.dispatchEvent(new Event('input')); }, START);
  await waitForCheck(page);
  const wall = JSON.stringify(await cellPixels(page, 0, 0));
  check(JSON.stringify(await cellPixels(page, 1, 2)) !== wall, 'a floor cell is drawn as a wall');
  await page.$eval('#level-text', (t) => { t.value = t.value.replace('#S_E#', '#S#E#'); t.dispatchEvent(new Event('input')); });
  await waitForCheck(page);
  await sleep(100);
  check(JSON.stringify(await cellPixels(page, 1, 2)) === wall, 'the wall typed into the text is not drawn as a wall');

  // A short row: levelcheck's error at line 2 outlines a cell of row 2 in red.
  await page.$eval('#level-text', (t) => { t.value = '#####\n#S_E\n#####\n@9@Short@\n'; t.dispatchEvent(new Event('input')); });
  await waitForCheck(page);
  await sleep(100);
  const error = await page.evaluate(() => window.vortexPanel.check.items.find((d) => d.kind === 'error' && d.line === 2));
  check(error, 'no error at line 2: ' + JSON.stringify(await page.evaluate(() => window.vortexPanel.check.items)));
  const col = Math.min(error.column - 1, 4);
  const edge = await page.evaluate((x, y) =>
    Array.from(document.getElementById('grid').getContext('2d').getImageData(x, y, 1, 1).data), col * CELL + 1, CELL + CELL / 2);
  check(edge[0] === 255 && edge[1] === 48 && edge[2] === 48, `the cell of the error (row 2, column ${col + 1}) is not ` +
        `outlined in red: ${edge}`);
  const gutter = await page.$eval('#gutter-lines [data-line="2"]', (s) => s.className);
  check(gutter === 'error', `gutter line 2 is "${gutter}"`);
  await page.screenshot({ path: path.join(OUT_DIR, 'panel-editor.png'), fullPage: true });
  await page.close();
});

await finish();
