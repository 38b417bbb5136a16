// The main program: start the platform, then the game, in a fixed order.
#include <csignal>
#include <cstdio>
#include <memory>

#include "game/score_file.h"
#include "game/settings.h"
#include "platform/exepath.h"
#include "platform/random.h"
#include "platform/signals.h"
#include "platform/tone_select.h"
#include "tui/terminal_run.h"
#include "app/app.h"
#include "app/cli.h"
#include "app/soundtest.h"

int main(int argc, char** argv) {
  // A write to a closed pipe is an error that the code reports, not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  // --help, --version and --sound-test answer without a terminal.
  if (int status = ParseArguments(argc, argv); status == kSoundTest) {
    return RunSoundTest();
  } else if (status != kRunGame) {
    return status;
  }
  platform::SetArgv0(argv[0] ? argv[0] : "");

  const int status = RunOnTerminal(
      "velmor",
      [] {
        platform::Randomize();
        ExeDir = GetExeDir();
        RegisterSettings();
        auto app = std::make_unique<TGameApp>();
        if (!app->GameDialog) return 1;
        app->Run();
        return 0;
      },
      [] { return platform::OpenToneDevice(); },
      [] {
        // The box of a failed save names the file; why it failed is told
        // here, on the restored terminal (after a quit signal, which left no
        // time for the box, only here), below the terminal's last cursor move,
        // which may still wait in stdout's buffer.
        std::fflush(stdout);
        if (!LastSaveFailure().empty()) std::fprintf(stderr, "velmor: %s\n", LastSaveFailure().c_str());
        // A record lost is no reason to stop a game: it is told at the end.
        if (!LastScoreFailure().empty())
          std::fprintf(stderr, "velmor: %s\n", LastScoreFailure().c_str());
      });
  if (status == kNoTerminal) return 1;
  if (status != 0) std::fprintf(stderr, "velmor: the game window could not be created\n");
  return status;
}
