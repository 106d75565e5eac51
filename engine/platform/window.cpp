#include "engine/platform/window.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace engine {

std::unique_ptr<Window> Window::create(const WindowOptions& o, std::string& error) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    error = "video is not initialised";
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.visibility == WindowVisibility::hidden) flags |= SDL_WINDOW_HIDDEN;
  if (o.mode == WindowMode::fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  std::unique_ptr<Window> w(new Window());
  w->_window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(1, o.width), std::max(1, o.height), flags);
  if (!w->_window) {
    error = SDL_GetError();
    return nullptr;
  }
  w->_context = SDL_GL_CreateContext(w->_window);
  if (!w->_context) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->_window, w->_context);
  SDL_GL_SetSwapInterval(o.vsync == VSync::on ? 1 : 0);
  w->_id = SDL_GetWindowID(w->_window);
  w->_title = o.title;
  w->_mode = o.mode;
  w->_reported_width = w->width();
  w->_reported_height = w->height();
  w->set_min_size(o.min_width, o.min_height);
  w->_focused = (SDL_GetWindowFlags(w->_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  return w;
}

Window::~Window() {
  if (_context) SDL_GL_DeleteContext(_context);
  if (_window) SDL_DestroyWindow(_window);
}

void Window::set_title(const std::string& title) {
  _title = title;
  SDL_SetWindowTitle(_window, title.c_str());
}

void Window::set_min_size(int width, int height) {
  _min_width = std::max(0, width);
  _min_height = std::max(0, height);
  SDL_SetWindowMinimumSize(_window, std::max(1, _min_width), std::max(1, _min_height));
  // A window already smaller than the new minimum grows to it.
  int w = this->width(), h = this->height();
  if (w < _min_width || h < _min_height) {
    SDL_SetWindowSize(_window, std::max(w, _min_width), std::max(h, _min_height));
  }
  report_size();
}

void Window::set_size(int width, int height) {
  SDL_SetWindowSize(_window, std::max({1, width, _min_width}), std::max({1, height, _min_height}));
  // Some drivers (offscreen among them) send no event for a size set by the program.
  report_size();
}

void Window::report_size() {
  int w = this->width(), h = this->height();
  if (w == _reported_width && h == _reported_height) return;
  _reported_width = w;
  _reported_height = h;
  resized.emit(pixel_width(), pixel_height());
}

int Window::width() const {
  int w = 0;
  SDL_GetWindowSize(_window, &w, nullptr);
  return w;
}

int Window::height() const {
  int h = 0;
  SDL_GetWindowSize(_window, nullptr, &h);
  return h;
}

int Window::pixel_width() const {
  int w = 0;
  SDL_GL_GetDrawableSize(_window, &w, nullptr);
  return w > 0 ? w : width();
}

int Window::pixel_height() const {
  int h = 0;
  SDL_GL_GetDrawableSize(_window, nullptr, &h);
  return h > 0 ? h : height();
}

float Window::display_scale() const {
  int w = width();
  if (w <= 0) return 1.0f;
  return std::max(1.0f, float(pixel_width()) / float(w));
}

void Window::set_mode(WindowMode mode) {
  if (mode == _mode) return;
  if (SDL_SetWindowFullscreen(_window, mode == WindowMode::fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) ==
      0) {
    _mode = mode;
  }
}

void Window::toggle_fullscreen() {
  set_mode(_mode == WindowMode::fullscreen ? WindowMode::windowed : WindowMode::fullscreen);
}

void Window::swap_buffers() { SDL_GL_SwapWindow(_window); }

void Window::make_current() { SDL_GL_MakeCurrent(_window, _context); }

bool Window::handle_event(const SDL_Event& e) {
  if (e.type != SDL_WINDOWEVENT || e.window.windowID != _id) return false;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      report_size();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (!_focused) {
        _focused = true;
        focus_entered.emit();
      }
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (_focused) {
        _focused = false;
        focus_exited.emit();
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace engine
