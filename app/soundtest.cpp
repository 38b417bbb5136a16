// The sound test.
#include "app/soundtest.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "game/melody.h"
#include "game/timing.h"
#include "platform/clock.h"
#include "platform/tone_alsa.h"
#include "platform/tone_select.h"

namespace {

constexpr int kOpenMs = 2000;
constexpr int kReadyMs = 2000;

double Ms(unsigned frames, unsigned rate) { return rate ? frames * 1000.0 / rate : 0; }

double MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

}  // namespace

int RunSoundTest(std::FILE* out) {
  platform::ToneKind kind;
  std::string why;
  std::unique_ptr<platform::ToneDevice> dev = platform::OpenToneDevice(&kind, &why);
  auto* alsa = kind == platform::ToneKind::Alsa ? static_cast<platform::AlsaTone*>(dev.get()) : nullptr;
  if (alsa) {
    // The game goes on while its PCM opens; this test waits for it.
    std::string alsaError;
    if (!alsa->WaitOpened(kOpenMs, &alsaError) && !alsaError.empty()) {
      std::fprintf(out, "device: none: %s\n", platform::NoToneDeviceReason(alsaError).c_str());
      std::fprintf(out, "played: no\n");
      return 1;
    }
    std::fprintf(out, "device: ALSA PCM %s: the ALSA PCM \"default\" opened\n",
                 alsa->Describe().empty() ? "\"default\" (still opening)" : alsa->Describe().c_str());
  } else {
    std::fprintf(out, "device: console speaker: %s\n", why.c_str());
  }

  // As the game's opening tune does, but longer: a stream that is still not
  // ready plays the tune late, and the latency below shows it.
  if (alsa) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ready = alsa->WaitReady(kReadyMs);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ready)
      std::fprintf(out, "stream: ready after %.0f ms\n", ms);
    else
      std::fprintf(out, "stream: not ready after %d ms (the sound server is slow to start it)\n", kReadyMs);
  }

  platform::Clock& clock = platform::SystemClock();
  const int16_t speed = kTuneSpeed;
  std::vector<double> askedMs;
  for (size_t i = 0; i < kRisingTune.size(); ++i) {
    askedMs.push_back(MonotonicMs());
    dev->Start(NoteFrequencyOf(kRisingTune[i]));
    WaitUnits(kTuneUnits[i], speed, clock);
    dev->Stop();
  }

  if (!alsa) {
    std::fprintf(out, "played: yes, 8 notes\n");
    return 0;
  }
  // Let the tune play out before the figures are read. An audio thread held
  // up on a busy machine writes the last notes late: once notes go through,
  // wait for the rest a while, so that they count, late, rather than as
  // never played.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int i = 0; i < 200; ++i) {
    const platform::AlsaTone::Stats st = alsa->GetStats();
    if (st.failed || st.onsets == 0 || st.onsets >= kRisingTune.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  platform::AlsaTone::Stats st = alsa->GetStats();
  std::vector<int64_t> delays = alsa->OutputDelaysUs();
  std::sort(delays.begin(), delays.end());
  std::fprintf(out, "period: %.1f ms, buffer: %.1f ms, kept queued: %.1f ms\n", Ms(st.periodFrames, st.rate),
               Ms(st.bufferFrames, st.rate), Ms(st.queueFrames, st.rate));
  if (delays.empty())
    std::fprintf(out, "latency: no note reached the device\n");
  else
    std::fprintf(out, "latency: median %.1f ms, worst %.1f ms over %zu notes (from each note's start to its sound leaving the device)\n",
                 delays[delays.size() / 2] / 1000.0, delays.back() / 1000.0, delays.size());
  std::fprintf(out, "underruns: %llu\n", (unsigned long long)st.underruns);
  if (st.failures) std::fprintf(out, "device failures: %llu (the sound server went away)\n", (unsigned long long)st.failures);
  bool played = st.onsets > 0 && !st.failed;
  std::fprintf(out, "played: %s, %llu of 8 notes\n", played ? "yes" : "no", (unsigned long long)st.onsets);
  // When each note was asked for: a recording of the sound server's output
  // read by the same clock can be held against the latency above.
  std::fprintf(out, "asked for at:");
  for (double ms : askedMs) std::fprintf(out, " %.3f", ms);
  std::fprintf(out, " ms (the monotonic clock)\n");
  return played ? 0 : 1;
}
