// The speaker on its way to the sound card.
//
// As an AudioWorklet the processor renders the sound itself, when the
// browser asks for a block: the page hands it the bytes of speaker.wasm
// (host/web/worklet/speaker_module.cpp: the synthesiser every host uses,
// common::LiveSpeaker around common::SpeakerSynth) and then posts the
// speaker's events as the machine makes them, with the clock the machine
// has run to; each block is rendered from them at once, up to the present
// and on with the speaker's last state, so that no sound waits in a queue
// for the output's bursts (Chromium asks for four blocks at a time).
//
// Until the module runs, and where there is none (a ScriptProcessorNode
// plays the queue below on the page's thread where there is no AudioWorklet),
// the game pushes the samples the synthesiser (host/common/speaker_synth)
// renders, a retrace's worth at a time (about 800 at 60 Hz), each piece with
// the index of its first sample since power-on. SpeakerQueue plays them in
// order, as short a way behind as it can without running dry: it watches the
// fewest samples it held over the last QUEUE_WINDOW_BLOCKS blocks and keeps
// that near QUEUE_TARGET_SAMPLES by taking one sample more or less for a
// block of output (resampled: a pitch change of under 1%, for a moment),
// which also follows the sound card's clock where it runs apart from the
// page's. A queue that stays more than QUEUE_CATCH_UP_SAMPLES over the
// target for a whole window (the page stalled, then caught up at once) is
// cut to the target there and then: the stall was heard already, and at a
// sample a block the surplus would delay every tone for seconds.
//
// The same file serves both ways of playing: as an AudioWorklet module it
// registers the processor; as a page script it gives the page SpeakerQueue
// for a ScriptProcessorNode where there is no AudioWorklet.
"use strict";

const QUEUE_TARGET_SAMPLES = 192; // 4 ms at 48 kHz
const QUEUE_WINDOW_BLOCKS = 24; // 64 ms of 128-sample blocks
const QUEUE_LIMIT_SAMPLES = 9600; // 200 ms
const QUEUE_CATCH_UP_SAMPLES = 480; // 10 ms

class SpeakerQueue {
  constructor() {
    this.pieces = []; // {first, samples}
    this.read = 0; // into pieces[0].samples
    this.queued = 0;
    this.lowest = Infinity; // over the current window
    this.blocks = 0;
    this.adjust = 0; // samples more (+1) or fewer (-1) to take per block in this window
    this.last = 0; // the last sample played
    this.underruns = 0;
    this.probes = []; // {id, sample}: tell when these samples are played
  }

  push(first, samples) {
    this.pieces.push({ first, samples });
    this.queued += samples.length;
    if (this.queued > QUEUE_LIMIT_SAMPLES) this.skip(this.queued - QUEUE_TARGET_SAMPLES);
  }

  clear() {
    this.pieces = [];
    this.read = 0;
    this.queued = 0;
    this.lowest = Infinity;
  }

  skip(count) {
    while (count > 0 && this.pieces.length > 0) {
      const left = this.pieces[0].samples.length - this.read;
      const n = Math.min(left, count);
      this.read += n;
      this.queued -= n;
      count -= n;
      if (this.read >= this.pieces[0].samples.length) {
        this.pieces.shift();
        this.read = 0;
      }
    }
  }

  // The index since power-on of the next sample to play, or null.
  nextIndex() {
    return this.pieces.length > 0 ? this.pieces[0].first + this.read : null;
  }

  take() {
    const piece = this.pieces[0];
    const value = piece.samples[this.read++];
    --this.queued;
    if (this.read >= piece.samples.length) {
      this.pieces.shift();
      this.read = 0;
    }
    return value;
  }

  // Fills `out` (one block); calls heard(id, offset) for each probe whose
  // sample is played in it, at `offset` samples into the block.
  fill(out, heard) {
    this.lowest = Math.min(this.lowest, this.queued);
    if (++this.blocks >= QUEUE_WINDOW_BLOCKS) {
      const error = this.lowest - QUEUE_TARGET_SAMPLES;
      if (error > QUEUE_CATCH_UP_SAMPLES) {
        this.skip(error);
        this.adjust = 0;
      } else {
        this.adjust = error > 64 ? 1 : error < -64 && this.lowest > 0 ? -1 : 0;
      }
      this.blocks = 0;
      this.lowest = Infinity;
    }
    const wanted = out.length + this.adjust;
    if (this.queued < wanted) {
      // Run dry: silence, ramped from the last sample so that it does not click.
      if (this.queued === 0 && this.pieces.length === 0) {
        for (let i = 0; i < out.length; ++i) {
          this.last *= 0.95;
          out[i] = this.last;
        }
        ++this.underruns;
        return;
      }
    }
    const count = Math.min(wanted, this.queued);
    const taken = new Float32Array(count);
    const firstIndex = this.nextIndex();
    for (let i = 0; i < count; ++i) taken[i] = this.take();
    if (this.probes.length > 0 && firstIndex !== null) {
      this.probes = this.probes.filter((probe) => {
        const at = probe.sample - firstIndex;
        if (at >= count) return true;
        heard(probe.id, Math.max(0, Math.round((at * out.length) / Math.max(count, 1))));
        return false;
      });
    }
    if (count === out.length) {
      out.set(taken);
    } else {
      // One sample more or fewer than the block: resampled linearly.
      const step = count > 1 ? (count - 1) / (out.length - 1) : 0;
      for (let i = 0; i < out.length; ++i) {
        const x = i * step;
        const j = Math.floor(x);
        const next = j + 1 < count ? taken[j + 1] : taken[j];
        out[i] = count > 0 ? taken[j] + (next - taken[j]) * (x - j) : 0;
      }
    }
    this.last = out[out.length - 1];
  }
}

// The synthesiser's module (speaker.wasm) in this scope: `speaker` is its
// exports once instantiate has run.
class SpeakerModule {
  constructor(volume) {
    this.volume = volume;
    this.exports = null;
    this.view = null; // the module's memory as floats (it never grows)
    this.probes = []; // {id, sample}: tell when these samples are played
    this.probe = null; // {id, clock}: the next event at or after clock is followed
    this.muted = false;
    this.soundingBlocks = 0; // blocks that were not silent
  }

  async instantiate(bytes) {
    const { instance } = await WebAssembly.instantiate(bytes, {
      wasi_snapshot_preview1: {
        proc_exit: (code) => {
          throw new Error("speaker.wasm exited with " + code);
        },
      },
    });
    this.exports = instance.exports;
    this.exports._initialize();
    this.start();
  }

  start() {
    this.exports.speaker_start(this.volume);
    this.view = new Float32Array(this.exports.memory.buffer);
    this.probes = [];
    this.probe = null;
  }

  // events: clock, divisor, bits, three numbers each.
  push(message) {
    if (message.begin) this.start();
    if (message.probe) this.probe = message.probe;
    const events = message.events;
    for (let i = 0; i + 2 < events.length; i += 3) {
      const sample = this.exports.speaker_push(events[i], events[i + 1], events[i + 2]);
      if (this.probe && events[i] >= this.probe.clock) {
        this.probes.push({ id: this.probe.id, sample });
        this.probe = null;
      }
    }
    this.exports.speaker_progress(message.progress);
  }

  fill(out, heard) {
    const pointer = this.exports.speaker_render(out.length);
    if (this.muted) out.fill(0);
    else out.set(this.view.subarray(pointer >> 2, (pointer >> 2) + out.length));
    if (out.some((v) => Math.abs(v) > 0.001)) ++this.soundingBlocks;
    if (this.probes.length === 0) return;
    const first = this.exports.speaker_block_first();
    const rendered = this.exports.speaker_block_rendered();
    this.probes = this.probes.filter((probe) => {
      const at = probe.sample - first;
      if (at >= rendered) return true;
      heard(probe.id, Math.max(0, at));
      return false;
    });
  }

  // Blocks held at the limit ahead: the page's thread fell behind.
  heldBlocks() {
    return this.exports.speaker_stat(1);
  }

  // Events that came after their time was rendered, blocks held, skips,
  // blocks that sounded, 1 while muted.
  stats() {
    return [0, 1, 2].map((which) => this.exports.speaker_stat(which)).concat([this.soundingBlocks, this.muted ? 1 : 0]);
  }
}

if (typeof registerProcessor === "function") {
  class FlipbookSpeaker extends AudioWorkletProcessor {
    constructor(options) {
      super();
      this.queue = new SpeakerQueue();
      this.speaker = null; // the SpeakerModule, once it runs
      this.blocks = 0;
      const given = (options && options.processorOptions) || {};
      if (given.speakerWasm) {
        const speaker = new SpeakerModule(given.volume);
        speaker.instantiate(given.speakerWasm).then(
          () => {
            this.speaker = speaker;
            this.port.postMessage({ speakerReady: true });
          },
          (e) => this.port.postMessage({ speakerFailed: String((e && e.message) || e) }));
      }
      this.port.onmessage = (event) => {
        const message = event.data;
        if (message.events && this.speaker) this.speaker.push(message);
        if (message.samples) this.queue.push(message.first, message.samples);
        if (message.probe && !message.events) this.queue.probes.push(message.probe);
        if (message.clear) this.queue.clear();
        if (message.mute !== undefined && this.speaker) this.speaker.muted = message.mute;
      };
    }

    process(inputs, outputs) {
      const out = outputs[0][0];
      if (this.speaker) {
        const held = this.speaker.heldBlocks();
        this.speaker.fill(out, (id, offset) => {
          this.port.postMessage({ heard: id, contextTime: currentTime + offset / sampleRate });
        });
        const now = this.speaker.heldBlocks();
        if (now !== held && now % 50 === 1) this.port.postMessage({ underruns: now });
        if (++this.blocks % 375 === 0) this.port.postMessage({ speakerStats: this.speaker.stats() });
        this.port.postMessage({ tick: true });
        for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].set(out);
        return true;
      }
      const underruns = this.queue.underruns;
      this.queue.fill(out, (id, offset) => {
        // currentTime is the time of this block's first sample.
        this.port.postMessage({ heard: id, contextTime: currentTime + offset / sampleRate });
      });
      if (this.queue.underruns !== underruns && this.queue.underruns % 50 === 1) {
        this.port.postMessage({ underruns: this.queue.underruns });
      }
      // A tick every block: the page's clock for waking the game, finer than
      // its timers (which a busy page holds to 4 ms or more).
      this.port.postMessage({ tick: true });
      for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].set(out);
      return true;
    }
  }
  registerProcessor("flipbook-speaker", FlipbookSpeaker);
}
