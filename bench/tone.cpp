// One component, the tone device alone (not the game): how long choosing it
// takes with no usable PCM and with the private sound server, and what a
// Sound or NoSound call costs the caller. The game's own audio figures come
// from bench_play.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_line.h"
#include "bench/game.h"
#include "platform/services.h"
#include "platform/tone_alsa.h"
#include "platform/tone_select.h"

namespace {

using bench::Clock;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Opens the tone device under an ALSA configuration; the time the call took
// (what start-up waits for), and *openedMs the time until its PCM was open
// or had failed, on the tone thread beside start-up.
double Open(const std::string& config, platform::ToneKind& kind, double* openedMs = nullptr) {
  // alsa-lib reads its configuration again when ALSA_CONFIG_PATH changes.
  setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  const Clock::time_point t = Clock::now();
  std::unique_ptr<platform::ToneDevice> dev = platform::OpenToneDevice(&kind);
  const double ms = MsSince(t);
  if (kind == platform::ToneKind::Alsa) static_cast<platform::AlsaTone*>(dev.get())->WaitOpened(5000);
  if (openedMs) *openedMs = MsSince(t);
  dev.reset();
  return ms;
}

}  // namespace

int main() {
  const std::string dir = bench::MakeTempDir("tone");
  const std::string none = dir + "/none.conf";
  std::ofstream(none) << "pcm.!default { type hw card 99 }\n";
  // Enough for a median that holds on a loaded machine: each run is short.
  const int runs = std::max(21, bench::Runs());
  bool ok = true;

  std::vector<double> noPcm;
  for (int i = 0; i < runs; ++i) {
    platform::ToneKind kind;
    noPcm.push_back(Open(none, kind));
  }
  bench::Row("tone_open_none_ms", noPcm, "ms", "<", 0.045, "median",
             "choosing the tone device with no PCM (component: tone device)");

  bench::SoundServer sound;
  std::vector<double> server, opened, calls;
  if (sound.ok()) {
    std::string config;
    for (auto& [k, v] : sound.env())
      if (k == "ALSA_CONFIG_PATH") config = v;
    for (int i = 0; i < runs; ++i) {
      platform::ToneKind kind;
      double open = 0;
      const double ms = Open(config, kind, &open);
      if (kind != platform::ToneKind::Alsa) {
        std::printf("tone: the sound server's PCM was not chosen (%s)\n", platform::ToneKindName(kind));
        ok = false;
        break;
      }
      server.push_back(ms);
      opened.push_back(open);
    }
    // The cost of the calls to the caller, with the audio thread running.
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    std::unique_ptr<platform::ToneDevice> dev = platform::OpenToneDevice();
    platform::Install({nullptr, nullptr, nullptr, dev.get()});
    for (int r = 0; r < runs; ++r) {
      const Clock::time_point t = Clock::now();
      constexpr int kCalls = 2000;
      for (int i = 0; i < kCalls; ++i) {
        if (i % 2 == 0) Sound(uint16_t(523 + i % 700));
        else NoSound();
      }
      calls.push_back(MsSince(t) * 1000.0 / kCalls);
      NoSound();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    platform::Install({});
    dev.reset();
  } else {
    std::printf("tone: no private sound server: %s\n", sound.error().c_str());
    ok = false;
  }
  if (int(server.size()) < runs) server.clear(), opened.clear(), calls.clear();
  bench::Row("tone_open_ms", server, "ms", "<", 0.13, "median",
             "choosing the tone device on the sound server (component: tone device)");
  bench::Info("tone_opened_ms", opened, "ms",
              "until the tone thread has its stream to the sound server open (component: tone device)");
  bench::Info("tone_call_us", calls, "us", "a Sound or NoSound call, mean of 2000 (component: tone device)");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok ? 0 : 1;
}
