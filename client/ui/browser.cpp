/*
 * Opens a web address through a replaceable function if one is set, otherwise through SDL_OpenURL.
 */
#include "client/ui/browser.h"

#include <SDL.h>

#include <utility>

namespace nadrel {

namespace {

std::function<void(const std::string&)>& opener() {
  static std::function<void(const std::string&)> fn;
  return fn;
}

}  // namespace

void Browser::open(const std::string& url) {
  if (opener()) {
    opener()(url);
  } else {
    SDL_OpenURL(url.c_str());
  }
}

// Passing an empty function brings back the SDL call.
void Browser::set_opener(std::function<void(const std::string&)> open) { opener() = std::move(open); }

}  // namespace nadrel
