// The Flipbook page: the browser host's module (flipbook.js, from
// host/web/web_host.cpp) and everything around it: the canvas, the keyboard,
// the gamepad, the sound, opening data sets, recording and replaying, and the
// URL parameters that embed and test the page.
//
// URL parameters:
//   data=URL      play the zip archive at URL (a data set's files, or floppy
//                 images); without it, the built-in demo game
//   input=URL     play the input log at URL (a replay: the keyboard is not read)
//   fast=1        run at full speed, with no pacing and no sound, until the
//                 program ends or for seconds=N virtual seconds; then the
//                 screen log is in <pre id="screen-log"> and the trace in
//                 <pre id="trace">, and <html data-state="done">
//   seconds=N     stop after N virtual seconds
//   vga=1         70 Hz VGA retrace timing instead of 60 Hz EGA
//   joystick=1    a stick on the game port (the first gamepad moves it)
//   autoswap=0    floppies: change disks with the disk chooser only
//   force=1       replay an input log recorded on other data
//   mute=1        no sound; volume=N (0 to 100, default 50) the speaker's volume
//   record=1      record an input log from power-on (Save recording downloads it)
//   screenlog=1, trace=1  keep the screen log and the trace in real time too
//                 (in the <pre>s when the run ends, at seconds=N say)
//   stats=1       pictures a second and key-to-tone times on screen
// On a failure <html data-state="error"> and the message in <pre id="error">.
// While it plays, <html> also says what: data-state="playing", data-source
// (what it plays), data-input (the log it replays), data-screen and
// data-screen-seconds (the screen hash of the picture on the canvas, as the
// screen log writes it, and its virtual time), data-virtual-seconds (the
// virtual time, a few times a second), data-drive-a and
// data-prompted (floppies); data-key-tone-ms, data-key-wait-ms and
// data-output-latency-ms (the key-to-tone times, the keys' waits for the
// retrace or step that takes them, the audio output's latency) and
// data-key-epoch-ms (those keys' event times, in milliseconds since 1970 as
// performance.timeOrigin counts them, for a recording of the sound to meet);
// data-speaker-stats (where the worklet renders the sound: the events that
// came after their time was rendered, the blocks held at the limit ahead,
// the skips behind, the blocks that were not silent and 1 while the sound
// is turned off, once a second); data-screenshot-seconds (the virtual time
// of the last screenshot's picture); at the end
// data-seconds, data-wall-seconds, data-returned-to-dos, data-exit-code.
"use strict";

(() => {
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const context = canvas.getContext("2d");
  const source = document.createElement("canvas"); // the picture, one pixel a pixel
  const sourceContext = source.getContext("2d");
  const upscaled = document.createElement("canvas"); // the picture, a whole multiple
  const upscaledContext = upscaled.getContext("2d");
  let moduleReady = null; // a promise of the one module instance
  let current = null; // the run playing
  let lastData = { kind: "demo" }; // what plays, to play it again
  let lastInput = null; // {name, text}: a replay
  let soundOn = params.get("mute") !== "1";
  let screenshots = 0;
  const fast = params.get("fast") === "1";
  const stats = { frames: 0, keyTones: [], keyWaits: [], keyEpochs: [], started: performance.now() };

  function setState(state) {
    document.documentElement.dataset.state = state;
    document.body.dataset.state = state;
  }

  function showError(message) {
    const box = $("error");
    box.textContent = message;
    box.hidden = false;
    setState("error");
    $("status").textContent = "";
  }

  function hideError() {
    $("error").hidden = true;
  }

  function notice(text) {
    const box = $("notice");
    box.textContent = text || "";
    box.hidden = !text;
  }

  // ---------------------------------------------------------------------
  // The picture: the screen's pixels into `source`, then, at the canvas's
  // own size in device pixels, a nearest-pixel upscale to the next whole
  // multiple and a smooth scale from there: every pixel as sharp as every
  // other, at any size, at 4:3.

  function layout() {
    const box = $("screen-box").getBoundingClientRect();
    const ratio = 4 / 3;
    let width = box.width;
    let height = width / ratio;
    if (height > box.height) {
      height = box.height;
      width = height * ratio;
    }
    canvas.style.width = Math.floor(width) + "px";
    canvas.style.height = Math.floor(height) + "px";
    const scale = window.devicePixelRatio || 1;
    canvas.width = Math.max(1, Math.round(Math.floor(width) * scale));
    canvas.height = Math.max(1, Math.round(Math.floor(height) * scale));
    draw();
  }

  function draw() {
    if (source.width === 0) {
      context.fillStyle = "#000";
      context.fillRect(0, 0, canvas.width, canvas.height);
      return;
    }
    const kx = Math.max(1, Math.ceil(canvas.width / source.width));
    const ky = Math.max(1, Math.ceil(canvas.height / source.height));
    if (upscaled.width !== source.width * kx || upscaled.height !== source.height * ky) {
      upscaled.width = source.width * kx;
      upscaled.height = source.height * ky;
    }
    upscaledContext.imageSmoothingEnabled = false;
    upscaledContext.drawImage(source, 0, 0, upscaled.width, upscaled.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = "medium";
    context.drawImage(upscaled, 0, 0, canvas.width, canvas.height);
  }

  function presentPicture(rgba, width, height, hash, seconds) {
    if (source.width !== width || source.height !== height) {
      source.width = width;
      source.height = height;
    }
    sourceContext.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    draw();
    ++stats.frames;
    // What is on screen, for whoever watches the page.
    document.documentElement.dataset.screen = hash;
    document.documentElement.dataset.screenSeconds = String(seconds);
  }

  new ResizeObserver(layout).observe($("screen-box"));
  window.addEventListener("resize", layout);

  // ---------------------------------------------------------------------
  // Sound: created with the first key or click, as browsers ask.

  // events: the worklet renders the speaker's events itself (speaker.wasm
  // runs there); until then, and with a script processor, the game hands
  // the page samples, which queue.
  const audio = {
    context: null, node: null, queue: null, starting: null, probes: new Map(), nextProbe: 1,
    events: false, pendingProbe: null,
  };
  // The synthesiser for the worklet, fetched while the page loads.
  const speakerWasm = fast ? Promise.resolve(null)
    : fetch("speaker.wasm").then((response) => (response.ok ? response.arrayBuffer() : null)).catch(() => null);

  async function startAudio() {
    if (fast || !soundOn) return;
    if (audio.context) {
      if (audio.context.state === "suspended" && !document.hidden) audio.context.resume();
      return;
    }
    if (audio.starting) return audio.starting;
    audio.starting = (async () => {
      const AudioContextType = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextType) return;
      let ctx;
      try {
        ctx = new AudioContextType({ sampleRate: 48000, latencyHint: "interactive" });
      } catch (e) {
        ctx = new AudioContextType();
      }
      if (ctx.sampleRate !== 48000) {
        // The synthesiser renders 48 kHz; a context at another rate plays it
        // resampled by the browser through a 48 kHz buffer source chain is not
        // worth it: such a browser plays without sound.
        $("status").textContent = "no sound: the browser's audio does not run at 48 kHz";
        ctx.close();
        return;
      }
      try {
        if (!ctx.audioWorklet) throw new Error("no AudioWorklet");
        await ctx.audioWorklet.addModule("audio_worklet.js");
        const bytes = await speakerWasm;
        const volume = Math.min(100, Math.max(0, Number(params.get("volume") || "50") || 0)) / 100;
        audio.node = new AudioWorkletNode(ctx, "flipbook-speaker", {
          outputChannelCount: [1],
          processorOptions: bytes ? { speakerWasm: bytes, volume } : {},
        });
        audio.node.port.onmessage = (event) => heard(event.data);
      } catch (e) {
        // Where there is no AudioWorklet (or it cannot load), a script
        // processor plays the same queue on the page's thread.
        audio.queue = new SpeakerQueue();
        audio.node = ctx.createScriptProcessor(512, 0, 1);
        audio.node.onaudioprocess = (event) => {
          const out = event.outputBuffer.getChannelData(0);
          audio.queue.fill(out, (id, offset) => heard({ heard: id, contextTime: event.playbackTime + offset / 48000 }));
          if (current) current.tick();
        };
      }
      audio.node.connect(ctx.destination);
      audio.context = ctx;
      if (document.hidden) ctx.suspend();
    })();
    return audio.starting;
  }

  function playSamples(first, samples) {
    if (!soundOn || !audioRunning()) return;
    const copy = new Float32Array(samples);
    if (audio.queue) {
      audio.queue.push(first, copy);
    } else {
      audio.node.port.postMessage({ first, samples: copy }, [copy.buffer]);
    }
  }

  // Key to tone: the time from the key event to the moment its tone's first
  // sample leaves for the speakers, as the audio clock and the page's clock
  // say (AudioContext.getOutputTimestamp, which counts the output latency).
  function followKeyTone(keyMs, sample) {
    if (!audioRunning()) return;
    const id = audio.nextProbe++;
    audio.probes.set(id, keyMs);
    // The key's wait for the retrace or step that takes it: the tone comes
    // in the run that follows.
    stats.keyWaits.push(performance.now() - keyMs);
    if (audio.events) {
      // `sample` is the tone's clock: it goes with the events that hold it.
      audio.pendingProbe = { id, clock: sample };
      return;
    }
    const probe = { id, sample };
    if (audio.queue) {
      audio.queue.probes.push(probe);
    } else {
      audio.node.port.postMessage({ probe });
    }
  }

  // The speaker's events for the worklet's synthesiser.
  function speakerEvents(events, progress, begin) {
    if (!audio.events) return;
    const message = { events: new Float64Array(events), progress, begin };
    if (audio.pendingProbe) {
      message.probe = audio.pendingProbe;
      audio.pendingProbe = null;
    }
    audio.node.port.postMessage(message, [message.events.buffer]);
  }

  function heard(message) {
    if (message.tick) {
      if (current) current.tick();
      return;
    }
    if (message.speakerReady) {
      // From the next step on the game hands over events, not samples.
      audio.events = true;
      if (!soundOn) audio.node.port.postMessage({ mute: true });
      if (current) current.soundEvents();
      return;
    }
    if (message.underruns !== undefined) stats.underruns = message.underruns;
    if (message.speakerStats) {
      document.documentElement.dataset.speakerStats = JSON.stringify(message.speakerStats);
      return;
    }
    if (message.heard === undefined) return;
    const keyMs = audio.probes.get(message.heard);
    audio.probes.delete(message.heard);
    if (keyMs === undefined || !audio.context) return;
    const stamp = audio.context.getOutputTimestamp ? audio.context.getOutputTimestamp() : null;
    const heardAt = stamp
      ? stamp.performanceTime + (message.contextTime - stamp.contextTime) * 1000
      : performance.now() + (message.contextTime - audio.context.currentTime) * 1000 +
        (audio.context.outputLatency || audio.context.baseLatency || 0) * 1000;
    stats.keyTones.push(heardAt - keyMs);
    stats.keyEpochs.push(performance.timeOrigin + keyMs);
    const rounded = (ms) => Math.round(ms * 10) / 10;
    const root = document.documentElement.dataset;
    root.keyToneMs = JSON.stringify(stats.keyTones.map(rounded));
    root.keyWaitMs = JSON.stringify(stats.keyWaits.map(rounded));
    root.keyEpochMs = JSON.stringify(stats.keyEpochs);
    // Of each, the part the browser's audio output adds, as it says.
    stats.outputLatencyMs = (audio.context.outputLatency || audio.context.baseLatency || 0) * 1000;
    root.outputLatencyMs = String(rounded(stats.outputLatencyMs));
  }

  // Drops the samples queued for the output. Where the worklet renders the
  // speaker's events nothing is queued ahead: nothing to drop.
  function clearAudio() {
    if (!audio.context || audio.events) return;
    if (audio.queue) audio.queue.clear();
    else audio.node.port.postMessage({ clear: true });
  }

  function audioRunning() {
    return Boolean(audio.context && audio.context.state === "running");
  }

  // The button is a click: it may start the sound.
  function setSound(on) {
    soundOn = on;
    $("sound").textContent = on ? "Sound: on" : "Sound: off";
    if (audio.events) audio.node.port.postMessage({ mute: !on });
    if (!on) clearAudio();
    if (on) startAudio();
  }

  // ---------------------------------------------------------------------
  // The module and its runs.

  function module() {
    if (!moduleReady) {
      const page = {
        waitUntil: (ms) => (current ? current.waitUntil(ms) : Promise.resolve()),
        yieldTurn: () => new Promise((resolve) => setTimeout(resolve, 0)),
        presentPicture: (rgba, width, height, hash, seconds) => presentPicture(rgba, width, height, hash, seconds),
        playSamples: (first, samples) => playSamples(first, samples),
        speakerEvents: (events, progress, begin) => speakerEvents(events, progress, begin),
        followKeyTone: (keyMs, sample) => followKeyTone(keyMs, sample),
        showDrive: (inserted, prompted, count) => showDrive(inserted, prompted, count),
        showTime: (seconds) => {
          document.documentElement.dataset.virtualSeconds = String(seconds);
        },
        showPlaying: (what, floppy, joystick) => showPlaying(what, floppy, joystick),
        finish: (end) => current && current.finish(end),
        fail: (message) => current && current.fail(message),
        readGamepad: () => readGamepad(),
      };
      moduleReady = createFlipbook({ page });
    }
    return moduleReady;
  }

  // One game from power-on: what it plays (data) and how (options).
  class Run {
    constructor(M, data, input, options) {
      this.M = M;
      this.session = M.ccall("flipbook_session_new", "number", [], []);
      this.stopped = false;
      this.ended = false;
      this.options = options;
      this.waiter = null; // the run's wait for its next retrace or step
      this.timer = 0;
      const set = (name, value) => {
        const problem = M.ccall("flipbook_session_set_option", "string", ["number", "string", "string"],
          [this.session, name, String(value)]);
        if (problem) throw new Error(problem);
      };
      for (const [name, value] of Object.entries(options)) set(name, value);
      this.set = set;
      if (audio.events) set("sound_events", 1);
      const bytesCall = (fn, args, types, bytes) => {
        const pointer = M._malloc(Math.max(1, bytes.length));
        M.HEAPU8.set(bytes, pointer);
        M.ccall(fn, null, ["number", ...types, "number", "number"], [this.session, ...args, pointer, bytes.length]);
        M._free(pointer);
      };
      if (data.kind === "zip") bytesCall("flipbook_session_set_zip", [data.name], ["string"], data.bytes);
      if (data.kind === "files") {
        for (const file of data.files) {
          bytesCall("flipbook_session_add_file", [data.name, file.path], ["string", "string"], file.bytes);
        }
      }
      if (input) {
        const problem = M.ccall("flipbook_session_set_input", "string", ["number", "string", "string"],
          [this.session, input.name, input.text]);
        if (problem) throw new Error(problem);
      }
    }

    start() {
      this.done = this.M.ccall("flipbook_session_run", null, ["number"], [this.session], { async: true });
      return this.done;
    }

    // The game waits until the page's time `ms` (a retrace's or a step's
    // wall time): a timer wakes it, or the first tick of the sound after
    // that time (see tick), whichever comes first. While the tab is hidden
    // the timer is not set: the frame that asks for it comes when the tab
    // shows again, and the game pauses until then (the sound is suspended).
    waitUntil(ms) {
      if (this.stopped) return Promise.resolve();
      return new Promise((resolve) => {
        this.waiter = resolve;
        this.until = ms;
        const arm = () => {
          if (this.waiter !== resolve) return;
          if (document.hidden) {
            requestAnimationFrame(arm);
            return;
          }
          this.timer = setTimeout(() => this.wake(), Math.max(0, ms - performance.now()));
        };
        arm();
      });
    }

    // The worklet renders the speaker's events from now on.
    soundEvents() {
      if (this.session && !this.ended) this.set("sound_events", 1);
    }

    // The sound's ticks, one a block of samples played (2.7 ms), wake the
    // game in time where a busy page's timers come late.
    tick() {
      if (this.waiter && !document.hidden && performance.now() >= this.until) this.wake();
    }

    wake() {
      const waiter = this.waiter;
      this.waiter = null;
      clearTimeout(this.timer);
      if (waiter) waiter();
    }

    async stop() {
      if (this.ended) return;
      this.stopped = true;
      this.M.ccall("flipbook_session_stop", null, ["number"], [this.session]);
      this.wake();
      try {
        await this.done;
      } catch (e) {
        // A run that failed has ended too.
      }
      this.release();
    }

    release() {
      if (this.session) this.M.ccall("flipbook_session_delete", null, ["number"], [this.session]);
      this.session = 0;
    }

    // A PC key wakes a game that waits for its next step or retrace: the key
    // is taken at once, at the clock the wait would have ended at, however
    // late a busy page's timer would have come.
    key(code, down, time) {
      if (!this.session || this.ended) return 0;
      const taken = this.M.ccall("flipbook_session_key", "number", ["number", "string", "number", "number"],
        [this.session, code, down ? 1 : 0, time]);
      if (taken && this.waiter) this.wake();
      return taken;
    }

    releaseKeys() {
      if (this.session && !this.ended) this.M.ccall("flipbook_session_release_keys", null, ["number"], [this.session]);
    }

    disk(number) {
      if (this.session && !this.ended) this.M.ccall("flipbook_session_disk", null, ["number", "number"], [this.session, number]);
    }

    recording() {
      try {
        return this.M.FS.readFile("/recording.log");
      } catch (e) {
        return null;
      }
    }

    finish(end) {
      this.ended = true;
      const summary = end.returnedToDos
        ? `the program returned to DOS with exit code ${end.exitCode} after ${end.seconds.toFixed(3)} virtual seconds`
        : `stopped after ${end.seconds.toFixed(3)} virtual seconds`;
      const root = document.documentElement.dataset;
      root.seconds = String(end.seconds);
      root.wallSeconds = String(end.wallSeconds);
      root.returnedToDos = String(end.returnedToDos);
      root.exitCode = String(end.exitCode);
      $("screen-log").textContent = end.screenLog;
      $("trace").textContent = end.trace;
      if (end.problems) {
        showError(end.problems);
        return;
      }
      if (fast) {
        $("status").textContent = summary;
        setState("done");
        return;
      }
      setState("ended");
      $("status").textContent = summary;
      notice("The game has ended. Click or press a key to play again.");
    }

    fail(message) {
      this.ended = true;
      showError(message);
    }
  }

  function runOptions(extra) {
    const options = {
      fast: fast ? 1 : 0,
      screen_log: fast ? 1 : 0,
      trace: fast ? 1 : 0,
      vga: params.get("vga") === "1" ? 1 : 0,
      joystick: params.get("joystick") === "1" ? 1 : 0,
      auto_swap: params.get("autoswap") === "0" ? 0 : 1,
      force: params.get("force") === "1" ? 1 : 0,
      volume: params.get("volume") || "50",
      record: params.get("record") === "1" ? 1 : 0,
    };
    if (params.get("screenlog") === "1") options.screen_log = 1;
    if (params.get("trace") === "1") options.trace = 1;
    if (params.get("seconds")) options.seconds = params.get("seconds");
    return Object.assign(options, extra || {});
  }

  // Plays `data` (the demo, a zip, files) from power-on, with `input` (a
  // replay) or the keyboard, stopping the game that played before.
  async function play(data, input, extra) {
    const previous = current;
    current = null;
    if (previous) await previous.stop();
    hideError();
    notice("");
    setState("loading");
    $("status").textContent = "loading…";
    $("disk-chooser").hidden = true;
    lastData = data;
    lastInput = input;
    const recording = Boolean(extra ? extra.record : params.get("record") === "1");
    $("record").classList.toggle("on", recording);
    $("save-recording").hidden = !recording;
    let run;
    try {
      const M = await module();
      run = new Run(M, data, input, runOptions(extra));
    } catch (e) {
      showError(e.message || String(e));
      return;
    }
    current = run;
    try {
      await run.start();
    } catch (e) {
      if (!run.ended && !run.stopped) showError(e.message || String(e));
    }
    if (current === run && !run.stopped) run.release();
  }

  function showPlaying(what, floppy, joystick) {
    setState("playing");
    document.documentElement.dataset.source = what;
    if (lastInput) document.documentElement.dataset.input = lastInput.name;
    else delete document.documentElement.dataset.input;
    const mode = input => (input ? "replaying " + input.name + " on " : "playing ");
    $("status").textContent = mode(lastInput) + what + (joystick ? ", with a stick on the game port" : "");
    $("disk-chooser").hidden = !floppy;
    if (!fast && soundOn && !audioRunning()) notice("Press a key or click to start the sound.");
  }

  // ---------------------------------------------------------------------
  // Floppy disks: the disk chooser shows and changes what drive A: holds.

  function showDrive(inserted, prompted, count) {
    const select = $("disk");
    if (select.options.length !== count + 1) {
      select.textContent = "";
      select.add(new Option("empty", "0"));
      for (let d = 1; d <= count; ++d) select.add(new Option("disk " + d, String(d)));
    }
    select.value = String(inserted);
    $("disk-prompt").textContent = prompted && prompted !== inserted ? "the game asks for disk " + prompted : "";
    const root = document.documentElement.dataset;
    root.driveA = String(inserted);
    root.prompted = String(prompted);
  }

  $("disk").addEventListener("change", (event) => {
    if (current) current.disk(Number(event.target.value));
    canvas.focus();
  });

  // ---------------------------------------------------------------------
  // The keyboard is the PC's keyboard while the page has it: every key a PC
  // has goes to the game (and not to the browser: the arrows and Space do not
  // scroll), with the PC's own repeats. Keys held with Ctrl or Meta are the
  // browser's shortcuts; F11 is fullscreen here; F12 is the browser's.

  function takesKeys(event) {
    const target = event.target;
    if (target && (target.tagName === "SELECT" || target.tagName === "INPUT" || target.tagName === "TEXTAREA")) {
      return false;
    }
    return true;
  }

  function onKey(event, down) {
    if (!takesKeys(event)) return;
    startAudio();
    if (event.code === "F11") {
      if (down) toggleFullscreen();
      event.preventDefault();
      return;
    }
    if (current && current.ended && down && !fast) {
      event.preventDefault();
      play(lastData, lastInput);
      return;
    }
    notice("");
    const shortcut = (event.ctrlKey || event.metaKey) && !/^(Control|Meta|Shift|Alt)/.test(event.code);
    if (shortcut || !current) return;
    if (down && event.repeat) {
      event.preventDefault();
      return;
    }
    if (current.key(event.code, down, event.timeStamp)) event.preventDefault();
  }

  window.addEventListener("keydown", (event) => onKey(event, true));
  window.addEventListener("keyup", (event) => onKey(event, false));
  window.addEventListener("blur", () => current && current.releaseKeys());
  canvas.addEventListener("pointerdown", () => {
    canvas.focus();
    startAudio();
    notice("");
    if (current && current.ended && !fast) play(lastData, lastInput);
  });

  // The game pauses while the tab is hidden: the frames it waits for do not
  // come. The sound stops with it, and the keys held go up.
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) {
      if (current) current.releaseKeys();
      if (audio.context) audio.context.suspend();
    } else if (audio.context && soundOn) {
      clearAudio();
      audio.context.resume();
    }
  });

  // ---------------------------------------------------------------------
  // The gamepad: the first one the Gamepad API sees, its left stick and
  // d-pad (standard mapping: buttons 12 to 15) and buttons A and B.

  function readGamepad() {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (const pad of pads) {
      if (!pad || !pad.connected) continue;
      const button = (i) => Boolean(pad.buttons[i] && pad.buttons[i].pressed);
      return {
        x: pad.axes[0] || 0,
        y: pad.axes[1] || 0,
        up: button(12),
        down: button(13),
        left: button(14),
        right: button(15),
        button1: button(0),
        button2: button(1),
      };
    }
    return null;
  }

  window.addEventListener("gamepadconnected", () => {
    if (current && !fast && params.get("joystick") !== "1" && !current.options.joystick) {
      $("status").textContent = "A gamepad is connected: the game port gets a stick when a game starts with it " +
        "(add joystick=1 to the address, or press Demo or Open to start again).";
      params.set("joystick", "1");
    }
  });

  // ---------------------------------------------------------------------
  // Opening data sets: a folder, a zip archive or floppy images, by the
  // buttons or by dropping them on the page; input logs too. Nothing leaves
  // the machine: the files are read here and handed to the module.

  async function readFiles(list) {
    const files = [];
    for (const { file, path } of list) files.push({ path, bytes: new Uint8Array(await file.arrayBuffer()) });
    return files;
  }

  async function openFiles(list, name) {
    if (list.length === 0) return;
    const logs = list.filter(({ file }) => /\.(log|txt)$/i.test(file.name));
    if (logs.length === 1 && list.length === 1) {
      const text = await logs[0].file.text();
      play(lastData, { name: logs[0].file.name, text });
      return;
    }
    if (list.length === 1 && /\.zip$/i.test(list[0].file.name)) {
      const file = list[0].file;
      play({ kind: "zip", name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) }, null);
      return;
    }
    play({ kind: "files", name, files: await readFiles(list) }, null);
  }

  // Each chooser hands what was chosen to its handler, whether a button
  // opened it or something set its files (a test's WebDriver).
  function chooser(id, handle) {
    const input = $(id);
    input.addEventListener("change", () => {
      const files = Array.from(input.files);
      input.value = "";
      if (files.length > 0) handle(files);
    });
    return () => input.click();
  }

  $("open-data").addEventListener("click", () => {
    $("open-menu").hidden = !$("open-menu").hidden;
  });
  const chooseFolder = chooser("choose-folder", (files) => {
    const list = files.map((file) => ({ file, path: file.webkitRelativePath || file.name }));
    openFiles(list, list[0].path.includes("/") ? list[0].path.split("/")[0] : list.length + " files");
  });
  const chooseZip = chooser("choose-zip", (files) => openFiles(files.map((file) => ({ file, path: file.name })), "zip"));
  const chooseImages = chooser("choose-images", (files) =>
    openFiles(files.map((file) => ({ file, path: file.name })), files.length + " floppy images"));
  const chooseLog = chooser("choose-log", async (files) => {
    play(lastData, { name: files[0].name, text: await files[0].text() });
  });
  for (const [button, choose] of [["open-folder", chooseFolder], ["open-zip", chooseZip], ["open-images", chooseImages]]) {
    $(button).addEventListener("click", () => {
      $("open-menu").hidden = true;
      choose();
    });
  }
  $("play-demo").addEventListener("click", () => play({ kind: "demo" }, null));
  $("replay").addEventListener("click", chooseLog);
  $("record").addEventListener("click", () => play(lastData, null, { record: 1 }));
  $("save-recording").addEventListener("click", () => {
    const bytes = current && current.recording();
    if (bytes) download(new Blob([bytes], { type: "text/plain" }), "flipbook-recording.log");
  });

  // Everything dropped: a folder's files (with their paths), or files.
  async function droppedFiles(items) {
    const list = [];
    const walk = async (entry, path) => {
      if (entry.isFile) {
        const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
        list.push({ file, path: path + entry.name });
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        for (;;) {
          const entries = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
          if (entries.length === 0) break;
          for (const child of entries) await walk(child, path + entry.name + "/");
        }
      }
    };
    const entries = [];
    for (const item of items) {
      const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
      if (entry) entries.push(entry);
      else if (item.getAsFile()) list.push({ file: item.getAsFile(), path: item.getAsFile().name });
    }
    for (const entry of entries) await walk(entry, "");
    const folder = entries.length === 1 && entries[0].isDirectory ? entries[0].name : list.length + " files";
    return { list, name: folder };
  }

  let dragDepth = 0;
  window.addEventListener("dragenter", (event) => {
    event.preventDefault();
    if (++dragDepth === 1) document.body.classList.add("dragging");
  });
  window.addEventListener("dragleave", () => {
    if (--dragDepth === 0) document.body.classList.remove("dragging");
  });
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", async (event) => {
    event.preventDefault();
    dragDepth = 0;
    document.body.classList.remove("dragging");
    const { list, name } = await droppedFiles(Array.from(event.dataTransfer.items));
    const images = list.every(({ file }) => /\.(img|ima)$/i.test(file.name));
    openFiles(list, images && list.length > 1 ? list.length + " floppy images" : name);
  });

  // ---------------------------------------------------------------------
  // Screenshots, fullscreen, downloads.

  function download(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // The picture as the screen has it, one pixel a pixel: 320 x 200 (640 x
  // 400 for the text screen), as flipbook's own screenshots are.
  $("screenshot").addEventListener("click", () => {
    if (source.width === 0) return;
    // The virtual time of the picture taken, for whoever watches the page.
    document.documentElement.dataset.screenshotSeconds = document.documentElement.dataset.screenSeconds || "";
    source.toBlob((blob) => {
      ++screenshots;
      download(blob, "flipbook-" + String(screenshots).padStart(4, "0") + ".png");
    }, "image/png");
  });

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if ($("player").requestFullscreen) {
      $("player").requestFullscreen().catch(() => {});
    }
  }
  $("fullscreen").addEventListener("click", toggleFullscreen);
  $("sound").addEventListener("click", () => setSound(!soundOn));
  $("sound").textContent = soundOn ? "Sound: on" : "Sound: off";

  if (params.get("stats") === "1") {
    $("stats").hidden = false;
    setInterval(() => {
      const seconds = (performance.now() - stats.started) / 1000;
      const tones = stats.keyTones.slice().sort((a, b) => a - b);
      const median = tones.length ? tones[Math.floor(tones.length / 2)].toFixed(1) + " ms" : "-";
      const worst = tones.length ? tones[tones.length - 1].toFixed(1) + " ms" : "-";
      $("stats").textContent = `pictures shown: ${(stats.frames / seconds).toFixed(1)} a second\n` +
        `key to tone: median ${median}, worst ${worst} (${tones.length} keys),\n` +
        `  ${(stats.outputLatencyMs || 0).toFixed(1)} ms of it the audio output's latency\n` +
        `audio run dry: ${stats.underruns || 0}`;
    }, 500);
  }

  // ---------------------------------------------------------------------
  // What the address asks for.

  async function fetchBytes(url) {
    let response;
    try {
      response = await fetch(url);
    } catch (e) {
      throw new Error(url + ": cannot be fetched (" + (e.message || e) + ")");
    }
    if (!response.ok) throw new Error(url + ": cannot be fetched (HTTP " + response.status + ")");
    return new Uint8Array(await response.arrayBuffer());
  }

  function nameOf(url) {
    try {
      const path = new URL(url, location.href).pathname;
      return decodeURIComponent(path.slice(path.lastIndexOf("/") + 1)) || url;
    } catch (e) {
      return url;
    }
  }

  async function begin() {
    layout();
    try {
      let data = { kind: "demo" };
      let input = null;
      if (params.get("data")) {
        const url = params.get("data");
        data = { kind: "zip", name: nameOf(url), bytes: await fetchBytes(url) };
      }
      if (params.get("input")) {
        const url = params.get("input");
        input = { name: nameOf(url), text: new TextDecoder().decode(await fetchBytes(url)) };
      }
      await play(data, input);
    } catch (e) {
      showError(e.message || String(e));
    }
  }

  begin();
})();
