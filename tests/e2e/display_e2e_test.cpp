// The whole client on a real X display (a virtual X server started here, SDL's x11 driver) at
// 1280x720 and 1920x1080, windowed and full screen, against the development server. On a real
// display the window gets its size and its full-screen switch after the first frames, not before
// them as on the offscreen driver, so this is where a panel fitted too early shows. Every frame
// that shows the login panel (and, after the login, the hero selection) must have it centred on
// the screen at the interface scale. Screenshots go to the build folder for a look.
#include "client/app_main.h"
#include "client/main_shell.h"
#include "client/ui/login_screen.h"
#include "client/ui/menu_screen.h"
#include "client/ui/ui.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/app.h"
#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/platform/user_dir.h"
#include "engine/platform/window.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>


namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;

constexpr int SDL_KEYCODE_RETURN = 13;
constexpr int SDL_SCANCODE_RETURN = 40;
constexpr int SDL_SCANCODE_F11 = 68;
constexpr int SDL_KEYCODE_F11 = 0x4000003A;

std::string find_xvfb() {
  for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

// A virtual X server of one screen, started with -displayfd so that its display number is known
// once it accepts connections.
class Xvfb {
 public:
  bool start(int w, int h) {
    const std::string exe = find_xvfb();
    if (exe.empty()) return false;
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
    const std::string fd = std::to_string(fds[1]);
    _pid = ::fork();
    if (_pid == 0) {
      ::close(fds[0]);
      int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
      }
      ::execl(exe.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
              "tcp", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (_pid < 0) {
      ::close(fds[0]);
      return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, size_t(n));
      if (number.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) return false;
    display = ":" + number;
    return true;
  }
  ~Xvfb() {
    if (_pid > 0) {
      ::kill(_pid, SIGTERM);
      int st = 0;
      ::waitpid(_pid, &st, 0);
    }
  }
  std::string display;

 private:
  pid_t _pid = -1;
};

// A press and release at the middle of a control, in window pixels.
void click(engine::Input& input, const engine::Control* c) {
  const engine::Vec2 at = c->transform_to_root().xform(c->get_size() * 0.5f);
  input.push_event(engine::InputEvent::mouse_motion(at.x, at.y));
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, at.x, at.y));
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, at.x, at.y));
}

// What a scaled panel should look like on a screen of `screen` pixels: centred, and drawn at the
// interface factor unless the room (the screen less the margin) is smaller.
std::string check_panel(const engine::Control* panel, engine::Vec2 screen, double factor, float margin) {
  const engine::Rect2 r = panel->get_root_rect();
  const engine::Vec2 size = panel->get_size();
  std::ostringstream why;
  if (size.x <= 0 || size.y <= 0) {
    why << "no size";
    return why.str();
  }
  const double k = double(r.size.x) / double(size.x);
  double want = factor;
  want = std::min(want, double(screen.x - margin) / size.x);
  want = std::min(want, double(screen.y - margin) / size.y);
  want = std::clamp(want, 0.4, 3.0);
  const engine::Vec2 centre = r.position + r.size * 0.5f;
  if (std::abs(k - want) > 0.01) why << "scale " << k << " (want " << want << ") ";
  if (std::abs(centre.x - screen.x / 2) > 2 || std::abs(centre.y - screen.y / 2) > 2)
    why << "centre (" << centre.x << ", " << centre.y << ") on a screen of " << screen.x << "x" << screen.y;
  return why.str();
}

struct ClientRun {
  bool fullscreen = false;
  std::string shots;  // file name stem
  // Optional: a size the window is given once the login panel has been seen (a resize mid-run).
  std::optional<engine::Vec2> resize_to;
};

struct Seen {
  int exit_code = -1;
  int login_frames = 0;
  int hero_frames = 0;
  std::vector<std::string> faults;  // the first few frames that were wrong, with why
  bool logged_in = false;
  engine::Vec2 last_screen;
  double last_factor = 0;
  std::vector<std::string> shots;
};

Seen run_client_here(const DevServer& server, const ClientRun& run) {
  Seen seen;
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  {
    std::ofstream cfg(dir.path() / "settings.cfg");
    cfg << "[options]\nfullscreen = " << (run.fullscreen ? "true" : "false") << "\n";
  }

  int frame = 0;
  int shell_at = -1;
  int typed_at = -1;
  int resized_at = -1;
  int switched_at = -1;
  int heroes_at = -1;
  bool login_shot = false;
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  auto fault = [&](const std::string& what) {
    if (seen.faults.size() < 6) seen.faults.push_back("frame " + std::to_string(frame) + ": " + what);
  };
  auto shoot = [&](engine::Renderer& renderer, engine::App& app, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(NADREL_BINARY_DIR) / "screenshots";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (folder / (run.shots + "_" + name + ".png")).string();
    const int w = app.window().pixel_width(), h = app.window().pixel_height();
    const engine::Image img = renderer.capture_screen(w, h);
    if (!img.empty() && img.save_png(path)) seen.shots.push_back(path);
    // The page's background reaches every corner: the picture covers the whole screen (a window
    // that stayed smaller than the size it reports leaves unrendered black there).
    if (!img.empty()) {
      for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}}) {
        const engine::Color c = img.get_pixel(x, y);
        if (c.r + c.g + c.b < 1.0f / 255.0f) fault(name + ": black corner at " + std::to_string(x) + "," + std::to_string(y));
      }
    }
  };

  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++frame;
    if (std::chrono::steady_clock::now() > give_up) {
      fault("gave up waiting");
      app.request_quit();
      return;
    }
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    if (!shell) return;
    if (shell_at < 0) shell_at = frame;
    nadrel::UI* ui = nadrel::UI::inst();
    if (!ui) return;
    const engine::Vec2 screen{float(app.window().pixel_width()), float(app.window().pixel_height())};
    seen.last_screen = screen;
    seen.last_factor = ui->ui_factor();
    nadrel::LoginScreen* login = shell->login;

    if (login && login->is_visible_in_tree() && !shell->page_shown()) {
      ++seen.login_frames;
      const std::string why = check_panel(login->panel, screen, ui->ui_factor(), ui->screen_margin());
      if (!why.empty()) fault("login panel: " + why);
      // A real display settles (full-screen switch, window manager) within a few frames; give it
      // thirty before the shot and the resize, then type.
      if (frame == shell_at + 30 && !login_shot) {
        shoot(renderer, app, "login");
        login_shot = true;
        if (run.resize_to) {
          app.window().set_size(int(run.resize_to->x), int(run.resize_to->y));
          resized_at = frame;
        }
      }
      // After the resize, F11: the switch to full screen must refit too.
      if (resized_at > 0 && frame == resized_at + 30) {
        shoot(renderer, app, "login_resized");
        app.input().push_event(engine::InputEvent::key(SDL_SCANCODE_F11, SDL_KEYCODE_F11, true));
        app.input().push_event(engine::InputEvent::key(SDL_SCANCODE_F11, SDL_KEYCODE_F11, false));
        switched_at = frame;
      }
      if (switched_at > 0 && frame == switched_at + 30) shoot(renderer, app, "login_switched");
      const bool ready = login_shot && (resized_at < 0 || (switched_at > 0 && frame >= switched_at + 30));
      if (ready && typed_at < 0) {
        click(app.input(), login->user_field);
        app.input().push_event(engine::InputEvent::text_input("tester"));
        click(app.input(), login->pass_field);
        app.input().push_event(engine::InputEvent::text_input("tester-pass"));
        app.input().push_event(engine::InputEvent::key(SDL_SCANCODE_RETURN, SDL_KEYCODE_RETURN, true));
        app.input().push_event(engine::InputEvent::key(SDL_SCANCODE_RETURN, SDL_KEYCODE_RETURN, false));
        typed_at = frame;
      }
      return;
    }
    if (!shell->page_shown()) return;
    seen.logged_in = true;
    nadrel::MenuScreen* menu = shell->menu;
    if (!menu || menu->overlay_kind() != nadrel::MenuScreen::Overlay::heroes) return;
    auto* panel = menu->overlay() ? menu->overlay()->find_child("panel") : nullptr;
    auto* hero_panel = dynamic_cast<engine::Control*>(panel);
    if (!hero_panel) return;
    if (heroes_at < 0) heroes_at = frame;
    ++seen.hero_frames;
    const std::string why = check_panel(hero_panel, screen, ui->ui_factor(), ui->screen_margin());
    if (!why.empty()) fault("hero selection: " + why);
    if (frame == heroes_at + 30) {
      shoot(renderer, app, "heroes");
      app.request_quit();
    }
  };

  std::string server_arg = "--server=" + server.origin();
  std::vector<char*> argv = {const_cast<char*>("nadrel"), server_arg.data()};
  seen.exit_code = nadrel::client_main(int(argv.size()), argv.data(), hooks);
  engine::set_user_data_dir({});
  return seen;
}

// Each client runs in a process of its own, as a player starts it: the renderer's process-wide
// caches (the glyph pages, icon textures) belong to one GL context, and a second window in the same
// process would draw with names of the first one.
std::string encode(const Seen& s) {
  std::ostringstream o;
  o << s.exit_code << "\n" << s.login_frames << "\n" << s.hero_frames << "\n" << s.logged_in << "\n"
    << s.last_screen.x << "\n" << s.last_screen.y << "\n" << s.last_factor << "\n" << s.faults.size() << "\n";
  for (const auto& f : s.faults) o << f << "\n";
  o << s.shots.size() << "\n";
  for (const auto& f : s.shots) o << f << "\n";
  return o.str();
}

Seen decode(const std::string& text) {
  Seen s;
  std::istringstream in(text);
  std::string line;
  auto next = [&] {
    std::getline(in, line);
    return line;
  };
  try {
    s.exit_code = std::stoi(next());
    s.login_frames = std::stoi(next());
    s.hero_frames = std::stoi(next());
    s.logged_in = next() == "1";
    s.last_screen.x = std::stof(next());
    s.last_screen.y = std::stof(next());
    s.last_factor = std::stod(next());
    for (int n = std::stoi(next()); n > 0; --n) s.faults.push_back(next());
    for (int n = std::stoi(next()); n > 0; --n) s.shots.push_back(next());
  } catch (const std::exception&) {
    s.faults.push_back("the client process reported nothing readable: " + text.substr(0, 200));
  }
  return s;
}

Seen run_client(const DevServer& server, const ClientRun& run) {
  int fds[2];
  if (::pipe(fds) != 0) return decode("");
  std::cout.flush();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string out = encode(run_client_here(server, run));
    ssize_t off = 0;
    while (off < ssize_t(out.size())) {
      ssize_t n = ::write(fds[1], out.data() + off, out.size() - size_t(off));
      if (n <= 0) break;
      off += n;
    }
    ::close(fds[1]);
    std::fflush(nullptr);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  ::close(fds[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return decode(text);
}

class DisplayE2E : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(DisplayE2E, PanelsAreCentredAtTheInterfaceScaleFromTheirFirstFrame) {
  if (find_xvfb().empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb); no real display to test on";
  const auto [w, h] = GetParam();
  Xvfb x;
  ASSERT_TRUE(x.start(w, h)) << "the virtual X server did not start";
  DevServer server;
  ASSERT_TRUE(server.start());
  ::setenv("DISPLAY", x.display.c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  std::vector<ClientRun> runs;
  runs.push_back({false, "display_" + size + "_windowed", engine::Vec2{1100, 700}});
  runs.push_back({true, "display_" + size + "_fullscreen", std::nullopt});
  for (const ClientRun& run : runs) {
    SCOPED_TRACE(run.shots);
    const Seen seen = run_client(server, run);
    EXPECT_EQ(seen.exit_code, 0);
    EXPECT_GT(seen.login_frames, 30) << "the login screen was not shown";
    EXPECT_TRUE(seen.logged_in) << "the login did not go through";
    EXPECT_GT(seen.hero_frames, 0) << "the hero selection never came up";
    for (const std::string& f : seen.faults) ADD_FAILURE() << f;
    {  // both runs end in full screen (the windowed one switched with F11)
      EXPECT_EQ(seen.last_screen.x, float(w));
      EXPECT_EQ(seen.last_screen.y, float(h));
    }
    for (const std::string& s : seen.shots) std::cout << "[display] screenshot " << s << "\n";
  }
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::unsetenv("DISPLAY");
}

INSTANTIATE_TEST_SUITE_P(Sizes, DisplayE2E, ::testing::Values(std::make_pair(1280, 720), std::make_pair(1920, 1080)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
