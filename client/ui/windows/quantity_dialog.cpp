/*
 * Builds a number prompt from an options struct and hands the accepted number to a callback. The
 * steppers, the maximum button and typing all act on one number box, whose change signal refreshes
 * the total line, and reads go through value(), which clamps again. Accepting asks the refusal
 * check first, then closes, then calls back. open() attaches the callback and the owner after
 * construction, so a dialog built directly has neither.
 */
#include "client/ui/windows/quantity_dialog.h"

#include "client/ui/style.h"
#include "client/ui/ui.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/number_box.h"

#include <algorithm>
#include <utility>

namespace nadrel {

// The base class is initialised before _opt, so title and width are read before options is moved
// from.
QuantityDialog::QuantityDialog(QuantityOptions options)
    : GameWindow(options.title, options.width > 0 ? options.width : WIDTH_PX), _opt(std::move(options)) {
  set_name("QuantityDialog");
  // std::clamp needs a low bound no higher than its high bound, so a maximum of 0 or less becomes
  // 1 before the later clamps use it.
  _opt.max = std::max<std::int64_t>(1, _opt.max);
  if (!_opt.item_name.empty()) {
    auto* name =
        static_cast<engine::Label*>(body->add_child(Style::label(_opt.item_name, 15, Style::TEXT_BRIGHT)));
    name->set_name("item_name");
    name->set_wrap(engine::TextWrap::word);
  }
  auto* row = body->make_child<engine::BoxContainer>(
      _opt.max_place == MaxPlace::below ? engine::Orientation::vertical : engine::Orientation::horizontal);
  row->set_separation(8);
  if (_opt.steppers) row->set_alignment(engine::Alignment::center);
  // Steps go through set_value, so minus at 1 and plus at the maximum leave the number as it is.
  auto add_step = [this, row](const char* text, std::int64_t by) {
    auto* b = static_cast<engine::Button*>(
        row->add_child(Style::button(text, [this, by] { set_value(value() + by); })));
    b->set_custom_minimum_size({34, 0});
    return b;
  };
  if (_opt.steppers) minus_button = add_step("\u2212", -1);
  number = row->make_child<engine::NumberBox>(1, _opt.max, std::clamp<std::int64_t>(_opt.start, 1, _opt.max),
                                              "quantity");
  if (_opt.steppers) {
    number->set_custom_minimum_size({110, 0});
    plus_button = add_step("+", 1);
  } else {
    number->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  }
  engine::Weak<QuantityDialog> self(this);
  auto set_max = [self] {
    if (QuantityDialog* d = self.get()) d->set_value(d->_opt.max);
  };
  if (_opt.max_place != MaxPlace::foot) {
    max_button = static_cast<engine::Button*>(row->add_child(Style::button(_opt.max_label, set_max)));
    max_button->set_name("max");
  }
  if (_opt.max_line) {
    auto* l = static_cast<engine::Label*>(
        body->add_child(Style::label("Max " + std::to_string(_opt.max), 11, Style::DIM)));
    l->set_name("max_line");
    if (_opt.steppers) l->set_align(engine::TextAlign::center);
  }
  if (_opt.total) {
    total_line = static_cast<engine::Label*>(
        body->add_child(Style::label("", 13, _opt.total_color.value_or(Style::DIM))));
    total_line->set_name("total");
    _show_total();
  }
  number->value_changed.connect(this, [this](std::int64_t) { _show_total(); });
  add_foot_button(_opt.cancel_label, [self] {
    if (QuantityDialog* d = self.get()) d->close();
  });
  if (_opt.max_place == MaxPlace::foot) {
    max_button = add_foot_button(_opt.max_label, set_max);
    max_button->set_name("max");
  }
  ok_button = add_foot_button(
      _opt.ok_label,
      [self] {
        if (QuantityDialog* d = self.get()) d->accept();
      },
      ButtonLook::primary);
}

std::int64_t QuantityDialog::value() const { return std::clamp<std::int64_t>(number->value(), 1, _opt.max); }

void QuantityDialog::set_value(std::int64_t v) {
  number->set_value(std::clamp<std::int64_t>(v, 1, _opt.max));
  // Refreshes the total whether or not the number box signals a change made from code.
  _show_total();
}

void QuantityDialog::_show_total() {
  // Without a total function the line is left alone, so a refusal text written by accept stays
  // while the number changes; with one, the next change replaces it.
  if (total_line && _opt.total) total_line->set_text(_opt.total(value()));
}

void QuantityDialog::accept() {
  if (is_closing()) return;
  const std::int64_t n = value();
  if (_opt.refuse) {
    const std::string why = _opt.refuse(n);
    if (!why.empty()) {
      if (!total_line) {
        total_line = static_cast<engine::Label*>(body->add_child(Style::label("", 13, Style::DANGER)));
        total_line->set_name("total");
      }
      total_line->set_text(why);
      return;
    }
  }
  // Callback, number and owner check are held in locals before close(), so nothing of the dialog
  // is read after it. _had_owner tells an owner that is gone from one that was never given.
  auto on_ok = std::move(_on_ok);
  const bool usable = !_had_owner || _owner.get();
  close();
  if (on_ok && usable) on_ok(n);
}

QuantityDialog* QuantityDialog::open(QuantityOptions options, std::function<void(std::int64_t)> on_ok,
                                     const engine::Node* owner) {
  UI* ui = UI::inst();
  // The constructor would raise such a maximum to 1 and offer one piece of nothing, so it is
  // turned away here.
  if (!ui || options.max < 1) return nullptr;
  auto d = std::make_unique<QuantityDialog>(std::move(options));
  d->_on_ok = std::move(on_ok);
  if (owner) {
    auto* o = const_cast<engine::Node*>(owner);
    d->_owner = engine::Weak<engine::Node>(o);
    d->_had_owner = true;
    engine::Weak<QuantityDialog> self(d.get());
    auto drop = [self] {
      if (QuantityDialog* q = self.get()) q->close();
    };
    // An owner that is a window can close the dialog through either signal, any other node only by
    // leaving the tree.
    if (auto* ow = dynamic_cast<GameWindow*>(o)) ow->window_closed.connect(d.get(), drop);
    o->tree_exiting.connect(d.get(), drop);
  }
  return ui->open(std::move(d));
}

}  // namespace nadrel
