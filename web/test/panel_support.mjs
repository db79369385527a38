// What the try-out panel's browser tests share beyond the page tests'
// harness: a page opened with its panel ready, its level bytes and
// diagnostics, the desktop's levelcheck, and the example level of the manual on making levels.
//
// Every panel_*_test.mjs takes the harness's WEB_DIR DATA_DIR SCRIPT_TOOL
// OUT_DIR; LEVELCHECK in the environment names the desktop's levelcheck
// (default: the one beside SCRIPT_TOOL's build, tools/levelcheck/).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { DUMMY_VIDEO, check, dataDir, finish, openPage, origin, outDir, scriptTool, sleep, test } from './harness.mjs';

export { DUMMY_VIDEO, check, finish, sleep, test };
export { dataDir as DATA_DIR, origin as ORIGIN, outDir as OUT_DIR, scriptTool as SCRIPT_TOOL };
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// The desktop's levelcheck, from the build that made SCRIPT_TOOL.
export const LEVELCHECK = path.resolve(process.env.LEVELCHECK || path.join(path.dirname(scriptTool), '../levelcheck/levelcheck'));

// A page on `hash` (say "#level=...") with the panel ready and shown.
export async function openPanel(hash = '', { fresh = true, init = null, initArg = null } = {}) {
  // Every test starts from an empty store, except those that reload on purpose.
  const clearStore = async (page) => {
    const cdp = await page.createCDPSession();
    await cdp.send('Storage.clearDataForOrigin', { origin, storageTypes: 'local_storage' });
    await cdp.detach();
  };
  const page = await openPage(init, initArg, {
    viewport: { width: 1400, height: 900 }, hash: hash.replace(/^#/, ''),
    beforeLoad: async (p) => { if (fresh) await clearStore(p); },
  });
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

// The example level of the manual on making levels, as it shows it.
export function manualLevel() {
  const manual = fs.readFileSync(path.join(ROOT, 'docs', 'making-levels.md'), 'latin1');
  // The first plain fenced block that ends in a trailer line; the manual's
  // shell blocks and compiler output come before or after it.
  for (const m of manual.matchAll(/^```(\w*)\n([\s\S]*?)^```$/gm)) {
    if (m[1] === '' && /^@[^\n]*@\n$/m.test(m[2])) return Buffer.from(m[2], 'latin1');
  }
  throw new Error('docs/making-levels.md has no example level');
}
