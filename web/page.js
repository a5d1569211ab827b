// The page around the game's WebAssembly program (miruteka.js): it fetches
// the game's archives, the font and the music while the program loads, puts
// the archives into the program's memory file system, keeps the save in the
// browser's IndexedDB, takes the one-copy lock, scales the canvas, and
// gives the program what it asks of the page (Module.page: text, sound,
// frames presented). window.miruteka is the page's interface for tests.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const idle = params.get('idle') === '1';
  const scriptUrl = params.get('script');
  const number = (name, fallback) => {
    const v = params.get(name);
    return v === null || v === '' || !isFinite(Number(v)) ? fallback : Number(v);
  };

  const statusLine = document.getElementById('status');
  const againButton = document.getElementById('again');
  const fullButton = document.getElementById('full');
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('canvas');

  function say(text) {
    statusLine.textContent = text;
  }

  // ---- The interface for tests ---------------------------------------------------------

  const miruteka = {
    state: 'loading',
    framesPresented: 0,
    firstFrameAt: null,
    heldAtFrame: null,
    digest: null,
    runScript: null,
    resume: null,
  };
  window.miruteka = miruteka;

  let moduleReady;
  const ready = new Promise((resolve) => { moduleReady = resolve; });

  function fail(why) {
    miruteka.state = 'error';
    say('The game could not start: ' + why);
    console.warn('miruteka:', why);
  }

  // A text the program returns in its memory: read, then freed.
  function takeString(pointer) {
    const text = Module.UTF8ToString(pointer);
    Module._free(pointer);
    return text;
  }

  // Replays a script headless (nothing drawn, virtual clock): the digest lines.
  miruteka.runScript = function (text, options) {
    const o = options || {};
    return ready.then(() => {
      if (miruteka.state === 'running') throw new Error('the game is running in this page');
      const seed = o.seed === undefined ? 1 : o.seed;
      const clock = o.clock === undefined ? 3600000 : o.clock;
      const frames = o.frames === undefined ? -1 : o.frames;
      const pointer = Module.ccall('miruteka_run_script', 'number', ['string', 'number', 'number', 'number'],
        [String(text), seed, clock, frames]);
      return takeString(pointer);
    });
  };

  miruteka.resume = function () {
    if (miruteka.heldAtFrame === null) return;
    miruteka.heldAtFrame = null;
    Module._miruteka_resume();
  };

  // ---- Text: the font and its metrics ---------------------------------------------------

  // The font's vertical metrics as FreeType reads them (hhea, else OS/2),
  // scaled to 16 px and rounded up as SDL_ttf rounds them: where the
  // baseline lies below the cell's top, the cell's height, the line step.
  function fontMetrics(bytes) {
    const view = new DataView(bytes);
    const tables = {};
    const count = view.getUint16(4);
    for (let i = 0; i < count; ++i) {
      const at = 12 + 16 * i;
      const tag = String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2),
        view.getUint8(at + 3));
      tables[tag] = view.getUint32(at + 8);
    }
    const unitsPerEm = view.getUint16(tables.head + 18);
    let ascender = view.getInt16(tables.hhea + 4);
    let descender = view.getInt16(tables.hhea + 6);
    const lineGap = view.getInt16(tables.hhea + 8);
    if (ascender === 0 && descender === 0 && tables['OS/2'] !== undefined) {
      const os2 = tables['OS/2'];
      ascender = view.getInt16(os2 + 68);
      descender = view.getInt16(os2 + 70);
      if (ascender === 0 && descender === 0) {
        ascender = view.getUint16(os2 + 74);
        descender = -view.getUint16(os2 + 76);
      }
    }
    const px = (units) => Math.ceil(units * 16 / unitsPerEm - 1e-9);
    return {
      ascent: px(ascender),
      height: px(ascender - descender),
      lineSkip: Math.max(px(ascender - descender + lineGap), 1),
    };
  }

  const text = {
    metrics: null,
    canvas: null,
    available() { return this.metrics !== null; },
    // [width, height] as two 32-bit ints, then the coverage, one byte a pixel.
    render(str) {
      const m = this.metrics;
      const lines = str.split('\n');
      if (!this.canvas) this.canvas = document.createElement('canvas');
      let context = this.canvas.getContext('2d', { willReadFrequently: true });
      context.font = '16px MirutekaGothic';
      let width = 0;
      for (const line of lines)
        if (line.length > 0) width = Math.max(width, Math.ceil(context.measureText(line).width) + 1);
      const height = (lines.length - 1) * m.lineSkip + m.height;
      if (width <= 0 || height <= 0) return 0;
      this.canvas.width = width;
      this.canvas.height = height;
      context = this.canvas.getContext('2d', { willReadFrequently: true });
      context.clearRect(0, 0, width, height);
      context.font = '16px MirutekaGothic';
      context.fillStyle = '#ffffff';
      context.textBaseline = 'alphabetic';
      lines.forEach((line, i) => { if (line.length > 0) context.fillText(line, 0, i * m.lineSkip + m.ascent); });
      const rgba = context.getImageData(0, 0, width, height).data;
      const pointer = Module._malloc(8 + width * height);
      Module.HEAP32[pointer >> 2] = width;
      Module.HEAP32[(pointer >> 2) + 1] = height;
      const coverage = Module.HEAPU8.subarray(pointer + 8, pointer + 8 + width * height);
      for (let i = 0; i < width * height; ++i) coverage[i] = rgba[i * 4 + 3];
      return pointer;
    },
  };

  const fontReady = fetch('font/gothic.ttf')
    .then((r) => { if (!r.ok) throw new Error('font/gothic.ttf: ' + r.status); return r.arrayBuffer(); })
    .then((bytes) => {
      const face = new FontFace('MirutekaGothic', bytes);
      return face.load().then((loaded) => {
        document.fonts.add(loaded);
        text.metrics = fontMetrics(bytes);
      });
    })
    .catch((e) => console.warn('miruteka: no font, text is not drawn:', e.message));

  // ---- Sound ---------------------------------------------------------------------------------

  // The desktop's limiter on the sum of music and effects: samples up to
  // 0.9 pass as they are, louder ones bend toward 0.9998.
  function limiterCurve() {
    const threshold = 0.9, ceiling = 0.9998, knee = ceiling - threshold;
    const n = 65537;
    const curve = new Float32Array(n);
    for (let i = 0; i < n; ++i) {
      const x = (i / (n - 1)) * 2 - 1;
      const m = Math.abs(x);
      let y = x;
      if (m > threshold) y = Math.sign(x) * Math.min(threshold + knee * Math.tanh((m - threshold) / knee), ceiling);
      curve[i] = y;
    }
    return curve;
  }

  const audio = {
    context: null, // made at the first key or click (the browser's rule)
    output: null,
    sounds: [],    // {buffer, voices: [source or null]}
    tunes: [],     // names, by the program's ids
    loops: {},     // name -> {buffer, frames, rate}
    playing: -1,   // the tune asked for, -1 none
    musicSource: null,

    running() { return this.context !== null && this.context.state === 'running'; },

    start() {
      if (this.context) {
        if (this.context.state !== 'running') this.context.resume().then(() => this.startMusic());
        return;
      }
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      this.context = new Context({ latencyHint: 'interactive' });
      const limiter = this.context.createWaveShaper();
      limiter.curve = limiterCurve();
      limiter.oversample = 'none';
      limiter.connect(this.context.destination);
      this.output = limiter;
      if (this.context.state === 'running') this.startMusic();
      else this.context.resume().then(() => this.startMusic());
    },

    loadSound(pointer, channels, frames, rate, voices) {
      let buffer;
      try {
        buffer = new AudioBuffer({ numberOfChannels: channels, length: frames, sampleRate: rate });
      } catch (e) {
        return -1;
      }
      const base = pointer >> 2;
      for (let c = 0; c < channels; ++c)
        buffer.copyToChannel(Module.HEAPF32.subarray(base + c * frames, base + (c + 1) * frames), c);
      this.sounds.push({ buffer, voices: new Array(voices).fill(null) });
      return this.sounds.length - 1;
    },

    // On its voice, stopping what that voice still plays; nothing before
    // sound may start.
    playSound(id, voice) {
      const s = this.sounds[id];
      if (!s || !this.running()) return;
      const old = s.voices[voice];
      if (old) { try { old.stop(); } catch (e) { /* ended already */ } old.disconnect(); }
      const source = this.context.createBufferSource();
      source.buffer = s.buffer;
      source.connect(this.output);
      source.onended = () => { if (s.voices[voice] === source) { s.voices[voice] = null; source.disconnect(); } };
      s.voices[voice] = source;
      source.start();
    },

    loadMusic(name) {
      this.tunes.push(name);
      return this.tunes.length - 1;
    },

    playMusic(id) {
      this.stopSource();
      this.playing = id;
      this.startMusic();
    },

    stopMusic() {
      this.stopSource();
      this.playing = -1;
    },

    stopSource() {
      if (!this.musicSource) return;
      try { this.musicSource.stop(); } catch (e) { /* not started */ }
      this.musicSource.disconnect();
      this.musicSource = null;
    },

    // The tune asked for, once sound may start and its loop is decoded.
    startMusic() {
      if (this.musicSource || this.playing < 0 || !this.running()) return;
      const loop = this.loops[this.tunes[this.playing]];
      if (!loop || !loop.buffer) return;
      const source = this.context.createBufferSource();
      source.buffer = loop.buffer;
      source.loop = true;
      source.loopStart = 0;
      source.loopEnd = loop.frames / loop.rate;
      source.connect(this.output);
      source.start();
      this.musicSource = source;
    },

    reset() {
      this.stopSource();
      this.playing = -1;
      for (const s of this.sounds)
        for (const v of s.voices) if (v) { try { v.stop(); } catch (e) { /* ended */ } v.disconnect(); }
      this.sounds = [];
      this.tunes = [];
    },
  };

  // The loops decode while the game starts; a tune asked for before its loop
  // is there starts when it is.
  fetch('music/loops.json')
    .then((r) => { if (!r.ok) throw new Error('music/loops.json: ' + r.status); return r.json(); })
    .then((list) => {
      const rate = list.rate;
      const decoder = new OfflineAudioContext(2, 1, rate);
      return Promise.all(Object.entries(list.tunes).map(([name, tune]) => {
        audio.loops[name] = { buffer: null, frames: tune.frames, rate };
        return fetch('music/' + tune.file)
          .then((r) => { if (!r.ok) throw new Error(tune.file + ': ' + r.status); return r.arrayBuffer(); })
          .then((bytes) => decoder.decodeAudioData(bytes))
          .then((buffer) => {
            audio.loops[name].buffer = buffer;
            if (audio.tunes[audio.playing] === name) audio.startMusic();
          });
      }));
    })
    .catch((e) => console.warn('miruteka: playing without music:', e.message));

  // Sound starts with the first key, click or touch; that key or click still
  // reaches the game.
  const startSound = () => audio.start();
  for (const type of ['keydown', 'pointerdown', 'touchstart', 'mousedown'])
    window.addEventListener(type, startSound, { capture: true, passive: true });

  // ---- The canvas and full screen ------------------------------------------------------------

  function fit() {
    const full = document.fullscreenElement === stage;
    const room = full ? { w: window.innerWidth, h: window.innerHeight }
                      : { w: stage.clientWidth, h: stage.clientHeight };
    let scale = Math.min(room.w / 640, room.h / 480);
    // A whole factor keeps every pixel the same size: taken when the room is
    // at most 5 % larger than it (a thin black border instead of uneven pixels).
    const whole = Math.floor(scale);
    if (whole >= 1 && scale < whole * 1.05) scale = whole;
    canvas.style.width = Math.floor(640 * scale) + 'px';
    canvas.style.height = Math.floor(480 * scale) + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  fit();

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }
  fullButton.addEventListener('click', () => { toggleFullScreen(); canvas.focus(); });
  window.addEventListener('keydown', (e) => {
    if (e.code === 'F11') {
      e.preventDefault();
      toggleFullScreen();
    } else if (['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Space', 'PageUp', 'PageDown', 'Home',
                'End'].includes(e.code) && !(e.target instanceof HTMLButtonElement)) {
      e.preventDefault(); // the page never scrolls under the game
    }
  });
  againButton.addEventListener('click', () => location.reload());
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // ---- What the program asks of the page -------------------------------------------------------

  const page = {
    text,
    audio,
    mode: idle ? 'idle' : scriptUrl ? 'script' : 'play',
    presented() {
      if (miruteka.firstFrameAt === null) miruteka.firstFrameAt = performance.now();
      miruteka.framesPresented += 1;
    },
    running() {
      miruteka.state = 'running';
      say('Sound starts with the first key or click.  Arrow keys, Enter, Space, Z X C V and the mouse play; ' +
          'Esc ends the game.  F11: full screen.');
    },
    ended(status) {
      miruteka.state = 'ended';
      if (page.mode === 'play') {
        say(status === 0 ? 'The game has ended.' : 'The game stopped: it could not go on in this browser.');
        againButton.hidden = false;
      } else {
        say('The script has run to its end.');
      }
    },
    failed(why) { fail(why); },
    held(frame) { miruteka.heldAtFrame = frame; },
    digest(textOfDigest) { miruteka.digest = textOfDigest; },
    // After each write of the save: the save folder goes to IndexedDB.
    saved() {
      Module.FS.syncfs(false, (error) => {
        if (error) console.warn('miruteka: the save could not be kept in this browser:', error);
      });
    },
  };

  // ---- The archives, then the program ---------------------------------------------------------

  function fetchBytes(url) {
    return fetch(url).then((r) => {
      if (!r.ok) throw new Error(url + ': ' + r.status);
      return r.arrayBuffer();
    });
  }

  // The archives of the packed game folder.
  const archiveNames = ['image.pack', 'dat.pack'];
  const archives = Promise.all(archiveNames.map((name) => fetchBytes(name).then((bytes) => [name, bytes])));
  const scriptText = scriptUrl ? fetch(scriptUrl).then((r) => {
    if (!r.ok) throw new Error(scriptUrl + ': ' + r.status);
    return r.text();
  }) : Promise.resolve(null);

  function startProgram() {
    window.Module = {
      canvas,
      page,
      noExitRuntime: true,
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
      preRun: [function () {
        const FS = Module.FS;
        Module.addRunDependency('miruteka-files');
        // The save: IndexedDB behind /save, read before the program starts.
        FS.mkdir('/save');
        FS.mount(FS.filesystems.IDBFS, {}, '/save');
        const saveLoaded = page.mode === 'play'
          ? new Promise((resolve) => FS.syncfs(true, (error) => {
            if (error) console.warn('miruteka: no save could be read from this browser:', error);
            resolve();
          }))
          : Promise.resolve();
        Promise.all([archives, fontReady, saveLoaded, scriptText]).then(([files, , , script]) => {
          // Archives only the user may write, as the archive reader trusts.
          FS.mkdir('/game', 0o755);
          FS.mkdir('/game/dat', 0o700);
          for (const [name, bytes] of files) {
            FS.writeFile('/game/' + name, new Uint8Array(bytes));
            FS.chmod('/game/' + name, 0o644);
          }
          if (script !== null) FS.writeFile('/script.txt', script);
          Module.removeRunDependency('miruteka-files');
        }).catch((e) => fail(e.message));
      }],
      onRuntimeInitialized() { moduleReady(); },
      onAbort(what) { fail(String(what)); },
    };
    if (page.mode === 'idle') Module.arguments = ['--idle'];
    if (page.mode === 'script') {
      Module.arguments = ['--script', '/script.txt', String(number('seed', 1)), String(number('clock', 3600000)),
        String(number('frames', -1))];
    }
    const program = document.createElement('script');
    program.src = 'miruteka.js';
    program.onerror = () => fail('miruteka.js could not be loaded');
    document.body.appendChild(program);
  }

  if (page.mode !== 'play') {
    say(page.mode === 'idle' ? 'Ready; nothing started.' : 'Running the script...');
    startProgram();
  } else if (navigator.locks && navigator.locks.request) {
    // One copy of the game at a time, as on the desktop: the lock is held
    // while the page is open.
    navigator.locks.request('miruteka', { ifAvailable: true }, (lock) => {
      if (!lock) {
        miruteka.state = 'elsewhere';
        say('The game is already open in another tab or window of this browser: play it there.');
        return undefined;
      }
      say('Loading...');
      startProgram();
      return new Promise(() => {}); // held until the page closes
    }).catch((e) => fail(e.message));
  } else {
    say('Loading...');
    startProgram();
  }
})();
