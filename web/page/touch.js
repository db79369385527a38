// The touch controls: an eight-way pad a thumb presses anywhere and slides
// across, and Start and Select buttons, each finger on its own. They press
// the same keys the keyboard does (arrows, Return, Escape), through the
// page's setKey. Also the footer's help, which names what this device has.
'use strict';

(function () {
  const page = window.vortexPage;
  const $ = (id) => document.getElementById(id);
  const K = page.KEYS;
  const padBox = $('touch-pad');

  // --- The pad: each finger on it holds the direction it points at ---

  // Direction (dx, dy) per finger on the pad, by pointer id.
  const fingers = new Map();
  // The arrow keys the pad holds now.
  let padKeys = new Set();

  // The direction of a point seen from the pad's centre, in eight sectors,
  // or null in the small dead centre.
  function directionAt(x, y) {
    const r = padBox.getBoundingClientRect();
    const dx = x - (r.left + r.width / 2), dy = y - (r.top + r.height / 2);
    if (Math.hypot(dx, dy) < r.width * 0.12) return null;
    const sector = Math.round(Math.atan2(dy, dx) / (Math.PI / 4));
    return [Math.round(Math.cos(sector * Math.PI / 4)), Math.round(Math.sin(sector * Math.PI / 4))];
  }

  // Presses and releases arrows so that the held ones are those of the
  // fingers' directions; releases go first, as a thumb leaves one arrow for
  // the next.
  function holdPadKeys() {
    const want = new Set();
    for (const d of fingers.values()) {
      if (!d) continue;
      if (d[0] < 0) want.add(K.ArrowLeft);
      if (d[0] > 0) want.add(K.ArrowRight);
      if (d[1] < 0) want.add(K.ArrowUp);
      if (d[1] > 0) want.add(K.ArrowDown);
    }
    for (const key of padKeys) if (!want.has(key)) page.setKey(key, false);
    for (const key of want) if (!padKeys.has(key)) page.setKey(key, true);
    padKeys = want;
    const pointed = new Set([...fingers.values()].filter(Boolean).map(String));
    for (const cell of padBox.querySelectorAll('.dir')) cell.classList.toggle('held', pointed.has(cell.dataset.dir));
  }

  function padFinger(event) {
    if (event.type === 'pointerdown') {
      padBox.setPointerCapture(event.pointerId);
    } else if (!fingers.has(event.pointerId)) {
      return;
    }
    event.preventDefault();
    if (event.type === 'pointerup' || event.type === 'pointercancel') fingers.delete(event.pointerId);
    else fingers.set(event.pointerId, directionAt(event.clientX, event.clientY));
    holdPadKeys();
  }
  for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel']) {
    padBox.addEventListener(type, padFinger);
  }

  // --- Start and Select: held while a finger is on them ---

  function holdButton(button, key) {
    const down = new Set();
    const update = (event) => {
      event.preventDefault();  // the game's focus stays where it is
      if (event.type === 'pointerdown') {
        button.setPointerCapture(event.pointerId);
        down.add(event.pointerId);
      } else {
        down.delete(event.pointerId);
      }
      button.classList.toggle('held', down.size > 0);
      page.setKey(key, down.size > 0);
    };
    for (const type of ['pointerdown', 'pointerup', 'pointercancel']) button.addEventListener(type, update);
    // A press from the keyboard or a screen reader comes as a click alone.
    button.addEventListener('click', (event) => {
      if (event.detail !== 0) return;
      page.setKey(key, true);
      page.setKey(key, false);
    });
  }
  holdButton($('touch-start'), K.Enter);
  holdButton($('touch-select'), K.Escape);

  // No long-press menu, selection or zoom on the game and its controls.
  for (const el of [padBox, $('touch-buttons'), $('stage')]) {
    el.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  // --- The footer's help: what this device has ---

  let padSeen = false;
  function showHelp() {
    const parts = [];
    if (page.touch) parts.push('Slide on the pad to roll the ball · Start: next level · Select: quit');
    if (!page.touch || matchMedia('(any-pointer: fine)').matches) {
      parts.push('Arrows roll the ball · Return or Space: next level · Escape: quit');
    }
    if (padSeen) parts.push('Pad: d-pad or stick rolls, Start: next level, Select: quit');
    $('help').textContent = parts.join(' — ');
  }
  window.addEventListener('gamepadconnected', () => { padSeen = true; showHelp(); });
  window.addEventListener('resize', page.fitScreen);
  window.addEventListener('orientationchange', page.fitScreen);
  showHelp();
  page.fitScreen();
})();
