// Any shipped level, and Continue. The game always starts at level0.txt
// and goes on to level1.txt, level2.txt... back to 0 at the first missing
// number, so to start at level N the page gives it a folder whose files are
// turned round: level N as level0.txt, N+1 as level1.txt, ..., wrapping.
// The game then plays on in the shipped order, wrapping where it would.
// The page reads the level number, phase and score after each frame the
// game shows (reading only) to know which shipped level is on, and keeps
// on this device the furthest level reached and each level's best score.
// A link #play=N starts level N.
'use strict';

(function () {
  const page = window.vortexPage;
  const $ = (id) => document.getElementById(id);
  const STORE = 'vortexroll.progress';
  const FINISHED = 5;

  // The shipped levels' bytes, in the order the game plays them.
  let levels = [];
  // Said before the level's name until the next level: a link that failed.
  let notice = '';

  // --- Names, read from the files ---

  // The name on a level file's last line, "@TIME@NAME@".
  function levelName(bytes) {
    const text = new TextDecoder('windows-1252').decode(bytes);
    const m = /@\d+@([^@\r\n]*)@\s*$/.exec(text);
    return m ? m[1] : '';
  }

  // --- What this device remembers ---

  function loadProgress() {
    try {
      const p = JSON.parse(localStorage.getItem(STORE) || '{}');
      return { furthest: Number.isInteger(p.furthest) ? p.furthest : -1, best: p.best || {} };
    } catch (e) {
      return { furthest: -1, best: {} };
    }
  }
  const progress = loadProgress();

  function saveProgress() {
    try { localStorage.setItem(STORE, JSON.stringify(progress)); } catch (e) { /* private mode: not kept */ }
    showProgress();
  }

  // --- Starting a level ---

  // The game's folder with the shipped levels turned round to start at `n`.
  function folderFrom(n) {
    const files = new Map();
    for (const [name, bytes] of page.gameFiles) if (!/^level\d+\.txt$/.test(name)) files.set(name, bytes);
    for (let i = 0; i < levels.length; i++) files.set('level' + i + '.txt', levels[(n + i) % levels.length]);
    files.levelStart = n;
    return files;
  }

  async function startLevel(n) {
    const files = folderFrom(n);
    page.lastFiles = files;
    $('levels').hidden = true;
    $('levels-toggle').setAttribute('aria-expanded', 'false');
    await page.startGame(files);
    $('stage').focus();
  }
  page.startLevel = startLevel;

  // The level a #play=N fragment asks for, or null.
  function linkedLevel() {
    const value = new URLSearchParams(location.hash.slice(1)).get('play');
    if (value === null) return null;
    const n = /^\d+$/.test(value) ? Number(value) : NaN;
    if (!(n < levels.length)) {
      notice = 'There is no level ' + value + ' (0 to ' + (levels.length - 1) + '). ';
      $('status').textContent = notice;
      return null;
    }
    return n;
  }

  // The page's first game: at a linked level, or from the start.
  page.startFirstGame = async () => {
    for (let n = 0; page.gameFiles.has('level' + n + '.txt'); n++) levels.push(page.gameFiles.get('level' + n + '.txt'));
    page.gameFiles.levelStart = 0;
    fillList();
    const n = linkedLevel();
    if (n === null) await page.startGame(page.gameFiles);
    else await startLevel(n);
  };
  window.addEventListener('hashchange', () => {
    const n = levels.length ? linkedLevel() : null;
    if (n !== null) startLevel(n);
  });

  // --- Following the game ---

  // The shipped level on screen, and the run's score when it began.
  let current = { game: null, level: -1, startScore: 0, finished: false };

  function followGame(game) {
    const files = page.currentFiles;
    if (!game || !files || files.levelStart === undefined || !levels.length) return;
    const s = JSON.parse(game.UTF8ToString(game._web_game_state()));
    const level = (files.levelStart + s.level) % levels.length;
    const again = current.finished && s.phase !== FINISHED;
    if (game !== current.game || level !== current.level || again) {
      if (current.game) notice = '';
      current = { game, level, startScore: s.score, finished: false };
      $('status').textContent = notice + 'Level ' + level + ': ' + levelName(levels[level]);
      page.level = level;
      if (level > progress.furthest) {
        progress.furthest = level;
        saveProgress();
      }
    }
    if (s.phase === FINISHED && !current.finished) {
      current.finished = true;
      const points = s.score - current.startScore;
      if (!(progress.best[level] >= points)) {
        progress.best[level] = points;
        saveProgress();
      }
    }
  }
  page.frameHooks.push(followGame);

  // --- The list and Continue ---

  function fillList() {
    const list = $('level-list');
    list.textContent = '';
    levels.forEach((bytes, n) => {
      const li = document.createElement('li');
      const a = document.createElement('a');
      a.href = '#play=' + n;
      a.dataset.level = n;
      a.textContent = n + ' · ' + (levelName(bytes) || 'no name');
      a.addEventListener('click', (event) => {
        event.preventDefault();
        history.replaceState(null, '', '#play=' + n);
        startLevel(n);
      });
      const best = document.createElement('span');
      best.className = 'best';
      li.append(a, best);
      list.appendChild(li);
    });
    showProgress();
  }

  function showProgress() {
    const items = $('level-list').children;
    for (let n = 0; n < items.length; n++) {
      const best = progress.best[n];
      items[n].querySelector('.best').textContent = best === undefined ? '' : 'best ' + best;
      items[n].classList.toggle('reached', n <= progress.furthest);
    }
    const resume = $('continue');
    resume.hidden = !(progress.furthest > 0 && progress.furthest < levels.length);
    resume.textContent = 'Continue at ' + progress.furthest;
    resume.setAttribute('aria-label', 'Continue at level ' + progress.furthest);
  }

  $('continue').addEventListener('click', () => {
    history.replaceState(null, '', '#play=' + progress.furthest);
    startLevel(progress.furthest);
  });

  $('levels-toggle').addEventListener('click', () => {
    const box = $('levels');
    box.hidden = !box.hidden;
    $('levels-toggle').setAttribute('aria-expanded', String(!box.hidden));
    if (!box.hidden) {
      const mark = box.querySelector('[data-level="' + Math.max(0, page.level || 0) + '"]');
      if (mark) mark.focus();
    }
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !$('levels').hidden) {
      $('levels').hidden = true;
      $('levels-toggle').setAttribute('aria-expanded', 'false');
      $('stage').focus();
    }
  });
})();
