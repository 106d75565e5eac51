// The chat's pure pieces: names compared by folded code points, the markup of every kind of line
// (with markup in messages, names and times kept as text), links that read back to their pid and
// name, the command split, the /rain argument and the completion cycle.
#include "client/ui/chat_text.h"
#include "client/ui/name_fold.h"
#include "client/ui/style.h"

#include "engine/ui/rich_text_markup.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;

// Checks the name folding and ChatText as pure functions: literal records and strings go in, and
// the result is compared at once, with no window or server involved. Chat lines are looked at in
// two ways: the raw markup shows colours and link tags, while the same markup run through the
// engine's own parser shows the text a player reads. The tests share no state; the completion test
// alone feeds each result into the next call.
std::string plain(const std::string& markup) { return engine::RichTextMarkup::parse(markup).plain_text(); }

TEST(NameFold, FoldsCaseByCodePoint) {
  EXPECT_TRUE(NameFold::same("Bob", "BOB"));
  // Ö and ö are two bytes each in UTF-8, so lowering byte by byte as ASCII would leave them
  // unequal.
  EXPECT_TRUE(NameFold::same("ÖLAF", "ölaf"));
  EXPECT_TRUE(NameFold::same("ΔΈΛΤΑ", "δέλτα"));
  EXPECT_TRUE(NameFold::same("ИВАН", "иван"));
  EXPECT_FALSE(NameFold::same("Bob", "Bobby"));
  EXPECT_TRUE(NameFold::starts_with("NaxOne", "na"));
  // The byte 0xff never occurs in valid UTF-8; it must pass through while the B after it still
  // folds. The literal is split because "\xffB" would be read as one longer hex escape.
  EXPECT_EQ(NameFold::fold(std::string("a\xff" "B")), std::string("a\xff" "b")) << "a broken byte stays";
  // U+00D7 sits among the Latin-1 capitals, whose small letters lie 0x20 higher. Folding that
  // whole range by offset would turn the sign into ÷.
  EXPECT_EQ(NameFold::fold("×"), "×");
}

TEST(ChatText, LinesFollowEveryRule) {
  ChatLook look{"p_me", false, false, rgb(0xecc877)};
  const Json other{{"username", "Mira"}, {"message", "hi"}, {"time", "12:01"}, {"pid", "p7"},
                   {"active_title", "Warden"}, {"guild", "Vale"}, {"account", "mira_a"}};
  std::string m = ChatText::chat_line(other, look);
  // The title brings its own extra spaces, so they go away with it: the hidden form below has a
  // single space between time and name.
  EXPECT_EQ(plain(m), "[12:01]  Warden  «Vale» Mira (mira_a): hi");
  EXPECT_NE(m.find("[url=p:p7|Mira][color=#ecc877]Mira"), std::string::npos) << m;
  EXPECT_NE(m.find("[color=#e6dfcf]: hi"), std::string::npos);

  Json own = other;
  // Only the pid changes, so it is the match with the look's "p_me", not the name, that makes the
  // line one's own.
  own["pid"] = "p_me";
  m = ChatText::chat_line(own, look);
  EXPECT_EQ(m.find("[url"), std::string::npos) << "no link on one's own name";
  EXPECT_NE(m.find("[color=#44ff88]Mira"), std::string::npos);
  EXPECT_NE(m.find("[color=#a8ffcc]: hi"), std::string::npos);
  // The admin colour wins over the green of one's own name.
  own["is_admin"] = true;
  EXPECT_NE(ChatText::chat_line(own, look).find("[color=#ffd700]Mira"), std::string::npos);

  // Hidden titles and guilds stay for one's own lines only.
  ChatLook hiding = look;
  hiding.hide_titles = hiding.hide_guilds = true;
  EXPECT_EQ(plain(ChatText::chat_line(other, hiding)), "[12:01] Mira (mira_a): hi");
  EXPECT_EQ(plain(ChatText::chat_line(own, hiding)), "[12:01]  Warden  «Vale» Mira (mira_a): hi");

  // Other channels: a bold tag in the channel's colour, the text too; no guild mark in guild chat.
  Json guild = other;
  guild["chan"] = "guild";
  m = ChatText::chat_line(guild, look);
  EXPECT_EQ(plain(m), "[12:01] [Guild]  Warden  Mira (mira_a): hi");
  // [lb] is the markup's escape for an opening bracket; a bare "[Guild]" would be open to being
  // read as a tag.
  EXPECT_NE(m.find("[b][font_size=11][color=#8fd0c0][lb]Guild]"), std::string::npos);
  Json odd = other;
  // The label is made from the key when the record brings none: underscores become blanks and each
  // word gets a capital, so trade_hall reads Trade Hall. The message keeps the colour of ordinary
  // chat.
  odd["chan"] = "trade_hall";
  m = ChatText::chat_line(odd, look);
  EXPECT_NE(plain(m).find("[Trade Hall]"), std::string::npos);
  EXPECT_NE(m.find("[color=#c9b27a][lb]Trade Hall]"), std::string::npos);
  EXPECT_NE(m.find("[color=#e6dfcf]: hi"), std::string::npos);
  odd["chan_label"] = "Market";
  EXPECT_NE(plain(ChatText::chat_line(odd, look)).find("[Market]"), std::string::npos);

  // The server's notices look like local ones.
  const Json server{{"username", "★ SERVER"}, {"message", "Restart [b]soon[/b]"}, {"time", "9"}};
  // Neither the sender nor the time "9" is shown, and the [b] in the message stays as typed.
  EXPECT_EQ(plain(ChatText::chat_line(server, look)), "— Restart [b]soon[/b] —");
  EXPECT_EQ(ChatText::chat_line(server, look), ChatText::notice("Restart [b]soon[/b]"));

  // Whispers, from a record peer or a plain one.
  EXPECT_EQ(plain(ChatText::whisper_line(true, Json{{"name", "Mira"}}, "psst")), "[whisper from Mira]: psst");
  EXPECT_EQ(plain(ChatText::whisper_line(false, Json("Bob[i]"), "x")), "[whisper to Bob[i]]: x");
}

TEST(ChatText, MarkupFromOutsideStaysText) {
  ChatLook look{"", false, false, rgb(0xecc877)};
  // Every field carries something that would act as markup if it were pasted in raw. The pid and
  // the name also hold "|" and "]", the very characters that divide and end a link.
  const Json evil{{"username", "[b]Bo|b][lb]"}, {"message", "[color=red]x[/color] [url=p:1|y]z[/url]"},
                  {"time", "[i]now"}, {"pid", "p|1]"}, {"guild", "[u]G"}, {"account", "[s]a"},
                  {"active_title", "[code]t"}};
  const std::string m = ChatText::chat_line(evil, look);
  const engine::RichDocument doc = engine::RichTextMarkup::parse(m);
  EXPECT_EQ(doc.plain_text(), "[[i]now]  [code]t  «[u]G» [b]Bo|b][lb] ([s]a): [color=red]x[/color] [url=p:1|y]z[/url]");
  // The message's own [url=...] would make a second link here if it were not escaped.
  ASSERT_EQ(doc.links.size(), 1u) << "only the name is a link";
  const auto who = ChatText::read_link(doc.links[0]);
  ASSERT_TRUE(who);
  EXPECT_EQ(who->first, "p|1]");
  EXPECT_EQ(who->second, "[b]Bo|b][lb]");
  // The plain text cannot show a style that leaked, so the parsed runs are checked too: [b] in the
  // name must not make it bold, nor [i] in the time slant anything after it.
  for (const auto& run : doc.paragraphs.front().spans) {
    EXPECT_FALSE(run.style.bold && run.text.find("Bo") != std::string::npos);
    EXPECT_FALSE(run.style.italic) << run.text;
  }
  // A name too long for a link is shown plain, and none of the link's tag shows as text.
  const std::string long_name(800, '[');
  const engine::RichDocument plain_doc =
      engine::RichTextMarkup::parse(ChatText::chat_line({{"username", long_name}, {"message", "hi"}, {"pid", "p2"}}, look));
  EXPECT_TRUE(plain_doc.links.empty());
  // A record without a time leaves empty brackets in front.
  EXPECT_EQ(plain_doc.plain_text(), "[] " + long_name + ": hi");
  EXPECT_FALSE(ChatText::read_link("url:x"));
  // "%zz" is not a valid percent escape, so the whole link is refused rather than read in part.
  EXPECT_FALSE(ChatText::read_link("p:%zz|a"));
  EXPECT_EQ(ChatText::read_link("p:p9")->second, "") << "a missing name is empty";
}

TEST(ChatText, CommandsSplitAtRunsOfBlanks) {
  EXPECT_FALSE(ChatText::parse_command(""));
  EXPECT_FALSE(ChatText::parse_command("   "));
  auto c = ChatText::parse_command("  P   hello    there ");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->word, "p");
  EXPECT_EQ(c->args, (std::vector<std::string>{"hello", "there"}));
  // The rest is joined again with single blanks, so the run of four between the two words is gone.
  EXPECT_EQ(c->rest, "hello there");
  c = ChatText::parse_command("W\tBob  see you");
  EXPECT_EQ(c->word, "w");
  EXPECT_EQ(c->args.front(), "Bob") << "arguments keep their case";
}

TEST(ChatText, RainArguments) {
  struct Row {
    const char* rest;
    std::optional<double> level;
    const char* notice;
  };
  // Numbers are clamped to 0–1, so 1.7 gives 1.0 and -3 gives 0.0; -1.0 is therefore free to mean
  // the schedule. The notice rounds to one decimal while the level keeps its value, as 0.25 shows.
  // "nan" needs its own row because number parsers commonly accept it and comparisons with it are
  // false, so a plain clamp can let it through.
  const Row rows[] = {
      {"", 0.9, "Rain on (this client only). /rain off stops it, /rain auto goes back to the schedule."},
      {"on", 0.9, nullptr},
      {"off", 0.0, "Rain off (this client only)."},
      {"auto", -1.0, "Rain back on the shared schedule."},
      {"1.7", 1.0, "Rain set to 1.0 (this client only)."},
      {"0.25", 0.25, "Rain set to 0.2 (this client only)."},
      {"-3", 0.0, "Rain set to 0.0 (this client only)."},
      {"nan", std::nullopt, "Usage: /rain on | off | auto | <0–1>"},
      {"lots", std::nullopt, "Usage: /rain on | off | auto | <0–1>"},
      {"0.5x", std::nullopt, "Usage: /rain on | off | auto | <0–1>"},
  };
  for (const Row& r : rows) {
    const RainChoice got = ChatText::rain_choice(r.rest);
    EXPECT_EQ(got.level, r.level) << r.rest;
    // A null notice means that the row does not check the text.
    if (r.notice) EXPECT_EQ(got.notice, r.notice) << r.rest;
  }
}

TEST(ChatText, CompletionCyclesThroughTheHits) {
  const std::vector<std::string> names{"Nadrel-Bot", "NaxOne", "naxtwo", "Bob"};
  Completion cycle;
  // Three names start with "na" in any case, so the fourth entry proves that the cycle wraps
  // round.
  const char* want[] = {"hey @Nadrel-Bot ", "hey @NaxOne ", "hey @naxtwo ", "hey @Nadrel-Bot "};
  std::string text = "hey @na";
  for (const char* w : want) {
    auto next = ChatText::complete(text, names, cycle);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text, w);
    // Both the text and the cycle go into the next call. The text alone would not do: after the
    // first hit it ends in "@Nadrel-Bot ", and the typed base "na" that finds the other names is
    // no longer in it.
    cycle = *next;
    text = next->text;
  }
  EXPECT_FALSE(ChatText::complete("no at sign", names, {}));
  EXPECT_FALSE(ChatText::complete("@zz", names, {}));
  EXPECT_EQ(ChatText::complete("@", names, {})->text, "@Nadrel-Bot ") << "an empty base matches everyone";
}

}  // namespace
}  // namespace nadrel
