// The command line: what each argument list prints, where, and the status.
#include "ui/cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Feeds argument lists to the parser in-process and checks the returned status and both output
// streams. Parse builds the argv, captures stdout and stderr around one call and returns all three
// results in an Outcome. Accepted options must leave stderr empty and rejected ones stdout, so the
// tests look at the silent stream as well as the one that carries the text.
struct Outcome {
  int status;
  std::string out, err;
};

// Runs ParseArguments on the real stdout and stderr, captured.
Outcome Parse(std::vector<std::string> args) {
  // Takes the argv[0] place, so {"--help"} arrives with a count of 2.
  args.insert(args.begin(), "velmor");
  // The pointers refer into the strings of args, which must not change from here until the call
  // returns.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // Ends argv as main's is ended; the count passed below comes from args and leaves it out.
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Outcome o;
  o.status = ParseArguments(int(args.size()), argv.data());
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

const char* const kUsage = "usage: velmor [--help | --version | --sound-test]\n";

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
  EXPECT_EQ(o.out, "VELMOR v1.4\n");
  EXPECT_EQ(o.err, "");
}

TEST(Cli, HelpNamesTheKeysAndTheSettingsFile) {
  Outcome o = Parse({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  // rfind with position 0 can match only at the very start, so the help has to begin with the
  // usage line.
  EXPECT_EQ(o.out.rfind(kUsage, 0), 0u) << o.out;
  for (const char* word :
       {"F1", "F2", "F3", "F10", "Alt+X", "Enter", "1-9, 0", "VELMOR.SET", "--version", "--sound-test"})
    EXPECT_NE(o.out.find(word), std::string::npos) << word;
  // Readable on an 80-column terminal.
  std::istringstream lines(o.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

// Anything but exactly one known option: one usage line on stderr, status 2,
// nothing on stdout.
TEST(Cli, OtherArgumentsAreUsageErrors) {
  // Each case holds at least one argument, which args[0] below relies on; {""} is an empty
  // argument, not an empty list.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"}, {"-h"}, {"-v"}, {"help"}, {""}, {"--hel"}, {"--help=1"}, {"--versions"},
      {"--help", "x"}, {"--version", "--help"}, {"x", "--version"},
  };
  for (const auto& args : cases) {
    Outcome o = Parse(args);
    std::string shown = args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(o.status, 2) << shown;
    EXPECT_EQ(o.out, "") << shown;
    EXPECT_EQ(o.err, kUsage) << shown;
  }
}

}  // namespace
