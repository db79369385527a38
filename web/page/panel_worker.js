// The try-out panel's worker: runs levelcheck (a check, or --solve) and
// levelshot (--map) on a level's bytes, off the page's thread, so that a
// long check or search never freezes typing. Each job gets a fresh
// instance of its program, as a command line would; the page ends a job it
// no longer wants by ending this worker.
//
// Messages in: { id, job: 'check' | 'solve' | 'map', bytes, replay?, files, modules }
//   files    name -> bytes of the game's pictures (font.bmp for the name's width,
//            and all three for levelshot)
//   modules  { levelcheck, levelshot }: compiled WebAssembly.Module, made once by the page
// Messages out: { id, status, lines, files: name -> bytes of what the program wrote }
'use strict';

importScripts('levelcheck.js', 'levelshot.js');

// Runs `factory`'s program with `args` in a folder holding `files`; the exit
// status, what it printed, and the bytes of the files named in `wanted`.
async function runProgram(factory, module, files, args, wanted) {
  const lines = [];
  let status = null;
  const program = await factory({
    instantiateWasm: (imports, done) => {
      WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
      return {};
    },
    print: (line) => lines.push(line),
    printErr: (line) => lines.push(line),
    quit: (code) => { status = code; },
    preRun: [(m) => { m.ENV.NO_COLOR = '1'; }],
  });
  program.FS.mkdir('/work');
  for (const [name, bytes] of files) program.FS.writeFile('/work/' + name, bytes);
  program.FS.chdir('/work');
  try {
    const returned = program.callMain(args);
    if (status === null) status = returned;
  } catch (e) {
    // exit() unwinds through here with its status already noted.
    if (status === null) {
      status = typeof e.status === 'number' ? e.status : 1;
      lines.push(String(e.message || e));
    }
  }
  const out = {};
  for (const name of wanted) {
    try { out[name] = program.FS.readFile('/work/' + name); } catch (e) { /* not written */ }
  }
  return { status, lines, files: out };
}

const JOBS = {
  // levelcheck on level.txt: its diagnostics and summary.
  check: (m) => runProgram(createLevelcheck, m.modules.levelcheck, withLevel(m), ['level.txt'], []),
  // levelcheck --solve: the finish it found, as a replay.
  solve: (m) => runProgram(createLevelcheck, m.modules.levelcheck, withLevel(m),
                           ['--solve', 'level.txt', '-o', 'level.replay'], ['level.replay']),
  // levelshot --map: the whole map with the replay's path, as a BMP.
  map: (m) => {
    const files = withLevel(m);
    files.set('level.replay', m.replay);
    return runProgram(createLevelshot, m.modules.levelshot, files, ['--map', 'level.txt', 'map.bmp', 'level.replay'],
                      ['map.bmp']);
  },
};

// The job's files: the pictures beside the level's bytes as level.txt.
function withLevel(m) {
  const files = new Map(m.files);
  files.set('level.txt', m.bytes);
  return files;
}

onmessage = async (event) => {
  const m = event.data;
  try {
    const result = await JOBS[m.job](m);
    postMessage({ id: m.id, ...result });
  } catch (e) {
    postMessage({ id: m.id, status: -1, lines: ['the worker failed: ' + (e.message || e)], files: {} });
  }
};
