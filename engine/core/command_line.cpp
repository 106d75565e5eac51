/*
 * Keeps one process-wide copy of the arguments, which either set() overload replaces and the
 * getters read without a lock.
 */
#include "engine/core/command_line.h"

#include <algorithm>

namespace engine {
namespace {

struct Args {
  std::string program;
  std::vector<std::string> all;
};

Args& args() {
  static Args* a = new Args;
  return *a;
}

}  // namespace

void CommandLine::set(int argc, const char* const* argv) {
  Args& a = args();
  a.program = argc > 0 && argv && argv[0] ? argv[0] : "";
  a.all.clear();
  for (int i = 1; i < argc; ++i) a.all.emplace_back(argv[i] ? argv[i] : "");
}

void CommandLine::set(std::vector<std::string> list) { args().all = std::move(list); }

const std::vector<std::string>& CommandLine::all_args() { return args().all; }

std::vector<std::string> CommandLine::user_args() {
  const auto& all = args().all;
  auto sep = std::find(all.begin(), all.end(), "--");
  if (sep == all.end()) return {};
  // With "a", "--", "b", "--" this gives "b", "--": only the first separator is dropped, and one
  // at the very end leaves an empty list.
  return std::vector<std::string>(sep + 1, all.end());
}

const std::string& CommandLine::program() { return args().program; }

}  // namespace engine
