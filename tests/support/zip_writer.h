#pragma once
// Builds small zip archives in memory (entries stored, not compressed) for tests of content packs:
// the archive format PhysicsFS reads, written without any outside tool.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class ZipWriter {
 public:
  void add(std::string name, std::string bytes) { _entries.emplace_back(std::move(name), std::move(bytes)); }
  std::string bytes() const;

 private:
  std::vector<std::pair<std::string, std::string>> _entries;
};

// An archive of (name, bytes) pairs in one call.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace testing_support
