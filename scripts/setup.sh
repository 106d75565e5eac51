#!/usr/bin/env bash
# Installs everything the client, its tests and the development server need on Debian 12.
# Safe to run again: apt and npm skip what is already in place.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libsdl2-dev libsdl2-image-dev libwebp-dev libepoxy-dev
  libfreetype-dev libharfbuzz-dev libfontconfig-dev
  librsvg2-dev libcairo2-dev
  libcurl4-openssl-dev libboost1.81-dev libssl-dev
  nlohmann-json3-dev libphysfs-dev
  libvorbis-dev libmpg123-dev libfmt-dev lame
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  libgl1-mesa-dri libegl-mesa0 libgles2 xvfb
  fonts-inter-variable fonts-jetbrains-mono fonts-noto-core fonts-noto-color-emoji fonts-dejavu-core
  ca-certificates curl
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node: any Node 18+ serves the development server; take Debian's only when none is installed.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "[setup] installing: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Development server packages, pinned by the committed lock file.
cd "$here/devserver"
lock_sum="$(sha256sum package-lock.json | cut -d' ' -f1)"
if [ ! -f node_modules/.lock-sum ] || [ "$(cat node_modules/.lock-sum)" != "$lock_sum" ]; then
  echo "[setup] npm ci in devserver/"
  npm ci --no-audit --no-fund --loglevel=error
  echo "$lock_sum" > node_modules/.lock-sum
fi
# The world's maps and art, generated from code (the devserver also does this at start when needed).
node lib/world_art/generate.js >/dev/null
# The character part images, drawn from code (without them the devserver draws each on first request).
node lib/avatar_art.js >/dev/null
# The monster pictures, drawn from code (without them the devserver draws each on first request).
node lib/monster_art.js >/dev/null
echo "[setup] done"
