// The page around the game's WebAssembly program (miruteka.js): it fetches
// the game's archives and the font while the program loads (saying how far
// the download is), the music once it runs, puts the archives into the
// program's memory file system, keeps the save in the browser's IndexedDB,
// takes the one-copy lock, places the canvas and, on touch screens, the
// controls, and gives the program what it asks of the page (Module.page:
// text, sound, frames presented, the scene). window.miruteka is the page's
// interface for tests.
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
    statusLine.title = text; // the whole of it, where the line is cut
  }

  // A message that stays a while before the line shows how to play again.
  let toldUntil = 0;
  function tell(text) {
    say(text);
    toldUntil = performance.now() + 10000;
    setTimeout(showHelp, 10000);
  }

  // While the game runs: how sound starts, then how to play.
  function showHelp() {
    if (miruteka.state !== 'running' || page.mode !== 'play' || performance.now() < toldUntil - 1) return;
    const touch = document.body.classList.contains('touch');
    if (!audio.running()) say(touch ? 'Sound starts with the first tap.' : 'Sound starts with the first key or click.');
    else if (touch) say('Tap the picture or the buttons.');
    else say('Arrow keys, Enter, Space, Z X C V and the mouse play; Esc ends the game; F11: full screen.');
  }

  function describe(error) {
    return (error && (error.message || error.code || (error.errno !== undefined && 'error ' + error.errno)))
      || String(error);
  }

  // ---- The interface for tests ---------------------------------------------------------

  const miruteka = {
    state: 'loading',
    framesPresented: 0, // frames the program handed over
    framesShown: 0,     // of those, the ones the browser took for display
    firstFrameAt: null,
    scene: null,        // the scene running: 0 the title, 1 to 5 the games
    progress: null,     // the download: {arrived, total, failed}
    heldAtFrame: null,
    digest: null,
    runScript: null,
    resume: null,
  };
  window.miruteka = miruteka;

  let moduleReady;
  const ready = new Promise((resolve) => { moduleReady = resolve; });

  function fail(why) {
    if (miruteka.state === 'error') return; // the first cause is the one to tell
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

  // The sound's state and clock ({state, time} in seconds), null before it starts.
  miruteka.sound = function () {
    const context = audio.context;
    return context ? { state: context.state, time: context.currentTime } : null;
  };

  miruteka.resume = function () {
    if (miruteka.heldAtFrame === null) return;
    miruteka.heldAtFrame = null;
    Module._miruteka_resume();
  };

  // ---- Downloads and their progress ---------------------------------------------------

  // What the first frame waits for, as it arrives: bytes of each part, of its
  // total where the server says it (miruteka.progress, and the status line).
  const progress = {
    parts: {}, // url -> {arrived, total}
    failed: null,
    note(url, arrived, total) {
      this.parts[url] = { arrived, total };
      let a = 0, t = 0;
      for (const part of Object.values(this.parts)) {
        a += part.arrived;
        t += Math.max(part.total, part.arrived);
      }
      miruteka.progress = { arrived: a, total: t, failed: this.failed };
      if (miruteka.state === 'loading' && t > 0) {
        const mb = (n) => (n / 1e6).toFixed(1);
        say('Loading... ' + mb(a) + ' of ' + mb(t) + ' MB');
      }
    },
  };

  function loadFailed(url, why) {
    progress.failed = url;
    if (miruteka.progress) miruteka.progress.failed = url;
    return new Error(url + ' could not be loaded (' + why + ')');
  }

  // A response's bytes, counted as they arrive when COUNTED.
  function readCounted(url, response, counted) {
    const total = Number(response.headers.get('Content-Length')) || 0;
    if (!counted || !response.body) return response.arrayBuffer();
    progress.note(url, 0, total);
    const reader = response.body.getReader();
    const chunks = [];
    let arrived = 0;
    const pump = () => reader.read().then(({ done, value }) => {
      if (done) {
        const bytes = new Uint8Array(arrived);
        let at = 0;
        for (const c of chunks) { bytes.set(c, at); at += c.length; }
        progress.note(url, arrived, total);
        return bytes.buffer;
      }
      chunks.push(value);
      arrived += value.length;
      progress.note(url, arrived, total);
      return pump();
    });
    return pump();
  }

  function fetchBytes(url, counted = true) {
    return fetch(url)
      .catch((e) => { throw loadFailed(url, e.message); })
      .then((r) => {
        if (!r.ok) throw loadFailed(url, r.status + ' ' + r.statusText);
        return readCounted(url, r, counted).catch((e) => { throw loadFailed(url, e.message); });
      });
  }

  // The program's WebAssembly, compiled while it arrives and counted.
  function instantiateWasm(imports, receive) {
    const url = 'miruteka.wasm';
    fetch(url)
      .catch((e) => { throw loadFailed(url, e.message); })
      .then((r) => {
        if (!r.ok) throw loadFailed(url, r.status + ' ' + r.statusText);
        const total = Number(r.headers.get('Content-Length')) || 0;
        let arrived = 0;
        progress.note(url, 0, total);
        const counted = r.body.pipeThrough(new TransformStream({
          transform(chunk, controller) {
            arrived += chunk.length;
            progress.note(url, arrived, total);
            controller.enqueue(chunk);
          },
        }));
        const response = new Response(counted, { headers: { 'Content-Type': 'application/wasm' } });
        return WebAssembly.instantiateStreaming(response, imports)
          .catch((e) => { throw loadFailed(url, e.message); });
      })
      .then((result) => receive(result.instance, result.module))
      .catch((e) => fail(e.message));
    return {};
  }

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

  const fontReady = fetchBytes('font/gothic.ttf')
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
      this.context.onstatechange = () => showHelp();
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

  // The loops, one after the other once what the first frame needs has
  // arrived: the tune the game asks for first (the title's), then the rest
  // in their list's order. A tune asked for before its loop is there starts
  // when it is.
  const music = {
    queue: [],    // [name, {file, frames}] not fetched yet
    rate: 0,
    decoder: null,
    busy: false,

    load() {
      return fetchBytes('music/loops.json', false)
        .then((bytes) => JSON.parse(new TextDecoder().decode(bytes)))
        .then((list) => {
          this.rate = list.rate;
          this.decoder = new OfflineAudioContext(2, 1, list.rate);
          for (const [name, tune] of Object.entries(list.tunes)) {
            audio.loops[name] = { buffer: null, frames: tune.frames, rate: list.rate };
            this.queue.push([name, tune]);
          }
          this.next();
        })
        .catch((e) => console.warn('miruteka: playing without music:', e.message));
    },

    next() {
      if (this.busy || this.queue.length === 0) return;
      const asked = audio.tunes[audio.playing];
      const at = Math.max(0, this.queue.findIndex(([name]) => name === asked));
      const [name, tune] = this.queue.splice(at, 1)[0];
      this.busy = true;
      fetchBytes('music/' + tune.file, false)
        .then((bytes) => this.decoder.decodeAudioData(bytes))
        .then((buffer) => {
          audio.loops[name].buffer = buffer;
          if (audio.tunes[audio.playing] === name) audio.startMusic();
        })
        .catch((e) => console.warn('miruteka: playing without the tune ' + name + ':', e.message))
        .finally(() => { this.busy = false; this.next(); });
    },
  };

  // A hidden page stands still, its music with it: on again where it was
  // when the page shows.
  document.addEventListener('visibilitychange', () => {
    const context = audio.context;
    if (!context) return;
    if (document.hidden) context.suspend().catch(() => {});
    else context.resume().then(() => audio.startMusic()).catch(() => {});
  });

  // Sound starts with the first key, click or touch; that key or click still
  // reaches the game.
  // (A touch's start is no user gesture to the browser: its end is.)
  const startSound = () => audio.start();
  for (const type of ['keydown', 'mousedown', 'pointerdown', 'pointerup', 'touchend', 'click'])
    window.addEventListener(type, startSound, { capture: true, passive: true });

  // ---- The canvas and the touch controls ------------------------------------------------------

  const padMove = document.getElementById('pad-move');
  const padAct = document.getElementById('pad-act');

  // Keys as the page's controls press them: the game reads them as it reads
  // the keyboard's (the same events, the same key latch).
  const KEYS = {
    Up: ['ArrowUp', 'ArrowUp', 38, '\u2191'], Down: ['ArrowDown', 'ArrowDown', 40, '\u2193'],
    Left: ['ArrowLeft', 'ArrowLeft', 37, '\u2190'], Right: ['ArrowRight', 'ArrowRight', 39, '\u2192'],
    Enter: ['Enter', 'Enter', 13, 'Enter'], Space: [' ', 'Space', 32, 'Space'],
    Z: ['z', 'KeyZ', 90, 'Z'], X: ['x', 'KeyX', 88, 'X'], C: ['c', 'KeyC', 67, 'C'], V: ['v', 'KeyV', 86, 'V'],
  };
  function sendKey(name, down) {
    const [key, code, keyCode] = KEYS[name];
    window.dispatchEvent(new KeyboardEvent(down ? 'keydown' : 'keyup',
      { key, code, keyCode, which: keyCode, bubbles: true, cancelable: true }));
  }
  function tapKey(name) {
    sendKey(name, true);
    sendKey(name, false); // a tap shorter than a frame still counts for one frame
  }

  // The keys each scene reads, as buttons: the arrows on the left (or the
  // left half below), the others on the right. Every button holds its key
  // while it is touched, for the games that read keys held.
  const CONTROLS = [
    { arrows: ['Up', 'Down'], keys: ['Enter'] },                                   // the title (and its taps)
    { arrows: [], keys: ['Space'] },                                                // concentration (taps)
    { arrows: [], keys: ['Z', 'X', 'C', 'V', 'Space'] },                            // forked road
    { arrows: ['Up', 'Left', 'Right', 'Down'], keys: ['Space'] },                   // maze
    { arrows: ['Up', 'Left', 'Right', 'Down'], keys: ['Space'] },                   // train
    { arrows: ['Up', 'Left', 'Right', 'Down'], keys: ['Z', 'Space'] },              // medal pusher
  ];
  const ARROW_PLACES = { Up: '1 / 2', Left: '2 / 1', Right: '2 / 3', Down: '3 / 2' }; // row / column

  const touch = {
    on: false,     // a touch screen: the controls show
    scene: -1,     // the scene they are made for
  };

  function makeButton(name, pad) {
    const button = document.createElement('button');
    button.type = 'button';
    button.tabIndex = -1;
    button.textContent = KEYS[name][3];
    button.dataset.key = name;
    if (name === 'Space' || name === 'Enter') button.className = 'wide';
    let held = null;
    const release = () => {
      if (held === null) return;
      held = null;
      button.classList.remove('down');
      sendKey(name, false);
    };
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      if (held !== null) return;
      held = e.pointerId;
      try { button.setPointerCapture(e.pointerId); } catch (err) { /* a synthetic pointer */ }
      button.classList.add('down');
      sendKey(name, true);
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture'])
      button.addEventListener(type, (e) => { if (e.pointerId === held) release(); });
    button.addEventListener('contextmenu', (e) => e.preventDefault());
    pad.appendChild(button);
    return button;
  }

  function makeControls(scene) {
    touch.scene = scene;
    const c = CONTROLS[scene] || { arrows: [], keys: [] };
    padMove.replaceChildren();
    padAct.replaceChildren();
    for (const name of c.arrows) {
      const b = makeButton(name, padMove);
      b.style.gridArea = c.arrows.length === 4 ? ARROW_PLACES[name] : name === 'Up' ? '1 / 1' : '2 / 1';
    }
    for (const name of c.keys) makeButton(name, padAct);
    padAct.style.gridTemplateColumns = c.keys.length > 2 ? 'repeat(2, auto)' : 'auto';
    fit();
  }

  function useTouch() {
    if (touch.on) return;
    touch.on = true;
    document.body.classList.add('touch');
    if (touch.scene >= 0) makeControls(touch.scene);
    showHelp();
  }
  if (navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches) useTouch();
  window.addEventListener('touchstart', useTouch, { capture: true, passive: true });

  // Places the canvas and the controls: the picture as large as the room
  // left by the controls allows, a whole factor where the room is at most
  // 5 % larger than one (every pixel the same size), on whole device
  // pixels with a drawing buffer of one pixel for each, so that a click
  // lands on the picture pixel under it. The program scales the picture
  // into the buffer as the desktop scales it into its window.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const W = stage.clientWidth, H = stage.clientHeight;
    const pads = touch.on && touch.scene >= 0 && miruteka.state === 'running';
    padMove.hidden = padAct.hidden = !pads;
    const button = Math.round(Math.max(44, Math.min(72, Math.min(W, H) / 6)));
    const gap = Math.round(button / 6);
    document.documentElement.style.setProperty('--button', button + 'px');
    for (const pad of [padMove, padAct]) {
      pad.style.gap = gap + 'px';
      for (const b of pad.children) {
        b.style.height = button + 'px';
        if (!b.classList.contains('wide')) b.style.width = button + 'px';
        b.style.fontSize = Math.round(button * 0.32) + 'px';
      }
    }
    const padSize = 3 * button + 2 * gap + 2 * gap; // three buttons and a margin
    const landscape = W > H;
    let room = { x: 0, y: 0, w: W, h: H };
    if (pads) {
      if (landscape) room = { x: padSize, y: 0, w: Math.max(W - 2 * padSize, 1), h: H };
      else room = { x: 0, y: 0, w: W, h: Math.max(Math.min(H - padSize, W * 3 / 4), 1) };
    }
    // The picture's size in device pixels: 4:3, a whole factor when near one.
    const roomW = Math.floor(room.w * ratio), roomH = Math.floor(room.h * ratio);
    let w = Math.min(roomW, Math.floor(roomH * 4 / 3));
    const whole = Math.floor(w / 640);
    if (whole >= 1 && w < whole * 640 * 1.05) w = whole * 640;
    w = Math.max(4, w - (w % 4));
    const h = w * 3 / 4;
    const left = Math.floor(room.x * ratio + (roomW - w) / 2);
    const top = Math.floor(room.y * ratio + (roomH - h) / 2);
    canvas.style.left = left / ratio + 'px';
    canvas.style.top = top / ratio + 'px';
    canvas.style.width = w / ratio + 'px';
    canvas.style.height = h / ratio + 'px';
    // The drawing buffer follows (the program reads its size at each frame);
    // a scripted run keeps 640 x 480, as its pictures are compared.
    if (page.mode === 'play' && (canvas.width !== w || canvas.height !== h)) {
      canvas.width = w;
      canvas.height = h;
    }
    if (!pads) return;
    const picture = { x: left / ratio, y: top / ratio, w: w / ratio, h: h / ratio };
    const place = (pad, x, y, pw, ph) => {
      pad.style.left = x + 'px';
      pad.style.top = y + 'px';
      pad.style.width = pw + 'px';
      pad.style.height = ph + 'px';
    };
    if (landscape) {
      place(padMove, 0, 0, picture.x, H);
      place(padAct, picture.x + picture.w, 0, W - picture.x - picture.w, H);
    } else {
      const below = picture.y + picture.h;
      place(padMove, 0, below, W / 2, H - below);
      place(padAct, W / 2, below, W / 2, H - below);
    }
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);

  // The title answers taps and swipes on the picture through the keys it
  // reads: a swipe up or down gives Down or Up (the next card or the one
  // before), a tap on the card at rest Enter, a tap above it Up, below it Down.
  const CARD = { left: 50, top: 140, right: 290, bottom: 460 }; // the card at rest, in picture pixels
  let swipe = null;
  canvas.addEventListener('touchstart', (e) => {
    if (touch.scene !== 0 || swipe) return;
    const t = e.changedTouches[0];
    swipe = { id: t.identifier, x: t.clientX, y: t.clientY };
  }, { passive: true });
  canvas.addEventListener('touchcancel', () => { swipe = null; }, { passive: true });
  canvas.addEventListener('touchend', (e) => {
    if (!swipe) return;
    const t = Array.from(e.changedTouches).find((c) => c.identifier === swipe.id);
    if (!t) return;
    const dx = t.clientX - swipe.x, dy = t.clientY - swipe.y;
    swipe = null;
    if (touch.scene !== 0) return;
    const r = canvas.getBoundingClientRect();
    const far = Math.max(16, r.height / 12);
    if (Math.abs(dy) >= far && Math.abs(dy) > Math.abs(dx)) {
      tapKey(dy < 0 ? 'Down' : 'Up');
    } else if (Math.abs(dx) < far && Math.abs(dy) < far) {
      const x = (t.clientX - r.left) * 640 / r.width, y = (t.clientY - r.top) * 480 / r.height;
      if (y < CARD.top) tapKey('Up');
      else if (y >= CARD.bottom) tapKey('Down');
      else if (x >= CARD.left && x < CARD.right) tapKey('Enter');
    }
  }, { passive: true });

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }
  fullButton.addEventListener('click', () => { toggleFullScreen(); canvas.focus(); });
  // Enter or Space on a focused button of the page is the button's, not the
  // game's (this listener comes before the program's).
  for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, (e) => {
      if (e.target instanceof HTMLButtonElement && (e.code === 'Enter' || e.code === 'Space' ||
          e.code === 'NumpadEnter')) e.stopImmediatePropagation();
    }, { capture: true });
  }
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
    // A frame handed over is shown when the browser's next animation frame
    // takes it; two handed over before that count as one shown.
    showing: false,
    presented() {
      if (miruteka.firstFrameAt === null) miruteka.firstFrameAt = performance.now();
      miruteka.framesPresented += 1;
      if (page.showing) return;
      page.showing = true;
      requestAnimationFrame(() => {
        page.showing = false;
        miruteka.framesShown += 1;
      });
    },
    scene(id) {
      miruteka.scene = id;
      makeControls(id);
    },
    running() {
      miruteka.state = 'running';
      fit();
      if (page.notice) tell(page.notice);
      else showHelp();
      if (page.mode === 'play') music.load();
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
        if (!error) return;
        console.warn('miruteka: the save could not be kept in this browser:', error);
        tell('The game could not be saved in this browser (' + describe(error) + '); the next save tries again.');
      });
    },
    saveFailed() {
      tell('The game could not be saved; the next save tries again.');
    },
  };

  // ---- The archives, then the program ---------------------------------------------------------

  // The archives of the packed game folder.
  const archiveNames = ['image.pack', 'dat.pack'];
  const archives = Promise.all(archiveNames.map((name) => fetchBytes(name).then((bytes) => [name, bytes])));
  const scriptText = scriptUrl
    ? fetchBytes(scriptUrl, false).then((bytes) => new TextDecoder().decode(bytes))
    : Promise.resolve(null);
  // A part that cannot be loaded is said at once (and the promise is handled).
  archives.catch((e) => fail(e.message));
  scriptText.catch((e) => fail(e.message));

  // A stored save entry that is not a file's (a folder's, say) would make
  // every save fail: it goes, and the next save stores a file in its place.
  function clearDamagedSave(FS) {
    const path = '/save/Savedata.dat';
    let mode;
    try { mode = FS.lstat(path).mode; } catch (e) { return; } // none: nothing to clear
    if (FS.isFile(mode)) return;
    const remove = (p) => {
      if (FS.isDir(FS.lstat(p).mode)) {
        for (const name of FS.readdir(p)) if (name !== '.' && name !== '..') remove(p + '/' + name);
        FS.rmdir(p);
      } else {
        FS.unlink(p);
      }
    };
    try {
      remove(path);
      page.notice = 'The stored save was damaged: the game starts without it, and the next save replaces it.';
    } catch (e) {
      console.warn('miruteka: a damaged save could not be cleared:', e);
    }
  }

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
            if (error) {
              console.warn('miruteka: no save could be read from this browser:', error);
              page.notice = 'The stored save could not be read: the game starts without it, and the next save ' +
                'replaces it.';
            }
            clearDamagedSave(FS);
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
      instantiateWasm,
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

  fit();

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
      if (miruteka.state === 'loading' && !miruteka.progress) say('Loading...');
      startProgram();
      return new Promise(() => {}); // held until the page closes
    }).catch((e) => fail(e.message));
  } else {
    if (!miruteka.progress) say('Loading...');
    startProgram();
  }
})();
