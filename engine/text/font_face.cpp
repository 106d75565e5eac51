/*
 * Opens font bytes with FreeType, held either in a string or in a file mapping, and makes sized
 * instances from them on request. from_bytes and from_file each fill one kind of storage and hand
 * over to open, which makes the face used for queries and reads the family, colour flag and weight
 * range. instance opens a further FreeType face over the same bytes for each new key, so the bytes
 * must stay in place and outlive those faces.
 */
#include "engine/text/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <system_error>

namespace engine {

namespace {

constexpr FT_ULong WEIGHT_TAG = FT_MAKE_TAG('w', 'g', 'h', 't');

// One FreeType library for the process, alive while any face is. Faces are made by one thread at a
// time (start-up's font thread, joined before the main thread makes any), which is what FreeType
// asks of a shared library object.
std::shared_ptr<void> shared_library() {
  // Weak, so this static does not itself keep FreeType running: when the last holder lets go the
  // library shuts down, and the next call starts it afresh.
  static std::weak_ptr<void> weak;
  if (auto lib = weak.lock()) return lib;
  FT_Library raw = nullptr;
  if (FT_Init_FreeType(&raw) != 0) return nullptr;
  std::shared_ptr<void> lib(raw, [](void* p) { FT_Done_FreeType(static_cast<FT_Library>(p)); });
  weak = lib;
  return lib;
}

std::atomic<uint64_t> next_face_id{1};

}  // namespace

const unsigned char* FontFace::data() const {
  return static_cast<const unsigned char*>(_mapped ? _mapped : static_cast<const void*>(_bytes.data()));
}

size_t FontFace::size() const { return _mapped ? _mapped_size : _bytes.size(); }

FontFaceResult FontFace::from_bytes(std::string bytes, int face_index, std::string source) {
  if (bytes.empty()) return {nullptr, source + ": empty font file"};
  std::shared_ptr<FontFace> face(new FontFace());
  face->_bytes = std::move(bytes);
  face->_source = std::move(source);
  // The bytes reach their final place before open takes their address: FreeType reads them there
  // without copying, and moving a short string later could change that address.
  return open(std::move(face), face_index);
}

FontFaceResult FontFace::from_file(const std::filesystem::path& path, int face_index) {
  const std::string source = path.string();
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {nullptr, source + ": cannot open"};
  struct stat st {};
  // A directory can be opened read-only too, so only regular files go on.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {nullptr, source + ": cannot open"};
  }
  const auto size = static_cast<uintmax_t>(st.st_size);
  if (size > MAX_FILE_BYTES) {
    ::close(fd);
    return {nullptr, source + ": too big for a font"};
  }
  // mmap refuses a length of zero, so an empty file is caught first and gets its own message.
  if (size == 0) {
    ::close(fd);
    return {nullptr, source + ": empty font file"};
  }
  // The mapping stays valid after the descriptor is closed, so the destructor has only to unmap
  // it.
  void* mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) {
    // Some file systems cannot map: read the file whole, in one read.
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank since fstat ends the read early, which counts as a failure.
    if (!in || static_cast<uintmax_t>(in.gcount()) != size) return {nullptr, source + ": read failed"};
    return from_bytes(std::move(bytes), face_index, source);
  }
  std::shared_ptr<FontFace> face(new FontFace());
  // Once these two are set the destructor releases the mapping, even when open fails.
  face->_mapped = mapped;
  face->_mapped_size = size_t(size);
  face->_source = source;
  return open(std::move(face), face_index);
}

FontFaceResult FontFace::open(std::shared_ptr<FontFace> face, int face_index) {
  // FreeType takes a negative index as a question about the format, not as a face to load.
  if (face_index < 0) return {nullptr, face->_source + ": negative face index"};
  auto library = shared_library();
  if (!library) return {nullptr, "FreeType did not start"};
  face->_library = library;
  face->_face_index = face_index;
  FT_Face ft = nullptr;
  FT_Error err = FT_New_Memory_Face(static_cast<FT_Library>(library.get()),
                                    reinterpret_cast<const FT_Byte*>(face->data()),
                                    static_cast<FT_Long>(face->size()), face_index, &ft);
  if (err != 0 || ft == nullptr) {
    return {nullptr, face->_source + ": not a font FreeType can read (error " + std::to_string(err) + ")"};
  }
  // Stored before the remaining checks, so an early return still frees it through the destructor.
  face->_face = ft;
  if (!FT_IS_SCALABLE(ft) && ft->num_fixed_sizes <= 0) {
    return {nullptr, face->_source + ": the face has neither outlines nor bitmap strikes"};
  }
  face->_family = ft->family_name ? ft->family_name : "";
  face->_color = FT_HAS_COLOR(ft);
  face->_id = next_face_id++;

  FT_MM_Var* mm = nullptr;
  if (FT_HAS_MULTIPLE_MASTERS(ft) && FT_Get_MM_Var(ft, &mm) == 0) {
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
      if (mm->axis[i].tag == WEIGHT_TAG) {
        // Axis limits are 16.16 fixed point: 6553600 / 65536 gives 100. Without this axis both
        // limits stay zero, which has_weight_axis reads as none.
        face->_weight_min = static_cast<float>(mm->axis[i].minimum) / 65536.0f;
        face->_weight_max = static_cast<float>(mm->axis[i].maximum) / 65536.0f;
      }
    }
    FT_Done_MM_Var(static_cast<FT_Library>(library.get()), mm);
  }
  return {face, {}};
}

FontFace::~FontFace() {
  // Members are destroyed after this body, so _library still keeps FreeType running here; the
  // mapping goes last because the faces read from it.
  _instances.clear();  // their FreeType faces read our bytes: go first
  if (_face) FT_Done_Face(_face);
  if (_mapped) ::munmap(const_cast<void*>(_mapped), _mapped_size);
}

// Glyph index 0 is the font's missing glyph, so it means the character has no mapping.
bool FontFace::has_codepoint(char32_t c) const { return FT_Get_Char_Index(_face, c) != 0; }

FaceInstance* FontFace::instance(float size_px, float weight, float slant) {
  // NaN and infinity must stop here, as lround has no meaningful integer to give for the key.
  if (!(size_px > 0.0f) || !std::isfinite(size_px) || !std::isfinite(weight) || !std::isfinite(slant)) {
    return nullptr;
  }
  // Sizes past what any screen shows only cost memory; bound them so bad input cannot ask
  // FreeType for a glyph the size of a house.
  size_px = std::min(size_px, 1024.0f);
  // A face without the axis gets zero whatever is asked, so weights 400 and 700 share one instance
  // there.
  if (has_weight_axis() && weight > 0.0f) {
    weight = std::clamp(weight, _weight_min, _weight_max);
  } else {
    weight = 0.0f;
  }
  slant = std::clamp(slant, -1.0f, 1.0f);
  // Rounding lets nearly equal requests share an instance: 13.3 px times 64 is 851.2, so the key
  // holds 851.
  InstanceKey key{static_cast<int>(std::lround(size_px * 64.0f)), static_cast<int>(std::lround(weight)),
                  static_cast<int>(std::lround(slant * 1000.0f))};
  auto it = _instances.find(key);
  if (it != _instances.end()) return it->second.get();

  FT_Face ft = nullptr;
  // Size and variation settings are state inside a FreeType face, so each instance needs its own.
  if (FT_New_Memory_Face(static_cast<FT_Library>(_library.get()),
                         reinterpret_cast<const FT_Byte*>(data()), static_cast<FT_Long>(size()),
                         _face_index, &ft) != 0) {
    return nullptr;
  }
  // The size comes back from the key (851 / 64 = 13.296875 px), so it does not depend on which
  // nearby size was asked for first.
  auto inst = std::make_unique<FaceInstance>(ft, std::get<0>(key) / 64.0f, weight, slant);
  if (!inst->ok()) return nullptr;
  // Taken before the move empties inst; the pointer stays good as the map grows.
  FaceInstance* raw = inst.get();
  _instances.emplace(key, std::move(inst));
  return raw;
}

}  // namespace engine
