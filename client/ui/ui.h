#pragma once
// UI is the interface service: the two overlay layers above the page (windows and pop-ups on
// layer 20, toasts and the frame-rate counter on layer 30), the stack of open windows with at most
// one window per key, Escape for the topmost window, the interface scale factor and the panels it
// keeps scaled inside the screen, the window-opacity fade, toasts, confirmations, one-line prompts,
// pop-ups and pop-up menus, the context menu for another player, and a few requests passed on to
// the main shell and the world screen.
//
// Dialogs and menus often answer on behalf of the window that opened them. Every such call takes
// an optional owner: the dialog closes together with it, and its callbacks never run once the
// owner is closing or gone.
//
// Lifetime: one node for the whole run, made at start-up before any screen; inst() is the live one
// while it is in the tree. The layers, roots, toasts and pop-ups are its children. The main shell,
// chat dock, world screen and party service are held by weak handles and may come and go. Main
// thread only.
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/scheduler.h"
#include "engine/core/signal.h"
#include "engine/platform/input.h"
#include "engine/platform/window.h"
#include "engine/render/color.h"
#include "engine/render/geometry.h"
#include "engine/ui/text_field.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {
class CanvasLayer;
class Control;
class Label;
class PanelContainer;
class ScrollContainer;
class UiRoot;
class BoxContainer;
}  // namespace engine

namespace nadrel {

class GameWindow;

enum class Danger { no, yes };
enum class Sticky { no, yes };
enum class Markup { ansi, label };
enum class InWorld { no, yes };
// Whether a prompt takes the blanks off both ends of its answer (a password keeps them).
enum class Trim { yes, no };

// One entry of a pop-up menu: its label, what pressing it does, and an optional text colour.
struct PopupItem {
  std::string label;
  std::function<void()> callback;
  std::optional<engine::Color> color = std::nullopt;
};

class UI : public engine::Node {
 public:
  static constexpr int WINDOW_LAYER = 20;
  static constexpr int TOAST_LAYER = 30;
  static constexpr float REFERENCE_WIDTH_PX = 1280.0f;
  static constexpr float REFERENCE_HEIGHT_PX = 800.0f;
  static constexpr float REFERENCE_HEIGHT_MOBILE_PX = 600.0f;
  static constexpr double TOAST_FADE_IN_S = 0.2;
  static constexpr double TOAST_STAY_S = 4.0;
  static constexpr double TOAST_STAY_STICKY_S = 20.0;
  static constexpr double TOAST_FADE_OUT_S = 0.5;
  static constexpr double FPS_REFRESH_S = 0.5;
  static constexpr float POPUP_MARGIN_PX = 6.0f;

  // What UI asks of the main shell. The shell implements it; UI reaches it through `main`.
  class Shell {
   public:
    virtual ~Shell() = default;
    virtual void do_action(const std::string& id) = 0;
    virtual void open_whisper(const std::string& pid, const std::string& name) = 0;
    virtual void guild_invite(const std::string& pid) = 0;
    virtual bool guild_can_invite() const = 0;
    virtual bool whisper_blocked(const std::string& pid) const = 0;
    virtual void toggle_whisper_block(const std::string& pid, const std::string& name) = 0;
  };
  // What UI asks of the world screen (through `world`).
  class World {
   public:
    virtual ~World() = default;
    virtual bool active() const = 0;
    // A speech bubble over a player; screens without bubbles keep the default.
    virtual void chat_bubble(const std::string& pid, const std::string& text) { (void)pid, (void)text; }
  };
  // What the player menu asks of the party service (through `party`).
  class Party {
   public:
    virtual ~Party() = default;
    virtual bool can_invite(const std::string& pid) const = 0;
    virtual void invite(const std::string& pid) = 0;
  };

  UI();
  ~UI() override;

  static UI* inst();

  // --- layers and the nodes other screens reach through UI ---
  engine::CanvasLayer* layer = nullptr;
  engine::UiRoot* root = nullptr;
  engine::CanvasLayer* toast_layer = nullptr;
  engine::UiRoot* toast_root = nullptr;
  engine::BoxContainer* toasts = nullptr;
  engine::Weak<engine::Node> main;   // the main shell (a Shell)
  engine::Weak<engine::Node> chat;   // the chat dock
  engine::Weak<engine::Node> world;  // the world screen (a World)
  engine::Weak<engine::Node> party;  // the party service (a Party)

  // The screen: the viewport size in interface pixels; on phones also the window size and the
  // safe area for the screen margin. The main shell calls it whenever the window changes size.
  void set_screen(engine::Vec2 viewport, engine::Vec2 window = {}, engine::SafeArea safe = {});
  engine::Vec2 viewport_size() const { return _viewport; }
  // Escape on unhandled input: the unhandled stage of `input` reaches this service until it leaves.
  void install(engine::Input& input);
  engine::Consumed handle_unhandled(const engine::InputEvent& event);
  // The input queue install() hooked, for windows with keys of their own; null before.
  engine::Input* input() const { return _input; }

  // --- window stack ---
  template <class W>
  W* open(std::unique_ptr<W> win, const std::string& key = "") {
    return static_cast<W*>(_open_window(std::unique_ptr<GameWindow>(std::move(win)), key));
  }
  GameWindow* get_window_by_key(const std::string& key) const;
  bool is_open(const std::string& key) const { return get_window_by_key(key) != nullptr; }
  // Every window reports here as it closes.
  void closed(GameWindow* win);
  bool any_open() const;
  void close_all();
  // Open windows in opening order, the topmost last (gone ones skipped).
  std::vector<GameWindow*> open_windows() const;

  // --- scaling and opacity ---
  double ui_factor() const;
  void _watch_scale();
  void scale_panel(engine::Control* panel);
  void refit(engine::Control* panel);
  // The window base class tells the fitting which scroll area to shorten and how tall it wants it.
  void mark_scroll(engine::Control* panel, engine::ScrollContainer* scroll, float want_h);
  void fade_panel(engine::Control* panel);
  void window_opacity(engine::Control* panel);
  // The margin kept free around a panel, per axis.
  float screen_margin() const;
  engine::Signal<> ui_scale_changed;

  // --- notices and dialogs ---
  void toast(const std::string& text, Sticky sticky = Sticky::no, std::optional<engine::Color> col = {},
             Markup markup = Markup::ansi);
  // The toast panels showing now, oldest first.
  std::vector<engine::Control*> toast_panels() const;
  engine::Control* confirm(const std::string& message, std::function<void()> on_ok,
                           const std::string& ok_label = "OK", Danger danger = Danger::no,
                           std::function<void()> on_cancel = {}, const std::string& title = "",
                           const engine::Node* owner = nullptr);
  GameWindow* prompt(const std::string& title, const std::string& message,
                     std::function<void(const std::string&)> on_ok, const std::string& placeholder = "",
                     engine::Secret secret = engine::Secret::no, int max_len = 40,
                     const std::string& initial = "", const engine::Node* owner = nullptr,
                     Trim trim_answer = Trim::yes);
  engine::Control* popup(std::unique_ptr<engine::Control> p, engine::Vec2 at,
                         const engine::Node* owner = nullptr);
  void close_popup();
  engine::Control* current_popup() const;
  engine::Control* popup_menu(std::vector<PopupItem> items, engine::Vec2 at, const std::string& header = "",
                              const engine::Node* owner = nullptr);
  void player_menu(const std::string& pid, const std::string& name, engine::Vec2 at,
                   InWorld in_world = InWorld::no);

  // --- passing on (nothing when the target is absent) ---
  void action(const std::string& id);
  void feedback() { action("feedback"); }
  void whisper(const std::string& pid, const std::string& name);
  void guild_invite(const std::string& pid);
  void chat_bubble(const std::string& pid, const std::string& text);

  engine::Label* fps_label() const { return _fps_label; }

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta_s) override;

 private:
  struct PanelMarks {
    engine::Weak<engine::Control> scroll;  // a ScrollContainer
    float want_h = 0;
    bool has_base_alpha = false;
    float base_alpha = 1;
    bool fit_pending = false;
  };
  struct ToastEntry {
    engine::Weak<engine::Control> panel;
    std::string text;
  };

  GameWindow* _open_window(std::unique_ptr<GameWindow> win, const std::string& key);
  void _build_layers();
  void _connect_settings();
  void _on_setting(const std::string& key);
  void _check_scale();
  void _fit(engine::Control* panel);
  void _watch_root(engine::UiRoot* root);
  void _refit_all();
  void _apply_fps_visibility();
  double _setting_number(const char* key, double fallback) const;
  bool _setting_bool(const char* key, bool fallback) const;
  void _screen_changed();

  static inline UI* _inst = nullptr;
  engine::Vec2 _viewport{1280, 720};
  engine::Vec2 _window;
  engine::SafeArea _safe;
  engine::Input* _input = nullptr;
  engine::Input::HandlerId _input_handler = 0;
  std::vector<engine::Weak<GameWindow>> _open;
  std::map<std::string, engine::Weak<GameWindow>> _by_key;
  engine::Weak<engine::Control> _popup;
  std::vector<ToastEntry> _toasts;
  std::vector<engine::Weak<engine::Control>> _scaled;
  std::vector<engine::Weak<engine::Control>> _faded;
  std::vector<engine::Weak<engine::UiRoot>> _watched_roots;
  std::unordered_map<engine::ObjectId, PanelMarks> _marks;
  bool _watching = false;
  bool _scaling = false;
  bool _fading = false;
  double _factor = 1.0;
  engine::Weak<engine::Node> _settings_seen;
  engine::ScopedConnection _settings_conn;
  engine::Label* _fps_label = nullptr;
  engine::Control* _fps_box = nullptr;
  double _fps_countdown_s = FPS_REFRESH_S;
  int _fps_frames = 0;
  double _fps_elapsed_s = 0;
};

}  // namespace nadrel
