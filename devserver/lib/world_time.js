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

module.exports = { DAY_SECONDS, hour_at, time_offset_for };
