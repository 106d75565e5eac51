#pragma once
// PremiumShopWindow sells paid items. The client never handles payment: it asks the game server to
// create an order, opens the payment provider's approval page in the system browser, and learns the
// outcome from the server, by polling the order's status every POLL_S for up to POLL_FOR_S, or when
// the player presses "I've paid", which asks the server to capture the payment. The server delivers
// the goods. Administrators also get a test delivery that skips payment. The page opens through
// Browser, the client's one way into the system browser.
//
// The approval address comes from the server, so it opens only when it is https on the provider's
// checkout origin (the setting `paypal_checkout`) or lies on the game server's own origin; any other
// address is refused as a failed order and nothing opens. Order ids go percent-encoded into paths.
//
// At most one poll loop is live: each start and each completed purchase raises `_poll_gen`, and a
// loop ends at its next check when the generation or the current order changed or the window is
// gone. The loop waits on the scene tree's clock.
//
// Lifetime: a window on UI's stack under the key "premium-shop", freed on closing; an open order
// stays with the server. Replies that arrive after closing are ignored. Main thread only.
#include "client/ui/game_window.h"

#include "engine/core/task.h"
#include "engine/platform/json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Button;
class Label;
class Texture;
}  // namespace engine

namespace nadrel {

using PremiumItem = engine::Json;

class PremiumShopWindow : public GameWindow {
 public:
  static constexpr float WIDTH_PX = 820.0f;
  static constexpr float HEIGHT_PX = 560.0f;
  static constexpr double POLL_S = 3.0;
  static constexpr double POLL_FOR_S = 900.0;
  static constexpr const char* CHECKOUT_SETTING = "paypal_checkout";
  static constexpr const char* DEFAULT_CHECKOUT = "https://www.paypal.com";
  static constexpr const char* CREATE_FAILED_TEXT = "Couldn't create the order.";
  static constexpr const char* WAITING_TEXT =
      "Complete the payment in your browser \u2014 it shows here by itself when it's done.";
  static constexpr const char* NOT_THROUGH_TEXT =
      "The payment didn't go through \u2014 nothing was delivered.";

  PremiumShopWindow();
  ~PremiumShopWindow() override;

  PremiumShopWindow* setup();
  void status(const std::string& text, engine::Color col = Style::ACCENT);

  // ---- rules ----
  // The gem tier an item's name names: "epic", "legendary", "uncommon" or "common", looked for in
  // that order; "" for none.
  static std::string gem_tier(std::string_view name);
  // The address the browser may open for an order: the server's approval address when it is https
  // on the checkout origin or on the game server's origin, the checkout page of the order when the
  // server gave none; "" when the given address is refused.
  static std::string approval_address(const engine::Json& approve_url, const std::string& order_id,
                                      const std::string& checkout_origin, const std::string& server_origin);
  // A picture from a "data:image/...;base64," address (PNG or JPEG); null when it is none.
  static std::shared_ptr<engine::Texture> picture_of(std::string_view data_address);

  // ---- what the player does ----
  void buy(const PremiumItem& item);
  void paid();
  void test_deliver(const PremiumItem& item);

  engine::Json items = engine::Json::array();
  std::string _order;
  std::uint64_t _poll_gen = 0;
  std::string status_text;

  engine::Label* status_label() const { return _status; }
  const std::vector<engine::Button*>& buy_buttons() const { return _buy_buttons; }
  const std::vector<engine::Button*>& test_buttons() const { return _test_buttons; }
  engine::Button* paid_button() const { return _paid; }

 private:
  engine::Task<void> _load();
  engine::Task<void> _create(engine::Json id);
  engine::Task<void> _poll(std::string order, std::uint64_t gen);
  engine::Task<void> _capture(std::string order);
  engine::Task<void> _test(engine::Json id);
  void _cards();
  void _done(const std::string& note);
  void _clear_foot();
  bool _gone() const;

  engine::Label* _status = nullptr;
  engine::Button* _paid = nullptr;
  engine::Control* _foot_buttons = nullptr;
  std::vector<engine::Button*> _buy_buttons;
  std::vector<engine::Button*> _test_buttons;
};

}  // namespace nadrel
