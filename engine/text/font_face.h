#pragma once
// A loaded font file (TTF, OTF or WOFF2; one face of a collection): the bytes, a FreeType face for
// questions about the typeface, and the sized instances made from it on demand. Shared through
// std::shared_ptr by every Font that uses it; instances live as long as the face. Main thread only.
#include "engine/text/face_instance.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>

struct FT_FaceRec_;

namespace engine {

class FontFace;

struct FontFaceResult {
  std::shared_ptr<FontFace> face;  // null on failure
  std::string error;               // why, for logs; empty on success
};

class FontFace {
 public:
  // `bytes` is the whole font file; `source` names it in errors and logs (a path, say).
  static FontFaceResult from_bytes(std::string bytes, int face_index, std::string source);
  // The font file mapped into memory rather than read: only the parts the text uses (its tables,
  // the glyphs drawn) are ever loaded, so a large fallback font costs little until it is needed.
  // Falls back to reading the file where it cannot be mapped.
  static FontFaceResult from_file(const std::filesystem::path& path, int face_index);
  // Files larger than this are refused: nothing we ship or expect is that big.
  static constexpr uintmax_t MAX_FILE_BYTES = 128u * 1024u * 1024u;
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const std::string& family() const { return _family; }
  const std::string& source() const { return _source; }
  uint64_t id() const { return _id; }  // unique for the process, for cache keys
  bool is_color() const { return _color; }
  bool has_weight_axis() const { return _weight_min > 0.0f; }
  float weight_min() const { return _weight_min; }
  float weight_max() const { return _weight_max; }
  bool has_codepoint(char32_t c) const;

  // The instance for a size and variation, made on first use; null when FreeType refuses the size.
  FaceInstance* instance(float size_px, float weight, float slant);

 private:
  FontFace() = default;
  static FontFaceResult open(std::shared_ptr<FontFace> face, int face_index);
  const unsigned char* data() const;
  size_t size() const;

  using InstanceKey = std::tuple<int, int, int>;  // size in 1/64 px, weight, slant in 1/1000
  std::shared_ptr<void> _library;                 // keeps FreeType alive while any face exists
  std::string _bytes;               // the file read into memory, or
  const void* _mapped = nullptr;    // the file mapped (then _bytes is empty)
  size_t _mapped_size = 0;
  std::string _source;
  std::string _family;
  int _face_index = 0;
  FT_FaceRec_* _face = nullptr;
  uint64_t _id = 0;
  bool _color = false;
  float _weight_min = 0.0f;
  float _weight_max = 0.0f;
  std::map<InstanceKey, std::unique_ptr<FaceInstance>> _instances;
};

}  // namespace engine
