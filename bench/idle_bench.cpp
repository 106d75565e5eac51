// The client idle on its login screen against an empty SDL window with a GL context that clears and
// swaps at 60 Hz, in the same run, each in a fresh process of its own (this program started again in
// a child mode), on each video driver at hand: a virtual X server (Xvfb with SDL's x11 driver) when
// installed, and the offscreen driver.
//
// Printed per driver and process: the time from starting the process to its first drawn frame (for
// the client: the first frame that shows the login screen), the CPU time used per second of wall
// time while idle, the frames per second, and the resident memory at the start and at the end of
// the idle window (with its growth per second). Then the client's ratios to the empty window;
// targets: at most 1.5 for CPU, resident memory and the first frame.
//
//   bench_idle_bench [--seconds=N] [--starts=N] [--display=:N] [--driver=x11|offscreen]
//     (default 8 s of idle measuring after 2 s of settling; the first frame is the median of
//     --starts starts of each, default 7, taken in turn, as a busy machine scatters single starts
//     widely; the virtual X server takes the display number given, else the first free one;
//     --driver measures that driver alone)
#include "client/app_main.h"
#include "client/main_shell.h"
#include "client/ui/login_screen.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/app.h"
#include "engine/render/renderer.h"

#include <SDL2/SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
constexpr double SETTLE_S = 2.0;

double since(clock_type::time_point t) { return std::chrono::duration<double>(clock_type::now() - t).count(); }

void say_first_frame(const char* extra = "") {
  std::printf("first_frame %s\n", extra);
  std::fflush(stdout);
}

// --- child: the empty window ---

int run_baseline(double seconds) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* w = SDL_CreateWindow("empty", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (!w) return 1;
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) return 1;
  SDL_GL_SetSwapInterval(1);
  using clear_color_fn = void (*)(float, float, float, float);
  using clear_fn = void (*)(unsigned);
  auto clear_color = reinterpret_cast<clear_color_fn>(SDL_GL_GetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<clear_fn>(SDL_GL_GetProcAddress("glClear"));
  constexpr unsigned COLOR_BUFFER_BIT = 0x00004000;
  const auto frame = std::chrono::duration<double>(1.0 / 60.0);
  auto next = clock_type::now();
  bool first = true;
  double frames = 0;
  clock_type::time_point started;
  for (;;) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
    }
    clear_color(0.035f, 0.047f, 0.082f, 1.0f);
    clear(COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(w);
    if (first) {
      first = false;
      started = clock_type::now();
      say_first_frame();
    }
    ++frames;
    if (since(started) > SETTLE_S + seconds + 1.0) {
      std::printf("frames_per_s %.1f\n", frames / since(started));
      std::fflush(stdout);
      break;
    }
    next += std::chrono::duration_cast<clock_type::duration>(frame);
    if (next < clock_type::now()) next = clock_type::now();
    std::this_thread::sleep_until(next);
  }
  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}

// --- child: the client on its login screen ---

int run_client(double seconds) {
  const char* dir = std::getenv("NADREL_USER_DIR");
  if (dir) {
    std::ofstream cfg(std::filesystem::path(dir) / "settings.cfg");
    cfg << "[options]\nfullscreen = false\n";
  }
  bool first = true;
  double frames = 0;
  clock_type::time_point started;
  nadrel::ClientHooks hooks;
  double drawn = 0;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    if (first) {
      auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
      if (!shell || !shell->login || !shell->login->is_visible_in_tree()) return;
      first = false;
      started = clock_type::now();
      say_first_frame();
      return;
    }
    ++frames;
    if (renderer.last_stats().draw_calls > 0) ++drawn;
    if (since(started) > SETTLE_S + seconds + 1.0) {
      std::printf("frames_per_s %.1f\ndrawn_per_s %.2f\n", frames / since(started), drawn / since(started));
      std::fflush(stdout);
      app.request_quit();
    }
  };
  // A server that answers nothing: the update check gives up at once and the login screen stays.
  std::vector<char*> argv = {const_cast<char*>("nadrel"), const_cast<char*>("--server=http://127.0.0.1:9")};
  return nadrel::client_main(int(argv.size()), argv.data(), hooks);
}

// --- parent ---

struct ProcStat {
  double cpu_s = 0;
  double rss_mb = 0;
};

std::optional<ProcStat> read_proc(pid_t pid) {
  ProcStat st;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string x; rest >> x;) f.push_back(x);
  // After the name: state is field 3, utime 14 and stime 15 (1-based in proc(5)).
  if (f.size() < 13) return std::nullopt;
  const double tick = double(sysconf(_SC_CLK_TCK));
  st.cpu_s = (std::stod(f[11]) + std::stod(f[12])) / tick;
  // Clock ticks are 10 ms: an idle process uses a few of them in the measured window. The time
  // each thread spent on a processor is kept in nanoseconds; their sum is used when readable.
  double task_ns = 0;
  bool tasks = false;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream sched(t.path() / "schedstat");
    double ns = 0;
    if (sched >> ns) {
      task_ns += ns;
      tasks = true;
    }
  }
  if (tasks) st.cpu_s = task_ns / 1e9;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) st.rss_mb = std::stod(line.substr(6)) / 1024.0;
  }
  return st;
}

struct Result {
  bool ok = false;
  double first_frame_ms = 0;
  double cpu_per_s = 0;  // CPU seconds per wall second (1.0 = one core busy)
  double rss_start_mb = 0, rss_end_mb = 0, rss_growth_mb_s = 0;
  double fps = 0;
  double drawn_per_s = -1;  // frames drawn into the window (the client; the empty window draws all)
};

// With `idle` false only the first frame is waited for; the child is then ended.
Result measure(const std::string& self, const char* mode, const std::string& driver, const std::string& display,
               double seconds, bool idle = true) {
  Result r;
  int out[2];
  if (::pipe(out) != 0) return r;
  char user_dir[] = "/tmp/idle_bench_XXXXXX";
  if (!::mkdtemp(user_dir)) return r;
  const auto t0 = clock_type::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 2);
    ::setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("NADREL_USER_DIR", user_dir, 1);
    ::setenv("NADREL_NO_UPDATE", "1", 1);
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    const std::string mode_arg = std::string("--child=") + mode;
    const std::string secs = "--seconds=" + std::to_string(seconds);
    ::execl(self.c_str(), self.c_str(), mode_arg.c_str(), secs.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // Wait for the first frame.
  std::string got;
  pollfd p{out[0], POLLIN, 0};
  while (got.find("first_frame") == std::string::npos && since(t0) < 60) {
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  if (got.find("first_frame") != std::string::npos) {
    r.first_frame_ms = since(t0) * 1000.0;
    r.ok = !idle;
    if (!idle) ::kill(pid, SIGKILL);
  }
  if (idle && got.find("first_frame") != std::string::npos) {
    const auto shown = clock_type::now();
    std::this_thread::sleep_until(shown + std::chrono::duration_cast<clock_type::duration>(
                                              std::chrono::duration<double>(SETTLE_S)));
    auto a = read_proc(pid);
    const auto ta = clock_type::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    auto b = read_proc(pid);
    const double wall = since(ta);
    if (a && b && wall > 0) {
      r.ok = true;
      r.cpu_per_s = std::max(0.0, b->cpu_s - a->cpu_s) / wall;
      r.rss_start_mb = a->rss_mb;
      r.rss_end_mb = b->rss_mb;
      r.rss_growth_mb_s = (b->rss_mb - a->rss_mb) / wall;
    }
  }
  // Drain and reap; a child that overstays is ended.
  const auto deadline = clock_type::now() + std::chrono::seconds(15);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    char buf[256];
    for (ssize_t n; ::poll(&p, 1, 0) > 0 && (n = ::read(out[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    if (clock_type::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  {
    char buf[256];
    for (ssize_t n; ::poll(&p, 1, 0) > 0 && (n = ::read(out[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  }
  ::close(out[0]);
  if (auto at = got.find("frames_per_s "); at != std::string::npos) r.fps = std::atof(got.c_str() + at + 13);
  if (auto at = got.find("drawn_per_s "); at != std::string::npos) r.drawn_per_s = std::atof(got.c_str() + at + 12);
  std::filesystem::remove_all(user_dir);
  return r;
}

// A virtual X server for the x11 runs, when Xvfb is installed.
struct Xvfb {
  pid_t pid = -1;
  std::string display;
  bool start(const std::string& wanted) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return false;
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      if (!wanted.empty())
        ::execl("/usr/bin/Xvfb", "Xvfb", wanted.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24",
                "-nolisten", "tcp", static_cast<char*>(nullptr));
      else
        ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten",
                "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto t0 = clock_type::now();
    while (number.find('\n') == std::string::npos && since(t0) < 10) {
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, size_t(n));
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) return false;
    display = ":" + number;
    return true;
  }
  ~Xvfb() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

void print(const char* who, const Result& r) {
  if (!r.ok) {
    std::printf("  %-13s did not come up\n", who);
    return;
  }
  std::printf("  %-13s first frame %7.0f ms   CPU %6.4f cores   %5.0f fps   RSS %6.1f -> %6.1f MB (%+.2f MB/s)\n",
              who, r.first_frame_ms, r.cpu_per_s, r.fps, r.rss_start_mb, r.rss_end_mb, r.rss_growth_mb_s);
  if (r.drawn_per_s >= 0) std::printf("  %-13s frames drawn while idle: %.2f a second\n", "", r.drawn_per_s);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 8.0;
  int starts = 7;
  std::string child, display, only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--seconds=", 0) == 0) seconds = std::max(1.0, std::atof(a.c_str() + 10));
    if (a.rfind("--child=", 0) == 0) child = a.substr(8);
    if (a.rfind("--display=", 0) == 0) display = a.substr(10);
    if (a.rfind("--starts=", 0) == 0) starts = std::max(1, std::atoi(a.c_str() + 9));
    if (a.rfind("--driver=", 0) == 0) only = a.substr(9);
  }
  if (child == "baseline") return run_baseline(seconds);
  if (child == "client") return run_client(seconds);

  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';

  Xvfb x;
  std::vector<std::pair<std::string, std::string>> drivers;
  if (only.empty() || only == "x11") {
    if (x.start(display)) drivers.push_back({"x11", x.display});
    else std::printf("Xvfb is not installed: the x11 driver is skipped\n");
  }
  if (only.empty() || only == "offscreen") drivers.push_back({"offscreen", ""});

  bool all_ok = true;
  std::printf("idle on the login screen, %.0f s measured after %.0f s settling, window 1280x720\n", seconds, SETTLE_S);
  for (const auto& [driver, display] : drivers) {
    std::printf("%s:\n", driver.c_str());
    const Result base = measure(self, "baseline", driver, display, seconds);
    print("empty window", base);
    const Result client = measure(self, "client", driver, display, seconds);
    print("client", client);
    if (!base.ok || !client.ok) {
      all_ok = false;
      continue;
    }
    const double cpu = client.cpu_per_s / std::max(base.cpu_per_s, 1e-5);
    const double rss = client.rss_end_mb / std::max(base.rss_end_mb, 1e-3);
    // The first frame: several starts of each, in turn.
    std::vector<double> base_ms, client_ms;
    for (int i = 0; i < starts; ++i) {
      const Result b = measure(self, "baseline", driver, display, seconds, false);
      const Result c = measure(self, "client", driver, display, seconds, false);
      if (b.ok && c.ok) {
        base_ms.push_back(b.first_frame_ms);
        client_ms.push_back(c.first_frame_ms);
      }
    }
    if (base_ms.empty()) {
      all_ok = false;
      continue;
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double base_first = median(base_ms), client_first = median(client_ms);
    std::printf("  first frame over %zu starts each: empty window median %.0f ms (best %.0f), client median %.0f ms "
                "(best %.0f)\n",
                base_ms.size(), base_first, *std::min_element(base_ms.begin(), base_ms.end()), client_first,
                *std::min_element(client_ms.begin(), client_ms.end()));
    const double first = client_first / std::max(base_first, 1e-3);
    std::printf("  ratios: CPU %.2f, RSS %.2f, first frame %.2f (targets at most 1.5 each)\n", cpu, rss, first);
  }
  return all_ok ? 0 : 1;
}
