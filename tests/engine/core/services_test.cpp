/*
 * Covers four process-wide or standalone helpers: random numbers, command-line arguments,
 * environment overrides and logging. The last three keep global state, so their tests put back or
 * clear much of what they change, such as console output, log sinks and overrides. The logging
 * tests also write from several threads and from inside a sink.
 */
#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/rng.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Rng, SameSeedSameSequenceAndRangesHold) {
  engine::Rng a(42), b(42), c(43);
  std::vector<std::uint32_t> sa, sb, sc;
  for (int i = 0; i < 8; ++i) {
    sa.push_back(a.randi());
    sb.push_back(b.randi());
    sc.push_back(c.randi());
  }
  EXPECT_EQ(sa, sb);
  EXPECT_NE(sa, sc);
  // Seeding again with the same value restarts the sequence, so the next draw equals the first
  // one.
  a.set_seed(42);
  EXPECT_EQ(a.randi(), sa[0]);
  EXPECT_EQ(a.seed(), 42u);

  // The integer range -2 to 2 has five values, and 2000 draws are ample to meet each one. The
  // floating-point ranges leave out their upper end.
  std::set<std::int64_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const auto v = a.range(std::int64_t{-2}, std::int64_t{2});
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 2);
    seen.insert(v);
    const double f = a.randf();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
    const double r = a.range(5.0, 6.0);
    ASSERT_GE(r, 5.0);
    ASSERT_LT(r, 6.0);
  }
  EXPECT_EQ(seen.size(), 5u);  // both ends included
  EXPECT_EQ(a.range(std::int64_t{7}, std::int64_t{3}) >= 3, true);
  // This range holds 2^64 values, a count that wraps to 0 in 64 bits, so a plain modulo by it
  // would divide by zero. The call just has to return.
  EXPECT_EQ(a.range(std::int64_t{INT64_MIN}, std::int64_t{INT64_MAX}) || true, true);  // full span: no hang
  const std::vector<std::string> one{"only"};
  EXPECT_EQ(a.pick(one), "only");
  // For a size of zero the result is 0, which is not a valid position in an empty container, so
  // callers must check for empty first.
  EXPECT_EQ(a.index(0), 0u);
}

TEST(CommandLine, UserArgsAreAfterTheFirstSeparator) {
  // Only the first "--" separates. The second one belongs to the user arguments and is kept, and
  // the program name is left out of both lists.
  const char* argv[] = {"nadrel", "--verbose", "--", "--server=http://x", "--", "--updated"};
  engine::CommandLine::set(6, argv);
  EXPECT_EQ(engine::CommandLine::program(), "nadrel");
  EXPECT_EQ(engine::CommandLine::all_args(),
            (std::vector<std::string>{"--verbose", "--", "--server=http://x", "--", "--updated"}));
  EXPECT_EQ(engine::CommandLine::user_args(),
            (std::vector<std::string>{"--server=http://x", "--", "--updated"}));
  engine::CommandLine::set({"--a"});
  EXPECT_TRUE(engine::CommandLine::user_args().empty());
  engine::CommandLine::set(0, nullptr);
  EXPECT_TRUE(engine::CommandLine::all_args().empty());
}

TEST(Env, OverridesSetAndHideVariables) {
  const std::string home = "HOME";
  // Remembered because the machine running the test may have no HOME at all.
  const bool had_home = engine::env_has(home);
  engine::env_override("NADREL_CORE_TEST_VAR", "1");
  EXPECT_EQ(engine::env_get("NADREL_CORE_TEST_VAR"), "1");
  engine::env_override("NADREL_CORE_TEST_VAR", std::string());
  EXPECT_TRUE(engine::env_has("NADREL_CORE_TEST_VAR"));  // set to empty still counts as set
  // nullopt hides a variable that the real environment may have, unlike an empty string, which
  // leaves it set. Clearing the override shows the real state again.
  engine::env_override(home, std::nullopt);
  EXPECT_FALSE(engine::env_has(home));
  engine::env_clear_override(home);
  EXPECT_EQ(engine::env_has(home), had_home);
  engine::env_clear_overrides();
  EXPECT_FALSE(engine::env_has("NADREL_CORE_TEST_VAR"));
}

TEST(Log, SinksGetKindTextAndPlaceFromAnyThread) {
  struct Line {
    engine::LogKind kind;
    std::string text, file, function;
    int line;
  };
  std::vector<Line> lines;
  // Guards lines, because the sink is called from the four worker threads at once.
  std::mutex m;
  auto id =
      engine::add_log_sink([&](engine::LogKind k, const std::string& t, const engine::SourceLocation& at) {
        std::lock_guard lock(m);
        lines.push_back({k, t, at.file, at.function, at.line});
      });
  engine::set_console_log(engine::ConsoleLog::OFF);
  // The logging macro has to stay on the line directly below this one, or the line number checked
  // later no longer matches.
  const int here = __LINE__ + 1;
  ENGINE_LOG_ERROR("bad thing");
  engine::log_info("[net] plain line");
  engine::log_message(engine::LogKind::SHADER, "shader failed");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) engine::log_warning("from a worker");
    });
  }
  for (auto& t : threads) t.join();
  engine::remove_log_sink(id);
  engine::log_info("after removal");
  engine::set_console_log(engine::ConsoleLog::ON);
  // Three lines from this thread plus 4 threads times 50. The workers start after the first three,
  // so those indexes are fixed, and the line logged after removal must be absent.
  ASSERT_EQ(lines.size(), 3u + 200u);
  EXPECT_EQ(lines[0].kind, engine::LogKind::ERROR);
  EXPECT_EQ(lines[0].text, "bad thing");
  EXPECT_EQ(lines[0].line, here);
  EXPECT_NE(lines[0].file.find("services_test.cpp"), std::string::npos);
  // TestBody is the method that the TEST macro wraps this code in.
  EXPECT_EQ(lines[0].function, "TestBody");
  EXPECT_EQ(lines[1].kind, engine::LogKind::INFO);
  EXPECT_EQ(lines[1].text, "[net] plain line");
  EXPECT_EQ(lines[2].kind, engine::LogKind::SHADER);
}

TEST(Log, ASinkThatLogsOrRemovesItselfDoesNotLoop) {
  int calls = 0;
  engine::LogSinkId id = 0;
  // id is captured by reference, since its value is known only once add_log_sink has returned.
  id = engine::add_log_sink([&](engine::LogKind, const std::string&, const engine::SourceLocation&) {
    ++calls;
    engine::log_warning("from inside a sink");  // console only
    engine::remove_log_sink(id);
  });
  engine::set_console_log(engine::ConsoleLog::OFF);
  engine::log_info("one");
  engine::log_info("two");
  engine::set_console_log(engine::ConsoleLog::ON);
  // The warning from inside the sink must not come back to it, and after the removal "two" no
  // longer reaches it, which leaves one call.
  EXPECT_EQ(calls, 1);
}

TEST(Log, InfoGoesToStandardOutputAsIs) {
  testing::internal::CaptureStdout();
  engine::log_info("[sock] state=1");
  // Info text gets no level prefix, only a line break at the end.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[sock] state=1\n");
}

}  // namespace
