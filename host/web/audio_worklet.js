// The speaker's samples on their way to the sound card.
//
// The game pushes the samples the synthesiser (host/common/speaker_synth)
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

if (typeof registerProcessor === "function") {
  class FlipbookSpeaker extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new SpeakerQueue();
      this.port.onmessage = (event) => {
        const message = event.data;
        if (message.samples) this.queue.push(message.first, message.samples);
        if (message.probe) this.queue.probes.push(message.probe);
        if (message.clear) this.queue.clear();
      };
    }

    process(inputs, outputs) {
      const out = outputs[0][0];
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
