// What the update check reads from outside: the server's manifest, the "installed.json" record in
// the update folder, and the entries of a downloaded pack. The input is a script, one line each:
// "m" + JSON a manifest, "i" + text an installed record, "p" + hex the bytes of a pack to mount.
// A manifest's pack path is taken only when it is one plain path on the server's own origin; an
// installed record gives a build of 0 or more and a digest that is empty or well formed; no pack
// entry is ever listed under a name that could leave the packaged folder.
#include "fuzz/fuzz_lines.h"
#include "tests/support/temp_dir.h"

#include "client/boot.h"
#include "client/patch.h"
#include "client/platform_family.h"
#include "engine/platform/data_files.h"
#include "engine/platform/files.h"
#include "engine/platform/json.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const testing_support::TempDir& folder() {
  static const testing_support::TempDir dir;
  return dir;
}

void check_manifest(std::string_view text) {
  auto doc = engine::json_parse(text);
  if (!doc) return;
  auto info = nadrel::VersionInfo::from_json(*doc);
  if (!info) return;
  if (nadrel::Boot::pck_path_ok(info->pck)) {
    const std::string& p = info->pck;
    fuzzing::check(p.size() > 1 && p[0] == '/' && p[1] != '/', "a pack path that is not one path on the origin");
    // After one leading "/" the text is a path on the origin ("@" there names no other host).
    fuzzing::check(p.find('\\') == std::string::npos, "a pack path naming another place");
    for (char c : p) fuzzing::check(static_cast<unsigned char>(c) > 32 && c != 127, "a pack path with blanks");
  }
  for (auto family : {nadrel::PlatformFamily::windows, nadrel::PlatformFamily::macos,
                      nadrel::PlatformFamily::linux_desktop, nadrel::PlatformFamily::android,
                      nadrel::PlatformFamily::ios}) {
    nadrel::Boot::decide(family, 5, *info, false);
    nadrel::Boot::decide(family, 5, *info, true);
  }
}

void check_installed(std::string_view text) {
  const auto dir = folder().path() / "update";
  engine::files::make_dirs(dir);
  engine::files::write_atomic(dir / nadrel::Patch::INSTALLED_FILE, text);
  const nadrel::InstalledPack pack = nadrel::Patch::read_installed(dir);
  fuzzing::check(pack.build >= 0, "an installed record with a negative build");
  fuzzing::check(pack.sha256.empty() || nadrel::Patch::digest_valid(pack.sha256),
                 "an installed record with a malformed digest");
  nadrel::Patch::installed_intact(dir, pack);
}

void walk(const std::string& dir, int depth) {
  if (depth > 4) return;
  for (const engine::DirEntry& e : engine::data_files::list(dir)) {
    const std::string name = dir.empty() ? e.name : dir + "/" + e.name;
    fuzzing::check(engine::data_files::valid_name(name), "a pack entry listed under a name that leaves the folder");
    if (e.kind == engine::EntryKind::dir) {
      walk(name, depth + 1);
    } else {
      engine::data_files::read(name);
    }
  }
}

void check_pack(std::string_view hex) {
  const auto pack = folder().path() / "game.pck";
  engine::files::write_atomic(pack, fuzzing::from_hex(hex));
  if (engine::data_files::mount_pack(pack).ok) {
    walk("data", 0);
    walk("", 3);
    engine::data_files::read("../outside.txt");
    engine::data_files::unmount_pack(pack);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::data_files::set_packaged_dir(folder().path() / "packaged");
  fuzzing::FuzzLines lines(data, size);
  int n = 0;
  while (auto line = lines.next()) {
    if (line->empty() || ++n > 16) continue;
    const std::string_view arg = line->substr(1);
    switch ((*line)[0]) {
      case 'm':
        check_manifest(arg);
        break;
      case 'i':
        check_installed(arg);
        break;
      case 'p':
        check_pack(arg);
        break;
      default:
        break;
    }
  }
  engine::data_files::unmount_all_packs();
  return 0;
}
