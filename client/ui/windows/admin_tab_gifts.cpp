// The administrators' panel: the Gifts and ✉ Mail tabs. Gifts hands an item, gold or gems to
// one player at once; Mail writes a letter (gold and up to five items) to one account or every
// account and lists the letters sent. Each form is busy from its request to the reply.
#include "client/ui/windows/admin_window.h"
#include "client/ui/windows/letter_records.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"
#include "engine/ui/text_box.h"

#include <fmt/format.h>

#include <cctype>
#include <utility>

namespace nadrel {

using engine::jarr;
using engine::jbool;
using engine::jint;
using engine::Json;
using engine::jstr;
using engine::Weak;

namespace {

// These strings are sent as gem_tier and also serve as the drop-down's entries, in this order.
// "common" must stay in the list because _tab_gifts asks for it as the preselected tier.
constexpr std::array<const char*, 4> GEM_TIERS{"common", "uncommon", "legendary", "epic"};
// The values index _gift_forms and the titles in _tab_gifts, and its loop runs from ITEM_CARD to
// GEM_CARD, so they have to start at 0 and leave no gap.
enum GiftCard { ITEM_CARD = 0, GOLD_CARD = 1, GEM_CARD = 2 };

// The letter form's captions share one width, so its fields line up in a column.
constexpr float CAPTION_PX = 56.0f;

void caption(engine::Control* row, const std::string& text, float width = 0) {
  // put hands back the label it placed in the row, so it can still be adjusted here. A width of 0
  // leaves the label at its natural size.
  auto* l = AdminWindow::put(row, AdminWindow::_txt(text, Style::DIM, 13));
  l->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  if (width > 0) l->set_custom_minimum_size({width, 0});
}

}  // namespace

// ---- rules ----

std::string AdminWindow::gift_item_label(const Json& item) {
  std::string tier = jstr(item, "tier");
  // toupper is undefined for negative values, hence the cast to unsigned char. The empty check
  // guards the access to the first letter. Tier "epic" gives "[Epic] Name"; a missing tier gives
  // "[] Name".
  if (!tier.empty()) tier[0] = char(std::toupper(static_cast<unsigned char>(tier[0])));
  return "[" + tier + "] " + jstr(item, "name");
}

std::string AdminWindow::gift_player_label(const Json& player) {
  const std::string name = jstr(player, "username");
  // in_game is tested before online, so a player with both flags set is shown as in game.
  if (jbool(player, "in_game")) return "\u25C6 " + name + " (in game)";
  if (jbool(player, "online")) return "\u25CF " + name + " (online)";
  return "\u25CB " + name;
}

std::vector<AdminWindow::Choice> AdminWindow::gift_item_choices(const Json& items, const std::string& first) {
  // Entry 0 has an empty key and stands for "nothing chosen"; _key_or_none relies on that
  // position. An item without a name is left out below, since its name is the key that is later
  // sent to the server.
  std::vector<Choice> out{Choice("", first)};
  for (const Json& i : items)
    if (i.is_object() && !jstr(i, "name").empty()) out.emplace_back(jstr(i, "name"), gift_item_label(i));
  return out;
}

std::vector<AdminWindow::Choice> AdminWindow::gift_player_choices(const Json& players) {
  // As with the items, entry 0 is the placeholder that _key_or_none reads as no choice. The key is
  // the bare username, while the label adds the online state.
  std::vector<Choice> out{Choice("", NO_PLAYER_LABEL)};
  for (const Json& p : players)
    if (p.is_object() && !jstr(p, "username").empty()) out.emplace_back(jstr(p, "username"), gift_player_label(p));
  return out;
}

Json AdminWindow::letter_body(const LetterForm& f) {
  // Rows with no item chosen are dropped together with their quantity. With only the second of the
  // rows filled in, the array holds one entry, and with none filled in it is sent as an empty
  // array.
  Json items = Json::array();
  for (const LetterItem& row : f.items)
    if (!row.item.empty()) items.push_back(Json{{"item", row.item}, {"qty", row.qty}});
  return Json{{"to", f.to},     {"sender", f.sender}, {"subject", f.subject},
              {"body", f.body}, {"gold", f.gold},     {"items", std::move(items)}};
}

std::string AdminWindow::letter_sent_text(const Json& reply) {
  // A reply without "sent" counts as 0 and reads "0 accounts"; only exactly 1 drops the plural s.
  const std::int64_t sent = jint(reply, "sent", 0);
  return fmt::format("\u2713 Sent to {} account{}.", sent, sent == 1 ? "" : "s");
}

std::string AdminWindow::_key_or_none(const engine::DropDown* choice) {
  // Index 0 is the placeholder, so only an index above it counts as a choice. A null pointer gives
  // an empty string too, which _give needs for the gold card, as that card has no choice
  // drop-down.
  return choice && choice->selected() > 0 ? _val(choice) : std::string();
}

// ---- Gifts ----

engine::Task<void> AdminWindow::_tab_gifts() {
  // The window can be destroyed while a request is running, so self is checked after each co_await
  // before a member is used again.
  Weak<AdminWindow> self(this);
  // The forms are emptied before the first wait, so they hold no pointers to controls of an
  // earlier drawing and no leftover busy flag. Until the cards are built, _give finds a null
  // player field and returns.
  _gift_forms = {};
  _loading();
  std::optional<Json> status = co_await _fetch("/api/admin/gift-status");
  if (!status || !self.get()) co_return;
  std::optional<Json> items = co_await _fetch("/api/admin/gift-items");
  if (!items || !self.get()) co_return;
  clear_body();
  const std::vector<Choice> players = gift_player_choices(jarr(*status, "players"));

  const char* titles[] = {"Give an item", "Give gold", "Give gems"};
  for (int card = ITEM_CARD; card <= GEM_CARD; ++card) {
    GiftForm& f = _gift_forms[std::size_t(card)];
    auto* col = _card(titles[card]);
    // _card returns the inner column; the name goes on its parent, the card itself.
    col->get_parent()->set_name(card == ITEM_CARD ? "gift_item" : card == GOLD_CARD ? "gift_gold" : "gift_gems");
    auto* row = _row(col);
    f.player = put(row, _select(players, "", 240));
    f.player->set_name("player");
    if (card == ITEM_CARD) {
      f.choice = put(row, _select(gift_item_choices(jarr(*items, "items"), "\u2014 select item \u2014"), "", 320));
      f.amount = put(row, _num(1, 1, 99));
    } else if (card == GOLD_CARD) {
      // The gold card leaves f.choice null, which is why the name below is set under a check.
      f.amount = put(row, _num(100, 1, 999999, 1, 120));
    } else {
      // This list has no placeholder: index 0 is a real tier, so a gem always has a tier chosen.
      std::vector<Choice> tiers(GEM_TIERS.begin(), GEM_TIERS.end());
      f.choice = put(row, _select(tiers, "common", 140));
      f.amount = put(row, _num(1, 1, 99));
    }
    if (f.choice) f.choice->set_name("choice");
    f.amount->set_name("amount");
    // card is captured by value because the loop variable is gone by the time the button is
    // pressed.
    f.give = put(row, Style::button("Give", [this, card] { _give(card); }, ButtonLook::primary));
    f.give->set_name("give");
    f.line = _feedback(col);
  }
}

void AdminWindow::_give(int card) {
  GiftForm& f = _gift_forms[std::size_t(card)];
  if (f.busy || !f.player || !f.amount) return;
  const std::string player = _key_or_none(f.player);
  // The tier is read with _val, since _key_or_none would take "common" at index 0 for no choice.
  const std::string choice = card == GEM_CARD ? _val(f.choice) : _key_or_none(f.choice);
  const std::int64_t amount = f.amount->int_value();
  std::string path, done;
  Json body;
  if (card == ITEM_CARD) {
    if (player.empty() || choice.empty()) return _tell(f.line, "Select a player and an item.");
    path = "/api/admin/give-item";
    body = Json{{"username", player}, {"item", choice}, {"qty", amount}};
    // The success text is put together now, from the values being sent, so it stays right even if
    // the fields are changed before the reply arrives. For gold, 500 to player1 reads "Sent 500g
    // to player1."
    done = fmt::format("\u2713 Sent {}\u00D7 {} to {}.", amount, choice, player);
  } else if (card == GOLD_CARD) {
    if (player.empty()) return _tell(f.line, "Select a player.");
    path = "/api/admin/give-gold";
    body = Json{{"username", player}, {"amount", amount}};
    done = fmt::format("\u2713 Sent {}g to {}.", amount, player);
  } else {
    if (player.empty()) return _tell(f.line, "Select a player.");
    path = "/api/admin/give-gem";
    body = Json{{"username", player}, {"gem_tier", choice}, {"qty", amount}};
    done = fmt::format("\u2713 Sent {}\u00D7 {} gem to {}.", amount, choice, player);
  }
  // busy is set before the task starts, so a second press returns at the top of _give until
  // _give_task clears it. The other two cards have their own flags and stay usable.
  f.busy = true;
  if (f.give) f.give->set_disabled(true);
  engine::spawn(this, _give_task(_gen, card, std::move(path), std::move(body), std::move(done)));
}

engine::Task<void> AdminWindow::_give_task(std::uint64_t gen, int card, std::string path, Json body_json, std::string done) {
  Weak<AdminWindow> self(this);
  Json reply = co_await _post(std::move(path), std::move(body_json));
  // If the window is gone or gen is no longer live, the form is left alone: _gift_forms may
  // already describe a newer drawing, whose busy flag does not belong to this request.
  if (!self.get() || !_live(gen)) co_return;
  // The form is looked up by its index after the wait. The button is enabled again whether the
  // gift was accepted or refused.
  GiftForm& f = _gift_forms[std::size_t(card)];
  f.busy = false;
  if (f.give) f.give->set_disabled(false);
  _say(f.line, reply, done);
}

// ---- ✉ Mail ----

engine::Task<void> AdminWindow::_tab_mail() {
  Weak<AdminWindow> self(this);
  // As in _tab_gifts, old control pointers and the busy flag go before the first wait;
  // _send_letter returns while the To field is null.
  _letter = {};
  _loading();
  std::optional<Json> status = co_await _fetch("/api/admin/gift-status");
  if (!status || !self.get()) co_return;
  std::optional<Json> items = co_await _fetch("/api/admin/gift-items");
  if (!items || !self.get()) co_return;
  std::optional<Json> sent = co_await _fetch("/api/admin/mail");
  if (!sent || !self.get()) co_return;
  clear_body();

  LetterFields& f = _letter;
  auto* col = _card("Send a letter");
  col->get_parent()->set_name("letter");
  auto* row = _row(col);
  caption(row, "To", CAPTION_PX);
  // The key "*" addresses every account. _send_letter compares against this same string to decide
  // whether to ask first, so the two must stay equal.
  std::vector<Choice> to{Choice("", NO_PLAYER_LABEL), Choice("*", "\u2726 Everyone (every account)")};
  for (const Json& p : jarr(*status, "players"))
    if (!jstr(p, "username").empty()) to.emplace_back(jstr(p, "username"));
  f.to = put(row, _select(to, "", 240));
  f.to->set_name("to");
  caption(row, "From");
  f.sender = put(row, _edit("NADREL Online", "NADREL Online", 200));
  f.sender->set_name("sender");

  row = _row(col);
  caption(row, "Subject", CAPTION_PX);
  f.subject = put(row, _edit("e.g. Thanks for playing!", "", 460));
  f.subject->set_name("subject");

  f.body = col->make_child<engine::TextBox>("message");
  f.body->set_placeholder("Message (optional)");
  f.body->set_custom_minimum_size({0, 90});
  f.body->set_h_size_flags(engine::SIZE_EXPAND_FILL);

  row = _row(col);
  caption(row, "Gold", CAPTION_PX);
  f.gold = put(row, _num(0, 0, 10'000'000, 1, 130));
  f.gold->set_name("gold");

  const std::vector<Choice> choices = gift_item_choices(jarr(*items, "items"), "\u2014 no item \u2014");
  // Names and captions count from 1 and the arrays from 0: item_row_1 is f.items[0] with
  // f.qtys[0].
  for (int i = 0; i < MAIL_ITEM_ROWS; ++i) {
    row = _row(col);
    row->set_name(fmt::format("item_row_{}", i + 1));
    caption(row, fmt::format("Item {}", i + 1), CAPTION_PX);
    f.items[std::size_t(i)] = put(row, _select(choices, "", 320));
    f.qtys[std::size_t(i)] = put(row, _num(1, 1, 99));
  }
  row = _row(col);
  f.send = put(row, Style::button("Send letter", [this] { _send_letter(); }, ButtonLook::primary));
  f.send->set_name("send");
  f.line = _feedback(col);

  auto* recent = _card("Recent letters");
  recent->get_parent()->set_name("recent");
  const Json& mail = jarr(*sent, "mail");
  Rows rows;
  for (const Json& j : mail) {
    // Entries that are not objects are skipped, so "No letters yet." also appears when a list
    // holds nothing else.
    if (!j.is_object()) continue;
    const AdminLetter l = AdminLetter::from(j);
    std::vector<Cell> cells;
    cells.emplace_back(_txt(l.created_at, Style::MUTED, 12));
    cells.emplace_back(_txt(l.to, Style::TEXT_BRIGHT));
    cells.emplace_back(_txt(l.sender));
    cells.emplace_back(_txt(l.subject, Style::TEXT, 13, 220));
    cells.emplace_back(_txt(l.attachments_text(), Style::ACCENT_LIGHT, 12, 180));
    cells.emplace_back(_txt(l.status(), Style::DIM, 12));
    rows.push_back(std::move(cells));
  }
  if (rows.empty())
    put(recent, _txt(std::string("No letters yet."), Style::DIM))->set_name("no_letters");
  else
    _table(recent, {"Sent", "To", "From", "Subject", "Attached", "Status"}, std::move(rows));
}

void AdminWindow::_send_letter() {
  LetterFields& f = _letter;
  if (f.busy || !f.to) return;
  const std::string to = _key_or_none(f.to);
  if (to.empty()) return _tell(f.line, "Pick who it's for.");
  // The whole form is read here, before any confirmation.
  LetterForm form{to, f.sender->text(), f.subject->text(), f.body->text(), f.gold->int_value(), {}};
  for (int i = 0; i < MAIL_ITEM_ROWS; ++i)
    form.items.push_back({_key_or_none(f.items[std::size_t(i)]), f.qtys[std::size_t(i)]->int_value()});
  Json body_json = letter_body(form);
  // Runs at once, or later from the confirmation. It keeps its own copy of the body, so what goes
  // out is the letter as it stood when Send was pressed. Time may pass before the answer, hence
  // the new checks that the drawing is live and no other letter is under way.
  const auto go = [this, gen = _gen, body_json] {
    if (!_live(gen) || _letter.busy) return;
    _letter.busy = true;
    if (_letter.send) _letter.send->set_disabled(true);
    engine::spawn(this, _letter_task(gen, body_json));
  };
  if (to == "*")
    _confirm("Send this letter (and its attachments) to EVERY account?", go, "Send to everyone", Danger::no);
  else
    go();
}

engine::Task<void> AdminWindow::_letter_task(std::uint64_t gen, Json body_json) {
  Weak<AdminWindow> self(this);
  Json reply = co_await _post("/api/admin/mail", std::move(body_json));
  if (!self.get() || !_live(gen)) co_return;
  LetterFields& f = _letter;
  f.busy = false;
  if (f.send) f.send->set_disabled(false);
  // When _say returns false the fields keep their contents, so the letter can be sent again
  // without retyping. After a success To and From stay as they are, and the rest goes back to its
  // starting values.
  if (!_say(f.line, reply, letter_sent_text(reply))) co_return;
  f.subject->set_text("");
  f.body->set_text("");
  f.gold->set_value(0);
  for (int i = 0; i < MAIL_ITEM_ROWS; ++i) {
    // Entry 0 is "no item", so letter_body will skip this row until something is chosen again.
    f.items[std::size_t(i)]->select(0);
    f.qtys[std::size_t(i)]->set_value(1);
  }
}

}  // namespace nadrel
