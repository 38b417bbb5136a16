// The command line: what each argument list prints, where, and the status.
#include "app/cli.h"
#include "velmor_version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

// Checks ParseArguments inside the test process. Parse hands it an argument vector laid out like
// main's and returns the status with the text of both streams as an Outcome, which the tests
// compare with exact text or, for the help, search for key words. The statuses kRunGame and
// kSoundTest come with no output, while answered command lines give 0, 1 or 2. The scores test
// also changes XDG_STATE_HOME for the whole process and restores it at the end.
struct Outcome {
  int status;
  std::string out, err;
};

// Runs ParseArguments on the real stdout and stderr, captured.
Outcome Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "velmor");
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so the program name has to be inserted first: a
  // later insertion would move the strings and leave the pointers dangling.
  for (std::string& a : args) argv.push_back(a.data());
  // As in main, argv[argc] is null; argc comes from args and so does not count it.
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Outcome o;
  o.status = ParseArguments(int(args.size()), argv.data());
  // Fetching the text also ends the capture, which must happen before the next Parse starts
  // another one.
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

const char* const kUsage = "usage: velmor [-h | --help | --version | --sound-test | --scores]\n";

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
  // Searching backwards from position 0 can match only at the very start, so the usage line must
  // come first.
  EXPECT_EQ(o.out.rfind(kUsage, 0), 0u) << o.out;
  for (const char* word : {"F1", "F2", "F3", "F10", "Alt+X", "Enter", "1-9, 0", "VELMOR.SET", "--version",
                           "--sound-test", "--scores", "ignored"})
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
    // The first argument that breaks the form: for "--version --help" it is "--help", a known
    // option but one too many.
    const char* named;
  } cases[] = {
      // clang-format off
      {{"--bogus"}, "--bogus"}, {{"-v"}, "-v"}, {{"help"}, "help"}, {{""}, ""}, {{"--hel"}, "--hel"},
      {{"--help=1"}, "--help=1"}, {{"--versions"}, "--versions"}, {{"-hh"}, "-hh"},
      {{"--help", "x"}, "x"}, {{"--version", "--help"}, "--help"}, {{"x", "--version"}, "x"},
      {{"--scores", "x"}, "x"}, {{"--score"}, "--score"},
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

// The best scores from the state directory: the table, a line when there are
// none, a line for lines skipped, and a file that cannot be read.
TEST(Cli, ScoresPrintsTheTableOfTheStateDirectory) {
  const std::filesystem::path dir = testsupport::MakeScratchDir("cli-scores");
  ASSERT_FALSE(dir.empty());
  const char* old = std::getenv("XDG_STATE_HOME");
  // Copied because a later setenv may invalidate the pointer from getenv; after that, old only
  // tells whether the variable was set.
  const std::string kept = old ? old : "";
  setenv("XDG_STATE_HOME", dir.c_str(), 1);
  const std::string file = (dir / "velmor" / "scores").string();

  Outcome o = Parse({"--scores"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out + o.err, "No game has been finished yet.\n");

  std::filesystem::create_directories(dir / "velmor");
  // The temporary stream closes at the end of this statement, so the text is on disk before Parse
  // reads it. "junk" and the line with a trailing "extra" make the 2 skipped lines, and best 9 is
  // printed above best 4 although it comes later in the file.
  std::ofstream(file) << "keys=8 start=fixed speed=12 best=4 date=2027-01-02 games=3\n"
                         "junk\n"
                         "keys=8 start=new speed=20 best=9 date=2027-01-03 games=1\n"
                         "keys=3 start=fixed speed=12 best=2 date=2027-01-01 games=1 extra\n";
  o = Parse({"--scores"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "Keys  Start  Speed  Best  Date        Games\n"
            "   8  new       20     9  2027-01-03      1\n"
            "   8  fixed     12     4  2027-01-02      3\n"
            "2 lines of " +
                file + " could not be read and were skipped.\n");
  EXPECT_EQ(o.err, "");

  std::filesystem::remove(file);
  // A directory under the file's name makes reading fail even for root, whom file permissions
  // would not stop.
  std::filesystem::create_directory(file);
  o = Parse({"--scores"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "velmor: cannot read the scores in " + file + ": Is a directory\n");

  // An unset variable is removed again, not left set to an empty string. The checks after the
  // change are EXPECTs, so a failed one still reaches this cleanup.
  old ? setenv("XDG_STATE_HOME", kept.c_str(), 1) : unsetenv("XDG_STATE_HOME");
  std::filesystem::remove_all(dir);
}

}  // namespace
