// Tone output figures: how long choosing the device takes, how soon a tone
// reaches the device after Sound, what the audio thread costs while a tone
// plays and while all is silent, and how long Sound and NoSound take.
//
// On a machine without a sound card ALSA's default is routed to the null
// plugin, which swallows samples at once: the device's own wall-clock pacing
// is then what paces it, and the queue ahead of a note is the audio written
// ahead of the wall clock.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_line.h"
#include "platform/services.h"
#include "platform/tone_alsa.h"
#include "platform/tone_select.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kTable[] = {523, 587, 659, 698, 784, 880, 988, 1047, 1175, 1319};

double UsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

std::string WriteConfig(const std::string& dir, const std::string& name, const std::string& text) {
  std::string path = dir + "/" + name;
  std::ofstream(path) << text;
  return path;
}

struct Spread {
  std::vector<double> v;
  void Add(double x) { v.push_back(x); }
  double Mean() const {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / v.size();
  }
  double Max() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

// Notes of distinct pitches with a pause between; returns the latencies
// of their onsets as the device saw them.
void Onsets(platform::AlsaTone& alsa, int notes, int noteMs, int pauseMs, Spread& queue, Spread& output) {
  for (int i = 0; i < notes; ++i) {
    uint64_t before = alsa.GetStats().onsets;
    Sound(kTable[i % 10]);
    SleepMs(noteMs);
    NoSound();
    SleepMs(pauseMs);
    platform::AlsaTone::Stats st = alsa.GetStats();
    if (st.onsets == before) continue;
    queue.Add(st.lastQueueUs / 1000.0);
    output.Add(st.lastOutputUs / 1000.0);
  }
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/velmor-bench-tone-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  const char* userConfig = getenv("ALSA_CONFIG_PATH");
  std::string savedConfig = userConfig ? userConfig : "";

  // Choosing with no usable PCM (alsa-lib reads its configuration again when
  // ALSA_CONFIG_PATH changes).
  setenv("ALSA_CONFIG_PATH", WriteConfig(dir, "none.conf", "pcm.!default { type hw card 9 }\n").c_str(), 1);
  platform::ToneKind kind;
  Clock::time_point t = Clock::now();
  std::unique_ptr<platform::ToneDevice> dev = platform::OpenToneDevice(&kind);
  const double openNoPcmMs = UsSince(t) / 1000;
  std::printf("tone: open with no PCM: %.2f ms, chose %s (limit 100 ms)\n", openNoPcmMs,
              platform::ToneKindName(kind));
  BenchLine("tone_open_none_ms", openNoPcmMs, "ms", "<", 100, "choosing the tone device with no PCM");
  dev.reset();

  bool haveCard = std::filesystem::exists("/dev/snd");
  if (!savedConfig.empty()) {
    setenv("ALSA_CONFIG_PATH", savedConfig.c_str(), 1);
    std::printf("tone: ALSA configuration from ALSA_CONFIG_PATH=%s\n", savedConfig.c_str());
  } else if (haveCard) {
    unsetenv("ALSA_CONFIG_PATH");
    std::printf("tone: the system's ALSA configuration\n");
  } else {
    setenv("ALSA_CONFIG_PATH", WriteConfig(dir, "null.conf", "pcm.!default { type null }\n").c_str(), 1);
    std::printf("tone: no sound card: default is the null plugin (unpaced; paced by the device's wall clock)\n");
  }

  t = Clock::now();
  dev = platform::OpenToneDevice(&kind);
  const double openMs = UsSince(t) / 1000;
  std::printf("tone: open: %.2f ms, chose %s (limit 100 ms)\n", openMs, platform::ToneKindName(kind));
  BenchLine("tone_open_ms", openMs, "ms", "<", 100, "choosing the tone device");
  std::filesystem::remove_all(dir);
  if (kind != platform::ToneKind::Alsa) {
    std::printf("tone: no ALSA device: nothing more to measure\n");
    return 0;
  }
  auto& alsa = static_cast<platform::AlsaTone&>(*dev);
  platform::Install({nullptr, nullptr, nullptr, dev.get()});
  for (int i = 0; i < 200 && !alsa.GetStats().ready; ++i) SleepMs(5);
  platform::AlsaTone::Stats st = alsa.GetStats();
  std::printf("tone: %u Hz, period %u frames (%.2f ms), buffer %u frames (%.2f ms)\n", st.rate,
              st.periodFrames, st.periodFrames * 1000.0 / st.rate, st.bufferFrames,
              st.bufferFrames * 1000.0 / st.rate);

  // Onset latency: after a silence long enough for the thread to sleep, and
  // with the thread awake (short pauses).
  Spread qAsleep, oAsleep, qAwake, oAwake;
  Onsets(alsa, 30, 40, 40, qAsleep, oAsleep);
  Onsets(alsa, 30, 40, 3, qAwake, oAwake);
  std::printf("tone: Sound to first sample handed to the device: asleep mean %.2f max %.2f ms, awake mean %.2f max %.2f ms\n",
              qAsleep.Mean(), qAsleep.Max(), qAwake.Mean(), qAwake.Max());
  std::printf("tone: Sound to first sample due out (plus queue ahead): asleep mean %.2f max %.2f ms, awake mean %.2f max %.2f ms (limit 15 ms)\n",
              oAsleep.Mean(), oAsleep.Max(), oAwake.Mean(), oAwake.Max());
  BenchLine("tone_latency_ms", std::max(oAsleep.Max(), oAwake.Max()), "ms", "<", 15,
            "tone latency from Sound to the device, worst onset");

  // CPU while one tone plays, and while silent.
  uint64_t periods = alsa.GetStats().periods;
  Sound(880);
  SleepMs(50);
  double cpu = CpuSeconds();
  t = Clock::now();
  SleepMs(2000);
  double playCpu = (CpuSeconds() - cpu) / (UsSince(t) / 1e6) * 100;
  NoSound();
  uint64_t playPeriods = alsa.GetStats().periods - periods;
  SleepMs(100);
  periods = alsa.GetStats().periods;
  uint64_t sleeps = alsa.GetStats().sleeps;
  cpu = CpuSeconds();
  t = Clock::now();
  SleepMs(2000);
  double silentCpu = (CpuSeconds() - cpu) / (UsSince(t) / 1e6) * 100;
  std::printf("tone: CPU while a tone plays: %.3f %% of a core (%llu periods in 2.05 s; limit 2 %%)\n", playCpu,
              (unsigned long long)playPeriods);
  std::printf("tone: CPU while silent: %.3f %% of a core, %llu periods written, thread asleep: %s\n", silentCpu,
              (unsigned long long)(alsa.GetStats().periods - periods),
              alsa.GetStats().sleeps == sleeps ? "yes" : "no");
  BenchLine("audio_cpu", playCpu, "%", "<", 2, "audio thread CPU while a tone plays");
  BenchInfo("audio_silent_cpu", silentCpu, "%", "audio thread CPU while silent");

  // Cost of the calls: back to back, and the first Sound after the thread
  // has gone to sleep (it has to be woken).
  Spread calls, wakes;
  for (int i = 0; i < 20000; ++i) {
    Clock::time_point c = Clock::now();
    if (i % 2 == 0)
      Sound(kTable[i % 10]);
    else
      NoSound();
    calls.Add(UsSince(c));
  }
  NoSound();
  for (int i = 0; i < 50; ++i) {
    SleepMs(20);
    Clock::time_point c = Clock::now();
    Sound(kTable[i % 10]);
    wakes.Add(UsSince(c));
    SleepMs(5);
    NoSound();
  }
  std::printf("tone: Sound/NoSound call: mean %.3f us, max %.1f us; Sound waking the thread: mean %.2f us, max %.1f us\n",
              calls.Mean(), calls.Max(), wakes.Mean(), wakes.Max());
  st = alsa.GetStats();
  std::printf("tone: %llu underruns, %llu sleeps, %llu onsets\n", (unsigned long long)st.underruns,
              (unsigned long long)st.sleeps, (unsigned long long)st.onsets);

  platform::Install({});
  dev.reset();
  return 0;
}
