#pragma once
// Small pieces the social and account windows build their bodies from: a label or button added
// to a parent, and the text rules their fields share (trimming, cutting by characters).
//
// Free functions; no state. Main thread only (they make controls).
#include "client/ui/style.h"

#include "engine/render/color.h"
#include "engine/ui/control.h"

#include <functional>
#include <string>

namespace engine {
class Button;
class Label;
}  // namespace engine

namespace nadrel::parts {

// A label under `parent`; with `wrap` it wraps at words and takes the free width.
engine::Label* add_label(engine::Control* parent, std::string text, float size, engine::Color col, bool wrap = false);
engine::Button* add_button(engine::Control* parent, std::string text, std::function<void()> cb,
                           ButtonLook look = ButtonLook::plain);
// The text without surrounding blanks (spaces, tabs, line ends).
std::string trimmed(const std::string& s);
// The first `n` characters (code points) of a UTF-8 text.
std::string first_chars(const std::string& s, std::size_t n);

}  // namespace nadrel::parts
