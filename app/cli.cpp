// The command line.
#include "app/cli.h"

#include <cerrno>
#include <cstring>

#include <string>

#include "game/score_file.h"
#include "velmor_version.h"

namespace {

// The same line opens kHelp below, so a new option has to be added to both texts as well as to the
// tests in ParseArguments.
const char* const kUsageLine = "usage: velmor [-h | --help | --version | --sound-test | --scores]\n";

const char* const kHelp =
    "usage: velmor [-h | --help | --version | --sound-test | --scores]\n"
    "\n"
    "VELMOR: a memory game of tones. Listen to the melody, then play it back.\n"
    "\n"
    "Keys:\n"
    "  F2 or Enter     start a game\n"
    "  1-9, 0          play keys 1 to 10 (also with Alt); or click them\n"
    "  F3              options: number of keys, fixed melody start, tunes, speed\n"
    "  F1              help\n"
    "  F10             menu\n"
    "  Alt+X           exit\n"
    "  Ctrl+C          exit at any time, also while a melody plays\n"
    "  Ctrl+\\          quit at once, at any time, without saving the settings\n"
    "  Ctrl+Z          suspend; fg brings the game back\n"
    "While the computer plays, all other input (Alt+X too) is ignored.\n"
    "\n"
    "Settings: VELMOR.SET in the directory of the executable, or where that is\n"
    "not yours to write, in $XDG_CONFIG_HOME/velmor/ (~/.config/velmor/);\n"
    "read at start and written at exit.\n"
    "\n"
    "  -h, --help      show this text and exit\n"
    "  --version       show the version and exit\n"
    "  --sound-test    play the opening tune and show what the sound does\n"
    "  --scores        show the best scores kept in ~/.local/state/velmor/scores\n";

// A text that did not reach standard output (a full disk, a closed pipe) is
// an error, said once on err.
int Answer(const char* text, std::FILE* out, std::FILE* err) {
  // fputs may only fill the stream's buffer, so a full disk can first show at the flush. The &&
  // stops at the first call that fails, before another can overwrite errno.
  const bool ok = std::fputs(text, out) >= 0 && std::fflush(out) == 0 && !std::ferror(out);
  if (ok) return 0;
  std::fprintf(err, "velmor: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}

// The best scores, and a line for the lines of the file that could not be read.
int ShowScores(std::FILE* out, std::FILE* err) {
  const std::string name = ScoresFileName();
  TScoreList list;
  // LoadScores reports success as an empty reason. An empty name skips the load and counts as no
  // failure, so the table is then made from an empty list.
  if (const std::string reason = name.empty() ? "" : LoadScores(name, list); !reason.empty()) {
    std::fprintf(err, "velmor: cannot read the scores in %s: %s\n", name.c_str(), reason.c_str());
    return 1;
  }
  std::string text = list.Table();
  // Skipped lines are only reported, and the exit status still comes from Answer. With n = 1 the
  // text reads "1 line of ... was skipped.", with n = 3 "3 lines of ... were skipped.", and with 0
  // nothing is added.
  if (const size_t n = list.Unreadable())
    text += std::to_string(n) + (n == 1 ? " line of " : " lines of ") + name +
            (n == 1 ? " could not be read and was skipped.\n" : " could not be read and were skipped.\n");
  return Answer(text.c_str(), out, err);
}

}  // namespace

int ParseArguments(int argc, char** argv, std::FILE* out, std::FILE* err) {
  // This has to come before the comparisons, which read argv[1]; it also covers an argc of 0.
  if (argc <= 1) return kRunGame;
  const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
  const bool version = std::strcmp(argv[1], "--version") == 0;
  const bool soundTest = std::strcmp(argv[1], "--sound-test") == 0;
  const bool scores = std::strcmp(argv[1], "--scores") == 0;
  // An option counts only when it stands alone: with argc at 3 or more all four tests fail and
  // control falls through to the usage error.
  if (argc == 2 && help) return Answer(kHelp, out, err);
  if (argc == 2 && version) return Answer(VELMOR_VERSION_TEXT "\n", out, err);
  // Nothing is played here: the negative value cannot be mistaken for an exit status, and main
  // runs the test on seeing it.
  if (argc == 2 && soundTest) return kSoundTest;
  if (argc == 2 && scores) return ShowScores(out, err);
  // The argument that does not belong: the first, or the one after a lone option.
  const bool known = help || version || soundTest || scores;
  // For "velmor --help foo" argc is 3 and the first argument is known, so argv[2], "foo", is
  // named; for "velmor foo --help" it is argv[1], again "foo".
  std::fprintf(err, "velmor: unknown argument '%s'\n", argv[known && argc > 2 ? 2 : 1]);
  std::fputs(kUsageLine, err);
  return 2;
}
