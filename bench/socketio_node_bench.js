// Baseline for bench_socketio_bench: decodes the same WebSocket text frames with Node's
// socket.io-parser (the devserver's pinned copy) and prints one JSON line with the rates.
//
//   node socketio_node_bench.js FRAMES_FILE [MIN_SECONDS]
//
// FRAMES_FILE holds one Engine.IO text frame per line ("42[...]"). Each frame goes through the
// same work the client does: the Engine.IO type is checked, the rest is decoded as a Socket.IO
// packet, and the decoded event's name and data are handed to a listener.
'use strict';

const fs = require('fs');
const path = require('path');

const { Decoder } = require(path.join(__dirname, '..', 'devserver', 'node_modules', 'socket.io-parser'));

const file = process.argv[2];
const min_seconds = Number(process.argv[3] || 2);
const frames = fs.readFileSync(file, 'utf8').split('\n').filter((line) => line.length > 0);
const bytes = frames.reduce((sum, f) => sum + Buffer.byteLength(f, 'utf8'), 0);

let events = 0;
let touched = 0;
const decoder = new Decoder();
decoder.on('decoded', (packet) => {
  const args = packet.data;
  const name = String(args[0]);
  const data = args.length > 1 ? args[1] : null;
  events += 1;
  if (data && name.length > 0) touched += 1;
});

function round() {
  for (let i = 0; i < frames.length; i++) {
    const frame = frames[i];
    if (frame.charCodeAt(0) !== 0x34) continue; // Engine.IO "4": a message
    decoder.add(frame.slice(1));
  }
}

// Warm up until the optimiser settles, then time whole rounds for at least min_seconds. The
// machine may be busy with other work: the best round is reported next to the mean, and the C++
// side does the same with its repetitions.
for (let i = 0; i < 3; i++) round();
let rounds = 0;
let best = Infinity;
const start = process.hrtime.bigint();
let elapsed = 0;
do {
  const t0 = process.hrtime.bigint();
  round();
  best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e9);
  rounds += 1;
  elapsed = Number(process.hrtime.bigint() - start) / 1e9;
} while (elapsed < min_seconds);

if (events !== (rounds + 3) * frames.length || touched !== events) {
  console.error(`decoded ${events} events, expected ${(rounds + 3) * frames.length}`);
  process.exit(1);
}
console.log(JSON.stringify({
  frames_per_s: frames.length / best,
  mb_per_s: bytes / best / 1e6,
  mean_frames_per_s: (rounds * frames.length) / elapsed,
  rounds,
  frames: frames.length,
  bytes,
  node: process.version,
}));
