#pragma once
// Voice plays the recorded lines of non-player characters, bosses, quest givers, story scrolls
// and the story scene, one at a time: a new line cuts off the one before, and a line whose
// download ends after a newer request or a stop is dropped. Lines are Ogg Vorbis files listed in
// the server's manifest ("/static/voice/manifest.json": speaker → {dir, lines: {id: version}}),
// fetched as "/static/voice/<dir>/<id>.ogg?v=<version>" with every part percent-encoded; a part
// that is empty, "." or ".." plays nothing.
//
// `play` gives each request a ticket and reports it on `line_state`: started when the line
// sounds, finished when it ended or was cut off, not_played when it never will (volume 0, no
// manifest, unknown speaker or line, failed download or decoding, or a newer request first).
//
// Lifetime: the HUD's child `voice`, as long as the world screen. Main thread only.
#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace engine {
class AudioPlayer;
}

namespace nadrel {

enum class VoiceState { started, finished, not_played };

class Voice : public engine::Node {
 public:
  static constexpr const char* MANIFEST_URL = "/static/voice/manifest.json";

  Voice();

  // Starts the line, replacing whatever plays; the download runs on; callers do not wait.
  // Returns the request's ticket.
  std::uint64_t play(const std::string& speaker, const std::string& line_id);
  // Stops the line that plays and cancels every play still downloading.
  void stop();

  // The line's address from a manifest entry, or empty when a part is unusable.
  static std::string line_url(const engine::Json& entry, const std::string& line_id);

  engine::AudioPlayer* player = nullptr;
  // (ticket, state) for every play.
  engine::Signal<std::uint64_t, VoiceState> line_state;
  // The manifest once loaded (an empty object after a failed load); none before.
  const std::optional<engine::Json>& manifest() const { return _manifest; }
  std::uint64_t want() const { return _want; }
  // Manifest downloads asked for so far.
  int manifest_loads() const { return _manifest_loads; }

 protected:
  void _enter_tree() override;

 private:
  engine::Task<void> _play(std::uint64_t ticket, std::string speaker, std::string line_id);
  engine::Task<void> _load_manifest();
  void _apply_volume();
  void _end_current(VoiceState state);
  std::optional<engine::Json> _manifest;
  bool _loading = false;
  int _manifest_loads = 0;
  std::uint64_t _want = 0;
  std::uint64_t _sounding = 0;  // the ticket that plays now, 0 for none
  bool _hooked = false;
};

}  // namespace nadrel
