#pragma once
// The game's one window with its OpenGL 3.3 core context: title, minimum size, full screen,
// the display's scale, focus and the safe area. Made by App after SDL video is up; the GL
// context is current on the main thread for the window's whole life. Destroy everything that
// holds GL names (the renderer) before the window.

#include "engine/core/signal.h"
#include "engine/platform/cursor.h"

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

namespace engine {

enum class WindowMode { windowed, fullscreen };
enum class WindowVisibility { shown, hidden };
enum class VSync { off, on };

struct WindowOptions {
  std::string title = "Nadrel";
  int width = 1280;
  int height = 720;
  int min_width = 0;
  int min_height = 0;
  WindowMode mode = WindowMode::windowed;
  WindowVisibility visibility = WindowVisibility::shown;
  VSync vsync = VSync::on;
};

// Insets from each edge that the system covers (notches, rounded corners); 0 on desktop.
struct SafeArea {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const SafeArea&) const = default;
};

class Window {
 public:
  // Needs SDL video to be initialised; null and a message when no GL 3.3 context can be made.
  static std::unique_ptr<Window> create(const WindowOptions& options, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void set_title(const std::string& title);
  // Shows the system pointer in this shape (`inherit` is the arrow). Where the video driver has
  // no pointers (offscreen) the shape is kept and nothing else happens.
  void set_cursor_shape(CursorShape shape);
  CursorShape cursor_shape() const { return _cursor_shape; }
  const std::string& title() const { return _title; }
  void set_min_size(int width, int height);
  int min_width() const { return _min_width; }
  int min_height() const { return _min_height; }
  void set_size(int width, int height);
  // Size in window units, and the drawable in pixels (larger on high-density displays).
  int width() const;
  int height() const;
  int pixel_width() const;
  int pixel_height() const;
  // Drawable pixels per window unit, at least 1.
  float display_scale() const;
  void set_mode(WindowMode mode);
  WindowMode mode() const { return _mode; }
  void toggle_fullscreen();
  bool has_focus() const { return _focused; }
  SafeArea safe_area() const { return {}; }

  // Whether the system took the swap interval asked for (vsync on or off as the options said).
  // Taken is not the same as in effect: some drivers accept it and still do not wait.
  bool vsync_accepted() const { return _vsync_accepted; }
  // Whether the window's picture lives only in our own memory (the offscreen driver): no display
  // server shows it, so nothing can spoil it behind our back.
  bool drawn_in_memory_only() const { return _finish_after_swap; }

  void swap_buffers();
  // Makes the window's GL context current on the calling thread; false when the driver refuses.
  bool make_current();
  // Leaves the calling thread without a current context, so that another thread may take it.
  bool release_current();
  // A thread of ours (not made by SDL) that made a context current calls this before it ends: SDL
  // keeps what is current per thread, and frees it by itself only for the threads it made.
  static void forget_thread();

  // The new size in pixels, whenever the window changes size.
  Signal<int, int> resized;
  Signal<> focus_entered;
  Signal<> focus_exited;
  // The system lost what the window showed (uncovered, restored, moved to another screen) and
  // needs it drawn again, even where nothing in the picture changed.
  Signal<> exposed;

  // App forwards window events here; true when the event was this window's.
  bool handle_event(const SDL_Event& event);

  SDL_Window* sdl_window() const { return _window; }
  uint32_t id() const { return _id; }

 private:
  Window() = default;
  // Emits `resized` when the size differs from the last one reported.
  void report_size();

  SDL_Window* _window = nullptr;
  void* _context = nullptr;
  uint32_t _id = 0;
  std::string _title;
  CursorShape _cursor_shape = CursorShape::arrow;
  SDL_Cursor* _cursors[5] = {};  // one per CursorShape
  int _min_width = 0;
  int _min_height = 0;
  WindowMode _mode = WindowMode::windowed;
  bool _focused = false;
  int _reported_width = 0;
  int _reported_height = 0;
  bool _vsync_accepted = false;
  bool _finish_after_swap = false;
  void (*_finish)() = nullptr;
  // Where the window was before full screen, for a display without a window manager.
  struct Place {
    int x = 0, y = 0, w = 0, h = 0;
  } _windowed_place;
};

}  // namespace engine
