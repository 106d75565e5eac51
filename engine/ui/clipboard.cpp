/*
 * Moves text through replaceable callbacks, or else through SDL with a process-wide string behind
 * it.
 */
#include "engine/ui/clipboard.h"

#include <SDL.h>

namespace engine {

namespace {
struct Backend {
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
  std::string memory;
};
Backend& backend() {
  static Backend b;
  return b;
}
}  // namespace

std::string Clipboard::get() {
  Backend& b = backend();
  if (b.get) return b.get();
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText()) {
    char* t = SDL_GetClipboardText();
    std::string out = t ? t : "";
    // SDL hands over a buffer the caller must free, so it is copied first.
    SDL_free(t);
    return out;
  }
  return b.memory;
}

void Clipboard::set(const std::string& text) {
  Backend& b = backend();
  if (b.set) return b.set(text);
  // Kept even when SDL is running, so get() has something to return when SDL holds no text.
  b.memory = text;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(text.c_str());
}

void Clipboard::set_backend(std::function<std::string()> get, std::function<void(const std::string&)> set) {
  backend().get = std::move(get);
  backend().set = std::move(set);
}

}  // namespace engine
