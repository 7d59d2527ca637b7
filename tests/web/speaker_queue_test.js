// The page's speaker queue (host/web/audio_worklet.js) under node: it plays
// the game's pieces of samples in order a short way behind, follows a page
// that hands them over a little fast or slow, and after a stall comes back
// to its short way behind at once instead of playing every later tone late.
//
//   node tests/web/speaker_queue_test.js host/web/audio_worklet.js
"use strict";

const assert = require("assert");
const fs = require("fs");
const vm = require("vm");

const context = vm.createContext({ Float32Array, Math, Infinity });
vm.runInContext(fs.readFileSync(process.argv[2], "utf8") + "\nthis.SpeakerQueue = SpeakerQueue;", context);
const { SpeakerQueue } = context;

const RATE = 48000;
const BLOCK = 128;

// The page pushes a retrace's samples (`piece` of them, numbered from 0 on)
// whenever the audio has played up to `lead` samples before their end, but
// not during `stalls` ([from, to] in samples played: the page's thread is
// busy), after which it pushes everything it owes at once. Gives, for each
// block played, the samples queued before it and the first sample played.
function play(queue, { seconds, piece = 800, lead = 400, stalls = [], rate = 1 }) {
  let pushed = 0;
  let played = 0;
  const blocks = [];
  const out = new Float32Array(BLOCK);
  while (played < seconds * RATE) {
    const stalled = stalls.some(([from, to]) => played >= from && played < to);
    while (!stalled && pushed < played * rate + lead) {
      const samples = new Float32Array(piece);
      for (let i = 0; i < piece; ++i) samples[i] = (pushed + i) % 1000;
      queue.push(pushed, samples);
      pushed += piece;
    }
    const queued = queue.queued;
    const first = queue.nextIndex();
    queue.fill(out, () => {});
    blocks.push({ queued, first, at: played });
    played += BLOCK;
  }
  return blocks;
}

// The fewest samples queued before any block in the second [from, to).
function lowestQueued(blocks, from, to) {
  return Math.min(...blocks.filter((b) => b.at >= from * RATE && b.at < to * RATE).map((b) => b.queued));
}

const cases = [
  ["steady: the page hands over a retrace at a time", {}],
  ["the page's clock 0.5% fast", { rate: 1.005 }],
  ["the page's clock 0.5% slow", { rate: 0.995 }],
];
for (const [what, options] of cases) {
  const queue = new SpeakerQueue();
  const blocks = play(queue, { seconds: 6, ...options });
  // Settled: the queue's low point stays within a block of the target
  // (4 ms), and it runs dry no more once it has.
  const low = lowestQueued(blocks, 4, 6);
  assert.ok(low >= 0 && low <= 192 + 2 * BLOCK, `${what}: queue low point ${low} samples`);
  const dryBefore = queue.underruns;
  play(queue, { seconds: 1, ...options });
  assert.ok(queue.underruns - dryBefore <= 1, `${what}: ran dry ${queue.underruns - dryBefore} times`);
}

{
  // A stall of 150 ms at 1 s: the surplus the page hands over afterwards is
  // cut within a window (64 ms) of its coming; the sample numbers played go
  // on forward.
  const queue = new SpeakerQueue();
  const blocks = play(queue, { seconds: 2, stalls: [[RATE, RATE * 1.15]] });
  assert.ok(queue.underruns > 0, "the stall ran the queue dry");
  const low = lowestQueued(blocks, 1.35, 2);
  assert.ok(low <= 192 + 480 + BLOCK, `after a stall the queue stays ${low} samples long`);
  for (let i = 1; i < blocks.length; ++i) {
    if (blocks[i].first !== null && blocks[i - 1].first !== null) {
      assert.ok(blocks[i].first > blocks[i - 1].first, "the samples played went back");
    }
  }
}

{
  // A probe is heard in the block that plays its sample, at its place.
  const queue = new SpeakerQueue();
  const samples = new Float32Array(1000);
  queue.push(5000, samples);
  queue.probes.push({ id: 7, sample: 5000 + BLOCK + 40 });
  const heard = [];
  const out = new Float32Array(BLOCK);
  queue.fill(out, (id, offset) => heard.push([id, offset]));
  assert.deepStrictEqual(heard, []);
  queue.fill(out, (id, offset) => heard.push([id, offset]));
  assert.deepStrictEqual(heard, [[7, 40]]);
}

{
  // A queue far over its limit (200 ms) is cut to the target at once.
  const queue = new SpeakerQueue();
  queue.push(0, new Float32Array(12000));
  assert.strictEqual(queue.queued, 192);
  assert.strictEqual(queue.nextIndex(), 12000 - 192);
}

console.log("speaker_queue_test: all cases passed");
