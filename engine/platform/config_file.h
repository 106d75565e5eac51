#pragma once
// A configuration file: named sections, each holding keys in the order they were first set, each
// key holding one typed value (null, bool, integer, real number, string, list, dictionary or byte
// array, nested freely) as a Json. The settings file and the remembered login are ConfigFiles.
//
// A ConfigFile is a plain value: it touches the disk only in load and save, and several handles
// on one file see each other's changes only by loading again. Saving is atomic (files.h), and a
// load that fails leaves both the file on disk and the content in memory as they were. Nothing
// here throws, whatever bytes a file holds.
//
// The text format, one entry per line:
//
//     ; a comment (also "#")
//     [options]
//     theme = "default"
//     ui_scale = 100
//     "a key with blanks" = [1, 2.5, null]
//
// A section line is the name in brackets; a key line is the name, "=" and the value as compact
// JSON. Names made only of letters, digits and "_.-/" stand bare; any other name is written as a
// JSON string. Values that JSON cannot hold as they are ride as small tagged objects with the key
// "$" so that every value reads back exactly as it was set:
//     {"$":"bytes","v":"<base64>"}     a byte array
//     {"$":"num","v":"nan"}            a real number that is not finite ("nan", "inf", "-inf")
//     {"$":"str","v":"<base64>"}       a string that is not valid UTF-8
//     {"$":"dict","v":[[k,v],...]}     a dictionary with a "$" key or a key that is not valid UTF-8
// Integers read back as signed 64-bit numbers where they fit. Byte arrays lose any subtype.
//
// The encrypted file is the text above sealed with AES-256-GCM: the 8 bytes "NADRELE1", then the
// 12-byte nonce, the 16-byte tag and the ciphertext; the key is the SHA-256 of the pass and the
// 8 header bytes are authenticated too. A wrong pass, or a changed or cut file, fails to load.
#include "engine/platform/files.h"
#include "engine/platform/json.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ConfigFile {
 public:
  static constexpr std::string_view ENCRYPTED_MAGIC = "NADRELE1";
  // Deeper nesting of lists and dictionaries is refused when saving and loading.
  static constexpr int MAX_DEPTH = 200;

  // The value stored under the key, or `def` when the section or the key is missing.
  Json get_value(std::string_view section, std::string_view key, const Json& def = nullptr) const;
  // Stores the value (a null is stored as a null, not an erase), creating the section as needed.
  void set_value(std::string_view section, std::string_view key, Json value);

  bool has_section(std::string_view section) const;
  bool has_key(std::string_view section, std::string_view key) const;
  // A section stays, possibly empty, when its last key goes.
  void erase_section_key(std::string_view section, std::string_view key);
  void erase_section(std::string_view section);
  void clear();

  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;
  // The whole section as a dictionary (empty when missing).
  Json get_section(std::string_view section) const;
  // Replaces the whole section with the keys of a dictionary; false (and no change) for anything
  // that is not a dictionary.
  bool replace_section(std::string_view section, const Json& values);

  FileResult load(const std::filesystem::path& path);
  FileResult save(const std::filesystem::path& path) const;
  FileResult load_encrypted_pass(const std::filesystem::path& path, std::string_view pass);
  FileResult save_encrypted_pass(const std::filesystem::path& path, std::string_view pass) const;

  // The text form alone, for callers that keep it elsewhere. from_text replaces the content
  // only when the whole text reads; to_text fails for a name that is not valid UTF-8 or a value
  // nested past MAX_DEPTH.
  FileResult from_text(std::string_view text);
  FileResult to_text(std::string& out) const;

 private:
  Json _sections = Json::object();  // section name -> dictionary of key -> value
};

}  // namespace engine
