#include "engine/platform/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
// X.h names a constant of its own CursorShape; ours is the enum.
#undef CursorShape

#include <dlfcn.h>

#include <algorithm>
#include <string_view>

namespace engine {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Full screen on an X server is a request to the window manager. With none running (a bare or
// virtual X server) nobody acts on it: the window keeps its size while SDL reports the screen's,
// and every frame is drawn for a surface that is not there. There the window is moved and sized
// over the display by hand. libX11 is the one SDL loaded; its calls are looked up, not linked.
struct X11 {
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetWindowProperty = int (*)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                    unsigned long*, unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  using MoveResizeWindow = int (*)(Display*, ::Window, int, int, unsigned, unsigned);
  using Flush = int (*)(Display*);
  InternAtom intern_atom = nullptr;
  GetWindowProperty get_window_property = nullptr;
  Free free = nullptr;
  MoveResizeWindow move_resize = nullptr;
  Flush flush = nullptr;
  bool ok = false;

  static const X11& get() {
    static const X11 x = [] {
      X11 r;
      void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
      if (!lib) return r;
      r.intern_atom = reinterpret_cast<InternAtom>(dlsym(lib, "XInternAtom"));
      r.get_window_property = reinterpret_cast<GetWindowProperty>(dlsym(lib, "XGetWindowProperty"));
      r.free = reinterpret_cast<Free>(dlsym(lib, "XFree"));
      r.move_resize = reinterpret_cast<MoveResizeWindow>(dlsym(lib, "XMoveResizeWindow"));
      r.flush = reinterpret_cast<Flush>(dlsym(lib, "XFlush"));
      r.ok = r.intern_atom && r.get_window_property && r.free && r.move_resize && r.flush;
      return r;
    }();
    return x;
  }
};

// The X display and window of an SDL window on the x11 driver, when no window manager runs there.
bool x11_without_window_manager(SDL_Window* w, Display*& display, ::Window& xwin) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  const X11& x = X11::get();
  if (!x.ok) return false;
  display = info.info.x11.display;
  xwin = info.info.x11.window;
  // A window manager that follows the common desktop conventions names itself on the root window.
  const Atom check = x.intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == 0) return true;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = x.get_window_property(display, DefaultRootWindow(display), check, 0, 1, False,
                                           AnyPropertyType, &type, &format, &items, &after, &data);
  if (data) x.free(data);
  return status != Success || items == 0;
}
#endif

}  // namespace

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
  // Everything is drawn in order, with no depth test: a depth buffer would only take memory (about
  // 2 MB at 1280x720). See driver_environment.h for what the software rasteriser needs then.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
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
  const int interval = o.vsync == VSync::on ? 1 : 0;
  w->_vsync_accepted = SDL_GL_SetSwapInterval(interval) == 0 && SDL_GL_GetSwapInterval() == interval &&
                       interval == 1;
  w->_id = SDL_GetWindowID(w->_window);
  const char* driver = SDL_GetCurrentVideoDriver();
  w->_finish_after_swap = driver && std::string_view(driver) == "offscreen";
  w->_finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
  w->_title = o.title;
  w->_mode = o.mode;
  w->_reported_width = w->width();
  w->_reported_height = w->height();
  w->set_min_size(o.min_width, o.min_height);
  w->_focused = (SDL_GetWindowFlags(w->_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  return w;
}

Window::~Window() {
  for (SDL_Cursor* c : _cursors)
    if (c) SDL_FreeCursor(c);
  if (_context) SDL_GL_DeleteContext(_context);
  if (_window) SDL_DestroyWindow(_window);
}

void Window::set_title(const std::string& title) {
  _title = title;
  SDL_SetWindowTitle(_window, title.c_str());
}

void Window::set_cursor_shape(CursorShape shape) {
  if (shape == CursorShape::inherit) shape = CursorShape::arrow;
  if (shape == _cursor_shape) return;
  _cursor_shape = shape;
  const int i = static_cast<int>(shape);
  if (!_cursors[i]) {
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    switch (shape) {
      case CursorShape::pointing_hand: id = SDL_SYSTEM_CURSOR_HAND; break;
      case CursorShape::resize_h: id = SDL_SYSTEM_CURSOR_SIZEWE; break;
      case CursorShape::resize_v: id = SDL_SYSTEM_CURSOR_SIZENS; break;
      default: break;
    }
    _cursors[i] = SDL_CreateSystemCursor(id);
  }
  if (_cursors[i]) SDL_SetCursor(_cursors[i]);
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
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(_window, &x, &y);
  SDL_GetWindowSize(_window, &w, &h);
  if (SDL_SetWindowFullscreen(_window, mode == WindowMode::fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    return;
  _mode = mode;
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = nullptr;
  ::Window xwin = 0;
  if (!x11_without_window_manager(_window, display, xwin)) return;
  const X11& x11 = X11::get();
  if (mode == WindowMode::fullscreen) {
    _windowed_place = {x, y, w, h};
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(_window)), &bounds) != 0) return;
    x11.move_resize(display, xwin, bounds.x, bounds.y, unsigned(bounds.w), unsigned(bounds.h));
  } else if (_windowed_place.w > 0 && _windowed_place.h > 0) {
    x11.move_resize(display, xwin, _windowed_place.x, _windowed_place.y, unsigned(_windowed_place.w),
                    unsigned(_windowed_place.h));
  }
  x11.flush(display);
#else
  (void)x, (void)y, (void)w, (void)h;
#endif
}

void Window::toggle_fullscreen() {
  set_mode(_mode == WindowMode::fullscreen ? WindowMode::windowed : WindowMode::fullscreen);
}

void Window::swap_buffers() {
  SDL_GL_SwapWindow(_window);
  // The offscreen driver's swap presents nothing, so nothing ever makes a software GL driver run
  // the frame's commands: they pile up (memory grew by tens of MB a second). Finish each frame.
  if (_finish_after_swap && _finish) _finish();
}

bool Window::make_current() { return SDL_GL_MakeCurrent(_window, _context) == 0; }

bool Window::release_current() { return SDL_GL_MakeCurrent(_window, nullptr) == 0; }

void Window::forget_thread() { SDL_TLSCleanup(); }

bool Window::handle_event(const SDL_Event& e) {
  if (e.type != SDL_WINDOWEVENT || e.window.windowID != _id) return false;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      report_size();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      exposed.emit();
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
