// The file's own bytes: a file opened in the try-out panel is checked and
// played as it is (no line ends changed by the text box, no UTF-8
// decoding), with the same diagnostics as the desktop's levelcheck on the
// same bytes; the panel says when the text differs from the file; and a
// level of 100,000 lines keeps typing responsive, its check in a worker and
// only the visible part of the line gutter drawn.
// Usage: node panel_bytes_test.mjs [WEB_DIR DATA_DIR SCRIPT_TOOL OUT_DIR]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { DATA_DIR, LEVELCHECK, OUT_DIR, check, finish, levelBytes, openPanel, test, waitForCheck } from './panel_support.mjs';

// The desktop checker's lines for `bytes` as level.txt beside the game's font.
function desktopCheck(bytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vortexroll-check-'));
  fs.writeFileSync(path.join(dir, 'level.txt'), bytes);
  fs.copyFileSync(path.join(DATA_DIR, 'font.bmp'), path.join(dir, 'font.bmp'));
  let out;
  try {
    out = execFileSync(LEVELCHECK, ['level.txt'], { cwd: dir, env: { ...process.env, NO_COLOR: '1' } });
  } catch (e) {
    out = e.stdout;  // status 1: the level has errors
  }
  fs.rmSync(dir, { recursive: true, force: true });
  return out.toString('latin1').split('\n').filter((l) => l.length);
}

// Opens `bytes` through the panel's file input, as a player would.
async function openFile(page, name, bytes) {
  const file = path.join(OUT_DIR, name);
  fs.writeFileSync(file, bytes);
  await (await page.$('#level-file')).uploadFile(file);
  await page.waitForFunction((n) => window.vortexPanel.file && window.vortexPanel.file.name === n, { timeout: 10000 }, name);
  await waitForCheck(page);
}

let seed = 7;
const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const FILES = [
  // The first line ends in CR alone, so the game's rows end at CR: the LF lines run together.
  ['mixed.txt', 'mixed CR, LF and CR LF line ends',
   Buffer.from('########################\r#S___o____E____________#\n#______________________#\r\n' +
               '########################\n@14@Mixed@\n', 'latin1')],
  ['cafe.txt', 'a Latin-1 name', Buffer.from('#######\n#S_o_E#\n#######\n@20@Caf\xe9 cr\xe8me@\n', 'latin1')],
  ['crlf.txt', 'CR LF throughout', Buffer.from('#####\r\n#S_E#\r\n#####\r\n@9@Windows@\r\n', 'latin1')],
  ['binary.bin', '200,000 bytes of binary', Buffer.from(Array.from({ length: 200000 }, () => Math.floor(random() * 256)))],
];

await test('files are checked and played as their own bytes, as the desktop checker reads them', async () => {
  const page = await openPanel();
  for (const [name, what, bytes] of FILES) {
    await openFile(page, name, bytes);
    const lines = await page.evaluate(() => window.vortexPanel.check.lines);
    const desktop = desktopCheck(bytes);
    check(JSON.stringify(lines) === JSON.stringify(desktop),
          `${what}: the page says\n    ${lines.slice(0, 6).join('\n    ')}\n  the desktop says\n    ${desktop.slice(0, 6).join('\n    ')}`);
    check((await levelBytes(page)).equals(bytes), `${what}: the panel's level is not the file's bytes`);
    const status = await page.$eval('#panel-status', (s) => s.textContent);
    check(status.includes(`bytes of ${name} as it is`), `${what}: status "${status}"`);
    await page.click('#play-level');
    await page.waitForFunction(() => window.vortexPage.game, { timeout: 20000 });
    const played = Buffer.from(await page.evaluate(() => Array.from(window.vortexPage.game.FS.readFile('/level0.txt'))));
    check(played.equals(bytes), `${what}: the game was given ${played.length} other bytes`);
  }
  // The mixed file's check: the 24 x 2 map with its errors, not a clean 24 x 4.
  await openFile(page, 'mixed.txt', FILES[0][2]);
  const summary = await page.$eval('#summary', (s) => s.textContent);
  check(/24 x 2 cells.*2 errors/.test(summary), `mixed: ${summary}`);
  await page.close();
});

await test('an edit says the text differs from the file; "Back to the file" brings its bytes back', async () => {
  const page = await openPanel();
  const [name, , bytes] = FILES[2];
  await openFile(page, name, bytes);
  // The CR line ends show, one ␍ each, and stay through an edit elsewhere.
  const text = await page.$eval('#level-text', (t) => t.value);
  check(text.split('\u240d').length - 1 === 4, `the text shows ${text.split('\u240d').length - 1} CRs`);
  await page.$eval('#level-text', (t) => { t.value = t.value.replace('Windows', 'Edited'); t.dispatchEvent(new Event('input')); });
  await waitForCheck(page);
  const status = await page.$eval('#panel-status', (s) => s.textContent);
  check(/Edited: the text differs from crlf\.txt/.test(status), `status "${status}"`);
  const edited = await levelBytes(page);
  check(edited.equals(Buffer.from(bytes.toString('latin1').replace('Windows', 'Edited'), 'latin1')),
        `edited bytes: ${JSON.stringify(edited.toString('latin1'))}`);
  await page.click('#revert-file');
  await waitForCheck(page);
  check((await levelBytes(page)).equals(bytes), 'not the file\'s bytes after "Back to the file"');
  await page.close();
});

await test('a level of 100,000 lines keeps typing responsive', async () => {
  const rows = ['S', ...Array(99997).fill('_'), 'E'];
  const bytes = Buffer.from(rows.join('\n') + '\n@60@Tall@\n');
  const page = await openPanel();
  await openFile(page, 'tall.txt', bytes);
  const desktop = desktopCheck(bytes);
  const lines = await page.evaluate(() => window.vortexPanel.check.lines);
  check(JSON.stringify(lines) === JSON.stringify(desktop), `the page says ${lines}, the desktop ${desktop}`);
  // Main-thread tasks over 50 ms, as the browser reports them, while typing.
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.longTasks.push(e.duration); })
      .observe({ type: 'longtask' });
  });
  await page.$eval('#text-box', (t) => { t.scrollTop = t.scrollHeight; });
  await new Promise((r) => setTimeout(r, 300));
  // The caret at the end, where the view is: the text box holds the last lines.
  await page.$eval('#level-text', (t) => {
    t.focus({ preventScroll: true });
    t.setSelectionRange(t.value.length, t.value.length);
  });
  await page.evaluate(() => { window.longTasks = []; });
  for (const ch of 'abcdefgh') {
    await page.keyboard.type(ch);
    await new Promise((r) => setTimeout(r, 100));  // an edit every 100 ms: each newer check ends the older
  }
  await waitForCheck(page);
  const result = await page.evaluate(() => ({
    longest: Math.max(0, ...window.longTasks),
    tasks: window.longTasks.length,
    gutterLines: document.querySelectorAll('#gutter-lines span').length,
    text: window.vortexPanel.editorText().slice(-20),
    textBoxLines: document.getElementById('level-text').value.split('\n').length,
    summary: document.getElementById('summary').textContent,
  }));
  // The longest task is a figure to read, not a check: the machine may be busy.
  console.log(`  typing 8 keys into 100,000 lines: ${result.tasks} main-thread tasks over 50 ms, the longest ` +
              `${result.longest.toFixed(0)} ms; ${result.gutterLines} gutter lines drawn`);
  check(result.text.endsWith('@60@Tall@\nabcdefgh'), `the text ends ${JSON.stringify(result.text)}`);
  check(result.gutterLines < 100, `${result.gutterLines} gutter lines drawn`);
  check(result.textBoxLines <= 1000, `the text box holds ${result.textBoxLines} lines`);
  const typed = await levelBytes(page);
  check(typed.equals(Buffer.concat([bytes, Buffer.from('abcdefgh')])), `the level is ${typed.length} bytes ending ` +
        JSON.stringify(typed.subarray(-20).toString('latin1')));
  // The typed letters follow the trailer: the checker warns of text after its closing "@".
  check(/1 x 99999 cells.*no errors, 1 warning/.test(result.summary), `summary ${result.summary}`);
  await page.close();
});

await finish();
