/*
 * Keeps theme entries in one hash table per value type, keyed by kind and name joined with a
 * slash, and fills in the built-in theme. The table setters all go through put, which raises the
 * version; the getters go through find, which answers with a pointer into the table or null.
 * Neither follows base kinds: kind_base only reports the link, and whoever looks entries up has to
 * walk it. The built-in theme is made once, on first use, and then shared.
 */
#include "engine/ui/theme.h"

#include "engine/core/log.h"
#include "engine/text/font_cache.h"
#include "engine/text/font_files.h"

#include <string>
#include <vector>

namespace engine {

namespace {

// Lookups run for every measured control; one reused buffer keeps them free of allocations.
const std::string& key_of(std::string_view kind, std::string_view name) {
  // "button" and "hover" give "button/hover". The result refers to the buffer, so the next call on
  // the same thread overwrites it: use it at once or copy it, as put does.
  static thread_local std::string buffer;
  buffer.assign(kind);
  buffer.push_back('/');
  buffer.append(name);
  return buffer;
}

// Without the packaged font this logs a warning and returns an empty Font, so the theme is still
// built. default_font() is then non-null all the same, since the font has been set.
Font load_fallback_font() {
  FontCache& cache = FontCache::shared();
  FontResult r = cache.packaged(FontFiles::UI);
  if (!r.ok()) {
    ENGINE_LOG_WARNING("interface font missing: " + r.error);
    return {};
  }
  // Symbols and emoji in interface texts ("✕", "⚔") come from whatever the system has.
  std::vector<Font> chain = cache.system_fallbacks(
      {"Noto Sans Symbols", "Noto Sans Symbols2", "Noto Color Emoji", "DejaVu Sans", "Symbola"});
  return r.font.with_fallbacks(std::move(chain));
}

// The palette colours are named once and reused below, so changing one here recolours each entry
// built from it; entries with their own hex value stay as they are.
std::shared_ptr<Theme> build_fallback() {
  auto t = std::make_shared<Theme>();
  const Color panel = Color::hex("#161b26"), panel_2 = Color::hex("#1d2331"), border = Color::hex("#2f374a");
  const Color accent = Color::hex("#4f9ee8"), accent_light = Color::hex("#84bcf2");
  const Color text = Color::hex("#e3e6ec"), dim = Color::hex("#9aa1b0"), muted = Color::hex("#697084");
  const Color bright = Color::hex("#ffffff");

  t->set_default_font(load_fallback_font());
  t->set_default_font_size(15);

  t->set_color("label", "font_color", text);

  // Every state made here shares the same shape numbers and margins and differs only in its two
  // colours, so the room around a button's content does not jump on hover or press.
  auto button = [&](Color bg, Color edge) {
    return FrameBox::flat(bg, edge, 6, 1, 0).with_margins(14, 6, 14, 6);
  };
  t->set_frame("button", "normal", button(panel_2, border));
  t->set_frame("button", "hover", button(Color::hex("#262e40"), accent));
  t->set_frame("button", "pressed", button(Color::hex("#1a3250"), accent_light));
  t->set_frame("button", "disabled", button(Color::hex("#14161c"), Color::hex("#262a33")));
  FrameBox focus = FrameBox::flat(Color::transparent(), accent_light, 6, 1, 0);
  // With the centre left out only the border is painted, so this frame can lie over a state frame
  // without hiding it.
  focus.style.draw_center = false;
  t->set_frame("button", "focus", focus);
  t->set_color("button", "font_color", text);
  t->set_color("button", "font_hover_color", bright);
  t->set_color("button", "font_pressed_color", bright);
  t->set_color("button", "font_disabled_color", muted);
  t->set_constant("button", "icon_separation", 6);

  // Only what differs is listed. The pressed, disabled and focus frames and the remaining font
  // colours are found under "button" through the base link, so a change there shows up here too.
  t->set_kind_base("primary_button", "button");
  t->set_frame("primary_button", "normal", button(Color::hex("#245a94"), accent));
  t->set_frame("primary_button", "hover", button(Color::hex("#2d6cb0"), accent_light));
  t->set_color("primary_button", "font_color", bright);
  t->set_kind_base("danger_button", "button");
  t->set_frame("danger_button", "normal", button(Color::hex("#3a1414"), Color::hex("#e05555")));
  t->set_frame("danger_button", "hover", button(Color::hex("#5a1c1c"), Color::hex("#ff7a7a")));
  t->set_color("danger_button", "font_color", Color::hex("#ffd6d6"));
  t->set_kind_base("flat_button", "button");
  t->set_frame("flat_button", "normal", FrameBox::none().with_margins(6, 4, 6, 4));
  // Translucent white lightens whatever lies behind, so the button suits any panel colour. The
  // margins match the normal state, which keeps the content in place.
  t->set_frame("flat_button", "hover", FrameBox::flat(Color(1, 1, 1, 0.06f), {}, 4).with_margins(6, 4, 6, 4));
  t->set_frame("flat_button", "pressed",
               FrameBox::flat(Color(1, 1, 1, 0.1f), {}, 4).with_margins(6, 4, 6, 4));
  t->set_frame("flat_button", "disabled", FrameBox::none().with_margins(6, 4, 6, 4));

  // No base is set for this kind, so none of the button frames reach it: it has font colours and
  // nothing else.
  t->set_color("link_button", "font_color", accent);
  t->set_color("link_button", "font_hover_color", accent_light);
  t->set_color("link_button", "font_pressed_color", bright);
  t->set_color("link_button", "font_disabled_color", muted);

  for (const char* kind : {"check_box", "switch"}) {
    // An entry holding an empty frame is not the same as no entry: find returns a pointer to it,
    // so the lookup ends here with nothing to paint instead of going on.
    for (const char* state : {"normal", "hover", "pressed", "focus", "hover_pressed", "disabled"})
      t->set_frame(kind, state, FrameBox::none());
    t->set_color(kind, "font_color", text);
    t->set_color(kind, "font_hover_color", accent_light);
    t->set_color(kind, "font_pressed_color", text);
    t->set_color(kind, "font_disabled_color", muted);
    t->set_color(kind, "box_color", Color::hex("#0d1119"));
    t->set_color(kind, "box_border_color", border);
    t->set_color(kind, "check_color", accent);
    t->set_color(kind, "focus_color", accent_light);
    t->set_constant(kind, "separation", 8);
  }
  t->set_constant("check_box", "box_size", 18);
  t->set_color("switch", "track_on_color", accent);
  t->set_color("switch", "track_off_color", Color::hex("#3a4152"));
  t->set_color("switch", "knob_color", bright);
  t->set_constant("switch", "track_width", 36);
  t->set_constant("switch", "track_height", 20);

  FrameBox field = FrameBox::flat(Color::hex("#0d1119"), border, 6, 1, 8);
  t->set_frame("text_field", "normal", field);
  // The shape numbers repeat those of the normal frame so that the focus outline falls exactly on
  // its border; change them together.
  FrameBox field_focus = FrameBox::flat(Color::transparent(), accent, 6, 1, 8);
  field_focus.style.draw_center = false;
  t->set_frame("text_field", "focus", field_focus);
  t->set_frame("text_field", "read_only", FrameBox::flat(Color::hex("#12151c"), border, 6, 1, 8));
  t->set_color("text_field", "font_color", bright);
  t->set_color("text_field", "font_read_only_color", dim);
  t->set_color("text_field", "placeholder_color", muted);
  t->set_color("text_field", "caret_color", accent_light);
  t->set_color("text_field", "selection_color", accent.with_alpha(0.35f));
  t->set_constant("text_field", "caret_width", 1);
  // These two kinds have no entries of their own and take their whole look from "text_field".
  t->set_kind_base("text_box", "text_field");
  t->set_kind_base("number_box", "text_field");

  t->set_frame("panel", "panel", FrameBox::flat(panel, Color::hex("#3a4256"), 8, 1, 0));
  t->set_frame("panel_container", "panel", FrameBox::flat(panel, Color::hex("#3a4256"), 8, 1, 12));

  t->set_frame("scroll", "track", FrameBox::flat(Color(1, 1, 1, 0.03f), {}, 4));
  t->set_frame("scroll", "grabber", FrameBox::flat(accent.with_alpha(0.45f), {}, 4));
  t->set_frame("scroll", "grabber_hover", FrameBox::flat(accent.with_alpha(0.75f), {}, 4));
  t->set_frame("scroll", "grabber_pressed", FrameBox::flat(accent.with_alpha(0.75f), {}, 4));
  t->set_constant("scroll", "bar_width", 8);
  t->set_constant("scroll", "wheel_step", 48);

  t->set_frame("tooltip", "panel", FrameBox::flat(Color::hex("#0d1119"), Color::hex("#3a4256"), 6, 1, 8));
  t->set_color("tooltip", "font_color", text);
  t->set_font_size("tooltip", "font_size", 13);

  // Frames, font colours and icon spacing come from "button"; the arrow colour is the only
  // addition.
  t->set_kind_base("drop_down", "button");
  t->set_color("drop_down", "arrow_color", dim);
  t->set_frame("menu", "panel", FrameBox::flat(panel, Color::hex("#3a4256"), 6, 1, 4));
  t->set_frame("menu", "hover", FrameBox::flat(Color(1, 1, 1, 0.08f), {}, 4));
  t->set_color("menu", "font_color", text);
  t->set_color("menu", "font_hover_color", bright);
  t->set_color("menu", "font_disabled_color", muted);
  t->set_color("menu", "separator_color", border);
  t->set_constant("menu", "item_height", 28);
  t->set_constant("menu", "item_margin", 10);

  t->set_frame("slider", "track", FrameBox::flat(Color::hex("#0d1119"), border, 3, 1));
  t->set_frame("slider", "fill", FrameBox::flat(accent.with_alpha(0.8f), {}, 3));
  t->set_color("slider", "grabber_color", text);
  t->set_color("slider", "grabber_hover_color", bright);
  t->set_color("slider", "focus_color", accent_light);
  t->set_constant("slider", "grabber_radius", 8);
  t->set_constant("slider", "track_height", 6);

  t->set_frame("progress", "background", FrameBox::flat(Color(0, 0, 0, 0.5f), border, 4, 1));
  t->set_frame("progress", "fill", FrameBox::flat(accent, {}, 4));
  t->set_color("progress", "font_color", bright);
  t->set_font_size("progress", "font_size", 12);

  t->set_color("separator", "color", border);
  t->set_constant("separator", "thickness", 1);
  t->set_constant("separator", "margin", 4);

  t->set_constant("box", "separation", 4);
  t->set_constant("grid", "h_separation", 4);
  t->set_constant("grid", "v_separation", 4);
  t->set_constant("flow", "h_separation", 4);
  t->set_constant("flow", "v_separation", 4);

  // Read by the drop marker in the UI root, which reports "root" as its theme kind. It covers the
  // whole target control, hence the low opacity.
  t->set_color("root", "drop_ok_color", accent.with_alpha(0.25f));
  return t;
}

}  // namespace

// The static is initialised on the first call, which is also when the fonts are loaded. The handle
// is const but the theme behind it is not: an edit made through it changes the look for everyone
// who falls back to it.
const std::shared_ptr<Theme>& Theme::fallback() {
  static const std::shared_ptr<Theme> theme = build_fallback();
  return theme;
}

// The pointer leads to the value inside the map. Adding other entries does not move it, because
// unordered_map nodes stay put on a rehash, and setting the same key again changes the value it
// points at. An empty table is answered before any key is built.
template <class T>
const T* Theme::find(const Table<T>& table, std::string_view kind, std::string_view name) {
  if (table.empty()) return nullptr;
  auto it = table.find(key_of(kind, name));
  return it == table.end() ? nullptr : &it->second;
}

// The key has to be copied out of the shared buffer to be stored. A duplicate key replaces the old
// value, and the version rises even when the new value equals the old one.
template <class T>
void Theme::put(Table<T>& table, std::string_view kind, std::string_view name, T value) {
  table.insert_or_assign(std::string(key_of(kind, name)), std::move(value));
  ++_version;
}

void Theme::set_frame(std::string_view kind, std::string_view name, FrameBox frame) {
  put(_frames, kind, name, std::move(frame));
}
const FrameBox* Theme::frame(std::string_view kind, std::string_view name) const {
  return find(_frames, kind, name);
}
void Theme::set_color(std::string_view kind, std::string_view name, Color color) {
  put(_colors, kind, name, color);
}
const Color* Theme::color(std::string_view kind, std::string_view name) const {
  return find(_colors, kind, name);
}
void Theme::set_constant(std::string_view kind, std::string_view name, float value) {
  put(_constants, kind, name, value);
}
// A pointer rather than a number, so that a stored 0 can be told from a missing entry.
const float* Theme::constant(std::string_view kind, std::string_view name) const {
  return find(_constants, kind, name);
}
void Theme::set_font(std::string_view kind, std::string_view name, Font font) {
  put(_fonts, kind, name, std::move(font));
}
const Font* Theme::font(std::string_view kind, std::string_view name) const {
  return find(_fonts, kind, name);
}
void Theme::set_font_size(std::string_view kind, std::string_view name, float size_px) {
  put(_font_sizes, kind, name, size_px);
}
const float* Theme::font_size(std::string_view kind, std::string_view name) const {
  return find(_font_sizes, kind, name);
}

// A kind has one base at a time; a second call replaces the first. Only the names are stored, so
// the base may get its entries later.
void Theme::set_kind_base(std::string_view kind, std::string_view base) {
  _bases.insert_or_assign(std::string(kind), std::string(base));
  ++_version;
}

// The view points at the stored string, so it holds only until the base of this kind is set again.
std::string_view Theme::kind_base(std::string_view kind) const {
  if (_bases.empty()) return {};
  auto it = _bases.find(std::string(kind));
  return it == _bases.end() ? std::string_view{} : std::string_view(it->second);
}

}  // namespace engine
