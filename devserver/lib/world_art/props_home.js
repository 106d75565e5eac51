'use strict';
// Props of the homestead: the seven herbs a plot grows, the furniture and
// stations a player places (a lantern, a candle, a fireplace, a forge, an
// alchemy bench, a chair, a chest of drawers), a sapling pine and a young ash.
// `add_home` adds them to the catalogue. The fireplace keeps its glow point in
// the client's own table (24, 74) and leaves room for the flame the client
// draws on its logs (bottom centre 24.5, 86).

const { Picture, clamp, hash3, ramp } = require('./raster');

const OUTLINE = [22, 18, 16, 255];
const STEM = ['#2a4a1e', '#3a6428', '#4f7f34'];
const WOOD = ['#4a2f1c', '#5e3d25', '#74502f', '#8a623c', '#a0764a'];
const STONE = ['#4f4a46', '#625c56', '#776f68', '#8c837a', '#a1978c'];
const IRON = ['#2a2c30', '#3c4046', '#52575e', '#6a7078'];

// A herb: a rosette of leaves and, above it, its flowers or fruit, on a 32 x 34 picture whose
// bottom centre stands on the soil.
function herb({ leaf, bloom, shape = 'cup', seed }) {
  const p = new Picture(32, 34);
  const cx = 16;
  // Leaves fan out from the root.
  for (let i = 0; i < 7; i++) {
    const a = -Math.PI / 2 + (i - 3) * 0.42;
    const len = 9 + (i % 3) * 2;
    for (let k = 0; k < len; k++) {
      const t = k / len;
      const w = Math.sin(t * Math.PI) * 3.2;
      const x = cx + Math.cos(a) * k;
      const y = 31 + Math.sin(a) * k * 0.8;
      for (let j = -Math.ceil(w); j <= Math.ceil(w); j++) {
        const px = Math.round(x + Math.cos(a + Math.PI / 2) * j * 0.6);
        const py = Math.round(y + Math.sin(a + Math.PI / 2) * j * 0.6);
        p.set(px, py, ramp(leaf, clamp(0.3 + t * 0.6 - Math.abs(j) * 0.08 + (hash3(px, py, seed) - 0.5) * 0.2, 0, 1), px, py));
      }
    }
  }
  // Stalks and heads.
  const heads = [[cx, 8], [cx - 7, 13], [cx + 7, 12]];
  for (const [hx, hy] of heads) {
    for (let y = hy; y < 28; y++) p.set(Math.round(hx + (cx - hx) * ((y - hy) / (28 - hy))), y, STEM[1]);
    if (shape === 'cup') {
      p.ellipse(hx, hy, 4, 3, (x, y, nx, ny) => ramp(bloom, clamp(0.7 - ny * 0.4 - nx * 0.2, 0, 1), x, y));
      p.set(hx, hy - 1, bloom[bloom.length - 1]);
    } else if (shape === 'star') {
      for (let k = 0; k < 5; k++) {
        const a = (k / 5) * Math.PI * 2 - Math.PI / 2;
        for (let r = 0; r < 4; r++) p.set(Math.round(hx + Math.cos(a) * r), Math.round(hy + Math.sin(a) * r), ramp(bloom, 1 - r / 4, hx, hy));
      }
      p.set(hx, hy, '#fff2a8');
    } else if (shape === 'bell') {
      p.polygon([[hx - 4, hy + 3], [hx, hy - 4], [hx + 4, hy + 3]], (x, y) => ramp(bloom, clamp((hy + 3 - y) / 8, 0, 1), x, y));
    } else {
      // Berries: a cluster of small round fruit.
      for (const [dx, dy] of [[-2, 0], [2, 0], [0, -2], [0, 2]]) {
        p.ellipse(hx + dx, hy + dy, 1.8, 1.8, (x, y, nx, ny) => ramp(bloom, clamp(0.6 - ny * 0.5, 0, 1), x, y));
      }
    }
  }
  p.outline(OUTLINE);
  return p;
}

function lantern() {
  const p = new Picture(16, 26);
  p.rect(7, 0, 2, 3, IRON[2]);
  p.rect(3, 3, 10, 2, IRON[1]);
  p.rect(4, 5, 8, 13, '#ffd27a');
  p.rect(6, 7, 4, 8, '#fff2c0');
  for (const x of [3, 12]) p.rect(x, 5, 1, 13, IRON[0]);
  p.rect(3, 18, 10, 3, IRON[1]);
  p.rect(6, 21, 4, 5, IRON[2]);
  p.outline(OUTLINE);
  return p;
}

function candle() {
  const p = new Picture(16, 18);
  p.ellipse(8, 16, 6, 2, '#8a8070');
  p.rect(6, 7, 4, 9, '#efe6cf');
  p.rect(6, 7, 1, 9, '#ffffff');
  p.rect(7, 5, 2, 2, '#2a2016');
  p.ellipse(8, 3, 1.5, 2.5, (x, y, nx, ny) => (ny < 0 ? '#fff2b0' : '#ffb040'));
  p.outline(OUTLINE);
  return p;
}

// The fireplace: a stone chimney breast with a dark hearth and logs; the client lays its flame
// over the logs.
function fireplace() {
  const p = new Picture(49, 96);
  for (let y = 0; y < 94; y++) {
    const inset = y < 40 ? 8 : 2;
    for (let x = inset; x < 49 - inset; x++) {
      const row = Math.floor(y / 7);
      const joint = y % 7 === 0 || (x + (row % 2) * 5) % 10 === 0;
      p.set(x, y, joint ? '#3e3834' : ramp(STONE, clamp(0.6 - (x - inset) / 60 + (hash3(x >> 2, row, 9) - 0.5) * 0.4, 0, 1), x, y));
    }
  }
  p.rect(0, 40, 49, 5, '#5e3d25');
  p.rect(0, 40, 49, 1, '#8a623c');
  // The opening and its glow.
  p.rect(9, 58, 31, 34, '#1a1210');
  for (let y = 70; y < 92; y++) {
    for (let x = 10; x < 39; x++) {
      const d = Math.hypot((x - 24.5) / 14, (y - 92) / 20);
      if (d < 1) p.set(x, y, ramp(['#2a1208', '#5a200c', '#8a3410'], clamp(1 - d, 0, 1), x, y));
    }
  }
  // Logs and embers.
  p.rect(13, 86, 23, 4, '#5e3d25');
  p.rect(16, 83, 17, 3, '#74502f');
  for (let x = 14; x < 35; x += 3) p.set(x, 89, '#ff8a3a');
  p.rect(6, 92, 37, 4, '#4a4440');
  p.outline(OUTLINE);
  return p;
}

function forge() {
  const p = new Picture(56, 52);
  p.rect(4, 18, 48, 30, STONE[1]);
  for (let y = 18; y < 48; y += 6) p.hline(4, 51, y, '#3e3834');
  p.rect(8, 12, 40, 8, STONE[3]);
  p.ellipse(28, 15, 14, 3, '#2a1208');
  for (let x = 18; x < 39; x += 2) p.set(x, 15, x % 4 ? '#ff8a3a' : '#ffd060');
  p.rect(40, 0, 8, 14, STONE[2]);
  p.rect(6, 32, 12, 10, '#1a1210');
  p.rect(8, 36, 8, 4, '#c2410f');
  p.rect(36, 36, 14, 4, IRON[2]);
  p.rect(40, 40, 6, 8, IRON[1]);
  p.outline(OUTLINE);
  return p;
}

function alchemy() {
  const p = new Picture(52, 44);
  p.rect(2, 18, 48, 5, WOOD[3]);
  p.rect(2, 23, 48, 3, WOOD[1]);
  for (const x of [4, 44]) p.rect(x, 26, 4, 18, WOOD[0]);
  // Flasks and a retort.
  p.ellipse(12, 13, 5, 5, '#5ab4ff');
  p.rect(11, 3, 3, 6, '#cfe8f8');
  p.ellipse(28, 14, 4, 4, '#7ad06a');
  p.rect(27, 6, 2, 5, '#cfe8f8');
  p.polygon([[36, 18], [40, 6], [44, 18]], '#c070e0');
  p.rect(39, 2, 2, 5, '#cfe8f8');
  for (const [x, y] of [[10, 11], [26, 12], [39, 14]]) p.set(x, y, '#ffffff');
  p.outline(OUTLINE);
  return p;
}

function chair() {
  const p = new Picture(22, 34);
  p.rect(3, 0, 16, 16, WOOD[2]);
  p.rect(5, 2, 12, 12, WOOD[3]);
  p.rect(2, 16, 18, 5, WOOD[4]);
  for (const x of [3, 16]) p.rect(x, 21, 3, 13, WOOD[1]);
  p.outline(OUTLINE);
  return p;
}

function drawers() {
  const p = new Picture(40, 40);
  p.rect(2, 2, 36, 36, WOOD[1]);
  for (let i = 0; i < 3; i++) {
    p.rect(5, 5 + i * 11, 30, 9, WOOD[3]);
    p.rect(18, 8 + i * 11, 4, 2, '#d0aa52');
  }
  p.outline(OUTLINE);
  return p;
}

function add_home(add) {
  const herbs = {
    herb_healroot: { leaf: ['#1f4a22', '#2f6a2e', '#4a8c3c'], bloom: ['#8a1f2a', '#c03040', '#f06a70'], shape: 'berry', seed: 1 },
    herb_moonpetal: { leaf: ['#1f3a3a', '#2e5a56', '#4a807a'], bloom: ['#8a9ac8', '#c0c8f0', '#f4f6ff'], shape: 'cup', seed: 2 },
    herb_bitterweed: { leaf: ['#3a4418', '#566224', '#7a8a34'], bloom: ['#6a5a1a', '#9a8a2a', '#d0c050'], shape: 'bell', seed: 3 },
    herb_sunbloom: { leaf: ['#2a4a1a', '#3e6a26', '#5a8c34'], bloom: ['#c07a10', '#f0b020', '#ffe070'], shape: 'star', seed: 4 },
    herb_lotus: { leaf: ['#173a3a', '#22564e', '#347a68'], bloom: ['#2a5aa8', '#4a8ae0', '#a8d0ff'], shape: 'cup', seed: 5 },
    herb_emberbloom: { leaf: ['#3a2a14', '#5a3a1a', '#7a4e22'], bloom: ['#a82a10', '#f05a20', '#ffb040'], shape: 'star', seed: 6 },
    herb_soulblossom: { leaf: ['#2a2040', '#3e2e5e', '#5a4480'], bloom: ['#7a3aa8', '#b060e0', '#f0c0ff'], shape: 'bell', seed: 7 },
  };
  for (const [name, look] of Object.entries(herbs)) add(name, herb(look));
  add('lantern', lantern(), { foot: [5, 22, 6, 4] });
  add('candle', candle());
  add('fireplace', fireplace(), { foot: [2, 80, 45, 16] });
  add('forge', forge(), { foot: [4, 36, 48, 16] });
  add('alchemy', alchemy(), { foot: [2, 30, 48, 14] });
  add('chair', chair(), { foot: [3, 24, 16, 10] });
  add('drawers', drawers(), { foot: [2, 28, 36, 12] });
}

module.exports = { add_home };
