#!/usr/bin/env node
// Draws data/art/clouds.png, the tiling cloud picture the client's weather drifts over outdoor
// maps: white with soft alpha, from periodic value noise, so its edges meet when repeated. The
// output depends only on this file (a fixed seed), so running it again gives the same bytes.
//
//   node devserver/tools/make_clouds.js [out.png]
'use strict';
const fs = require('fs');
const path = require('path');
const { encode_png } = require('../lib/world_art/png');

const SIZE = 256;

// A small fixed-seed generator (mulberry32).
function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Value noise on a lattice of `cells` per side that wraps around, smoothly interpolated.
function lattice(cells, next) {
  const v = new Float64Array(cells * cells);
  for (let i = 0; i < v.length; i++) v[i] = next();
  return (x, y) => {
    const fx = (x / SIZE) * cells, fy = (y / SIZE) * cells;
    const x0 = Math.floor(fx), y0 = Math.floor(fy);
    const tx = fx - x0, ty = fy - y0;
    const sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const at = (i, j) => v[((j % cells) + cells) % cells * cells + (((i % cells) + cells) % cells)];
    const a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
  };
}

function clouds() {
  const next = rng(20261231);
  const octaves = [
    [4, 0.5],
    [8, 0.25],
    [16, 0.15],
    [32, 0.1],
  ].map(([cells, w]) => [lattice(cells, next), w]);
  const rgba = Buffer.alloc(SIZE * SIZE * 4);
  for (let y = 0; y < SIZE; y++) {
    for (let x = 0; x < SIZE; x++) {
      let n = 0;
      for (const [f, w] of octaves) n += f(x + 0.5, y + 0.5) * w;
      // Clear sky below 0.45, thick cloud from 0.72, a smooth edge between.
      const k = Math.min(1, Math.max(0, (n - 0.45) / 0.27));
      const a = k * k * (3 - 2 * k);
      const o = (y * SIZE + x) * 4;
      rgba[o] = 255;
      rgba[o + 1] = 255;
      rgba[o + 2] = 255;
      rgba[o + 3] = Math.round(a * 255);
    }
  }
  return encode_png(SIZE, SIZE, rgba);
}

if (require.main === module) {
  const out = process.argv[2] || path.join(__dirname, '..', '..', 'data', 'art', 'clouds.png');
  fs.writeFileSync(out, clouds());
  console.log(`wrote ${out}`);
}

module.exports = { clouds, SIZE };
