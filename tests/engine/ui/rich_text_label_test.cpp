/*
 * Drives a rich text label through simulated presses, drags, wheel turns and keys, and checks what
 * it reports, selects, scrolls and asks for as its minimum size. The fixture builds each label
 * under the shared root, sends copied text to a vector, and turns layout boxes into pointer
 * positions, so the tests need no fixed glyph sizes. Several tests compare two routes to the same
 * state, such as appending piece by piece against setting the whole text at once. Fonts have to be
 * set before measuring, and link boxes must be read again after the text or the width changes.
 */
#include "engine/ui/rich_text_label.h"

#include "engine/text/font_cache.h"
#include "engine/text/font_files.h"
#include "engine/ui/rich_text_markup.h"
#include "tests/engine/ui/ui_fixture.h"

#include <string>
#include <vector>

namespace engine::test {
namespace {

// Loads the font on the first call and shares it between tests. The cache is declared before the
// font, so it is destroyed after it. The lambda uses EXPECT rather than ASSERT because a fatal
// assertion can't return from a function that has a result.
Font label_font() {
  static FontCache cache;
  static const Font font = [] {
    FontResult r = cache.packaged(FontFiles::UI);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.font;
  }();
  return font;
}

class RichTextLabelTest : public UiTest {
 protected:
  RichTextLabelTest() {
    RichTextLabel::set_clipboard_sink([this](const std::string& s) { clipboard.push_back(s); });
  }
  // The sink is static and its lambda holds this fixture's pointer, so it must be cleared before
  // the fixture goes, or a later copy would write into a destroyed vector.
  ~RichTextLabelTest() override { RichTextLabel::set_clipboard_sink(nullptr); }

  // The label is a child of root, so a test uses the pointer without deleting it. The markup goes
  // in last, when font and size are already set.
  RichTextLabel* make_label(Rect2 rect, const std::string& markup = "") {
    auto* l = root->make_child<RichTextLabel>();
    RichTextFonts f;
    f.normal = label_font();
    f.normal_px = 16.0f;
    l->set_fonts(f);
    l->set_position(rect.position);
    l->set_size(rect.size);
    l->set_text(markup);
    return l;
  }

  // The centre of the first box of link `index`, in root coordinates.
  Vec2 link_centre(RichTextLabel* l, int index) {
    // Boxes are in layout coordinates, so the label's position is added and its scroll taken off.
    // For a label at (20, 30) without scroll, a box {100, 0, 40, 20} gives (140, 40). With no
    // match the test is marked failed but runs on with (0, 0).
    for (const RichLinkBox& b : l->layout().link_boxes())
      if (b.link == index)
        return l->get_position() +
               Vec2{b.rect.x + b.rect.w / 2, b.rect.y + b.rect.h / 2 - l->scroll_offset()};
    ADD_FAILURE() << "no box for link " << index;
    return {};
  }

  // One entry per copy, so the size also shows that a copy with nothing selected wrote nothing.
  std::vector<std::string> clipboard;
};

TEST_F(RichTextLabelTest, FitContentAsksForTheHeightOfItsWrappedText) {
  auto* l = make_label({10, 10, 300, 10}, "[b]Flamebrand[/b] sword of the northern wastes, twice forged");
  l->set_fit_content(FitContent::yes);
  const float wide = l->get_minimum_size().y;
  EXPECT_NEAR(wide, std::ceil(l->layout().height()), 0.01f);
  EXPECT_GE(l->get_size().y, wide);  // grown to it, outside any container
  // Wrapped text can be laid out at whatever width it is given, so it asks for height alone.
  EXPECT_EQ(l->get_minimum_size().x, 0.0f);

  // Narrowing from 300 to 90 pixels wraps the same text into more lines, and the minimum height
  // has to follow at once, without a step() between.
  l->set_size({90, l->get_size().y});
  EXPECT_GT(l->get_minimum_size().y, wide * 2);
  EXPECT_GE(l->get_size().y, l->get_minimum_size().y);

  // Unwrapped, the width is asked for too; a custom minimum still wins where larger.
  l->set_wrap(TextWrap::none);
  EXPECT_NEAR(l->get_minimum_size().x, std::ceil(l->layout().width()), 0.01f);
  EXPECT_EQ(l->layout().line_count(), 1u);
  EXPECT_NEAR(l->get_minimum_size().y, std::ceil(l->layout().height()), 0.01f);
  // One line of 16 px text is far below 200, so the custom height decides.
  l->set_custom_minimum_size({0, 200});
  EXPECT_EQ(l->get_minimum_size().y, 200.0f);

  // Without fit-content, the text asks for nothing.
  auto* free = make_label({0, 0, 50, 20}, "long text that will not fit in here at all");
  EXPECT_EQ(free->get_minimum_size(), (Vec2{0, 0}));
}

TEST_F(RichTextLabelTest, ALinkReportsItsValueOnlyForAClickThatStaysOnIt) {
  auto* l = make_label({20, 30, 400, 60},
                       "[color=#4d3f24][lb]12:00][/color] [url=p:7|Ann]Ann[/url]: hello "
                       "[url=https://x.test]site[/url]");
  std::vector<std::string> got;
  l->link_clicked.connect(l, [&](const std::string& v) { got.push_back(v); });

  // Links are numbered in the order of the text: 0 is Ann, 1 is the site. The value reported is
  // the whole part after "url=", with its bar and name.
  const Vec2 ann = link_centre(l, 0);
  click(ann.x, ann.y);
  EXPECT_EQ(got, (std::vector<std::string>{"p:7|Ann"}));
  EXPECT_NEAR(l->link_click_position().x, ann.x, 0.01f);
  EXPECT_NEAR(l->link_click_position().y, ann.y, 0.01f);

  // Pressed on one link and released on another, or off any: nothing.
  const Vec2 site = link_centre(l, 1);
  press(ann.x, ann.y);
  release(site.x, site.y);
  press(ann.x, ann.y);
  // 100 pixels lower is below the 60 pixel high label, so the release lands outside it and still
  // must not count as a click.
  release(ann.x, ann.y + 100);
  EXPECT_EQ(got.size(), 1u);

  click(site.x, site.y);
  EXPECT_EQ(got.back(), "https://x.test");

  // Plain text is not a link.
  click(l->get_position().x + 3, ann.y);
  EXPECT_EQ(got.size(), 2u);

  // Hover follows the pointer.
  move(ann.x, ann.y);
  EXPECT_EQ(l->hovered_link(), 0);
  move(ann.x, ann.y + 200);
  EXPECT_EQ(l->hovered_link(), -1);
}

TEST_F(RichTextLabelTest, DraggingSelectsTextThatCopiesWithoutMarkup) {
  auto* l =
      make_label({0, 0, 500, 80}, "[b]Hello[/b] [url=p:1]world[/url]\n[color=#ff0000]second line[/color]");
  l->set_selectable(Selectable::yes);
  std::vector<std::string> links;
  l->link_clicked.connect(l, [&](const std::string& v) { links.push_back(v); });
  // The label sits at (0, 0) and is not scrolled, so layout coordinates serve directly as pointer
  // positions below.
  const auto lines = l->layout().line_boxes();
  ASSERT_EQ(lines.size(), 2u);
  const float y0 = lines[0].rect.y + lines[0].rect.h / 2;
  const float y1 = lines[1].rect.y + lines[1].rect.h / 2;

  // From the start of "world" (a link) into the second line: a selection, not a click.
  const Vec2 w = link_centre(l, 0);
  // One pixel inside the "w" is still in its left half, so the selection starts before the letter;
  // further right it would start after it.
  const float world_x = l->layout().link_boxes()[0].rect.x + 1;
  press(world_x, w.y);
  // One pixel past "second" is in the left half of the space that follows, which puts the end of
  // the selection right after the "d".
  drag_to(label_font().text_width("second", 16) + 1, y1);
  release(label_font().text_width("second", 16) + 1, y1);
  EXPECT_TRUE(links.empty());
  EXPECT_EQ(l->selected_text(), "world\nsecond");
  EXPECT_TRUE(l->has_focus());

  // The copy key reaches the label because the press gave it focus, as checked just above.
  key(SDLK_c, MOD_CTRL);
  EXPECT_EQ(clipboard, (std::vector<std::string>{"world\nsecond"}));

  // A plain press clears it; a double click takes the word; Ctrl+A takes everything.
  click(2, y0);
  EXPECT_FALSE(l->has_selection());
  key(SDLK_c, MOD_CTRL);
  // Copying without a selection must leave the clipboard alone, so the count is still the 1 from
  // before.
  EXPECT_EQ(clipboard.size(), 1u);
  // The last argument marks this press as the second one of a double click.
  press(2, y1, MOUSE_LEFT, true);
  release(2, y1);
  EXPECT_EQ(l->selected_text(), "second");
  key(SDLK_a, MOD_CTRL);
  EXPECT_EQ(l->selected_text(), "Hello world\nsecond line");

  // Not selectable: presses select nothing and the link works again.
  l->set_selectable(Selectable::no);
  // Everything was selected by Ctrl+A, so switching selection off has to clear what exists and not
  // just refuse new drags.
  EXPECT_FALSE(l->has_selection());
  click(w.x, w.y);
  EXPECT_EQ(links, (std::vector<std::string>{"p:1"}));
}

TEST_F(RichTextLabelTest, ALogFollowsItsEndUnlessThePlayerScrolledAway) {
  auto* log = make_label({0, 0, 300, 120});
  log->set_scroll_follow(ScrollFollow::yes);
  for (int i = 0; i < 200; ++i)
    log->append_text("[color=#6d7285]12:0" + std::to_string(i % 10) + "[/color]  line " + std::to_string(i) +
                     "\n");
  EXPECT_GT(log->max_scroll(), 0.0f);
  EXPECT_EQ(log->scroll_offset(), log->max_scroll());

  // Reading back: new lines leave the view where it is.
  EXPECT_EQ(wheel(150, 60, 2.0f), Consumed::yes);
  const float reading = log->scroll_offset();
  EXPECT_LT(reading, log->max_scroll());
  log->append_text("another\n");
  EXPECT_EQ(log->scroll_offset(), reading);

  // Back at the end, it follows again.
  wheel(150, 60, -1000.0f);
  EXPECT_EQ(log->scroll_offset(), log->max_scroll());
  log->append_text("and one more\n");
  EXPECT_EQ(log->scroll_offset(), log->max_scroll());

  // Only what is in view is drawn.
  const size_t drawn = log->draw_list().vertices().size();
  auto* all = make_label({0, 0, 300, 10});
  // Fit-content makes this label as tall as its 200 lines, so its draw list holds them all, while
  // the log draws what fits in 120 pixels. That gives the comparison its wide margin.
  all->set_fit_content(FitContent::yes);
  all->set_text(RichTextMarkup::parse("x").plain_text());
  for (int i = 0; i < 200; ++i) all->append_text("12:00  line " + std::to_string(i) + "\n");
  EXPECT_LT(drawn * 5, all->draw_list().vertices().size());

  // A label that fits its text never scrolls: the wheel goes on to its parent.
  EXPECT_EQ(all->max_scroll(), 0.0f);
}

TEST_F(RichTextLabelTest, WhatTheLabelDoesNotUseReachesItsParent) {
  auto* area = root->make_child<Control>();
  area->set_position({0, 0});
  area->set_size({400, 300});
  auto* l = area->make_child<RichTextLabel>();
  RichTextFonts f;
  f.normal = label_font();
  f.normal_px = 16.0f;
  l->set_fonts(f);
  l->set_size({300, 10});
  l->set_fit_content(FitContent::yes);
  l->set_text("plain [url=a]link[/url]");
  int wheels = 0, presses = 0;
  area->gui_input.connect(area, [&](const InputEvent& e) {
    // A comparison adds 1 or 0, so each counter rises for its own kind of event. Releases are left
    // out by the pressed test.
    wheels += e.type == InputEventType::mouse_wheel;
    presses += e.type == InputEventType::mouse_button && e.pressed;
  });
  // (5, 5) is on the word "plain", where the label has neither a link nor a scroll range to use
  // the events for.
  wheel(5, 5, 1.0f);
  click(5, 5);
  EXPECT_EQ(wheels, 1);
  EXPECT_EQ(presses, 1);
  // A press on a link is the label's own.
  const RichLinkBox box = l->layout().link_boxes().at(0);
  click(box.rect.x + 2, box.rect.y + 2);
  EXPECT_EQ(presses, 1);
}

TEST_F(RichTextLabelTest, AClickHandlerMayReplaceTheText) {
  auto* l = make_label({0, 0, 300, 40}, "[url=first value]go[/url]");
  std::string seen;
  l->link_clicked.connect(l, [&](const std::string& v) {
    // The text is replaced before v is read. If v referred into the old document, it would dangle
    // here, so the value has to outlive the change.
    l->set_text("[url=other]x[/url] and a much longer text than before");
    seen = v;
  });
  const RichLinkBox box = l->layout().link_boxes().at(0);
  click(box.rect.x + 2, box.rect.y + 2);
  EXPECT_EQ(seen, "first value");
}

TEST_F(RichTextLabelTest, AppendingLaysOutOnlyNewLinesAndMatchesSettingAllAtOnce) {
  auto* log = make_label({0, 0, 220, 100});
  std::string all;
  for (int i = 0; i < 60; ++i) {
    const std::string line = "[b]" + rich_escape("[Guild]") + "[/b] player " + std::to_string(i) +
                             ": a message long enough to wrap onto a second line\n";
    log->append_text(line);
    all += line;
  }
  // The address of the first paragraph's lines serves as a marker: laying the paragraph out again
  // would normally give it new storage.
  const RichLine* first_line = log->layout().paragraphs()[0].lines.data();
  log->append_text("[color=#ff0000]late[/color]");
  EXPECT_EQ(log->layout().paragraphs()[0].lines.data(), first_line);  // not laid out again

  // The reference label gets the same markup in one call. Texts, line starts and heights must then
  // agree exactly, so appending may leave no rounding drift.
  auto* fresh = make_label({0, 0, 220, 100}, all + "[color=#ff0000]late[/color]");
  EXPECT_EQ(log->get_parsed_text(), fresh->get_parsed_text());
  const auto a = log->layout().line_boxes();
  const auto b = fresh->layout().line_boxes();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].begin, b[i].begin) << i;
    EXPECT_EQ(a[i].rect.y, b[i].rect.y) << i;
  }
}

TEST_F(RichTextLabelTest, OldLinesAreDroppedPastTheLimitAndTheSelectionMovesWithTheText) {
  auto* log = make_label({0, 0, 300, 100});
  log->set_selectable(Selectable::yes);
  for (int i = 0; i < 10; ++i) log->append_text("line " + std::to_string(i) + "\n");
  const std::string plain = log->get_parsed_text();
  const auto at = static_cast<uint32_t>(plain.find("line 5"));
  log->select(at, at + 6);
  // Ten lines and the open one make 11 paragraphs, so five are dropped, 35 bytes in all. The
  // selection must move to 0 to 6 to cover the same words.
  log->set_max_paragraphs(6);  // five lines and the open one after the last line feed
  EXPECT_EQ(log->paragraph_count(), 6u);
  EXPECT_EQ(log->get_parsed_text().substr(0, 6), "line 5");
  EXPECT_EQ(log->selected_text(), "line 5");
  for (int i = 10; i < 40; ++i) log->append_text("line " + std::to_string(i) + "\n");
  EXPECT_EQ(log->paragraph_count(), 6u);
  EXPECT_EQ(log->get_parsed_text(), "line 35\nline 36\nline 37\nline 38\nline 39\n");
  EXPECT_FALSE(log->has_selection());  // its text is gone
  EXPECT_EQ(log->layout().paragraphs().size(), 6u);
  // The last line's end equals the text size only if the layout's offsets were renumbered along
  // with the dropped text.
  EXPECT_EQ(log->layout().line_boxes().back().end, log->get_parsed_text().size());
}

TEST_F(RichTextLabelTest, HostileTextShowsAsWrittenAndNeverBreaksTheLabel) {
  auto* l = make_label({0, 0, 200, 100});
  l->set_fit_content(FitContent::yes);
  const std::string inputs[] = {"[b][i][u][s][color=#fff][url=x]unclosed",
                                "[/b][/color][/url]",
                                "[[[[]]]]",
                                "[color=#zzzzzz]x",
                                "[url=[b]]y",
                                "[font_size=1e30]big",
                                std::string(5000, '[')};
  for (const std::string& in : inputs) {
    l->set_text(in);
    EXPECT_GT(l->get_minimum_size().y, 0.0f) << in;
    // No input ends in a line feed, so the copy continues the open paragraph, and drawing then has
    // to cope with both halves together.
    l->append_text(in);
    (void)l->draw_list();
  }
  // Escaped markup must come out as the same characters, brackets included, and must not create a
  // link.
  l->set_text(rich_escape("[url=p:1]fake[/url]"));
  EXPECT_EQ(l->get_parsed_text(), "[url=p:1]fake[/url]");
  EXPECT_TRUE(l->layout().link_boxes().empty());
}

}  // namespace
}  // namespace engine::test
