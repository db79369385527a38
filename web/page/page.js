// The page around the game: loads the game's files, starts the game (again)
// as a fresh instance, scales the screen by a whole number of the device's
// pixels, passes keys and pads on, and hands the game's files to the try-out
// panel (panel.js). The touch controls (touch.js) and the level list
// (levels.js) build on what this file offers on window.vortexPage.
// Everything it loads comes from its own folder, which a service worker
// (sw.js) keeps offline.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen'), stage = $('stage'), statusLine = $('status');
  const overlay = $('overlay'), overlayText = $('overlay-text');
  // Options a test sets before the page runs: manual passes on a virtual clock.
  const testOptions = window.vortexTest || {};

  // Page key names to the game's key numbers (web/web_exports.cpp).
  const KEYS = { ArrowUp: 0, ArrowDown: 1, ArrowLeft: 2, ArrowRight: 3, Enter: 4, ' ': 5, Escape: 6 };

  const page = {
    game: null,         // the running game instance, or null
    gameFiles: null,    // name -> bytes of the shipped levels and pictures
    gameWasm: null,     // the game's WebAssembly bytes, fetched once
    checkWasm: null,    // levelcheck's
    ended: false,       // the current game has quit
    frameMs: 0,         // average time of one pass of the main loop
    log: [],            // what the game printed
    currentFiles: null, // the folder the running game was started with
    frameHooks: [],     // functions called with the game after each frame it shows
    touch: navigator.maxTouchPoints > 0 || 'ontouchstart' in window,
  };
  window.vortexPage = page;

  function setStatus(text) { statusLine.textContent = text; }

  function showOverlay(text, offerRestart) {
    overlayText.textContent = text;
    $('restart').hidden = !offerRestart;
    overlay.hidden = false;
  }

  // --- Scaling: whole multiples of 320x240 in the device's pixels ---

  // The room the screen has, in CSS pixels: the window less the header,
  // the footer, the try-out panel and, on a touch screen, the controls
  // (beside the screen in landscape, below it in portrait).
  function screenRoom() {
    const full = !!document.fullscreenElement;
    const margin = page.touch ? 2 : 16;
    const chrome = full ? 0 : document.querySelector('header').offsetHeight + document.querySelector('footer').offsetHeight;
    let width = window.innerWidth - 16, height = window.innerHeight - chrome - margin;
    if (page.touch && !full) {
      const controls = $('touch-pad').offsetWidth + $('touch-buttons').offsetWidth;
      if (page.portrait) height -= Math.max($('touch-pad').offsetHeight, $('touch-buttons').offsetHeight) + 16;
      else width -= controls + 32;
    } else if (!page.touch) {
      const panel = $('tryout').hidden ? 0 : Math.min(480, window.innerWidth * 0.4);
      width -= panel + 32;
    }
    return { width, height };
  }

  // A whole multiple of the device's pixels keeps every game pixel the same
  // size. A touch screen held upright gives the game its full width instead
  // (a whole multiple only where the width is one), and a window too small
  // for one device pixel a game pixel gets the largest size that fits.
  function fitScreen() {
    page.portrait = page.touch && window.innerHeight > window.innerWidth;
    document.documentElement.classList.toggle('touch', page.touch);
    document.documentElement.classList.toggle('portrait', page.portrait);
    const dpr = window.devicePixelRatio || 1;
    const room = screenRoom();
    const fits = Math.min(room.width / 320, room.height / 240);
    const whole = Math.floor(fits * dpr + 1e-6) / dpr;
    const scale = page.portrait || whole === 0 ? fits : whole;
    canvas.style.width = 320 * scale + 'px';
    canvas.style.height = 240 * scale + 'px';
    page.scale = scale;
  }
  page.fitScreen = fitScreen;
  window.addEventListener('resize', fitScreen);
  document.addEventListener('fullscreenchange', fitScreen);

  $('fullscreen').addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen().catch(() => setStatus('Fullscreen is not allowed here.'));
    stage.focus();
  });

  // --- Loading ---

  async function fetchBytes(name) {
    const response = await fetch(name);
    if (!response.ok) throw new Error(name + ': ' + response.status + ' ' + response.statusText);
    return new Uint8Array(await response.arrayBuffer());
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error('cannot load ' + src));
      document.head.appendChild(s);
    });
  }

  async function loadEverything() {
    const list = new TextDecoder().decode(await fetchBytes('data/files.txt')).split('\n').filter(Boolean);
    const files = new Map();
    await Promise.all(list.map(async (name) => files.set(name, await fetchBytes('data/' + name))));
    page.gameFiles = files;
    [page.gameWasm, page.checkWasm] = await Promise.all([fetchBytes('vortexroll.wasm'), fetchBytes('levelcheck.wasm')]);
    await loadScript('vortexroll.js');
  }

  // --- The game ---

  // Stops the current game, if any, so a new one can take the screen.
  function stopGame() {
    const old = page.game;
    page.game = null;
    if (old && !page.ended) {
      try { old._web_stop(); } catch (e) { /* it has ended already */ }
    }
    releaseEverything(old);
  }

  // Starts a fresh game whose folder holds `files` (name -> bytes).
  async function startGame(files) {
    stopGame();
    page.ended = false;
    page.log = [];
    page.passes = 0;
    page.frameMs = 0;
    overlay.hidden = true;
    const options = {
      canvas: canvas,
      wasmBinary: page.gameWasm,
      manualPasses: !!testOptions.manual,
      print: (text) => page.log.push(text),
      printErr: (text) => { page.log.push(text); console.warn(text); },
      preRun: [(m) => { for (const [name, bytes] of files) m.FS.writeFile('/' + name, bytes); }],
      onExit: (status) => gameEnded(instanceRef, status),
      onPresent: () => {
        // Milliseconds from the page's request to its first frame.
        if (!page.firstFrameMs) page.firstFrameMs = performance.now();
        for (const hook of page.frameHooks) hook(instanceRef.instance);
      },
      preMainLoop: () => { page.passStart = performance.now(); },
      postMainLoop: () => {
        // A running average that leaves out the first second's passes,
        // which include compiling the game.
        const ms = performance.now() - page.passStart;
        page.passes = (page.passes || 0) + 1;
        if (page.passes > 60) page.frameMs = page.frameMs ? page.frameMs * 0.98 + ms * 0.02 : ms;
      },
    };
    if (testOptions.manual) options.virtualClock = 0;
    const instanceRef = { instance: null };
    const instance = await createVortexRoll(options);
    instanceRef.instance = instance;
    page.game = instance;
    page.currentFiles = files;
    setStatus(files === page.gameFiles ? 'Playing the shipped levels.' : 'Playing your level.');
    return instance;
  }
  page.startGame = startGame;

  function gameEnded(ref, status) {
    if (ref.instance && ref.instance !== page.game) return;
    page.ended = true;
    releaseEverything(page.game);
    const message = page.log.filter((l) => l.trim()).slice(-3).join('\n');
    if (status === 0) {
      showOverlay('The game has ended.', true);
      setStatus('The game has ended.');
    } else {
      showOverlay('The game stopped with an error:\n' + (message || 'status ' + status), true);
      setStatus('The game stopped with an error.');
    }
  }

  $('restart').addEventListener('click', () => {
    startGame(page.lastFiles || page.gameFiles);
    stage.focus();
  });

  // --- Keyboard: routed to the game while it has the focus ---

  const heldKeys = new Set();

  function gameTakesKeys(event) {
    const t = event.target;
    if (t === stage) return true;
    // A first key anywhere outside a control hands the focus to the game.
    if (t === document.body || t === document.documentElement || t === canvas) {
      stage.focus();
      return true;
    }
    return false;
  }

  // Presses or releases one of the game's keys, once: the keyboard and the
  // touch controls both come through here.
  function setKey(key, down) {
    if (down === heldKeys.has(key)) return;
    if (down) heldKeys.add(key); else heldKeys.delete(key);
    if (page.game && !page.ended) page.game._web_push_key(down ? 1 : 0, key);
  }
  page.setKey = setKey;
  page.KEYS = KEYS;

  function onKey(event) {
    const key = KEYS[event.key];
    if (!gameTakesKeys(event) || key === undefined) return;
    event.preventDefault();  // arrows and space never scroll the page
    if (event.type === 'keydown' && event.repeat) return;
    setKey(key, event.type === 'keydown');
  }
  window.addEventListener('keydown', onKey);
  window.addEventListener('keyup', onKey);
  stage.addEventListener('mousedown', () => stage.focus());

  // Lets go of every key and pad button the game thinks is held.
  function releaseEverything(game) {
    const live = game && !page.ended;
    for (const key of heldKeys) if (live) game._web_push_key(0, key);
    heldKeys.clear();
    if (live && pad.button >= 0) game._web_push_pad_button(0, pad.button);
    pad.button = -1;
  }
  window.addEventListener('blur', () => releaseEverything(page.game));

  // --- Pads: d-pad and stick as the eight directions, Start and Select ---

  // The game's pad buttons 0-7 for each direction (dx, dy), counter-clockwise from up.
  const DIRECTION_BUTTONS = { '0,-1': 0, '-1,-1': 1, '-1,0': 2, '-1,1': 3, '0,1': 4, '1,1': 5, '1,0': 6, '1,-1': 7 };
  // The game's own pad buttons for Start and Select (PAD_BUTTON_START, PAD_BUTTON_SELECT).
  const PAD_BUTTON_START = 8, PAD_BUTTON_SELECT = 9;
  const pad = { button: -1, start: false, select: false };

  function padDirection(gp) {
    const b = (i) => gp.buttons[i] && gp.buttons[i].pressed;
    let dx = (b(15) ? 1 : 0) - (b(14) ? 1 : 0);
    let dy = (b(13) ? 1 : 0) - (b(12) ? 1 : 0);
    if (dx === 0 && dy === 0 && gp.axes.length >= 2) {
      // The stick counts past half way, in eight sectors.
      const x = gp.axes[0], y = gp.axes[1];
      if (Math.hypot(x, y) > 0.5) {
        const sector = Math.round(Math.atan2(y, x) / (Math.PI / 4));
        dx = Math.round(Math.cos(sector * Math.PI / 4));
        dy = Math.round(Math.sin(sector * Math.PI / 4));
      }
    }
    return DIRECTION_BUTTONS[dx + ',' + dy] ?? -1;
  }

  function pollPads() {
    requestAnimationFrame(pollPads);
    const game = page.game;
    if (!game || page.ended || !navigator.getGamepads) return;
    const gp = Array.from(navigator.getGamepads()).find((g) => g && g.connected);
    if (!gp) return;
    const button = padDirection(gp);
    if (button !== pad.button) {
      if (pad.button >= 0) game._web_push_pad_button(0, pad.button);
      if (button >= 0) game._web_push_pad_button(1, button);
      pad.button = button;
    }
    // The browser's standard mapping has Start at 9 and Select at 8.
    const start = !!(gp.buttons[9] && gp.buttons[9].pressed);
    const select = !!(gp.buttons[8] && gp.buttons[8].pressed);
    if (start !== pad.start) game._web_push_pad_button(start ? 1 : 0, PAD_BUTTON_START);
    if (select !== pad.select) game._web_push_pad_button(select ? 1 : 0, PAD_BUTTON_SELECT);
    pad.start = start;
    pad.select = select;
  }

  function showFrameTime() {
    if (page.frameMs) $('frame-time').textContent = 'frame ' + page.frameMs.toFixed(2) + ' ms';
  }

  // --- Start ---

  // Keeps the folder for offline play once the page has loaded.
  function registerServiceWorker() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('no offline copy: ' + e.message));
  }

  async function main() {
    fitScreen();
    registerServiceWorker();
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      showOverlay('This browser cannot run WebAssembly, which the game needs.\n' +
                  'Try a current Firefox, Chromium, Chrome, Edge or Safari.', false);
      setStatus('WebAssembly is not available.');
      return;
    }
    try {
      await loadEverything();
    } catch (e) {
      showOverlay('The game could not be loaded: ' + e.message, false);
      setStatus('Loading failed.');
      return;
    }
    // The try-out panel (panel.js) takes over from here for levels of the player's own.
    if (window.vortexPanel) window.vortexPanel.start(page);
    page.lastFiles = page.gameFiles;
    // The level list may start elsewhere (a #play= link).
    await (page.startFirstGame ? page.startFirstGame() : startGame(page.gameFiles));
    requestAnimationFrame(pollPads);
    setInterval(showFrameTime, 1000);
    page.ready = true;
  }
  main();
})();
