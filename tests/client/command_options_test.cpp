// The client's command line as a terminal user meets it: --help and --version answer and exit
// without opening a window, an unknown option is refused with the usage, and what the client
// knows (or what follows "--") starts it.
#include "client/app_main.h"
#include "client/boot.h"
#include "client/command_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace nadrel {
namespace {

TEST(CommandOptions, HelpAndVersionAnswerThroughTheClientsOwnEntry) {
  for (const char* arg : {"--help", "-h"}) {
    std::vector<char*> argv = {const_cast<char*>("nadrel"), const_cast<char*>(arg)};
    testing::internal::CaptureStdout();
    const int code = client_main(int(argv.size()), argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << arg;
    for (const char* word : {"--server=", "--updated", "--version", "NADREL_SERVER", "NADREL_USER_DIR",
                             "NADREL_NO_UPDATE", "NADREL_AUTOTEST", "NADREL_DEBUG_NET"})
      EXPECT_NE(out.find(word), std::string::npos) << word;
  }
  std::vector<char*> argv = {const_cast<char*>("nadrel"), const_cast<char*>("--server=http://x"),
                             const_cast<char*>("--version")};
  testing::internal::CaptureStdout();
  EXPECT_EQ(client_main(int(argv.size()), argv.data()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "nadrel build " + std::to_string(Boot::local_build()) + "\n");
}

TEST(CommandOptions, WhatTheClientDoesNotKnowIsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::optional<int> code;  // nullopt: the client starts
    std::string err;          // part of what goes to standard error
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt, ""},
      {{"--server=http://127.0.0.1:8765"}, std::nullopt, ""},
      {{"--updated"}, std::nullopt, ""},
      {{"--", "--anything", "goes", "--help"}, std::nullopt, ""},
      {{"--frobnicate"}, 2, "unknown option \"--frobnicate\""},
      {{"--server=http://a", "-x"}, 2, "unknown option \"-x\""},
      {{"stray"}, 2, "unknown argument \"stray\""},
      {{"--server"}, 2, "--server needs an origin"},
      {{"--server="}, 2, "--server needs an origin"},
      {{"--bogus", "--help"}, 0, ""},  // help wins: it is what the user asked for
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(CommandOptions::answer(c.args, 7, out, err), c.code);
    if (c.code == 2) {
      EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
      EXPECT_NE(err.str().find("Usage: nadrel"), std::string::npos);
      EXPECT_TRUE(out.str().empty());
    } else {
      EXPECT_TRUE(err.str().empty()) << err.str();
    }
  }
}

}  // namespace
}  // namespace nadrel
