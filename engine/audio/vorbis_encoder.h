#pragma once
// Encodes float stereo samples as an Ogg Vorbis file in memory. The same samples, quality and
// serial number give the same bytes, so files made at build time are reproducible.
#include <string>
#include <vector>

namespace engine {

// `interleaved` holds left, right, ... in -1..1; quality runs -0.1 .. 1.0. Empty on failure.
std::string encode_vorbis(const std::vector<float>& interleaved, int rate, float quality = 0.4f,
                          int serial = 0x4e41);

}  // namespace engine
