'use strict';
// server.js as a process: its arguments, the line harnesses wait for, where it
// listens, and how it stops.

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const net = require('node:net');
const path = require('node:path');
const { test } = require('node:test');

const { control, http } = require('../test_support/helpers');

const SERVER = path.join(__dirname, '..', 'server.js');
const LINE = /^\[devserver\] listening on http:\/\/127\.0\.0\.1:(\d+)$/m;

// Starts the server; resolves with {child, port, exited} once the line is out.
function start(args = []) {
  const child = spawn(process.execPath, [SERVER, ...args], { stdio: ['pipe', 'pipe', 'pipe'] });
  let out = '';
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, out })));
  return new Promise((resolve, reject) => {
    const on_data = (chunk) => {
      out += chunk;
      const hit = LINE.exec(out);
      if (hit) resolve({ child, port: Number(hit[1]), exited, first_line: out.split('\n')[0] });
    };
    child.stdout.on('data', on_data);
    child.stderr.on('data', (chunk) => {
      out += chunk;
    });
    exited.then(({ code }) => reject(new Error(`exited ${code} before listening: ${out}`)));
  });
}

function run_to_end(args) {
  const child = spawn(process.execPath, [SERVER, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.on('data', (c) => { out += c; });
  child.stderr.on('data', (c) => { out += c; });
  return new Promise((resolve) => child.on('exit', (code) => resolve({ code, out })));
}

test('port 0 picks a free port on loopback and says so first', async () => {
  const server = await start(['--port', '0', '--ping-interval-ms=1500']);
  assert.match(server.first_line, LINE);
  const origin = `http://127.0.0.1:${server.port}`;
  assert.equal((await http(origin, '/healthz')).text, 'ok');
  assert.equal((await control(origin, 'config')).json.ping_interval_ms, 1500);
  server.child.kill('SIGTERM');
  assert.equal((await server.exited).code, 0);
});

test('a fixed port is honoured and a busy one is an error', async () => {
  const first = await start(['--port', '0']);
  const second = await run_to_end(['--port', String(first.port)]);
  assert.equal(second.code, 1);
  assert.match(second.out, /cannot listen/);
  first.child.kill('SIGTERM');
  await first.exited;
  const again = await start(['--port', String(first.port)]);
  assert.equal(again.port, first.port);
  again.child.kill('SIGTERM');
  await again.exited;
});

test('only loopback is served', async () => {
  const server = await start();
  const address = await new Promise((resolve) => {
    const socket = net.connect(server.port, '127.0.0.1', () => {
      resolve(socket.remoteAddress);
      socket.destroy();
    });
  });
  assert.equal(address, '127.0.0.1');
  // Another address of this machine, if it has one, must not answer.
  const others = Object.values(require('node:os').networkInterfaces()).flat()
    .filter((i) => i.family === 'IPv4' && !i.internal).map((i) => i.address);
  for (const other of others) {
    await assert.rejects(new Promise((resolve, reject) => {
      const socket = net.connect(server.port, other, () => { socket.destroy(); resolve(); });
      socket.on('error', reject);
    }));
  }
  server.child.kill('SIGTERM');
  await server.exited;
});

test('bad arguments stop it with a usage line', async () => {
  for (const args of [['--port', 'x'], ['--port', '70000'], ['--bind', '0.0.0.0'], ['--ping-timeout-ms']]) {
    const result = await run_to_end(args);
    assert.equal(result.code, 2, args.join(' '));
    assert.match(result.out, /usage:/);
  }
});

test('SIGTERM ends it quickly even with a hung request', async () => {
  const server = await start();
  const origin = `http://127.0.0.1:${server.port}`;
  await control(origin, 'fault', { path: '/healthz', kind: 'hang' });
  const hung = http(origin, '/healthz').catch(() => 'cut');
  await new Promise((resolve) => setTimeout(resolve, 100));
  const started = Date.now();
  server.child.kill('SIGTERM');
  assert.equal((await server.exited).code, 0);
  assert.ok(Date.now() - started < 1500);
  assert.equal(await hung, 'cut');
});

test('--exit-with-stdin ends it when its parent lets go', async () => {
  const server = await start(['--exit-with-stdin']);
  server.child.stdin.end();
  const { code } = await server.exited;
  assert.equal(code, 0);
});
