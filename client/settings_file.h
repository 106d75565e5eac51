#pragma once
// SettingsFile is the one way into "settings.cfg" in the per-user data folder. Several writers own
// sections of that file ("options" for Settings, "keys", "pad", "chat" for the bindings and the chat
// dock, single "options" entries for a few windows); each change re-reads the file from disk,
// replaces only what the caller owns and writes the whole file back atomically, all under one
// process-wide lock, so no writer can lose what another one wrote.
//
// Lifetime: only static functions; the path is read from engine::user_data_dir() at every call, so a
// test that points the per-user folder elsewhere is followed at once. Callable from any thread.
#include "engine/platform/config_file.h"
#include "engine/platform/files.h"
#include "engine/platform/json.h"

#include <filesystem>
#include <string_view>

namespace nadrel {

class SettingsFile {
 public:
  static constexpr std::string_view FILE_NAME = "settings.cfg";
  // Where an unreadable settings file is moved before it is written over, so a damaged file is
  // kept for a look rather than silently lost.
  static constexpr std::string_view DAMAGED_NAME = "settings.cfg.bad";

  static std::filesystem::path path();

  // The whole file as it is on disk now; empty when it is missing or cannot be read.
  static engine::ConfigFile read_all();
  // One section as a dictionary; an empty dictionary when the file or the section is missing.
  static engine::Json read_section(std::string_view section);

  // Re-reads the file, replaces the whole section with the keys of `values` (a dictionary; anything
  // else changes nothing and fails) and writes the file. `out_file`, when given, receives the file's
  // new content (also when the save itself failed, so the caller can go on with it).
  static engine::FileResult replace_section(std::string_view section, const engine::Json& values,
                                            engine::ConfigFile* out_file = nullptr);
  // Re-reads the file, stores one key of a section and writes the file: for the writers that own
  // single entries of a shared section.
  static engine::FileResult set_entry(std::string_view section, std::string_view key, engine::Json value,
                                      engine::ConfigFile* out_file = nullptr);
};

}  // namespace nadrel
