// The command line: what each argument list prints, where, and the status.
#include "app/cli.h"
#include "velmor_version.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Calls ParseArguments in-process with made-up argument lists and checks its return value together
// with what it wrote to each stream. Parse supplies the program name and the captures, so a test
// lists only what a user would type. The tests take the runs that print nothing first, then the
// options that print and return 0, then the errors that return 2.
struct Outcome {
  int status;
  std::string out, err;
};

// Runs ParseArguments on the real stdout and stderr, captured.
Outcome Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "velmor");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so the name has to be inserted before this loop: a
  // later insert could move the strings and leave argv dangling.
  for (std::string& a : args) argv.push_back(a.data());
  // Ends argv with a null as main's does; argc leaves it out, so {"--help", "x"} gives argc 3 and
  // four entries.
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Outcome o;
  o.status = ParseArguments(int(args.size()), argv.data());
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

const char* const kUsage = "usage: velmor [-h | --help | --version | --sound-test]\n";

TEST(Cli, NoArgumentsRunTheGameSilently) {
  Outcome o = Parse({});
  EXPECT_EQ(o.status, kRunGame);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
}

TEST(Cli, SoundTestIsItsOwnRun) {
  Outcome o = Parse({"--sound-test"});
  EXPECT_EQ(o.status, kSoundTest);
  EXPECT_EQ(o.out + o.err, "");
  EXPECT_EQ(Parse({"--sound-test", "x"}).status, 2);
}

TEST(Cli, VersionPrintsTheVersionTextOnly) {
  Outcome o = Parse({"--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, VELMOR_VERSION_TEXT "\n");
  EXPECT_EQ(o.err, "");
}

TEST(Cli, HelpNamesTheKeysAndTheSettingsFile) {
  EXPECT_EQ(Parse({"-h"}).out, Parse({"--help"}).out);
  Outcome o = Parse({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  // With position 0, rfind can match only at the very start, so the usage line has to come first.
  EXPECT_EQ(o.out.rfind(kUsage, 0), 0u) << o.out;
  for (const char* word : {"F1", "F2", "F3", "F10", "Alt+X", "Enter", "1-9, 0", "VELMOR.SET", "--version",
                           "--sound-test", "ignored"})
    EXPECT_NE(o.out.find(word), std::string::npos) << word;
  // Readable on an 80-column terminal.
  std::istringstream lines(o.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

// Anything but exactly one known option: the argument named on stderr, then
// the usage line, status 2, nothing on stdout.
TEST(Cli, OtherArgumentsAreUsageErrors) {
  const struct {
    std::vector<std::string> args;
    // The first argument that doesn't fit: "x" in {"x", "--version"}, but the second in
    // {"--version", "--help"}, where a known option is one too many.
    const char* named;
  } cases[] = {
      // clang-format off
      {{"--bogus"}, "--bogus"}, {{"-v"}, "-v"}, {{"help"}, "help"}, {{""}, ""}, {{"--hel"}, "--hel"},
      {{"--help=1"}, "--help=1"}, {{"--versions"}, "--versions"}, {{"-hh"}, "-hh"},
      {{"--help", "x"}, "x"}, {{"--version", "--help"}, "--help"}, {{"x", "--version"}, "x"},
  };
  // clang-format on
  for (const auto& c : cases) {
    Outcome o = Parse(c.args);
    std::string shown = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(o.status, 2) << shown;
    EXPECT_EQ(o.out, "") << shown;
    EXPECT_EQ(o.err, "velmor: unknown argument '" + std::string(c.named) + "'\n" + kUsage) << shown;
  }
}

}  // namespace
