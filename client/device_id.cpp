#include "client/device_id.h"

#include "engine/platform/crypto.h"
#include "engine/platform/files.h"
#include "engine/platform/user_dir.h"

#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace nadrel {
namespace {

std::function<std::string()>& source() {
  static std::function<std::string()> fn;
  return fn;
}

std::string trimmed(std::string s) {
  const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

std::string read_small(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::string text;
  text.resize(256);
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(std::size_t(in.gcount()));
  return trimmed(std::move(text));
}

std::string platform_id() {
#if defined(__linux__)
  for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::string id = read_small(p);
    if (!id.empty()) return id;
  }
#endif
  const std::filesystem::path kept = engine::user_data_dir() / "device_id";
  if (std::string id = read_small(kept); !id.empty()) return id;
  if (auto bytes = engine::random_bytes(16)) {
    std::string id = engine::hex_lower(*bytes);
    engine::files::write_atomic(kept, id + "\n", 0600);
    return id;
  }
  return "nadrel-device";
}

}  // namespace

std::string device_unique_id() {
  if (source()) {
    std::string id = source()();
    if (!id.empty()) return id;
  }
  return platform_id();
}

void set_device_id_source(std::function<std::string()> fn) { source() = std::move(fn); }

}  // namespace nadrel
