// Share links and the kept text: a #level= link opens its level in the
// try-out panel byte for byte, checked and ready to play; a damaged or
// oversized link says what is wrong and leaves the player's own text as it
// was; the panel's text survives a reload.
// Usage: node panel_share_test.mjs [WEB_DIR DATA_DIR SCRIPT_TOOL OUT_DIR]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { DATA_DIR, ORIGIN, check, finish, levelBytes, openPanel, manualLevel, test, waitForPanel } from './panel_support.mjs';

const base64url = (bytes) => Buffer.from(bytes).toString('base64url');
const linkOf = (bytes) => '#level=' + base64url(zlib.deflateRawSync(bytes));

// Levels whose bytes a text box or a UTF-8 decoder would change.
const every = Buffer.from(Array.from({ length: 512 }, (_, i) => (i * 7 + 3) & 0xff));
const LEVELS = [
  ['the manual\'s example', manualLevel()],
  ['CR LF line ends and a Latin-1 name', Buffer.from(manualLevel().toString('latin1').replace(/\n/g, '\r\n')
    .replace('First steps', 'Caf\xe9 \xe0 la cr\xe8me'), 'latin1')],
  ['mixed CR, LF and CR LF', Buffer.from('#####\r#S_E#\n#___#\r\n#####\n@9@Mixed@\r', 'latin1')],
  ['every byte value, NUL and CR included', every],
  ['level 15 as shipped', fs.readFileSync(path.join(DATA_DIR, 'level15.txt'))],
];

await test('a share link made in the page opens the same bytes, checked, ready to play', async () => {
  const maker = await openPanel();
  for (const [name, bytes] of LEVELS) {
    const link = await maker.evaluate((b) => window.vortexPanel.shareLink(new Uint8Array(b)), Array.from(bytes));
    check(link.startsWith(ORIGIN + '/#level='), `${name}: link ${link.slice(0, 60)}`);
    // The link's data is plain deflate-raw in base64url: Node unpacks it to the same bytes.
    const unpacked = zlib.inflateRawSync(Buffer.from(link.split('#level=')[1], 'base64url'));
    check(unpacked.equals(bytes), `${name}: the link does not unpack to the level in Node`);
    const page = await openPanel(link.slice(ORIGIN.length + 1));
    const got = await levelBytes(page);
    check(got.equals(bytes), `${name}: ${got.length} bytes opened, ${bytes.length} shared; first difference at ` +
          got.findIndex((b, i) => b !== bytes[i]));
    const shown = await page.evaluate(() => ({
      summary: document.getElementById('summary').textContent,
      status: document.getElementById('panel-status').textContent,
      focus: document.activeElement.id,
      hash: location.hash,
    }));
    check(/cells/.test(shown.summary) || /error/.test(shown.summary), `${name}: not checked: ${JSON.stringify(shown)}`);
    check(/shared link/.test(shown.status) && shown.focus === 'play-level' && shown.hash === '',
          `${name}: ${JSON.stringify(shown)}`);
    await page.close();
  }
  await maker.close();
});

await test('a link made outside the page (Node\'s deflate-raw) opens and plays its level', async () => {
  const bytes = manualLevel();
  const page = await openPanel(linkOf(bytes));
  check((await levelBytes(page)).equals(bytes), 'the bytes differ');
  await page.click('#play-level');
  await page.waitForFunction(() => window.vortexPage.game && !window.vortexPage.ended, { timeout: 20000 });
  const played = Buffer.from(await page.evaluate(() => Array.from(window.vortexPage.game.FS.readFile('/level0.txt'))));
  check(played.equals(bytes), 'the game was given other bytes');
  await page.close();
});

// Damaged links: each says what is wrong, and the text typed before stays.
const BOMB = zlib.deflateRawSync(Buffer.alloc(40 << 20, 0x23), { level: 9 });
const good = linkOf(manualLevel()).slice('#level='.length);
const DAMAGED = [
  ['a character no link uses', '#level=' + good.slice(0, 10) + '$' + good.slice(11), /character 11 .*"\$"/],
  ['cut short', '#level=' + good.slice(0, Math.floor(good.length / 2)), /does not unpack|cut short/],
  ['altered in the middle', '#level=' + good.slice(0, 20) + (good[20] === 'A' ? 'B' : 'A').repeat(8) + good.slice(28),
   /does not unpack|damaged/],
  ['empty', '#level=', /no level/],
  ['40 MiB of unpacked level in a ' + BOMB.length + ' byte link', '#level=' + base64url(BOMB), /more than 32 MiB/],
];

await test('a damaged or oversized link says what is wrong and keeps the text typed before', async () => {
  const page = await openPanel();
  const mine = 'my own level, typed\n';
  await page.$eval('#level-text', (t, text) => { t.value = text; t.dispatchEvent(new Event('input')); }, mine);
  for (const [name, hash, reason] of DAMAGED) {
    await page.evaluate(() => window.vortexPanel.alertLine(''));
    await page.evaluate((h) => { location.hash = h; }, hash);
    await page.waitForFunction(() => /was not opened/.test(document.getElementById('panel-alert').textContent),
                               { timeout: 30000 }).catch(() => {});
    const alert = await page.$eval('#panel-alert', (a) => a.textContent);
    check(/was not opened/.test(alert) && reason.test(alert), `${name}: "${alert}"`);
    const text = await page.$eval('#level-text', (t) => t.value);
    check(text === mine, `${name}: the text became ${JSON.stringify(text.slice(0, 40))}`);
  }
  // A bad link when the page opens: the text of the last visit is kept too.
  await page.goto(ORIGIN + '/' + DAMAGED[0][1]);
  await waitForPanel(page);
  const reloaded = await page.$eval('#level-text', (t) => t.value);
  check(reloaded === mine, `after opening a bad link: ${JSON.stringify(reloaded.slice(0, 40))}`);
  await page.close();
});

await test('the text survives a reload, even mid-edit; a link\'s level keeps the old text to restore', async () => {
  const page = await openPanel();
  await page.click('#level-text');
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  await page.keyboard.type('typed just before the reload');
  const typed = await page.$eval('#level-text', (t) => t.value);
  await page.reload();  // no pause: the input has not reached the level yet
  await waitForPanel(page);
  const after = await page.$eval('#level-text', (t) => t.value);
  check(after === typed, `after the reload: ...${JSON.stringify(after.slice(-40))}`);
  // Opening a link replaces the text, and offers it back.
  await page.goto(ORIGIN + '/' + linkOf(manualLevel()));
  await waitForPanel(page);
  check(!(await page.$eval('#restore-previous', (b) => b.hidden)), 'no "Restore my text" button');
  await page.click('#restore-previous');
  await page.waitForFunction((t) => document.getElementById('level-text').value === t, { timeout: 5000 }, typed)
    .catch(() => { throw new Error('"Restore my text" did not bring the typed text back'); });
  await page.close();
});

await finish();
