// The configuration file reader on any bytes: the plain text form, a file read from disk, an
// encrypted file with a pass, and a sealed file cut short. What reads must write back to text
// that reads to the same content; a failed read leaves the content as it was.
#include "fuzz/fuzz_lines.h"
#include "tests/support/temp_dir.h"

#include "engine/platform/config_file.h"
#include "engine/platform/files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view PASS = "fuzz pass";

const testing_support::TempDir& folder() {
  static const testing_support::TempDir dir;
  return dir;
}

std::string text_of(const engine::ConfigFile& cfg) {
  std::string out;
  return cfg.to_text(out).ok ? out : std::string("<unwritable>");
}

// A file that read must survive writing out and reading back unchanged.
void check_round_trip(const engine::ConfigFile& cfg) {
  std::string first;
  if (!cfg.to_text(first).ok) return;  // names that are not UTF-8 cannot be written back
  engine::ConfigFile again;
  fuzzing::check(again.from_text(first).ok, "the text a config wrote does not read back");
  std::string second;
  fuzzing::check(again.to_text(second).ok, "a config read back from its own text cannot be written");
  fuzzing::check(first == second, "a config changed on its way through its own text");
}

void check_failed_load_keeps(const engine::ConfigFile& cfg, const std::string& before) {
  fuzzing::check(text_of(cfg) == before, "a failed load changed the content in memory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char mode = static_cast<char>(data[0]);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::filesystem::path path = folder().path() / "settings.cfg";

  engine::ConfigFile cfg;
  cfg.set_value("kept", "before", "this load");
  const std::string before = text_of(cfg);

  switch (mode % 4) {
    case 0: {
      if (cfg.from_text(bytes).ok) {
        check_round_trip(cfg);
      } else {
        check_failed_load_keeps(cfg, before);
      }
      break;
    }
    case 1: {
      engine::files::write_atomic(path, bytes);
      if (cfg.load(path).ok) {
        check_round_trip(cfg);
      } else {
        check_failed_load_keeps(cfg, before);
      }
      break;
    }
    case 2: {
      // Raw bytes as an encrypted file: nearly always refused, never mis-read.
      engine::files::write_atomic(path, bytes);
      if (cfg.load_encrypted_pass(path, PASS).ok) {
        check_round_trip(cfg);
      } else {
        check_failed_load_keeps(cfg, before);
      }
      break;
    }
    default: {
      // A real sealed file, then cut at a place the input picks: only the whole file opens.
      // The first byte picks the cut (128 and up: none); the text follows it.
      if (bytes.empty()) break;
      const auto cut_at = static_cast<unsigned char>(bytes[0]);
      engine::ConfigFile source;
      if (!source.from_text(bytes.substr(1)).ok) break;
      if (!source.save_encrypted_pass(path, PASS).ok) break;
      std::string sealed = engine::files::read_file(path).value_or(std::string());
      const std::size_t keep = cut_at >= 128 ? sealed.size() : (cut_at * 7u) % sealed.size();
      const bool cut = keep < sealed.size();
      sealed.resize(keep);
      engine::files::write_atomic(path, sealed);
      engine::ConfigFile opened;
      const bool ok = opened.load_encrypted_pass(path, PASS).ok;
      if (cut) {
        fuzzing::check(!ok, "a sealed config cut short still opened");
      } else {
        fuzzing::check(ok, "a sealed config did not open with its pass");
        fuzzing::check(text_of(opened) == text_of(source), "a sealed config opened to other content");
        engine::ConfigFile wrong;
        fuzzing::check(!wrong.load_encrypted_pass(path, "another pass").ok,
                       "a sealed config opened with a wrong pass");
      }
      break;
    }
  }
  return 0;
}
