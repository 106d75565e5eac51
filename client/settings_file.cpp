#include "client/settings_file.h"

#include "engine/platform/user_dir.h"

#include <functional>
#include <mutex>
#include <utility>

namespace nadrel {

namespace {

std::mutex& file_mutex() {
  static std::mutex m;
  return m;
}

// Loads the file for a change. A file that exists but does not read is copied aside first: the
// write that follows would otherwise replace it with only the caller's section.
engine::ConfigFile load_for_change(const std::filesystem::path& file) {
  engine::ConfigFile cfg;
  if (!engine::files::exists(file)) return cfg;
  engine::FileResult r = cfg.load(file);
  if (!r.ok) {
    engine::files::copy_file(file, file.parent_path() / SettingsFile::DAMAGED_NAME);
    cfg.clear();
  }
  return cfg;
}

engine::FileResult change(const std::function<bool(engine::ConfigFile&)>& edit,
                          engine::ConfigFile* out_file) {
  std::lock_guard<std::mutex> lock(file_mutex());
  const std::filesystem::path file = SettingsFile::path();
  engine::ConfigFile cfg = load_for_change(file);
  if (!edit(cfg)) return engine::FileResult::failure("settings: the new values are not a dictionary");
  engine::FileResult r = cfg.save(file);
  if (out_file) *out_file = std::move(cfg);
  return r;
}

}  // namespace

std::filesystem::path SettingsFile::path() { return engine::user_data_dir() / FILE_NAME; }

engine::ConfigFile SettingsFile::read_all() {
  std::lock_guard<std::mutex> lock(file_mutex());
  engine::ConfigFile cfg;
  const std::filesystem::path file = path();
  if (engine::files::exists(file) && !cfg.load(file).ok) cfg.clear();
  return cfg;
}

engine::Json SettingsFile::read_section(std::string_view section) { return read_all().get_section(section); }

engine::FileResult SettingsFile::replace_section(std::string_view section, const engine::Json& values,
                                                 engine::ConfigFile* out_file) {
  return change([&](engine::ConfigFile& cfg) { return cfg.replace_section(section, values); }, out_file);
}

engine::FileResult SettingsFile::set_entry(std::string_view section, std::string_view key, engine::Json value,
                                           engine::ConfigFile* out_file) {
  return change(
      [&](engine::ConfigFile& cfg) {
        cfg.set_value(section, key, std::move(value));
        return true;
      },
      out_file);
}

}  // namespace nadrel
