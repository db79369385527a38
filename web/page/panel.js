// The try-out panel: a level as bytes, shown both as text and as a grid of
// the game's tiles, checked by levelcheck in a worker as it is edited,
// proven by levelcheck's solver and pictured by levelshot in another
// worker, played by the game, kept across reloads and shared as a link.
//
// The level's bytes are what the game is given and what the checker reads.
// The text box shows them one character per byte (Latin-1), with CR drawn
// as "␍" so that a text box, which turns CR LF and CR into LF, never
// changes a line end. Characters beyond Latin-1 typed into the text become
// their UTF-8 bytes.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const CR_MARK = '\u240d';
  const LINE_HEIGHT = 18, TEXT_PADDING = 4;  // as page.css sets the text box
  const CELL = 16;                            // grid editor pixels per cell
  const STORE_KEY = 'vortexroll.panel', PREVIOUS_KEY = 'vortexroll.panel.previous';
  const MAX_STORED_CHARS = 4 << 20;           // localStorage holds about 5 M characters
  const MAX_LINK_CHARS = 8 << 20;             // longer fragments are refused before decoding
  const MAX_LINK_BYTES = 32 << 20;            // a link's level unpacks to no more than this
  const MAX_LISTED = 200;                     // diagnostics listed; the rest are counted
  const UNDO_LIMIT = 200, UNDO_BYTES = 64 << 20;

  // The twelve tiles: map character, name, picture in tiles2.bmp (-1 none).
  const TILES = [
    { ch: '.', name: 'Hole', pic: -1 }, { ch: '_', name: 'Floor', pic: 0 },
    { ch: 'S', name: 'Start', pic: 2 }, { ch: 'E', name: 'Exit', pic: 1 },
    { ch: 'o', name: 'Coin', pic: 0 }, { ch: '#', name: 'Wall', pic: 3 },
    { ch: '<', name: 'Conveyor left', pic: 7 }, { ch: '>', name: 'Conveyor right', pic: 5 },
    { ch: '^', name: 'Conveyor up', pic: 4 }, { ch: 'v', name: 'Conveyor down', pic: 6 },
    { ch: '=', name: 'Slippery floor', pic: 9 }, { ch: '~', name: 'Rough floor', pic: 8 },
  ];
  const TILE_OF_BYTE = new Map(TILES.map((t) => [t.ch.charCodeAt(0), t]));

  const editor = $('level-text'), gutter = $('gutter'), gutterLines = $('gutter-lines');
  const textBox = $('text-box'), textSizer = $('text-sizer');
  const panel = {
    bytes: new Uint8Array(0),  // the level
    file: null,                // { name, bytes } of the file opened, until another level replaces it
    source: 'text',            // where the level came from: file, link, shipped, text, restored
    undo: [], redo: [],
    check: null,               // the last check: { items, summary, marks }
    lineCount: 1,
    grid: null,                // the level's rows as the grid editor shows them
    tile: TILES[1],
    cursor: { row: 0, col: 0 },
    ready: false,
  };
  window.vortexPanel = panel;
  let page = null;  // window.vortexPage, once it has loaded the game's files

  // --- Bytes and text ---

  // The text box's view of `bytes`: one character per byte, CR as CR_MARK.
  function bytesToText(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return text.replace(/\r/g, CR_MARK);
  }

  // The bytes of the text box's `text`: the inverse of bytesToText, and
  // UTF-8 for characters beyond Latin-1.
  function textToBytes(text) {
    const out = new Uint8Array(text.length * 3);
    let n = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c < 256) out[n++] = c;
      else if (c === 0x240d) out[n++] = 13;
      else {
        const cp = text.codePointAt(i);
        if (cp > 0xffff) i++;
        const utf8 = new TextEncoder().encode(String.fromCodePoint(cp));
        out.set(utf8, n);
        n += utf8.length;
      }
    }
    return out.slice(0, n);
  }

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // --- The level: one set of bytes behind the text, the grid and the fields ---

  // Makes `bytes` the level. `from` says which view changed it (that view
  // is already up to date); `undoable` keeps the old level for Undo.
  function setLevel(bytes, from, undoable) {
    if (sameBytes(bytes, panel.bytes) && from !== 'load') return;
    if (undoable) pushUndo(panel.bytes);
    panel.bytes = bytes;
    if (from !== 'text') showText(bytesToText(bytes));
    panel.grid = readGrid(bytes);
    showFields();
    drawGutter();
    drawGrid();
    showFileStatus();
    scheduleCheck(from === 'text' ? 200 : 0);
    scheduleSave();
  }
  panel.setLevel = setLevel;

  function pushUndo(bytes) {
    panel.undo.push(bytes);
    panel.redo = [];
    let total = panel.undo.reduce((sum, b) => sum + b.length, 0);
    while (panel.undo.length > UNDO_LIMIT || (total > UNDO_BYTES && panel.undo.length > 1))
      total -= panel.undo.shift().length;
    showUndoButtons();
  }

  function undoOrRedo(fromStack, toStack) {
    flushTextEdit();
    if (!fromStack.length) return;
    toStack.push(panel.bytes);
    const bytes = fromStack.pop();
    setLevel(bytes, 'undo', false);
    showUndoButtons();
  }
  const undo = () => undoOrRedo(panel.undo, panel.redo);
  const redo = () => undoOrRedo(panel.redo, panel.undo);
  panel.undoEdit = undo;
  panel.redoEdit = redo;

  function showUndoButtons() {
    $('undo').disabled = panel.undo.length === 0;
    $('redo').disabled = panel.redo.length === 0;
  }

  // What the status line says of the level's origin, and whether the text
  // still is the file's bytes.
  function showFileStatus() {
    const status = $('panel-status');
    const size = panel.bytes.length.toLocaleString('en') + ' bytes';
    const crs = panel.bytes.includes(13) ? '; its CR line ends show as ␍' : '';
    $('revert-file').hidden = true;
    if (panel.file && sameBytes(panel.file.bytes, panel.bytes)) {
      status.textContent = `Checking and playing the bytes of ${panel.file.name} as it is (${size}${crs}).`;
    } else if (panel.file) {
      status.textContent = `Edited: the text differs from ${panel.file.name} (${panel.file.bytes.length.toLocaleString('en')} ` +
        `bytes); checking and playing the text (${size}${crs}).`;
      $('revert-file').hidden = false;
    } else {
      const from = { link: 'From a shared link: ', shipped: 'Level 0 as shipped: ', restored: 'Kept from your last visit: ' };
      status.textContent = (from[panel.source] || '') + size + crs + '.';
    }
  }

  // --- The text box and its gutter ---

  // A text box lays out every line it holds, on every key: a text of more
  // than WINDOW_FROM lines is shown WINDOW_LINES at a time around the lines
  // in view, the text box placed at its lines in a sizer as tall as the
  // whole text, so that typing costs the same in a level of any length.
  const WINDOW_FROM = 3000, WINDOW_LINES = 600, WINDOW_MARGIN = 100;
  let win = null;  // { lines, start, end }: all the lines, and those the text box holds

  let textTimer = 0;
  function countLines(text) {
    let n = 1;
    for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n++;
    return n;
  }

  // Shows the whole of `text` in the text box, or a window of it.
  function showText(text) {
    const count = countLines(text);
    panel.lineCount = count;
    if (count <= WINDOW_FROM) {
      win = null;
      textBox.classList.remove('windowed');
      editor.style.top = editor.style.height = textSizer.style.height = '';
      editor.value = text;
      return;
    }
    const line = Math.floor(viewTop() / LINE_HEIGHT);
    win = { lines: text.split('\n'), start: 0, end: 0 };
    textBox.classList.add('windowed');
    placeWindow(line);
  }

  // The scroll position and height of the lines in view, in pixels.
  const viewTop = () => (win ? textBox.scrollTop : editor.scrollTop);
  const viewHeight = () => (win ? textBox.clientHeight : editor.clientHeight);
  function setViewTop(y) {
    if (win) textBox.scrollTop = y; else editor.scrollTop = y;
  }

  // The text the text box stands for: all of it, the window put back in place.
  function editorText() {
    if (!win) return editor.value;
    commitWindow();
    return win.lines.join('\n');
  }
  panel.editorText = editorText;

  function commitWindow() {
    const part = editor.value.split('\n');
    win.lines.splice(win.start, win.end - win.start, ...part);
    win.end = win.start + part.length;
  }

  // The (line, column) of offset `at` in the text box, counting lines from the whole text's first.
  function linePosition(at) {
    const before = editor.value.slice(0, at);
    const line = countLines(before) - 1;
    return { line: win.start + line, column: at - before.lastIndexOf('\n') - 1 };
  }

  // The text box's offset of (line, column), or -1 outside the window.
  function windowOffset(p) {
    if (p.line < win.start || p.line >= win.end) return -1;
    let offset = 0;
    for (let i = win.start; i < p.line; i++) offset += win.lines[i].length + 1;
    return offset + Math.min(p.column, win.lines[p.line].length);
  }

  // Moves the window to hold the lines around `centre`, keeping the view,
  // the caret and the selection where they were.
  function placeWindow(centre) {
    const focused = document.activeElement === editor;
    let from = null, to = null;
    if (win.end > win.start) {
      from = linePosition(editor.selectionStart);
      to = linePosition(editor.selectionEnd);
      commitWindow();
    }
    const count = win.lines.length;
    win.start = Math.max(0, Math.min(count - WINDOW_LINES, centre - WINDOW_LINES / 2));
    win.end = Math.min(count, win.start + WINDOW_LINES);
    textSizer.style.height = count * LINE_HEIGHT + 2 * TEXT_PADDING + 'px';
    editor.style.top = win.start * LINE_HEIGHT + 'px';
    editor.style.height = (win.end - win.start) * LINE_HEIGHT + 2 * TEXT_PADDING + 'px';
    editor.value = win.lines.slice(win.start, win.end).join('\n');
    editor.scrollTop = 0;
    if (from && focused) {
      const a = windowOffset(from), b = windowOffset(to);
      if (a >= 0 && b >= 0) editor.setSelectionRange(a, b);
    }
  }

  function followScroll() {
    if (win) {
      const first = Math.floor(viewTop() / LINE_HEIGHT);
      const last = first + Math.ceil(viewHeight() / LINE_HEIGHT);
      if ((first < win.start + WINDOW_MARGIN && win.start > 0) ||
          (last > win.end - WINDOW_MARGIN && win.end < win.lines.length))
        placeWindow(Math.floor((first + last) / 2));
    }
    drawGutter();
  }

  // Typing only counts lines and redraws the visible gutter; the bytes, the
  // grid and the check follow once typing pauses.
  editor.addEventListener('input', () => {
    panel.lineCount = countLines(editor.value) + (win ? win.lines.length - (win.end - win.start) : 0);
    drawGutter();
    clearTimeout(textTimer);
    // A long text is read again only once typing pauses for longer.
    textTimer = setTimeout(flushTextEdit, win ? 600 : 150);
    scheduleSave();
  });
  function flushTextEdit() {
    if (!textTimer) return;
    clearTimeout(textTimer);
    textTimer = 0;
    panel.source = 'text';
    setLevel(textToBytes(editorText()), 'text', true);
  }
  panel.flushTextEdit = flushTextEdit;

  // Line numbers beside the text: only the lines in view, with the lines
  // that have diagnostics marked.
  let gutterFrame = 0;
  function drawGutter() {
    if (gutterFrame) return;
    gutterFrame = requestAnimationFrame(() => {
      gutterFrame = 0;
      const top = viewTop();
      const first = Math.max(0, Math.floor((top - TEXT_PADDING) / LINE_HEIGHT));
      const last = Math.min(panel.lineCount, first + Math.ceil(viewHeight() / LINE_HEIGHT) + 2);
      const marks = panel.check ? panel.check.marks : new Map();
      const digits = String(panel.lineCount).length + 2;
      gutter.style.width = digits + 'ch';
      gutterLines.textContent = '';
      for (let i = first + 1; i <= last; i++) {
        const span = document.createElement('span');
        const kind = marks.get(i);
        span.textContent = (kind ? (kind === 'error' ? '✖ ' : '▲ ') : '') + i + '\n';
        if (kind) span.className = kind;
        span.dataset.line = i;
        gutterLines.appendChild(span);
      }
      gutterLines.style.transform = `translateY(${TEXT_PADDING + first * LINE_HEIGHT - top}px)`;
    });
  }
  editor.addEventListener('scroll', followScroll);
  textBox.addEventListener('scroll', followScroll);
  new ResizeObserver(drawGutter).observe(editor);

  // Puts the caret at line L, column C (in bytes) of the text.
  function selectPosition(line, column) {
    setViewTop(Math.max(0, (line - 3) * LINE_HEIGHT));
    let first = 1;
    if (win) {
      placeWindow(line - 1);
      first = win.start + 1;
    }
    const text = editor.value;
    let offset = 0;
    for (let i = first; i < line && offset >= 0; i++) offset = text.indexOf('\n', offset) + 1 || -1;
    if (offset < 0) offset = text.length;
    offset = Math.min(text.length, offset + Math.max(0, column - 1));
    editor.focus();
    editor.setSelectionRange(offset, Math.min(text.length, offset + 1));
    setViewTop(Math.max(0, (line - 3) * LINE_HEIGHT));
    drawGutter();
  }

  // --- Checking, in a worker; a newer level ends an older check ---

  let checkWorker = null, checkBusy = false, checkId = 0, checkTimer = 0, checkRetried = false;
  const modules = {};  // compiled WebAssembly of levelcheck and levelshot, given to each worker

  function scheduleCheck(delay) {
    clearTimeout(checkTimer);
    checkTimer = setTimeout(() => { checkTimer = 0; checkNow(); }, delay);
  }
  // Whether an edit is still waiting for its check (for the tests).
  panel.pendingCheck = () => !!(checkTimer || textTimer);

  // A worker that failed (its scripts did not load, say) is marked, so that
  // the next job starts a fresh one instead of waiting on it forever.
  function newWorker(onResult) {
    const worker = new Worker('panel_worker.js');
    worker.onmessage = (e) => onResult(e.data);
    worker.onerror = (e) => {
      worker.failed = true;
      onResult({ id: -1, status: -1, lines: ['the worker failed: ' + e.message], files: {} });
    };
    return worker;
  }

  function pictures() {
    return new Map(['font.bmp', 'tiles2.bmp', 'texture17.bmp'].map((n) => [n, page.gameFiles.get(n)]));
  }

  function checkNow() {
    if (!page) return;
    const id = ++checkId;
    if (checkWorker && (checkBusy || checkWorker.failed)) {
      checkWorker.terminate();
      checkWorker = null;
    }
    if (!checkWorker) checkWorker = newWorker(checkDone);
    checkBusy = true;
    panel.checking = true;
    $('summary').textContent = 'Checking…';
    checkWorker.postMessage({ id, job: 'check', bytes: panel.bytes, files: pictures(), modules });
  }
  panel.checkNow = checkNow;

  function checkDone(result) {
    if (result.id !== checkId && result.id !== -1) return;
    // A worker that failed gets one more try in a fresh one before the
    // failure is shown: its scripts may have failed to load only once.
    if (result.id === -1 && !checkRetried) {
      checkRetried = true;
      checkNow();
      return;
    }
    if (result.id !== -1) checkRetried = false;
    checkBusy = false;
    panel.checking = false;
    const check = parseDiagnostics(result.lines);
    check.status = result.status;
    check.lines = result.lines;
    showDiagnostics(check);
  }

  // Parses "level.txt:L:C: error|warning|note: message" lines; the rest is the summary.
  function parseDiagnostics(lines) {
    const items = [], rest = [];
    for (const line of lines) {
      const m = /^level\.txt:(\d+):(\d+): (error|warning|note): (.*)$/.exec(line);
      const whole = /^level\.txt: (error|warning|note): (.*)$/.exec(line);
      if (m) items.push({ line: +m[1], column: +m[2], kind: m[3], message: m[4] });
      else if (whole) items.push({ line: 0, column: 0, kind: whole[1], message: whole[2] });
      else rest.push(line.replace(/^level\.txt: /, ''));
    }
    const marks = new Map();
    for (const d of items)
      if (d.line && d.kind !== 'note' && marks.get(d.line) !== 'error') marks.set(d.line, d.kind);
    return { items, summary: rest.join('\n'), marks };
  }

  function showDiagnostics(check) {
    const list = $('diagnostics');
    list.textContent = '';
    for (const d of check.items.slice(0, MAX_LISTED)) {
      const li = document.createElement('li');
      li.className = d.kind;
      li.textContent = (d.line ? 'line ' + d.line + ', column ' + d.column + ': ' : '') + d.kind + ': ' + d.message;
      li.dataset.line = d.line;
      li.dataset.column = d.column;
      li.addEventListener('click', () => selectPosition(d.line, d.column));
      list.appendChild(li);
    }
    if (check.items.length > MAX_LISTED) {
      const li = document.createElement('li');
      li.textContent = `… and ${check.items.length - MAX_LISTED} more`;
      list.appendChild(li);
    }
    $('summary').textContent = check.summary;
    panel.check = check;
    drawGutter();
    drawGrid();
  }

  // --- The grid: the level's rows as cells ---

  // The rows before the trailer, split as the game splits them: at the
  // first line's end (LF; CR alone; or CR LF, whose CR then ends each row).
  // Each row is [start, end) in the bytes; the trailer is the line holding
  // the first "@".
  function readGrid(bytes) {
    let firstEnd = 0;
    while (firstEnd < bytes.length && bytes[firstEnd] !== 10 && bytes[firstEnd] !== 13) firstEnd++;
    const crlf = bytes[firstEnd] === 13 && bytes[firstEnd + 1] === 10;
    const separator = bytes[firstEnd] === 13 && !crlf ? 13 : 10;
    const lineEnd = crlf ? [13, 10] : [separator];
    // Two numbers a row in typed arrays, not an object each: a level of a
    // million rows is read again after every edit.
    let starts = new Int32Array(1024), ends = new Int32Array(1024), count = 0, widest = 0;
    let start = 0, trailer = null;
    for (let i = 0; i <= bytes.length; i++) {
      const b = i < bytes.length ? bytes[i] : separator;
      if (b === 64) {
        let end = bytes.indexOf(separator, i);
        if (end < 0) end = bytes.length;
        trailer = { start, at: i, end };
        break;
      }
      if (b !== separator) continue;
      if (i === bytes.length && start === i) break;  // nothing after the last line end
      const cellsEnd = crlf && i > start && bytes[i - 1] === 13 ? i - 1 : i;
      if (count === starts.length) {
        const grownStarts = new Int32Array(2 * count), grownEnds = new Int32Array(2 * count);
        grownStarts.set(starts);
        grownEnds.set(ends);
        starts = grownStarts;
        ends = grownEnds;
      }
      starts[count] = start;
      ends[count++] = cellsEnd;
      widest = Math.max(widest, cellsEnd - start);
      start = i + 1;
    }
    const cols = count ? ends[0] - starts[0] : 0;
    // Where the grid's text ends: after the last row's line end, or the file's end.
    const gridEnd = trailer ? trailer.start : Math.min(start, bytes.length);
    let limit = '', name = '';
    if (trailer) {
      const fields = String.fromCharCode.apply(null, bytes.subarray(trailer.at, Math.min(trailer.end, trailer.at + 200)))
        .split('@');
      limit = fields[1] || '';
      name = fields[2] || '';
    }
    return { count, cols, widest, gridEnd, trailer, lineEnd, limit, name,
             row: (r) => ({ start: starts[r], end: ends[r] }) };
  }
  panel.readGrid = readGrid;

  // The bytes with the grid's rows replaced by `rows` (arrays of bytes).
  function withRows(rows) {
    const g = panel.grid, b = panel.bytes;
    const gridEnd = g.gridEnd;
    const parts = [];
    for (const r of rows) parts.push(r, g.lineEnd);
    parts.push(b.subarray(gridEnd));
    return concat(parts);
  }

  function concat(parts) {
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let n = 0;
    for (const p of parts) { out.set(p, n); n += p.length; }
    return out;
  }

  function rowBytes(r) {
    const row = panel.grid.row(r);
    return panel.bytes.slice(row.start, row.end);
  }

  // Puts tile `ch` at (row, col), filling a short row with holes up to it.
  function paintCell(row, col, ch, undoable) {
    const g = panel.grid;
    if (row < 0 || col < 0 || row >= g.count || col >= Math.max(g.cols, 1)) return;
    const r = g.row(row), code = ch.charCodeAt(0);
    if (r.start + col < r.end) {
      if (panel.bytes[r.start + col] === code) return;
      const bytes = panel.bytes.slice();
      bytes[r.start + col] = code;
      replaceLevel(bytes, undoable);
      return;
    }
    const cells = new Uint8Array(col + 1).fill(46);
    cells.set(rowBytes(row));
    cells[col] = code;
    const rows = Array.from({ length: g.count }, (_, i) => (i === row ? cells : rowBytes(i)));
    replaceLevel(withRows(rows), undoable);
  }
  panel.paintCell = (row, col, ch) => paintCell(row, col, ch, true);

  // A change made in the grid or the fields: a new level, from neither the text nor a file.
  function replaceLevel(bytes, undoable) {
    flushTextEdit();
    panel.source = 'editor';
    setLevel(bytes, 'grid', undoable);
  }

  // Makes the map `cols` x `rows`: rows cut or filled with holes, rows
  // added as holes or removed at the bottom.
  function resizeMap(cols, rows) {
    flushTextEdit();
    const g = panel.grid;
    const out = [];
    for (let i = 0; i < rows; i++) {
      const cells = new Uint8Array(cols).fill(46);
      if (i < g.count) cells.set(rowBytes(i).subarray(0, cols));
      out.push(cells);
    }
    let bytes = withRows(out);
    if (!g.trailer && !g.count) bytes = concat([bytes, textToBytes('@60@New level@\n')]);
    replaceLevel(bytes, true);
  }
  panel.resizeMap = resizeMap;

  // Rewrites the trailer's time limit and name; a level without one gets one.
  function setTrailer(limit, name) {
    flushTextEdit();
    const g = panel.grid, b = panel.bytes;
    const fields = textToBytes('@' + limit + '@' + name + '@');
    let bytes;
    if (g.trailer) {
      // Keep what follows the name's closing "@" on the trailer's line.
      const line = b.subarray(g.trailer.at, g.trailer.end);
      let closing = -1, ats = 0;
      for (let i = 0; i < line.length && ats < 3; i++) if (line[i] === 64 && ++ats === 3) closing = i;
      const rest = closing >= 0 ? g.trailer.at + closing + 1 : g.trailer.end;
      bytes = concat([b.subarray(0, g.trailer.at), fields, b.subarray(rest)]);
    } else {
      const end = b.length && b[b.length - 1] !== 10 && b[b.length - 1] !== 13 ? g.lineEnd : [];
      bytes = concat([b, end, fields, g.lineEnd]);
    }
    replaceLevel(bytes, true);
  }
  panel.setTrailer = setTrailer;

  function showFields() {
    const g = panel.grid;
    for (const [id, value] of [['map-cols', g.cols], ['map-rows', g.count], ['time-limit', g.limit], ['level-name', g.name]])
      if (document.activeElement !== $(id)) $(id).value = value;
  }

  // --- Drawing the grid: only the cells in view ---

  const gridBox = $('grid-box'), gridSizer = $('grid-sizer'), gridCanvas = $('grid');
  let tilePictures = null, gridFrame = 0;

  async function loadTilePictures() {
    const blob = new Blob([page.gameFiles.get('tiles2.bmp')], { type: 'image/bmp' });
    tilePictures = await createImageBitmap(blob);
    makePalette();
    drawGrid();
  }

  function drawTile(ctx, tile, x, y, size) {
    if (!tile) {
      // Not one of the twelve: the game warns and reads it as a hole.
      ctx.fillStyle = '#402040';
      ctx.fillRect(x, y, size, size);
      return;
    }
    ctx.fillStyle = '#000';
    ctx.fillRect(x, y, size, size);
    if (tile.pic >= 0 && tilePictures) ctx.drawImage(tilePictures, 0, tile.pic * 32, 32, 32, x, y, size, size);
    if (tile.ch === 'o') {
      ctx.fillStyle = '#ffd040';
      ctx.beginPath();
      ctx.arc(x + size / 2, y + size / 2, size * 0.28, 0, 2 * Math.PI);
      ctx.fill();
    }
  }

  function drawGrid() {
    if (gridFrame) return;
    gridFrame = requestAnimationFrame(() => { gridFrame = 0; paintGrid(); });
  }

  function paintGrid() {
    const g = panel.grid;
    if (!g || $('tryout').hidden) return;
    const widest = g.widest;
    gridSizer.style.width = Math.max(1, widest) * CELL + 'px';
    gridSizer.style.height = Math.max(1, g.count) * CELL + 'px';
    const w = Math.min(gridBox.clientWidth, widest * CELL), h = Math.min(gridBox.clientHeight, g.count * CELL);
    const left = gridBox.scrollLeft, top = gridBox.scrollTop;
    gridCanvas.width = Math.max(1, w);
    gridCanvas.height = Math.max(1, h);
    gridCanvas.style.left = left + 'px';
    gridCanvas.style.top = top + 'px';
    const ctx = gridCanvas.getContext('2d');
    ctx.fillStyle = '#181828';
    ctx.fillRect(0, 0, w, h);
    const c0 = Math.floor(left / CELL), r0 = Math.floor(top / CELL);
    const c1 = Math.min(widest, Math.ceil((left + w) / CELL)), r1 = Math.min(g.count, Math.ceil((top + h) / CELL));
    const b = panel.bytes;
    for (let r = r0; r < r1; r++) {
      const row = g.row(r);
      for (let c = c0; c < c1; c++) {
        const x = c * CELL - left, y = r * CELL - top;
        if (row.start + c < row.end) {
          drawTile(ctx, TILE_OF_BYTE.get(b[row.start + c]), x, y, CELL);
          if (c >= g.cols) hatch(ctx, x, y, '#ff7070');  // beyond the first line's width
        } else if (c < g.cols) {
          hatch(ctx, x, y, '#ffc060');  // a cell this row lacks
        }
      }
    }
    // Cells with diagnostics, outlined as the gutter marks their lines.
    for (const d of panel.check ? panel.check.items : []) {
      if (!d.line || d.line > g.count || d.kind === 'note') continue;
      const r = d.line - 1, row = g.row(r), c = Math.max(0, Math.min(d.column - 1, row.end - row.start));
      if (r < r0 || r >= r1 || c < c0 || c >= c1) continue;
      ctx.strokeStyle = d.kind === 'error' ? '#ff3030' : '#ffb020';
      ctx.lineWidth = 2;
      ctx.strokeRect(c * CELL - left + 1, r * CELL - top + 1, CELL - 2, CELL - 2);
    }
    if (document.activeElement === gridBox) {
      ctx.strokeStyle = '#80a0ff';
      ctx.lineWidth = 1;
      ctx.strokeRect(panel.cursor.col * CELL - left + 0.5, panel.cursor.row * CELL - top + 0.5, CELL - 1, CELL - 1);
    }
  }

  function hatch(ctx, x, y, colour) {
    ctx.strokeStyle = colour;
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(x + 2, y + CELL - 2);
    ctx.lineTo(x + CELL - 2, y + 2);
    ctx.stroke();
  }

  gridBox.addEventListener('scroll', drawGrid);
  new ResizeObserver(drawGrid).observe(gridBox);

  // The cell under a pointer event on the grid.
  function cellAt(event) {
    // The canvas sits where the box is scrolled to: its corner is the map's (scrollLeft, scrollTop).
    const box = gridCanvas.getBoundingClientRect();
    return { row: Math.floor((event.clientY - box.top + gridBox.scrollTop) / CELL),
             col: Math.floor((event.clientX - box.left + gridBox.scrollLeft) / CELL) };
  }

  // A stroke of the pointer paints every cell it crosses; Undo takes back the whole stroke.
  let stroke = false;
  gridCanvas.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    gridBox.focus();
    gridCanvas.setPointerCapture(e.pointerId);
    stroke = true;
    const cell = cellAt(e);
    panel.cursor = cell;
    paintCell(cell.row, cell.col, panel.tile.ch, true);
  });
  gridCanvas.addEventListener('pointermove', (e) => {
    const cell = cellAt(e);
    const g = panel.grid, r = g && cell.row >= 0 && cell.row < g.count ? g.row(cell.row) : null;
    const byte = r && r.start + cell.col < r.end ? panel.bytes[r.start + cell.col] : -1;
    const tile = TILE_OF_BYTE.get(byte);
    const notes = (panel.check ? panel.check.items : []).filter((d) => d.line === cell.row + 1 && d.column === cell.col + 1);
    gridCanvas.title = r ? `row ${cell.row + 1}, column ${cell.col + 1}: ` +
      (byte < 0 ? 'no cell' : tile ? tile.name : 'byte ' + byte) + notes.map((d) => '\n' + d.kind + ': ' + d.message).join('') : '';
    if (stroke) paintCell(cell.row, cell.col, panel.tile.ch, false);
  });
  const endStroke = () => { stroke = false; };
  gridCanvas.addEventListener('pointerup', endStroke);
  gridCanvas.addEventListener('pointercancel', endStroke);

  // Keys on the grid: a map character picks its tile, arrows move the
  // cursor, Space or Return paints, Ctrl+Z and Ctrl+Y undo and redo.
  gridBox.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && (e.key === 'z' || e.key === 'Z' || e.key === 'y')) {
      e.preventDefault();
      if (e.key === 'y' || e.shiftKey) redo(); else undo();
      return;
    }
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const tile = TILES.find((t) => t.ch === e.key || t.ch === e.key.toUpperCase() && /[se]/.test(e.key));
    const moves = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
    if (tile) {
      pickTile(tile);
    } else if (moves[e.key]) {
      const g = panel.grid;
      panel.cursor.row = Math.max(0, Math.min(g.count - 1, panel.cursor.row + moves[e.key][0]));
      panel.cursor.col = Math.max(0, Math.min(g.cols - 1, panel.cursor.col + moves[e.key][1]));
      const x = panel.cursor.col * CELL, y = panel.cursor.row * CELL;
      if (x < gridBox.scrollLeft || x + CELL > gridBox.scrollLeft + gridBox.clientWidth) gridBox.scrollLeft = x - gridBox.clientWidth / 2;
      if (y < gridBox.scrollTop || y + CELL > gridBox.scrollTop + gridBox.clientHeight) gridBox.scrollTop = y - gridBox.clientHeight / 2;
      drawGrid();
    } else if (e.key === ' ' || e.key === 'Enter') {
      paintCell(panel.cursor.row, panel.cursor.col, panel.tile.ch, true);
    } else {
      return;
    }
    e.preventDefault();
  });
  gridBox.addEventListener('focus', drawGrid);
  gridBox.addEventListener('blur', drawGrid);

  function makePalette() {
    const palette = $('palette');
    palette.textContent = '';
    for (const tile of TILES) {
      const button = document.createElement('button');
      button.type = 'button';
      button.title = `${tile.name} (key ${tile.ch})`;
      button.setAttribute('aria-label', `${tile.name}, key ${tile.ch}`);
      button.dataset.tile = tile.ch;
      const c = document.createElement('canvas');
      c.width = c.height = 24;
      drawTile(c.getContext('2d'), tile, 0, 0, 24);
      button.appendChild(c);
      button.addEventListener('click', () => pickTile(tile));
      palette.appendChild(button);
    }
    pickTile(panel.tile);
  }

  function pickTile(tile) {
    panel.tile = tile;
    for (const b of $('palette').children) b.setAttribute('aria-pressed', String(b.dataset.tile === tile.ch));
  }

  $('resize-map').addEventListener('click', () => {
    const cols = Math.floor(+$('map-cols').value), rows = Math.floor(+$('map-rows').value);
    if (!(cols >= 1 && rows >= 1 && cols * rows <= 16777216)) {
      alertLine('The map needs at least 1 x 1 cells and at most 16,777,216.');
      return;
    }
    resizeMap(cols, rows);
  });
  for (const id of ['time-limit', 'level-name'])
    $(id).addEventListener('change', () => {
      const name = $('level-name').value;
      if (name.includes('@')) {
        alertLine('A name cannot hold "@": it would end the trailer.');
        return;
      }
      setTrailer($('time-limit').value.trim(), name);
    });

  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);

  // --- Files in and out ---

  // Opens a file: its bytes as they are, never decoded.
  async function openFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    flushTextEdit();
    panel.file = { name: file.name, bytes };
    panel.source = 'file';
    setLevel(bytes, 'load', true);
    // A text box may not keep every byte (NUL, say); the file's own bytes
    // stay the level until the text is edited.
    if (!sameBytes(textToBytes(editorText()), bytes))
      $('panel-status').textContent += ' The text box cannot show every byte of it; the file is checked as it is.';
  }
  panel.openFile = openFile;
  $('level-file').addEventListener('change', (e) => { if (e.target.files[0]) openFile(e.target.files[0]); });
  const editorBox = editor.closest('.editor');
  editorBox.addEventListener('dragover', (e) => { e.preventDefault(); editorBox.classList.add('dragging'); });
  editorBox.addEventListener('dragleave', () => editorBox.classList.remove('dragging'));
  editorBox.addEventListener('drop', (e) => {
    e.preventDefault();
    editorBox.classList.remove('dragging');
    if (e.dataTransfer.files[0]) openFile(e.dataTransfer.files[0]);
  });
  $('revert-file').addEventListener('click', () => { if (panel.file) setLevel(panel.file.bytes, 'load', true); });

  // Offers `bytes` as a file named `name`.
  function download(bytes, name, type) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type }));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }
  $('download-level').addEventListener('click', () => {
    flushTextEdit();
    download(panel.bytes, panel.file ? panel.file.name : 'level.txt', 'text/plain');
  });

  // Play: the pictures and the level as level0.txt, nothing else, so the
  // game plays this level and comes back to it after the results.
  $('play-level').addEventListener('click', () => {
    flushTextEdit();
    const files = new Map();
    for (const [name, bytes] of page.gameFiles) if (!/^level\d+\.txt$/.test(name)) files.set(name, bytes);
    files.set('level0.txt', panel.bytes);
    page.lastFiles = files;
    page.startGame(files);
    $('stage').focus();
  });
  $('play-shipped').addEventListener('click', () => {
    page.lastFiles = page.gameFiles;
    page.startGame(page.gameFiles);
    $('stage').focus();
  });

  function alertLine(text) {
    const line = $('panel-alert');
    line.textContent = text;
    line.hidden = !text;
  }
  panel.alertLine = alertLine;

  // --- Keeping the text across reloads ---

  let saveTimer = 0;
  function scheduleSave() {
    clearTimeout(saveTimer);
    saveTimer = setTimeout(save, win ? 1500 : 300);
  }

  // The level (as typed, even mid-edit) and the file it came from, in localStorage.
  function save() {
    clearTimeout(saveTimer);
    if (!panel.ready) return;
    const bytes = textTimer ? textToBytes(editorText()) : panel.bytes;
    const record = { text: bytesToText(bytes).replace(/\u240d/g, '\r'), source: panel.source };
    if (panel.file) record.file = { name: panel.file.name, text: bytesToText(panel.file.bytes).replace(/\u240d/g, '\r') };
    const json = JSON.stringify(record);
    try {
      if (json.length > MAX_STORED_CHARS) throw new Error('too large');
      localStorage.setItem(STORE_KEY, json);
      $('store-status').textContent = '';
    } catch (e) {
      $('store-status').textContent = 'This level is too large to keep in the browser: download it to keep it.';
    }
  }
  window.addEventListener('pagehide', save);
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') save(); });

  const rawBytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff);

  function restore() {
    try {
      const record = JSON.parse(localStorage.getItem(STORE_KEY));
      if (!record || typeof record.text !== 'string') return false;
      if (record.file) panel.file = { name: String(record.file.name), bytes: rawBytes(record.file.text) };
      panel.source = panel.file ? record.source : 'restored';
      setLevel(rawBytes(record.text), 'load', false);
      return true;
    } catch (e) {
      return false;
    }
  }

  // --- Share links: #level= deflate-raw, base64url ---

  function toBase64url(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 8192) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  async function shareLink(bytes) {
    const packed = await new Response(new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer();
    return location.href.replace(/#.*$/, '') + '#level=' + toBase64url(new Uint8Array(packed));
  }
  panel.shareLink = shareLink;

  // The level a fragment carries; throws an Error saying what is wrong with it.
  async function levelOfFragment(data) {
    if (data.length > MAX_LINK_CHARS)
      throw new Error(`the link's level is ${data.length.toLocaleString('en')} characters long, more than a level can be`);
    if (!data) throw new Error('the link carries no level after "#level="');
    const bad = data.search(/[^A-Za-z0-9_-]/);
    if (bad >= 0)
      throw new Error(`the link is damaged: character ${bad + 1} of its level ("${data[bad]}") is not one a share link uses`);
    if (data.length % 4 === 1) throw new Error('the link is damaged: its level is cut short');
    const binary = atob(data.replace(/-/g, '+').replace(/_/g, '/'));
    const packed = rawBytes(binary);
    const reader = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const chunks = [];
    let total = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        total += value.length;
        if (total > MAX_LINK_BYTES) {
          reader.cancel().catch(() => {});
          throw new Error(`the link's level unpacks to more than ${MAX_LINK_BYTES >> 20} MiB, more than a level can be`);
        }
        chunks.push(value);
      }
    } catch (e) {
      if (/unpacks/.test(e.message)) throw e;
      throw new Error('the link is damaged: its level does not unpack (it was cut short or altered)');
    }
    return concat(chunks);
  }
  panel.levelOfFragment = levelOfFragment;

  // Opens the level of a #level= link in the panel, checked and ready to
  // play; the text it replaces is kept for "Restore my text".
  async function openLink() {
    const m = /^#level=(.*)$/s.exec(location.hash);
    if (!m) return false;
    showPanel();
    alertLine('Reading the shared level…');
    let bytes;
    try {
      bytes = await levelOfFragment(m[1]);
    } catch (e) {
      alertLine('This link\'s level was not opened: ' + e.message + '. Your own text is as you left it.');
      return false;
    }
    alertLine('');
    if (panel.bytes.length && !sameBytes(panel.bytes, bytes)) {
      save();
      try { localStorage.setItem(PREVIOUS_KEY, localStorage.getItem(STORE_KEY)); } catch (e) { /* nothing to keep */ }
    }
    flushTextEdit();
    panel.file = null;
    panel.source = 'link';
    setLevel(bytes, 'load', true);
    // A reload now keeps what the player does with the level, instead of
    // opening the link again over it.
    history.replaceState(null, '', location.href.replace(/#.*$/, ''));
    showRestoreButton();
    $('play-level').focus();
    return true;
  }
  window.addEventListener('hashchange', () => { if (panel.ready) openLink(); });

  function showRestoreButton() {
    let kept = null;
    try { kept = localStorage.getItem(PREVIOUS_KEY); } catch (e) { /* none */ }
    $('restore-previous').hidden = !kept;
  }
  $('restore-previous').addEventListener('click', () => {
    try {
      const kept = localStorage.getItem(PREVIOUS_KEY);
      localStorage.removeItem(PREVIOUS_KEY);
      localStorage.setItem(STORE_KEY, kept);
    } catch (e) { return; }
    panel.file = null;
    restore();
    $('restore-previous').hidden = true;
  });

  $('share-level').addEventListener('click', async () => {
    flushTextEdit();
    const link = await shareLink(panel.bytes);
    const field = $('share-link');
    field.value = link;
    field.hidden = false;
    field.select();
    const note = link.length > 32000 ? ' It is long: some places cut links of this length.' : '';
    try {
      await navigator.clipboard.writeText(link);
      $('share-note').textContent = 'Link copied (' + link.length.toLocaleString('en') + ' characters).' + note;
    } catch (e) {
      $('share-note').textContent = 'Copy the link above (' + link.length.toLocaleString('en') + ' characters).' + note;
    }
  });

  // --- Prove: levelcheck --solve, then levelshot --map, in their own worker ---

  let proveWorker = null, proveTimer = 0, proveStarted = 0, proveId = 0;

  function prove() {
    flushTextEdit();
    cancelProve(false);
    const bytes = panel.bytes, id = ++proveId;
    proveWorker = newWorker((result) => { if (result.id === id || result.id === -1) solved(result, bytes, id); });
    proveStarted = performance.now();
    $('prove').disabled = true;
    $('cancel-prove').hidden = false;
    $('prove-result').hidden = true;
    proveProgress('Searching for a finish');
    proveTimer = setInterval(() => proveProgress(panel.proveStage), 250);
    proveWorker.postMessage({ id, job: 'solve', bytes, files: pictures(), modules });
  }
  panel.prove = prove;

  function proveProgress(stage) {
    panel.proveStage = stage;
    $('prove-progress').textContent = `${stage}… ${((performance.now() - proveStarted) / 1000).toFixed(1)} s`;
  }

  function cancelProve(say) {
    clearInterval(proveTimer);
    if (proveWorker) proveWorker.terminate();
    proveWorker = null;
    $('prove').disabled = false;
    $('cancel-prove').hidden = true;
    if (say) $('prove-progress').textContent = `Cancelled after ${((performance.now() - proveStarted) / 1000).toFixed(1)} s.`;
  }
  $('prove').addEventListener('click', prove);
  $('cancel-prove').addEventListener('click', () => cancelProve(true));

  // The solver's answer: its figures where its lines give them, the replay
  // it wrote, and then the map with the path.
  function solved(result, bytes, id) {
    const seconds = (performance.now() - proveStarted) / 1000;
    const replay = result.files['level.replay'];
    const text = result.lines.join('\n');
    const find = (re) => { const m = re.exec(text); return m ? m[1] : null; };
    const replayNote = replay ? new TextDecoder('latin1').decode(replay) : '';
    const proof = {
      status: result.status,
      seconds,
      fastest: find(/fastest finish found: ([\d.]+) s/),
      fastestAllCoins: find(/fastest finish found with [^:]*: ([\d.]+) s/),
      suggested: find(/suggested time limit: ([^\n(]*[^\s(])/),
      finish: find(/finished in ([^\n]*)/),
      replay,
      lines: result.lines,
    };
    if (!proof.finish) { const m = /the exit after ([^\n]*)/.exec(replayNote); proof.finish = m ? m[1] : null; }
    panel.proof = proof;
    const rows = [
      ['Result', result.status === 0 ? 'finished within its time limit' : replay ? 'finished, but not within its time limit' : 'no finish found'],
      ['Fastest finish', proof.fastest ? proof.fastest + ' s' : '—'],
      ['Fastest with every coin', proof.fastestAllCoins ? proof.fastestAllCoins + ' s' : '—'],
      ['Suggested time limit', proof.suggested || '—'],
      ['The replay', proof.finish || '—'],
      ['Search time in the page', seconds.toFixed(2) + ' s'],
    ];
    const table = $('prove-figures');
    table.textContent = '';
    for (const [k, v] of rows) {
      const tr = table.insertRow();
      tr.insertCell().textContent = k;
      tr.insertCell().textContent = v;
    }
    $('prove-output').textContent = text;
    $('download-replay').hidden = !replay;
    $('prove-map').hidden = true;
    $('prove-result').hidden = false;
    if (!sameBytes(bytes, panel.bytes)) $('prove-progress').textContent = 'Proven for the level as it was when Prove was pressed.';
    if (!replay) { cancelProve(false); $('prove-progress').textContent = 'Done in ' + seconds.toFixed(1) + ' s.'; return; }
    proveProgress('Drawing the map and the path');
    proveWorker.onmessage = (e) => { if (e.data.id === id) mapped(e.data); };
    proveWorker.postMessage({ id, job: 'map', bytes, replay, files: pictures(), modules });
  }

  function mapped(result) {
    const seconds = (performance.now() - proveStarted) / 1000;
    cancelProve(false);
    const bmp = result.files['map.bmp'];
    const img = $('prove-map');
    if (bmp) {
      if (img.src) URL.revokeObjectURL(img.src);
      img.src = URL.createObjectURL(new Blob([bmp], { type: 'image/bmp' }));
      img.hidden = false;
      panel.proof.map = bmp;
    } else {
      $('prove-output').textContent += '\n' + result.lines.join('\n');
    }
    $('prove-progress').textContent = 'Done in ' + seconds.toFixed(1) + ' s.';
    panel.proof.done = true;
  }

  $('download-replay').addEventListener('click', () => {
    if (panel.proof && panel.proof.replay) download(panel.proof.replay, 'level.replay', 'text/plain');
  });

  // --- Showing the panel, and starting ---

  function showPanel() {
    $('tryout').hidden = false;
    $('tryout-toggle').setAttribute('aria-expanded', 'true');
    if (page && page.fitScreen) page.fitScreen();
    drawGutter();
    drawGrid();
  }
  $('tryout-toggle').addEventListener('click', () => {
    const hidden = !$('tryout').hidden;
    if (hidden) {
      $('tryout').hidden = true;
      $('tryout-toggle').setAttribute('aria-expanded', 'false');
      if (page && page.fitScreen) page.fitScreen();
    } else {
      showPanel();
    }
  });

  // Called by page.js once the game's files and programs are loaded.
  panel.start = async function (vortexPage) {
    page = vortexPage;
    [modules.levelcheck, modules.levelshot] = await Promise.all([
      WebAssembly.compile(page.checkWasm),
      fetch('levelshot.wasm').then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)),
    ]);
    loadTilePictures();
    panel.ready = true;
    if (!restore()) {
      panel.source = 'shipped';
      setLevel(page.gameFiles.get('level0.txt'), 'load', false);
    }
    showRestoreButton();
    showUndoButtons();
    await openLink();
    panel.started = true;
  };
})();
