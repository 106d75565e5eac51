/*
 * Turns a speaker and a line id into sound through asynchronous steps: manifest, download,
 * decoding on a worker, playback. The counter _want ties them together: play and stop both move
 * it, and a running _play compares it with its own ticket after each wait, so a superseded request
 * ends by itself. _sounding holds the ticket being heard and guards its single finished report.
 */
#include "client/world/sound/voice.h"

#include "client/net/api.h"
#include "client/settings.h"
#include "engine/audio/audio_player.h"
#include "engine/core/log.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/url.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace nadrel {

namespace {

// Percent-encoding leaves dots as they are, so "." and ".." are refused here before they could
// change the path.
std::optional<std::string> safe_segment(const std::string& part) {
  if (part.empty() || part == "." || part == "..") return std::nullopt;
  return engine::percent_encode_segment(part);
}

std::string version_text(const engine::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  // %g drops trailing zeros, so 2.0 gives "2" and 1.5 gives "1.5"; infinities and NaN give an
  // empty text, which line_url then refuses.
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d)) return {};
    char b[64];
    std::snprintf(b, sizeof b, "%g", d);
    return b;
  }
  return {};
}

}  // namespace

Voice::Voice() : engine::Node("Voice") {}

void Voice::_enter_tree() {
  if (!player) player = make_child<engine::AudioPlayer>("VoicePlayer");
  if (!_hooked) {
    _hooked = true;
    player->finished.connect(this, [this] { _end_current(VoiceState::finished); });
    if (auto* s = Settings::inst()) {
      s->changed.connect(this, [this](const std::string& key) {
        if (key != "mute_all" && key != "mute_voice" && key != "voice_volume") return;
        const double v = Settings::inst() ? Settings::inst()->volume("voice") : 0.0;
        if (v <= 0)
          stop();
        else
          _apply_volume();
      });
    }
  }
}

void Voice::_apply_volume() {
  const double v = Settings::inst() ? Settings::inst()->volume("voice") : 0.0;
  // Half volume, 0.5, becomes about -6 dB; zero is skipped because its logarithm is minus
  // infinity.
  if (player && v > 0) player->set_volume_db(float(20.0 * std::log10(v)));
}

void Voice::_end_current(VoiceState state) {
  if (_sounding == 0) return;
  const std::uint64_t t = _sounding;
  // Cleared before the signal goes out, so a listener that calls play or stop finds nothing
  // sounding and the ticket is not reported finished twice.
  _sounding = 0;
  line_state.emit(t, state);
}

std::string Voice::line_url(const engine::Json& entry, const std::string& line_id) {
  if (!entry.is_object()) return {};
  const engine::Json* dir = engine::jfind(entry, "dir");
  const engine::Json* lines = engine::jfind(entry, "lines");
  if (!dir || !dir->is_string() || !lines || !lines->is_object()) return {};
  const engine::Json* ver = engine::jfind(*lines, line_id);
  if (!ver) return {};
  auto d = safe_segment(dir->get<std::string>());
  auto id = safe_segment(line_id);
  auto v = safe_segment(version_text(*ver));
  if (!d || !id || !v) return {};
  return "/static/voice/" + *d + "/" + *id + ".ogg?v=" + *v;
}

std::uint64_t Voice::play(const std::string& speaker, const std::string& line_id) {
  stop();
  const std::uint64_t ticket = _want;  // stop() moved the counter; the play takes the next
  const double v = Settings::inst() ? Settings::inst()->volume("voice") : 0.0;
  // A muted play returns a number without storing it: from _want 0, stop makes it 1 and ticket 2
  // is returned; the next audible play stops at 2 and takes 3, so no number repeats.
  if (v <= 0) {
    line_state.emit(ticket + 1, VoiceState::not_played);
    return ticket + 1;
  }
  ++_want;
  engine::spawn(this, _play(_want, speaker, line_id));
  return _want;
}

void Voice::stop() {
  // Moved even when nothing sounds, since a request still loading is cancelled only by this
  // change.
  ++_want;
  if (player && player->playing()) player->stop();
  _end_current(VoiceState::finished);
}

engine::Task<void> Voice::_load_manifest() {
  if (_loading) {
    while (_loading) co_await engine::next_frame();
    co_return;
  }
  _loading = true;
  ++_manifest_loads;
  engine::Json got;
  if (Api* api = Api::inst()) {
    auto f = api->fetch_json(MANIFEST_URL);
    got = co_await f;
  }
  // A failed load is stored as an empty object too, so _play finds a manifest and does not ask
  // again.
  _manifest = got.is_object() ? got : engine::Json::object();
  _loading = false;
}

// The strings are taken by value because the coroutine can outlive the caller's arguments.
engine::Task<void> Voice::_play(std::uint64_t ticket, std::string speaker, std::string line_id) {
  auto give_up = [this, ticket] { line_state.emit(ticket, VoiceState::not_played); };
  if (!_manifest) co_await _load_manifest();
  const engine::Json* entry = _manifest ? engine::jfind(*_manifest, speaker) : nullptr;
  const std::string url = entry ? line_url(*entry, line_id) : std::string();
  if (url.empty() || _want != ticket) {
    give_up();
    co_return;
  }
  Api* api = Api::inst();
  if (!api) {
    give_up();
    co_return;
  }
  auto f = api->fetch(url);
  std::string bytes = co_await f;
  if (_want != ticket || bytes.empty()) {
    give_up();
    co_return;
  }
  auto decoded = engine::WorkerPool::shared().submit(this, [bytes = std::move(bytes)]() mutable {
    return engine::DecodedStream::from_bytes(engine::Codec::vorbis, std::move(bytes), false);
  });
  std::shared_ptr<engine::DecodedStream> stream = co_await decoded;
  if (_want != ticket || !stream) {
    give_up();
    co_return;
  }
  player->set_stream(stream);
  _apply_volume();
  player->play();
  _sounding = ticket;
  std::cout << "[voice] " << speaker << " \xC2\xB7 " << line_id << std::endl;
  line_state.emit(ticket, VoiceState::started);
}

}  // namespace nadrel
