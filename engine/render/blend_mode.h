#pragma once
// How a drawn colour combines with what is already in the target. Every shader writes
// premultiplied colour; `premultiplied` means the colour it computed already is, so it is
// not multiplied by alpha again.

namespace engine {

enum class BlendMode { mix, add, multiply, premultiplied };

}  // namespace engine
