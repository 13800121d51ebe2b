// The web page's side of the game, put together: the terminal drawn in the page or the reading
// view, the line below them, and what the game's WebAssembly asks of the page.
//
// The terminal shows what the game writes and takes what the player types as a terminal in
// line mode does (line.js, keys.js). On a small screen the same screen is drawn as text to read
// (reading.js), with the choices it asks for as buttons (choices.js). The line below says when
// the game has ended, with the music's controls beside it (sound.js). The game's WebAssembly
// (exile.js, loaded after this) asks the page through Module.exilePage.
'use strict';

var Module = (function() {
  const COLUMNS = 80, ROWS = 24;  // the title picture's size
  const status = document.getElementById('status');
  const body = document.body;
  const build = document.querySelector('meta[name="exile-build"]')?.content || '';

  const below = document.getElementById('below');
  const term = openTerminal(document.getElementById('terminal'), COLUMNS, ROWS,
                            Fitting.firstSize('monospace', COLUMNS, ROWS, below), Sizing.lineHeight());
  const drawing = new Drawing(term);
  const line = new LineDiscipline(drawing);
  takeKeys(term, line);
  const reader = new Reader(term, drawing, document.getElementById('spoken'));
  const main = document.querySelector('main');
  const fitting = new Fitting(term, main, below);
  const reading = new ReadingView(term, document.getElementById('reading'));
  const choices = new Choices(term, document.getElementById('choices'), (text) => line.typedText(text));
  const sound = new SoundControls(document.getElementById('mute'), document.getElementById('music-hint'));
  let size = {columns: COLUMNS, rows: ROWS};

  // ---- what the game writes

  const output = new Bytes();      // bytes written and not yet given to the terminal
  const transcript = new Bytes();  // standard output, for a look at what was written
  const TRANSCRIPT_BYTES = 16 << 20;  // of which the first 16 MiB are kept
  let errorLine = '';

  function flushOutput() {
    if (output.length === 0) return;
    const bytes = output.takeAll();
    drawing.inOrder(() => drawing.draw(bytes));
    reader.written(bytes);
  }

  function written(byte) {
    if (byte === null || byte === undefined) return;
    output.push(byte & 255);
    // The game writes in bursts between two reads: drawn when it next waits or ends.
    if (output.length === 1) queueMicrotask(flushOutput);
  }

  function writtenOut(byte) {
    if (byte !== null && byte !== undefined && transcript.length < TRANSCRIPT_BYTES)
      transcript.push(byte & 255);
    written(byte);
  }

  // Standard error shares the screen, as on a terminal, and goes to the browser's console.
  function writtenErr(byte) {
    written(byte);
    if (byte === 10) {
      console.error(errorLine);
      errorLine = '';
    } else if (byte !== null && byte !== undefined) {
      errorLine += String.fromCharCode(byte);
    }
  }

  // ---- leaving the page

  // The game is lost with the page: from the first line the player sends until the game has
  // ended, the browser asks before leaving.
  function askFirst(event) {
    event.preventDefault();
    event.returnValue = '';
  }

  line.onLine = () => {
    if (!line.gameOver) window.addEventListener('beforeunload', askFirst);
    choices.withdraw();
  };

  // ---- the page's state, for the player and for whoever watches the page

  let started = false;
  let endShown = false;

  function currentState() {
    if (endShown) return 'ended';
    if (line.gameOver) return 'running';  // its last output is still being drawn
    if (!started) return 'loading';
    if (line.wake && drawing.waiting === 0 && output.length === 0) return 'waiting';
    return 'running';
  }

  function showState() {
    const state = currentState();
    if (body.dataset.state === state) return;
    body.dataset.state = state;
    if (state === 'waiting') {
      if (line.playersTurn) choices.offer();
      sound.wantMusic();  // the title is on the screen
    }
  }
  drawing.afterEach = showState;
  line.onWake = showState;

  // The game has ended: once the terminal shows all it wrote, the line below says so.
  function ended(text, code) {
    window.exileLoading.done();
    line.end();
    window.removeEventListener('beforeunload', askFirst);
    flushOutput();
    reader.speak();
    choices.withdraw();
    drawing.inOrder(() => {
      status.textContent = text + ' ';
      const again = document.createElement('a');
      again.href = location.pathname + location.search;
      again.textContent = 'Play again';
      status.appendChild(again);
      body.dataset.exitStatus = code;
      endShown = true;
    });
    showState();
  }

  // ---- the grid or the reading view, fitted to the window

  // The player's choice of view, remembered from one visit to the next; without one, the
  // reading view wherever the grid's font would be too small to read.
  const viewButton = document.getElementById('view');
  let chosenView = rememberedView();

  function readingWanted() {
    if (chosenView) return chosenView === 'reading';  // 'reading' or 'grid'
    const font = body.classList.contains('reading') ? fitting.wouldHave() : fitting.chosen;
    return font !== null && font < Sizing.READABLE;
  }

  function layOut(again = false, soon = false) {
    const grid = !body.classList.contains('reading');
    if (grid) {
      fitting.fit(again, {soon});
    } else {
      main.style.height = `${Sizing.room().height}px`;
      main.style.paddingTop = '0px';
    }
    const wanted = readingWanted();
    if (wanted === grid) {
      body.classList.toggle('reading', wanted);
      viewButton.setAttribute('aria-pressed', String(wanted));
      reading.show(wanted);
      if (!wanted) fitting.fit(true);
    } else if (!grid) {
      reading.soon();
    }
  }

  viewButton.addEventListener('click', () => {
    chosenView = body.classList.contains('reading') ? 'grid' : 'reading';
    try {
      localStorage.setItem(VIEW_KEY, chosenView);
    } catch (e) {
      // for this visit only
    }
    layOut();
  });

  // The first layout (web/layout.js) may have shown the reading view already.
  if (body.classList.contains('reading')) {
    viewButton.setAttribute('aria-pressed', 'true');
    reading.show(true);
  }
  layOut();
  // A window that changes (a phone turned, its keyboard up or down) is fitted at once, and
  // drawn at its new size a moment later (fitting.js).
  window.addEventListener('resize', () => layOut(false, true));
  new ResizeObserver(() => layOut(false, true)).observe(below);  // the line below takes a line more, or one less
  if (window.visualViewport) window.visualViewport.addEventListener('resize', () => layOut(false, true));
  if (document.fonts) {
    document.fonts.ready.then(() => {  // the font's own measures
      fitting.measureFont();
      reading.measureCharacters();
      layOut(true);
    });
  }
  // A click or a tap anywhere but on a control puts the keys back into the terminal (a tap on
  // the terminal itself focuses it at once, which opens a phone's on-screen keyboard).
  document.addEventListener('pointerdown', (event) => {
    if (!event.target.closest?.('button, a')) setTimeout(() => term.focus());
  });
  term.focus();

  // ---- the game's files, as the loading took them (web/loading.js)

  // The game's WebAssembly, compiled by the loading as it arrived.
  function instantiateWasm(imports, receive) {
    window.exileLoading.compiled()
        .then((module) => WebAssembly.instantiate(module, imports))
        .then((instance) => receive(instance), (e) => {
          console.error(`exile: the game cannot start: ${e.message}`);
          ended('The game could not be started.', 'abort');
        });
    return {};
  }

  // The game's data: the loading has it in before the game's script runs.
  function preloadedPackage(name) {
    return window.exileLoading.arrived(name.split('/').pop());
  }

  // ---- kept for playing offline, and told of a new version

  // Once everything the game needs has arrived, the site's service worker (sw.js) keeps this
  // build's files, so that later visits play without the network too. A browser without
  // service workers (or a page served over plain http from another machine) plays it online
  // only. A page of one build never takes files of another: when a new build is kept, the line
  // below offers a reload instead.
  // The page tells the worker its build; a worker that has taken over since the page came
  // answers with its own, and where that is another build, the page offers a reload. (The
  // worker the page came under may keep an older build than the page's: a first visit after a
  // new build.)
  const update = document.getElementById('update');
  let takenOver = false;

  function askBuild(worker) {
    if (worker) worker.postMessage({page: build});
  }

  function keepForOffline() {
    if (!('serviceWorker' in navigator)) return;
    const workers = navigator.serviceWorker;
    workers.addEventListener('message', (event) => {
      const kept = event.data && event.data.build;
      if (takenOver && build && kept && kept !== build) update.hidden = false;
    });
    workers.startMessages();
    workers.addEventListener('controllerchange', () => {
      takenOver = true;
      askBuild(workers.controller);
    });
    askBuild(workers.controller);
    workers.register('sw.js').then((registration) => {
      document.addEventListener('visibilitychange', () => {
        if (!document.hidden) registration.update().catch(() => {});
      });
    }, (e) => {
      console.warn(`exile: the site is not kept for playing offline: ${e.message}`);
    });
  }

  window.exile = {
    // Everything the game has written to standard output so far (its first 16 MiB), one
    // character per byte.
    output: function() {
      const bytes = transcript.view();
      let text = '';
      for (let i = 0; i < bytes.length; i += 8192) {
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      }
      return text;
    },
    // How often the fitting has measured the terminal.
    measurements: () => fitting.measurements,
  };

  const ownFile = (name) => build ? `${name}?build=${build}` : name;

  return {
    preRun: [function() {
      Module.FS.init(() => null, writtenOut, writtenErr);
    }],
    onRuntimeInitialized: function() {
      started = true;
      window.exileLoading.done();
      status.textContent = '';
      showState();
      (Module.exileAudio?.arrived ?? Promise.resolve()).then(keepForOffline);
    },
    setStatus: function() {},
    instantiateWasm: instantiateWasm,
    getPreloadedPackage: preloadedPackage,
    onExit: function(code) {
      ended(code === 0 ? 'The game has ended.' : `The game has ended (status ${code}).`, code);
    },
    onAbort: function() {
      ended('The game stopped with an error.', 'abort');
    },
    exileSoundOutput: (context) => sound.output(context),
    exileLoadMusic: (load) => sound.whenToLoad(load),
    exileMusicScript: ownFile('exile_music.js'),
    exileAudioWorklet: ownFile('audio_web_worklet.js'),
    exilePage: {
      // The next byte typed, -1 (EOF) at the end of input, or -2 when there is none yet.
      takeTyped: () => line.take(),
      // Resolves once something has been typed: the game waits on it. With nothing more typed,
      // the game waits for the player, and its screen is read out.
      typed: function() {
        flushOutput();
        if (line.untaken.length === 0) reader.speak();
        const typed = line.waitForTyped();
        showState();
        return typed;
      },
      // The terminal's size: the one it takes next, when the game has asked for one.
      columns: () => size.columns,
      rows: () => size.rows,
      resize: function(columns, rows) {
        size = {columns: Math.min(columns, 500), rows: Math.min(rows, 500)};
        const next = size;
        flushOutput();
        drawing.inOrder(() => {
          term.resize(next.columns, next.rows);
          layOut();
        });
      },
      // The cursor, once the terminal has drawn everything the game wrote.
      cursor: function() {
        flushOutput();
        return new Promise((resolve) => drawing.inOrder(() => {
          const b = term.buffer.active;
          resolve({x: Math.min(b.cursorX, term.cols - 1), y: b.cursorY});
        }));
      }
    }
  };
})();
