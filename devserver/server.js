#!/usr/bin/env node
'use strict';
// Development game server for the Nadrel client, on 127.0.0.1 only.
//   node server.js [--port N] [--ping-interval-ms N] [--ping-timeout-ms N]
//                  [--login-code CODE] [--require-2fa] [--chat-sim] [--exit-with-stdin] [--verbose]
// --port 0 (the default) picks a free port. The first line printed is always
// "[devserver] listening on http://127.0.0.1:PORT"; test harnesses wait for it.

const { HOST, create_app } = require('./lib/app');

const USAGE = 'usage: node server.js [--port N] [--ping-interval-ms N] [--ping-timeout-ms N] ' +
  '[--login-code CODE] [--require-2fa] [--chat-sim] [--exit-with-stdin] [--verbose]';

function fail(message) {
  process.stderr.write(`[devserver] ${message}\n${USAGE}\n`);
  process.exit(2);
}

function parse_args(argv) {
  const out = { port: 0, config: {}, exit_with_stdin: false, verbose: false };
  const number = (flag, text, min, max) => {
    if (text === undefined || !/^\d+$/.test(text)) fail(`${flag} needs a whole number`);
    const value = Number(text);
    if (value < min || value > max) fail(`${flag} must be ${min} to ${max}`);
    return value;
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const eq = arg.indexOf('=');
    const flag = arg.startsWith('--') && eq > 0 ? arg.slice(0, eq) : arg;
    const inline = arg.startsWith('--') && eq > 0 ? arg.slice(eq + 1) : undefined;
    const value = () => (inline !== undefined ? inline : argv[++i]);
    switch (flag) {
      case '--port': out.port = number(flag, value(), 0, 65535); break;
      case '--ping-interval-ms': out.config.ping_interval_ms = number(flag, value(), 1, 3600000); break;
      case '--ping-timeout-ms': out.config.ping_timeout_ms = number(flag, value(), 1, 3600000); break;
      case '--login-code': out.config.login_code = value(); break;
      case '--require-2fa': out.config.require_2fa = true; break;
      case '--chat-sim': out.config.chat_sim = true; break;
      case '--exit-with-stdin': out.exit_with_stdin = true; break;
      case '--verbose': out.verbose = true; break;
      case '--help': process.stdout.write(`${USAGE}\n`); process.exit(0); break;
      default: fail(`unknown argument: ${arg}`);
    }
  }
  return out;
}

async function main() {
  const args = parse_args(process.argv.slice(2));
  let app;
  try {
    app = create_app({
      config: args.config,
      log: args.verbose ? (line) => process.stdout.write(`${line}\n`) : () => {},
    });
  } catch (err) {
    fail(err.message);
  }
  let port;
  try {
    port = await app.listen(args.port);
  } catch (err) {
    process.stderr.write(`[devserver] cannot listen on ${HOST}:${args.port}: ${err.message}\n`);
    process.exit(1);
  }
  process.stdout.write(`[devserver] listening on http://${HOST}:${port}\n`);

  let stopping = false;
  const stop = (why) => {
    if (stopping) return;
    stopping = true;
    if (args.verbose) process.stdout.write(`[devserver] stopping (${why})\n`);
    // Hung requests and open sockets must not hold the exit back.
    const force = setTimeout(() => process.exit(0), 2000);
    force.unref();
    app.close().then(() => process.exit(0), () => process.exit(0));
  };
  process.on('SIGTERM', () => stop('SIGTERM'));
  process.on('SIGINT', () => stop('SIGINT'));
  if (args.exit_with_stdin) {
    // The harness holds our stdin open; when it goes (even by a crash), so do we.
    process.stdin.on('end', () => stop('stdin closed'));
    process.stdin.on('error', () => stop('stdin error'));
    process.stdin.resume();
  }
}

main().catch((err) => {
  process.stderr.write(`[devserver] ${err && err.stack ? err.stack : err}\n`);
  process.exit(1);
});
