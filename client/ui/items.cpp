/*
 * Turns loosely typed item records into what the interface shows: colours, names, tooltip text,
 * small squares and pictures. The readers text_of, number_of, flag_of and list_of replace missing
 * or mistyped keys with defaults, and the tooltip and square builders rest on them. A picture goes
 * from the item name through base_name, whose result is the cache key, and url, which consults
 * MobEnt::tables, to a fetch in icon; gem pictures are computed pixel by pixel instead. Cached
 * answers include null, so a name without a picture is not looked up again.
 */
#include "client/ui/items.h"

#include "client/net/api.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/entities/mob_ent.h"

#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/rich_text_markup.h"
#include "engine/ui/texture_rect.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

namespace nadrel {

namespace {

using engine::Color;
using engine::Json;

const Json& empty_list() {
  static const Json list = Json::array();
  return list;
}

// Rounds halves away from zero, so 2.5 becomes "3". Infinity and NaN become 0 first, since llround
// has no defined result for them.
std::string whole(double v) {
  if (!std::isfinite(v)) v = 0;
  return std::to_string(static_cast<long long>(std::llround(v)));
}

// A JSON number as text: whole numbers without a fraction, others as written shortest.
std::string number_text(const Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Below 1e15 a whole float prints as an integer, 5.0 as "5"; the rest goes through %g with six
    // significant digits, so 0.1234567 gives "0.123457".
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return whole(d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", d);
    return buf;
  }
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return "";
}

// The search resumes at the point of the cut, so a match that starts earlier, formed by the join,
// stays for base_name's next pass. The text to remove must not be empty, or the loop would never
// end.
void remove_all(std::string& s, std::string_view what) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

std::string trim_blanks(std::string s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// Inserts the text unescaped, which lets coloured pieces nest.
std::string colored(std::string_view hex, std::string_view text) {
  return "[color=" + std::string(hex) + "]" + std::string(text) + "[/color]";
}

// The first row is the fallback, so a table needs at least one row and must keep its common tier
// on top.
std::string_view lookup(const auto& table, std::string_view key) {
  for (const auto& [k, v] : table) {
    if (k == key) return v;
  }
  return table[0].second;
}

}  // namespace

// A value of the wrong type gives the default rather than a conversion, but a present empty string
// is returned as it is: a tier of "" stays "" even when the default is "common".
std::string Items::text_of(const ItemRecord& it, std::string_view key, std::string_view def) {
  if (!it.is_object()) return std::string(def);
  auto f = it.find(key);
  if (f == it.end() || !f->is_string()) return std::string(def);
  return f->get<std::string>();
}

double Items::number_of(const ItemRecord& it, std::string_view key, double def) {
  if (!it.is_object()) return def;
  auto f = it.find(key);
  if (f == it.end() || !f->is_number()) return def;
  const double v = f->get<double>();
  return std::isfinite(v) ? v : def;
}

bool Items::flag_of(const ItemRecord& it, std::string_view key) {
  if (!it.is_object()) return false;
  auto f = it.find(key);
  if (f == it.end()) return false;
  if (f->is_boolean()) return f->get<bool>();
  if (f->is_number()) return f->get<double>() != 0;
  return false;
}

// The reference points into the record itself or to the shared empty list, so it must not be used
// after the record is changed or freed.
const Json& Items::list_of(const ItemRecord& it, std::string_view key) {
  if (!it.is_object()) return empty_list();
  auto f = it.find(key);
  if (f == it.end() || !f->is_array()) return empty_list();
  return *f;
}

std::string_view Items::tier_hex(std::string_view tier) { return lookup(TIER_COL, tier); }
Color Items::tier_color(std::string_view tier) { return Color::hex(tier_hex(tier)); }
Color Items::gem_color(std::string_view tier) { return Color::hex(lookup(GEM_COL, tier)); }

bool Items::is_equip(std::string_view type) {
  return std::find(EQUIP.begin(), EQUIP.end(), type) != EQUIP.end();
}
bool Items::is_consumable(std::string_view type) {
  return std::find(CONSUMABLE.begin(), CONSUMABLE.end(), type) != CONSUMABLE.end();
}

std::string Items::title_case(std::string_view text) {
  std::vector<std::string> words;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) words.push_back(std::move(cur));
    cur.clear();
  };
  auto is_alpha = [](unsigned char c) { return std::isalpha(c) != 0; };
  auto is_digit = [](unsigned char c) { return std::isdigit(c) != 0; };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '_' || c == ' ') {
      flush();
      continue;
    }
    if (!cur.empty()) {
      const unsigned char p = static_cast<unsigned char>(cur.back());
      // Words also break from lower to upper case and between letters and digits: "mpPotion2"
      // gives "Mp Potion 2", while "HP" stays one word and becomes "Hp".
      if ((std::islower(p) && std::isupper(c)) || (is_alpha(p) && is_digit(c)) || (is_digit(p) && is_alpha(c))) flush();
    }
    cur.push_back(static_cast<char>(c));
  }
  flush();
  std::string out;
  for (auto& w : words) {
    for (auto& ch : w) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

std::string Items::base_name(std::string_view name) {
  std::string s(name);
  // Removing one mark can leave a new one or a stray blank, so passes repeat until the text stands
  // still. A pass can only shorten it, so the loop ends.
  while (true) {
    const std::string before = s;
    remove_all(s, " \u2014 LIMIT BREAK");
    remove_all(s, " - MAX Burst");
    // Counts down so that " +10" goes before " +1"; the other way round "Sword +10" would become
    // "Sword0".
    for (int n = 10; n >= 1; --n) remove_all(s, " +" + std::to_string(n));
    s = trim_blanks(std::move(s));
    if (s == before) return s;
  }
}

std::string Items::url(std::string_view name) {
  const std::string b = base_name(name);
  const Json& t = MobEnt::tables;
  auto number = [&](const std::string& key) -> std::optional<long long> {
    if (!t.is_object()) return std::nullopt;
    auto images = t.find("ITEM_IMAGES");
    if (images == t.end() || !images->is_object()) return std::nullopt;
    auto f = images->find(key);
    if (f == images->end() || !f->is_number()) return std::nullopt;
    const double v = f->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return static_cast<long long>(v);
  };
  // The full base name is tried first. Failing that, the name is split at its first blank: if the
  // first word is a listed epithet, the rest is mapped through MYTHIC_PIECE_ICON to another name,
  // whose number is then used.
  std::optional<long long> n = number(b);
  if (!n) {
    const size_t sp = b.find(' ');
    if (sp != std::string::npos && t.is_object()) {
      const std::string first = b.substr(0, sp);
      const std::string piece = b.substr(sp + 1);
      auto epithets = t.find("MYTHIC_EPITHETS");
      bool mythic = false;
      if (epithets != t.end() && epithets->is_array()) {
        for (const auto& e : *epithets) mythic = mythic || (e.is_string() && e.get<std::string>() == first);
      }
      auto pieces = t.find("MYTHIC_PIECE_ICON");
      if (mythic && pieces != t.end() && pieces->is_object()) {
        auto f = pieces->find(piece);
        if (f != pieces->end() && f->is_string()) n = number(f->get<std::string>());
      }
    }
  }
  if (!n) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, PICTURE_PATH, static_cast<int>(*n));
  return buf;
}

std::map<std::string, std::shared_ptr<engine::Texture>, std::less<>>& Items::_pictures() {
  static std::map<std::string, std::shared_ptr<engine::Texture>, std::less<>> cache;
  return cache;
}

// True also for a stored null, so it tells that the lookup is done, not that a picture exists.
bool Items::icon_cached(std::string_view name) { return _pictures().count(base_name(name)) > 0; }

engine::Task<std::shared_ptr<engine::Texture>> Items::icon(std::string name) {
  const std::string b = base_name(name);
  if (auto f = _pictures().find(b); f != _pictures().end()) co_return f->second;
  const std::string path = url(b);
  std::shared_ptr<engine::Texture> tex;
  if (!path.empty()) {
    if (Api* api = Api::inst()) tex = co_await api->fetch_texture(path);
  }
  // A request that finished first has already stored the shared answer.
  auto [at, inserted] = _pictures().emplace(b, tex);
  // Returns the stored entry rather than tex, so callers that raced for one name end up sharing
  // one texture.
  co_return at->second;
}

std::string Items::effect_stat(const ItemRecord& it) {
  std::string s = text_of(it, "stat");
  if (!s.empty()) return s;
  const std::string type = text_of(it, "item_type");
  if (type == "weapon") return "ATK";
  if (type == "armor" || type == "helm") return "DEF";
  const std::string desc = text_of(it, "description");
  // The order of this list decides, not the order in the text: "ATK and Max HP" gives "Max HP".
  // The match is case-sensitive.
  for (const char* stat : {"Max HP", "ATK", "DEF", "SPD", "INT"}) {
    if (desc.find(stat) != std::string::npos) return stat;
  }
  return "";
}

std::string Items::tooltip(const ItemRecord& it) {
  std::vector<std::string> lines;
  lines.push_back(text_of(it, "name"));
  const std::string tier = text_of(it, "tier");
  if (!tier.empty()) lines.push_back(title_case(tier) + "  " + title_case(text_of(it, "item_type")));
  const std::string desc = text_of(it, "description");
  if (!desc.empty()) lines.push_back(desc);
  for (const auto& b : list_of(it, "bonus_stats")) {
    if (!b.is_object()) continue;
    auto v = b.find("value");
    lines.push_back("+" + (v == b.end() ? std::string() : number_text(*v)) + " " + text_of(b, "stat_name"));
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// Builds the text from top to bottom: name, kind, enhancement, main stat, bonus stats,
// description, quantity, then extra. Enhancement and stats appear for equipment types alone. Name,
// stat names and description are escaped so that brackets in them do not act as markup; extra may
// carry markup of its own and goes in raw.
std::string Items::tip(const ItemRecord& it, std::string_view extra) {
  const std::string tier = text_of(it, "tier", "common");
  const std::string kind = text_of(it, "item_type");
  const double level = number_of(it, "enhancement_level");
  const std::string name = text_of(it, "name");
  const bool equip = is_equip(kind);
  std::string out;
  out += "[b]" + colored(tier_hex(tier), engine::rich_escape(name)) + "[/b]\n";
  std::string kind_line = title_case(tier);
  if (!kind.empty()) kind_line += "  \u00b7  " + title_case(kind);
  out += colored("#8b8fa0", kind_line) + "\n";
  if (equip && level > 0) {
    out += "[b]" + colored("#44cc66", "Enhancement +" + whole(level)) + "[/b]";
    if (flag_of(it, "is_max_burst")) out += "  " + colored("#cc55ff", "\u2605 MAX");
    if (name.find("LIMIT BREAK") != std::string::npos) out += "  " + colored("#ff8844", "\u26a1 LIMIT BREAK");
    out += "\n";
  }
  if (equip) {
    const std::string s = engine::rich_escape(effect_stat(it));
    const bool has_b = it.is_object() && it.contains("rolled_base_stat") && it["rolled_base_stat"].is_number();
    const double b = number_of(it, "rolled_base_stat");
    // Without effect_value the current value falls back to the base roll, so the two compare equal
    // and no arrow is drawn.
    const double c = number_of(it, "effect_value", has_b ? b : 0);
    const bool star = number_of(it, "base_variance") == 10;
    const std::string mark = star ? " \u2605" : "";
    const std::string col = star ? "#ffd700" : "#e6dfcf";
    // Compares the rounded texts, so a change too small to show draws no arrow. Base 10 and effect
    // 14 at level 2 give "+10 → +14 ATK (+4)"; 10 and 10.4 give "+10 ATK".
    if (has_b && level > 0 && whole(c) != whole(b)) {
      out += "[color=" + col + "]" + colored("#8b8fa0", "+" + whole(b)) + " \u2192 +" + whole(c) + " " + s + mark + " " +
             colored("#44cc66", "(+" + whole(c - b) + ")") + "[/color]\n";
    } else if (!s.empty()) {
      out += colored(col, "+" + whole(has_b ? b : c) + " " + s + mark) + "\n";
    }
    const Json& bonus = list_of(it, "bonus_stats");
    const Json& orig = list_of(it, "original_bonus_stats");
    for (size_t i = 0; i < bonus.size(); ++i) {
      const Json& e = bonus[i];
      if (!e.is_object()) continue;
      const bool special = flag_of(e, "is_over_burst") || flag_of(e, "is_max_roll");
      // A burst or maximum roll beats the tier for the colour, and tiers other than epic and
      // legendary keep this neutral one.
      std::string bc = "#e6dfcf";
      if (special) bc = "#ffd700";
      else if (tier == "epic") bc = "#ffb347";
      else if (tier == "legendary") bc = "#c77dff";
      const std::string bmark = special ? " \u2605" : "";
      const std::string n = engine::rich_escape(text_of(e, "stat_name", "Bonus"));
      const double v = number_of(e, "value");
      // Original values are paired by position, so the two lists must keep the same order; a bonus
      // past the end of the original list shows its plain value.
      const bool has_o = i < orig.size() && orig[i].is_object();
      const double o = has_o ? number_of(orig[i], "value") : 0;
      if (has_o && whole(o) != whole(v)) {
        out += "[color=" + bc + "]" + colored("#8b8fa0", "+" + whole(o)) + " \u2192 +" + whole(v) + " " + n + bmark +
               " " + colored("#44cc66", "(+" + whole(v - o) + ")") + "[/color]\n";
      } else {
        out += colored(bc, "+" + whole(v) + " " + n + bmark) + "\n";
      }
    }
  }
  const std::string desc = text_of(it, "description");
  if (!desc.empty()) out += "[i]" + colored("#c9c3b4", engine::rich_escape(desc)) + "[/i]\n";
  const double qty = number_of(it, "quantity", 1);
  if (qty > 1) out += colored("#8b8fa0", "Quantity: " + whole(qty)) + "\n";
  out += extra;
  // Takes unsigned char because isspace is undefined for negative values, which bytes of UTF-8
  // text can be. The trim drops the newline that the last line leaves, so the panel gets no blank
  // row.
  const auto ws = [](unsigned char ch) { return std::isspace(ch) != 0; };
  size_t a = 0;
  while (a < out.size() && ws(out[a])) ++a;
  size_t z = out.size();
  while (z > a && ws(out[z - 1])) --z;
  return out.substr(a, z - a);
}

std::unique_ptr<engine::Control> Items::tip_panel(std::string_view markup) {
  const UI* ui = UI::inst();
  const double k = ui ? ui->ui_factor() : 1.0;
  auto r = [k](double v) { return float(std::lround(v * k)); };
  auto panel = std::make_unique<engine::PanelContainer>("item_tip");
  // Sizes are scaled by k and rounded; the border is held at 1 or more, since at a factor of 0.4
  // it would round to 0.
  engine::FrameBox frame = Style::box(Color::hex("#0b0f1a"), Style::BORDER_GOLD, r(6), std::max(1.0f, r(1)), r(10));
  panel->set_frame_override("panel", frame);
  panel->set_mouse_filter(engine::MouseFilter::ignore);
  auto* label = panel->make_child<engine::RichTextLabel>("text");
  engine::RichTextFonts fonts;
  fonts.normal = Style::ui_font();
  fonts.bold = Style::ui_font().with_weight(engine::RichTextFonts::BOLD_WEIGHT);
  fonts.normal_px = r(13);
  fonts.italic_px = r(13);
  fonts.mono_px = r(13);
  fonts.bold_px = r(14);
  fonts.bold_italic_px = r(14);
  label->set_fonts(fonts);
  label->set_fit_content(engine::FitContent::yes);
  label->set_wrap(engine::TextWrap::word);
  label->set_custom_minimum_size({float(260.0 * k), 0});
  label->set_mouse_filter(engine::MouseFilter::ignore);
  label->set_text(markup);
  return panel;
}

// Draws the gem as 48 x 48 RGBA pixels, row after row; those outside the outline keep their zero
// bytes and so stay transparent.
std::vector<std::uint8_t> Items::gem_pixels(std::string_view tier) {
  constexpr int S = 48;
  const Color g = gem_color(tier);
  std::vector<std::uint8_t> px(S * S * 4, 0);
  auto put = [&](int x, int y, float r, float gg, float b, float a) {
    // The clamp matters because the brightest facet multiplies by 1.15: a full channel would come
    // to about 293 and not fit a byte.
    auto c8 = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    std::uint8_t* p = &px[(y * S + x) * 4];
    p[0] = c8(r), p[1] = c8(gg), p[2] = c8(b), p[3] = c8(a);
  };
  for (int y = 0; y < S; ++y) {
    for (int x = 0; x < S; ++x) {
      const float cx = x + 0.5f, cy = y + 0.5f;
      const float dx = std::fabs(cx - 24.0f);
      bool inside;
      // Half the width grows from 4 at height 4 to 16 at height 18, then shrinks to a point at 44.
      // At 31, halfway down the lower part, it is 16 * (1 - 13 / 26) = 8.
      if (cy <= 18) inside = cy >= 4 && dx <= 4 + 12 * (cy - 4) / 14;
      else inside = cy <= 44 && dx <= 16 * (1 - (cy - 18) / 26);
      if (!inside) continue;
      float f;
      if (cy <= 18) f = cx < 24 ? 1.15f : 0.95f;
      else f = cx < 24 ? 0.85f : 0.6f;
      float r = g.r * f, gg = g.g * f, b = g.b * f;
      // Marks the facet edges: inside the outline, columns 23 and 24 and rows 17 and 18 move 35%
      // towards white.
      if (dx < 1 || std::fabs(cy - 18) < 1) {
        r += (1 - r) * 0.35f;
        gg += (1 - gg) * 0.35f;
        b += (1 - b) * 0.35f;
      }
      put(x, y, r, gg, b, 1);
    }
  }
  // Painted after the facets, because the glint overwrites their pixels.
  for (auto [x, y] : {std::pair{16, 10}, {17, 10}, {18, 11}, {19, 11}, {20, 12}}) put(x, y, 1, 1, 1, 0.9f);
  return px;
}

std::shared_ptr<engine::Texture> Items::gem_texture(std::string_view tier) {
  static std::map<std::string, std::shared_ptr<engine::Texture>, std::less<>> cache;
  // Tiers outside the table share the common picture.
  if (lookup(GEM_COL, tier) == GEM_COL[0].second) tier = GEM_COL[0].first;
  if (auto f = cache.find(tier); f != cache.end()) return f->second;
  // The size must match S in gem_pixels, which sets the length of the byte buffer.
  auto img = engine::Image::from_rgba(48, 48, gem_pixels(tier));
  std::shared_ptr<engine::Texture> tex = img ? engine::Texture::from_image(std::move(*img)) : nullptr;
  cache.emplace(std::string(tier), tex);
  return tex;
}

namespace {

// Needs no check like ItemCell's token, because a square made by cell asks for one picture; the
// weak pointer covers a square freed during the fetch.
engine::Task<void> fill_square_picture(engine::Weak<engine::TextureRect> pic, std::string name) {
  std::shared_ptr<engine::Texture> tex = co_await Items::icon(std::move(name));
  if (engine::TextureRect* p = pic.get()) p->set_texture(std::move(tex));
}

}  // namespace

// Reads the record during the call and keeps no reference to it: tooltip text, badge and name are
// copies, so later changes to the record do not show in the square.
std::unique_ptr<engine::PanelContainer> Items::cell(const ItemRecord& it, int size) {
  auto sq = std::make_unique<engine::PanelContainer>("item_square");
  sq->set_custom_minimum_size({float(size), float(size)});
  Color border = tier_color(text_of(it, "tier", "common"));
  border = {border.r * 0.75f, border.g * 0.75f, border.b * 0.75f, border.a};
  sq->set_frame_override("panel", Style::box(Color(0.07f, 0.08f, 0.13f), border, 6, 1, 3));
  auto* pic = sq->make_child<engine::TextureRect>(nullptr, "picture");
  pic->set_sizing(engine::TextureSizing::ignore);
  pic->set_stretch(engine::StretchMode::keep_aspect_centered);
  pic->set_filter(engine::TextureFilter::nearest);
  pic->set_mouse_filter(engine::MouseFilter::ignore);
  const double qty = number_of(it, "quantity", 1);
  const double lvl = number_of(it, "enhancement_level");
  std::string badge;
  if (qty > 1) badge = "\u00d7" + whole(qty);
  else if (lvl > 0) badge = "+" + whole(lvl);
  if (!badge.empty()) {
    auto* b = sq->make_child<engine::Label>("", "badge");
    b->set_text(badge);
    b->set_font_size(11);
    b->set_outline(4, Color::black());
    b->set_align(engine::TextAlign::right, engine::VAlign::bottom);
    b->set_mouse_filter(engine::MouseFilter::ignore);
  }
  sq->set_tooltip_text(tooltip(it));
  engine::spawn(pic, fill_square_picture(engine::Weak<engine::TextureRect>(pic), text_of(it, "name")));
  return sq;
}

}  // namespace nadrel
