'use strict';
// The hour of day a map is entered at. The client reads the hour from the
// server's clock plus the entry's `time_offset` (one game day is 2,400 s), so
// an entry that should start at a given hour carries the offset that puts the
// clock there now; without one the day simply runs on.

const DAY_SECONDS = 2400;

// The `time_offset` that makes the client's hour `hour` at `now_s` (seconds of
// the server's clock); 0 when no hour is asked for.
function time_offset_for(hour, now_s = Date.now() / 1000) {
  if (!Number.isFinite(hour)) return 0;
  const want = (((hour % 24) + 24) % 24) / 24 * DAY_SECONDS;
  const at = ((now_s % DAY_SECONDS) + DAY_SECONDS) % DAY_SECONDS;
  return want - at;
}

// The hour of day the client would read from the clock and an offset.
function hour_at(offset, now_s = Date.now() / 1000) {
  const t = (now_s + offset) / DAY_SECONDS;
  return (t - Math.floor(t)) * 24;
}

// The client's rain schedule at map time s (the server's clock plus the map's
// offset): cycles of 1,500 s, 45 % of them ending in a shower of 150 to 420 s
// with 12 s fades, its full level 0.55 to 1. The same arithmetic in doubles as
// the client's, so both agree on when it rains.
const RAIN_CYCLE_S = 1500;
function rain_at(s) {
  if (!Number.isFinite(s)) return 0;
  const cycle = Math.floor(s / RAIN_CYCLE_S);
  const h = Math.abs((Math.sin(cycle * 127.1 + 311.7) * 43758.5453) % 1);
  if (h > 0.45) return 0;
  const dur = 150 + (h / 0.45) * (420 - 150);
  const u = s - cycle * RAIN_CYCLE_S;
  const start = RAIN_CYCLE_S - dur;
  if (u < start) return 0;
  const k = Math.min(1, Math.max(0, Math.min((u - start) / 12, (RAIN_CYCLE_S - u) / 12)));
  const heavy = 0.55 + 0.45 * (Math.abs(Math.sin(cycle * 17.3 + 1.1) * 7919) % 1);
  return k * heavy;
}

// An offset near `base` at which the schedule stays above `level` for the
// `span_s` seconds from `now_s` on: `base` moved by whole days (the hour stays)
// and by at most 50 s (half an hour of the day) either way, as little as
// possible; null when no day within a long search has such a shower.
function rain_offset(base, now_s = Date.now() / 1000, level = 0.65, span_s = 90) {
  const shifts = [0];
  for (let d = 10; d <= 50; d += 10) shifts.push(d, -d);
  for (let day = 0; day < 5000; day++) {
    for (const shift of shifts) {
      const offset = base + day * DAY_SECONDS + shift;
      let ok = true;
      for (let t = 0; t <= span_s && ok; t += 5) ok = rain_at(now_s + offset + t) > level;
      if (ok) return offset;
    }
  }
  return null;
}

module.exports = { DAY_SECONDS, hour_at, rain_at, rain_offset, time_offset_for };
