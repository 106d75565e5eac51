#!/usr/bin/env bash
# Sets up the machine, builds the client, starts the development server on 127.0.0.1
# and the client against it. Extra arguments go to the client.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNADREL_TESTS=OFF -DNADREL_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target nadrel
port="${NADREL_DEV_PORT:-8765}"
node "$here/devserver/server.js" --port "$port" --chat-sim &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  curl -fs "http://127.0.0.1:$port/healthz" >/dev/null 2>&1 && break
  sleep 0.1
done
echo "[play] development server on http://127.0.0.1:$port (test account: tester / tester-pass)"
"$build/nadrel" --server="http://127.0.0.1:$port" "$@"
