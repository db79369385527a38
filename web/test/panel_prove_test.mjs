// Prove in the page: levelcheck --solve in the panel's worker finds the
// same replay as the desktop's levelcheck, the desktop build plays that
// replay to the exit with the score the page showed, levelshot draws the
// map with the path; a long search can be cancelled and the page stays
// responsive meanwhile. Prints the page's and the desktop's solve times.
// Usage: node panel_prove_test.mjs [WEB_DIR DATA_DIR SCRIPT_TOOL OUT_DIR]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { DATA_DIR, DUMMY_VIDEO, LEVELCHECK, OUT_DIR, SCRIPT_TOOL, check, finish, openPanel, manualLevel, sleep, test,
         waitForCheck } from './panel_support.mjs';

// A folder with the game's pictures and `bytes` as its level 0.
function gameFolder(bytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vortexroll-prove-'));
  for (const name of ['font.bmp', 'tiles2.bmp', 'texture17.bmp']) fs.copyFileSync(path.join(DATA_DIR, name), path.join(dir, name));
  fs.writeFileSync(path.join(dir, 'level0.txt'), bytes);
  return dir;
}

const LEVELS = [
  ['the manual\'s example level', 'manual', manualLevel()],
  ['level 15, the manual page\'s example', 'level15', fs.readFileSync(path.join(DATA_DIR, 'level15.txt'))],
];

await test('Prove finds the desktop solver\'s replay, and the desktop build plays it to the exit as the page said', async () => {
  for (const [what, name, bytes] of LEVELS) {
    const page = await openPanel();
    await page.evaluate((b) => window.vortexPanel.setLevel(new Uint8Array(b), 'load', true), Array.from(bytes));
    await waitForCheck(page);
    await page.click('#prove');
    await page.waitForFunction(() => window.vortexPanel.proof && window.vortexPanel.proof.done, { timeout: 900000, polling: 500 });
    // The map's picture is decoded after the proof is done: its size is known
    // once the image is complete (loaded, or found broken).
    await page.waitForFunction(() => { const img = document.getElementById('prove-map'); return img.hidden || img.complete; },
                               { timeout: 30000, polling: 100 });
    const proof = await page.evaluate(() => {
      const p = window.vortexPanel.proof, img = document.getElementById('prove-map');
      return { ...p, replay: Array.from(p.replay), map: null, mapSize: [img.naturalWidth, img.naturalHeight],
               shown: document.getElementById('prove-figures').textContent };
    });
    const replay = Buffer.from(proof.replay);
    fs.writeFileSync(path.join(OUT_DIR, `prove-${name}.replay`), replay);
    await page.screenshot({ path: path.join(OUT_DIR, `prove-${name}.png`), fullPage: true });
    check(proof.status === 0 && proof.fastest && proof.suggested && proof.finish,
          `${what}: ${JSON.stringify({ ...proof, replay: replay.length, lines: proof.lines })}`);
    const cols = bytes.indexOf(10), rows = bytes.toString('latin1').split('\n').findIndex((l) => l.startsWith('@'));
    check(proof.mapSize[0] === cols * 32 && proof.mapSize[1] === rows * 32,
          `${what}: the map picture is ${proof.mapSize.join('x')}, the map ${cols}x${rows} cells`);

    // The desktop's solver on the same bytes: the same replay, byte for byte.
    const dir = gameFolder(bytes);
    fs.copyFileSync(path.join(dir, 'level0.txt'), path.join(dir, 'level.txt'));
    const started = process.hrtime.bigint();
    execFileSync(LEVELCHECK, ['--solve', 'level.txt', '-o', 'desktop.replay'], { cwd: dir });
    const nativeSeconds = Number(process.hrtime.bigint() - started) / 1e9;
    const desktopReplay = fs.readFileSync(path.join(dir, 'desktop.replay'));
    check(desktopReplay.equals(replay), `${what}: the page's replay differs from the desktop solver's`);

    // The desktop build plays the page's replay: the exit, with the page's time and score.
    const played = execFileSync(SCRIPT_TOOL, ['--replay', dir, path.join(OUT_DIR, `prove-${name}.replay`)],
                                { env: DUMMY_VIDEO }).toString().trim();
    const m = /result 0 steps (\d+) score (\d+)/.exec(played);
    const said = /([\d.]+) s \(limit \d+ s\), score (\d+)/.exec(proof.finish);
    check(m && said && Math.round(+said[1] * 100) === +m[1] && said[2] === m[2],
          `${what}: the page said "${proof.finish}", the desktop build: ${played}`);
    console.log(`  ${what}: ${proof.finish}; desktop build: ${played}; solve ${proof.seconds.toFixed(2)} s in the page's ` +
                `worker, ${nativeSeconds.toFixed(2)} s for the desktop levelcheck --solve`);
    fs.rmSync(dir, { recursive: true, force: true });
    await page.close();
  }
});

await test('a long search shows its progress, stays responsive and can be cancelled', async () => {
  // A wide open floor with three rows of coins and a long limit: the
  // solver searches for a long while (seconds on the desktop).
  const rows = ['#'.repeat(80)];
  for (let r = 0; r < 60; r++)
    rows.push('#' + (r === 0 ? 'S' : '_') + (r % 20 === 10 ? '_o' : '__').repeat(38) + (r === 59 ? 'E' : '_') + '#');
  rows.push('#'.repeat(80));
  const bytes = Buffer.from(rows.join('\n') + '\n@300@Long search@\n');
  const page = await openPanel();
  await page.evaluate((b) => window.vortexPanel.setLevel(new Uint8Array(b), 'load', true), Array.from(bytes));
  await waitForCheck(page);
  await page.click('#prove');
  await sleep(1500);
  const during = await page.evaluate(async () => {
    const t = performance.now();
    await new Promise((r) => setTimeout(r, 0));
    return { progress: document.getElementById('prove-progress').textContent, turn: performance.now() - t,
             cancel: !document.getElementById('cancel-prove').hidden };
  });
  check(/Searching for a finish… \d+\.\d s/.test(during.progress) && during.cancel, `during: ${JSON.stringify(during)}`);
  // The check of an edit still comes back while the solver works.
  await page.$eval('#level-text', (t) => { t.value = t.value.replace('Long search', 'Still checked'); t.dispatchEvent(new Event('input')); });
  await waitForCheck(page);
  const summary = await page.$eval('#summary', (s) => s.textContent);
  check(/Still checked/.test(summary), `the check during the search: ${summary}`);
  await page.click('#cancel-prove');
  const after = await page.evaluate(() => ({ progress: document.getElementById('prove-progress').textContent,
                                              prove: !document.getElementById('prove').disabled }));
  check(/Cancelled after/.test(after.progress) && after.prove, `after Cancel: ${JSON.stringify(after)}`);
  await page.close();
});

await finish();
