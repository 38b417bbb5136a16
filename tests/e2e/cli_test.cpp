// The real binary's command line: the answers come without a terminal.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/shell.h"
#include "velmor_version.h"

namespace {

using Result = testsupport::ShellRun;

// Runs the game with args, stdin from /dev/null, stderr into what is read
// (and stdout there too unless the redirection says otherwise).
Result RunGame(const std::string& args, const std::string& redirect = "2>&1") {
  return testsupport::RunShell(std::string("'") + VELMOR_BIN + "' " + args + " </dev/null " + redirect, 30);
}

TEST(CommandLine, VersionHelpAndUsageErrors) {
  Result version = RunGame("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, VELMOR_VERSION_TEXT "\n");

  Result help = RunGame("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: velmor", 0), 0u) << help.out;

  Result shortHelp = RunGame("-h");
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.out, help.out);

  Result bad = RunGame("--bogus");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out.rfind("velmor: unknown argument '--bogus'\nusage: velmor", 0), 0u) << bad.out;
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenIsAnError) {
  // stderr into the pipe, stdout to a device that is always full.
  for (const char* arg : {"--help", "--version"}) {
    Result r = RunGame(arg, "2>&1 >/dev/full");
    EXPECT_EQ(r.status, 1) << arg;
    EXPECT_EQ(r.out, "velmor: cannot write to standard output: No space left on device\n") << arg;
  }
}

}  // namespace
