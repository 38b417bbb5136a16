// What a melody costs the processor: the game window plays melodies of a few
// seconds on the real clock, with a silent tone device and an in-memory
// screen, and the process CPU time over each is set against the wall time.
// The waits sleep between clock readings, so the figure should stay far below
// the target.
#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "game/gamedialog.h"
#include "game/settings.h"
#include "platform/clock.h"
#include "platform/doubles/memory_screen.h"
#include "platform/doubles/scripted_input.h"
#include "platform/services.h"
#include "platform/tone_silent.h"
#include "tui/program.h"
#include "tui/window.h"

namespace {

constexpr double kTargetPercent = 5.0;

double Seconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Figure {
  double wall, cpu;
  double Percent() const { return wall > 0 ? 100.0 * cpu / wall : 0; }
};

Figure Play(TGameDialog& dialog, int16_t speed, int notes) {
  dialog.Settings->Speed = speed;
  dialog.Melody->Clear();
  for (int i = 0; i < notes; ++i) dialog.Melody->Append(int8_t(i % 8 + 1), 3);
  const double wall0 = Seconds(CLOCK_MONOTONIC), cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  dialog.PlayMelody(dialog.Melody.get());
  return {Seconds(CLOCK_MONOTONIC) - wall0, Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0};
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "velmor-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  ExeDir = tmpl + "/";
  RegisterSettings();

  platform::MemoryScreen screen(80, 25);
  platform::ScriptedInput input;
  platform::SilentTone tone;
  platform::Install({&screen, &input, &platform::SystemClock(), &tone});

  bool met = true;
  {
    TApplication app;
    auto* dialog = static_cast<TGameDialog*>(
        app.InsertWindow(new TGameDialog(Desktop->GetExtent(), "Velmoran")));
    if (!dialog) {
      std::fprintf(stderr, "the game window could not be created\n");
      return 1;
    }
    struct Run {
      int16_t speed;
      int notes;
    } runs[] = {{12, 10}, {23, 40}};
    std::printf("CPU time while a melody plays (real clock, silent tone, memory screen)\n");
    for (const Run& r : runs) {
      const Figure f = Play(*dialog, r.speed, r.notes);
      met = met && f.Percent() < kTargetPercent;
      std::printf("  speed %2d, %2d notes: %.2f s of wall time, %.4f s of CPU: %.2f %% of one core"
                  " (target: under %.0f %%)\n",
                  r.speed, r.notes, f.wall, f.cpu, f.Percent(), kTargetPercent);
    }
    // No closing tune: the figures are taken.
    dialog->Settings->PlayTunes = false;
    delete dialog;
  }
  platform::Install({});
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  std::printf("melody_cpu: %s\n", met ? "within target" : "OVER TARGET");
  return 0;
}
