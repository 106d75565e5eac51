'use strict';
// Pixel pictures in memory and the few drawing tools the world art needs:
// plotting with alpha, rectangles, discs and ellipses, outlines, copying, and a
// seeded random source with value noise that can wrap at a period (so tiles
// repeat without seams). Everything is integer-exact and seeded: the same calls
// give the same pixels on every run.

const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);

// Colours are [r, g, b] or [r, g, b, a] arrays, or "#rrggbb" texts.
function rgb(colour) {
  if (typeof colour === 'string') {
    const n = parseInt(colour.slice(1), 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255, 255];
  }
  return colour.length === 4 ? colour : [colour[0], colour[1], colour[2], 255];
}

function mix(a, b, t) {
  const x = rgb(a);
  const y = rgb(b);
  return [0, 1, 2, 3].map((i) => Math.round(x[i] + (y[i] - x[i]) * t));
}

const shade = (colour, k) => {
  const c = rgb(colour);
  return [clamp(Math.round(c[0] * k), 0, 255), clamp(Math.round(c[1] * k), 0, 255), clamp(Math.round(c[2] * k), 0, 255), c[3]];
};

class Picture {
  constructor(w, h) {
    this.w = w;
    this.h = h;
    this.data = Buffer.alloc(w * h * 4);
  }

  inside(x, y) {
    return x >= 0 && y >= 0 && x < this.w && y < this.h;
  }

  get(x, y) {
    if (!this.inside(x, y)) return [0, 0, 0, 0];
    const i = (y * this.w + x) * 4;
    return [this.data[i], this.data[i + 1], this.data[i + 2], this.data[i + 3]];
  }

  alpha(x, y) {
    return this.inside(x, y) ? this.data[(y * this.w + x) * 4 + 3] : 0;
  }

  // Replaces the pixel.
  set(x, y, colour) {
    x = Math.floor(x);
    y = Math.floor(y);
    if (!this.inside(x, y)) return;
    const c = rgb(colour);
    const i = (y * this.w + x) * 4;
    this.data[i] = c[0];
    this.data[i + 1] = c[1];
    this.data[i + 2] = c[2];
    this.data[i + 3] = c[3];
  }

  // Draws over the pixel with the colour's alpha ("source over").
  plot(x, y, colour) {
    x = Math.floor(x);
    y = Math.floor(y);
    if (!this.inside(x, y)) return;
    const c = rgb(colour);
    const a = c[3] / 255;
    if (a >= 1) {
      this.set(x, y, c);
      return;
    }
    if (a <= 0) return;
    const i = (y * this.w + x) * 4;
    const da = this.data[i + 3] / 255;
    const oa = a + da * (1 - a);
    for (let k = 0; k < 3; k++) {
      const v = (c[k] * a + this.data[i + k] * da * (1 - a)) / oa;
      this.data[i + k] = Math.round(v);
    }
    this.data[i + 3] = Math.round(oa * 255);
  }

  // Draws only where the picture already has paint (keeps the outline).
  paint_over(x, y, colour) {
    if (this.alpha(Math.floor(x), Math.floor(y)) > 0) this.plot(x, y, colour);
  }

  rect(x, y, w, h, colour) {
    for (let j = 0; j < h; j++) for (let i = 0; i < w; i++) this.plot(x + i, y + j, colour);
  }

  hline(x0, x1, y, colour) {
    for (let x = Math.min(x0, x1); x <= Math.max(x0, x1); x++) this.plot(x, y, colour);
  }

  vline(x, y0, y1, colour) {
    for (let y = Math.min(y0, y1); y <= Math.max(y0, y1); y++) this.plot(x, y, colour);
  }

  line(x0, y0, x1, y1, colour) {
    const n = Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0), 1);
    for (let i = 0; i <= n; i++) this.plot(Math.round(x0 + ((x1 - x0) * i) / n), Math.round(y0 + ((y1 - y0) * i) / n), colour);
  }

  // Filled ellipse centred at (cx, cy) with radii rx, ry; `fn(x, y, nx, ny)` may
  // give the colour per pixel from its place in the ellipse (nx, ny in -1..1).
  ellipse(cx, cy, rx, ry, colour) {
    for (let y = Math.floor(cy - ry); y <= Math.ceil(cy + ry); y++) {
      for (let x = Math.floor(cx - rx); x <= Math.ceil(cx + rx); x++) {
        const nx = (x + 0.5 - cx) / rx;
        const ny = (y + 0.5 - cy) / ry;
        if (nx * nx + ny * ny > 1) continue;
        const c = typeof colour === 'function' ? colour(x, y, nx, ny) : colour;
        if (c) this.plot(x, y, c);
      }
    }
  }

  // Fills a polygon given as [[x, y], ...] (even-odd rule, pixel centres).
  polygon(points, colour) {
    const ys = points.map((p) => p[1]);
    for (let y = Math.floor(Math.min(...ys)); y <= Math.ceil(Math.max(...ys)); y++) {
      const cy = y + 0.5;
      const xs = [];
      for (let i = 0; i < points.length; i++) {
        const [ax, ay] = points[i];
        const [bx, by] = points[(i + 1) % points.length];
        if ((ay <= cy && by > cy) || (by <= cy && ay > cy)) xs.push(ax + ((cy - ay) * (bx - ax)) / (by - ay));
      }
      xs.sort((a, b) => a - b);
      for (let k = 0; k + 1 < xs.length; k += 2) {
        for (let x = Math.ceil(xs[k] - 0.5); x <= Math.floor(xs[k + 1] - 0.5); x++) {
          const c = typeof colour === 'function' ? colour(x, y) : colour;
          if (c) this.plot(x, y, c);
        }
      }
    }
  }

  // A one-pixel outline around everything painted solidly: pixels below the
  // threshold (transparent, or a faint ground shadow) next to solid paint take
  // the colour.
  outline(colour, { threshold = 160 } = {}) {
    const edge = [];
    for (let y = 0; y < this.h; y++) {
      for (let x = 0; x < this.w; x++) {
        if (this.alpha(x, y) >= threshold) continue;
        if (this.alpha(x - 1, y) >= threshold || this.alpha(x + 1, y) >= threshold
          || this.alpha(x, y - 1) >= threshold || this.alpha(x, y + 1) >= threshold) edge.push([x, y]);
      }
    }
    for (const [x, y] of edge) this.set(x, y, colour);
  }

  // Copies a rectangle of `src` to (dx, dy), drawing over what is there.
  blit(src, dx, dy, { sx = 0, sy = 0, w = src.w, h = src.h, replace = false } = {}) {
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const c = src.get(sx + x, sy + y);
        if (replace) this.set(dx + x, dy + y, c);
        else if (c[3] > 0) this.plot(dx + x, dy + y, c);
      }
    }
  }

  clone() {
    const out = new Picture(this.w, this.h);
    this.data.copy(out.data);
    return out;
  }
}

// Park-Miller minimal standard generator: small, well known, and the same in
// every JavaScript engine.
class Rng {
  constructor(seed) {
    this.s = (Math.abs(Math.floor(seed)) % 2147483646) + 1;
  }

  next() {
    this.s = (this.s * 16807) % 2147483647;
    return (this.s - 1) / 2147483646;
  }

  range(lo, hi) {
    return lo + (hi - lo) * this.next();
  }

  int(lo, hi) {
    return lo + Math.floor(this.next() * (hi - lo + 1));
  }

  pick(list) {
    return list[Math.floor(this.next() * list.length) % list.length];
  }

  chance(p) {
    return this.next() < p;
  }
}

// A hash of integer coordinates and a seed to 0..1.
function hash3(x, y, seed) {
  let h = (Math.imul(x | 0, 374761393) + Math.imul(y | 0, 668265263) + Math.imul(seed | 0, 2147483647)) | 0;
  h = Math.imul(h ^ (h >>> 13), 1274126177);
  h ^= h >>> 16;
  return (h >>> 0) / 4294967296;
}

const smooth = (t) => t * t * (3 - 2 * t);

// Value noise on a lattice of `cell` pixels; with `period` (in pixels, a
// multiple of the cell) it repeats, so a tile drawn with it joins itself.
function value_noise(x, y, cell, seed, period = 0) {
  const gx = x / cell;
  const gy = y / cell;
  const x0 = Math.floor(gx);
  const y0 = Math.floor(gy);
  const fx = smooth(gx - x0);
  const fy = smooth(gy - y0);
  const n = period ? period / cell : 0;
  const wrap = (v) => (n ? ((v % n) + n) % n : v);
  const h = (i, j) => hash3(wrap(i), wrap(j), seed);
  const a = h(x0, y0);
  const b = h(x0 + 1, y0);
  const c = h(x0, y0 + 1);
  const d = h(x0 + 1, y0 + 1);
  return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

// Two octaves of value noise, 0..1.
function fbm(x, y, cell, seed, period = 0) {
  return 0.65 * value_noise(x, y, cell, seed, period) + 0.35 * value_noise(x, y, Math.max(1, cell / 2), seed + 17, period);
}

// Ordered 4x4 dither threshold, 0..1.
const BAYER = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5];
const bayer = (x, y) => (BAYER[((y & 3) << 2) | (x & 3)] + 0.5) / 16;

// Picks from a list of colours by a value 0..1 with an ordered dither between
// neighbouring steps, the pixel-art way of shading.
function ramp(colours, v, x, y) {
  const t = clamp(v, 0, 0.9999) * (colours.length - 1);
  const i = Math.floor(t);
  const f = t - i;
  return rgb(colours[Math.min(colours.length - 1, f > bayer(x, y) ? i + 1 : i)]);
}

// Normal map of a height field (0..1 per pixel, `h(x, y)`): RGB = n * 0.5 + 0.5,
// with x to the right, y towards the top of the picture and z out of it (so a
// slope facing the top of the screen has green above 128); `strength` scales
// the slopes. Flat and transparent where `mask` says no.
function normal_map(w, h, height, { strength = 2.0, mask = null } = {}) {
  const out = new Picture(w, h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if (mask && !mask(x, y)) {
        out.set(x, y, [128, 128, 255, 0]);
        continue;
      }
      const dx = (height(x + 1, y) - height(x - 1, y)) * strength;
      const dy = (height(x, y + 1) - height(x, y - 1)) * strength;
      const len = Math.hypot(dx, dy, 1);
      const nx = -dx / len;
      const ny = dy / len;
      const nz = 1 / len;
      out.set(x, y, [Math.round((nx * 0.5 + 0.5) * 255), Math.round((ny * 0.5 + 0.5) * 255), Math.round((nz * 0.5 + 0.5) * 255), 255]);
    }
  }
  return out;
}

module.exports = { BAYER, Picture, Rng, bayer, clamp, fbm, hash3, mix, normal_map, ramp, rgb, shade, value_noise };
