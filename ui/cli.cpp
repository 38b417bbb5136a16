// The command line.
#include "ui/cli.h"

#include <cstring>

namespace {

// Maps the command line to a result for the caller: a code that asks for the game or the sound
// test, or an exit status once the text has been printed. Requested text goes to out, and the
// usage line for bad arguments goes to err with status 2.
const char* const kUsageLine = "usage: velmor [--help | --version | --sound-test]\n";

const char* const kHelp =
    "usage: velmor [--help | --version | --sound-test]\n"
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
    "\n"
    "Settings: VELMOR.SET in the directory of the executable,\n"
    "read at start and written at exit.\n"
    "\n"
    "  --help          show this text and exit\n"
    "  --version       show the version and exit\n"
    "  --sound-test    play the opening tune and show what the sound does\n";

}  // namespace

int ParseArguments(int argc, char** argv, std::FILE* out, std::FILE* err) {
  if (argc <= 1) return kRunGame;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, out);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--sound-test") == 0) return kSoundTest;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("VELMOR v1.4\n", out);
    return 0;
  }
  // Options must stand alone and match exactly, so "--help --version" has argc 3 and ends here
  // too.
  std::fputs(kUsageLine, err);
  return 2;
}
