// One component, the tone device alone (not the game): the first note after
// more than the stream's 5 s of silence, on every sound path, set against
// the note that follows it on the running stream, from the engine's own
// figures (the request to the note's first frame leaving the device). In the
// player's turn (notes expected) and outside it; and the wake-ups of every
// thread but the caller's while the stream rests.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_line.h"
#include "bench/game.h"
#include "platform/tone_alsa.h"

namespace {

using Ms = std::chrono::milliseconds;

// Into the silence past the idle time (the stream rests then), and the
// stretch of it watched for wake-ups.
constexpr int kRestMs = 5800;
constexpr int kWatchMs = 2200;

struct Rests {
  std::vector<double> lateMs;  // first note after the rest less the note after it
  std::vector<double> wakeups;
};

// Switches of every thread but this one, over a stretch of the rest.
long Wakeups(const std::map<pid_t, bench::ProcThread>& before) {
  long n = 0;
  for (auto& [tid, t] : bench::ProcThreads(getpid())) {
    auto b = before.find(tid);
    if (tid != getpid()) n += t.Switches() - (b == before.end() ? 0 : b->second.Switches());
  }
  return n;
}

void Note(platform::ToneDevice& dev, uint16_t hz) {
  dev.Start(hz);
  std::this_thread::sleep_for(Ms(100));
  dev.Stop();
  std::this_thread::sleep_for(Ms(300));
}

// Runs rests of the tone device on the ALSA configuration config.
Rests Measure(const std::string& config, bool expecting, int runs) {
  Rests r;
  setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  std::unique_ptr<platform::AlsaTone> dev = platform::AlsaTone::Open("default", 3000);
  if (!dev || !dev->WaitReady(2000)) return r;
  dev->ExpectNotes(expecting);
  Note(*dev, 523);
  for (int i = 0; i < runs; ++i) {
    std::this_thread::sleep_for(Ms(kRestMs));
    const std::map<pid_t, bench::ProcThread> before = bench::ProcThreads(getpid());
    std::this_thread::sleep_for(Ms(kWatchMs));
    r.wakeups.push_back(double(Wakeups(before)));
    Note(*dev, 659);
    Note(*dev, 784);
  }
  const std::vector<int64_t> us = dev->OutputDelaysUs();
  if (us.size() != size_t(1 + 2 * runs)) {
    std::printf("first_note: %zu onsets of %d\n", us.size(), 1 + 2 * runs);
    return Rests();
  }
  for (int i = 0; i < runs; ++i) r.lateMs.push_back(double(us[1 + 2 * i] - us[2 + 2 * i]) / 1000.0);
  return r;
}

// The server's environment in place of the last one's.
std::string UseServer(const bench::SoundServer& sound) {
  std::string config;
  for (const char* k : {"PULSE_SERVER", "PIPEWIRE_RUNTIME_DIR"}) unsetenv(k);
  for (auto& [k, v] : sound.env()) {
    if (k == "ALSA_CONFIG_PATH") config = v;
    else setenv(k.c_str(), v.c_str(), 1);
  }
  return config;
}

}  // namespace

int main() {
  // Each run is a rest of 8 s: three make a steady median.
  const int runs = std::min(bench::Runs(), 3);
  std::vector<double> wakeups;
  bool ok = true;
  auto add = [&](const Rests& r) {
    ok = ok && !r.lateMs.empty();
    wakeups.insert(wakeups.end(), r.wakeups.begin(), r.wakeups.end());
    return r.lateMs;
  };
  const std::string later = " after 8 s of silence, later than the next: ";
  const char* const tone = " (component: tone device)";
  // In the player's turn PulseAudio holds the stream; outside it, and on
  // every other path, the stream is opened anew.
  struct Path {
    const char* kind;
    const char* key;
    const char* name;
  };
  for (const Path& p : {Path{"pulse", "pulse", "PulseAudio"}, Path{"pipewire", "pipewire", "PipeWire's graph"},
                        Path{"pipewire-pulse", "pipewire_pulse", "PipeWire behind its pulse layer"}}) {
    bench::SoundServer sound(p.kind);
    if (!sound.ok()) {
      std::printf("first_note: no private %s server: %s\n", p.kind, sound.error().c_str());
      ok = false;
      continue;
    }
    const std::string config = UseServer(sound), key = std::string("tone_rest_late_") + p.key;
    if (std::string(p.kind) != "pulse") {
      bench::Info(key + "_ms", add(Measure(config, true, runs)), "ms",
                  "a note, in a turn or not," + later + p.name + ", opened anew" + tone);
      continue;
    }
    bench::Row(key + "_turn_ms", add(Measure(config, true, runs)), "ms", "<", 3, "worst",
               "the player's first key" + later + p.name + ", held" + tone);
    bench::Info(key + "_ms", add(Measure(config, false, runs)), "ms",
                "a note outside a turn" + later + p.name + ", opened anew" + tone);
  }
  // A PCM of its own: the test plugin that plays at the clock's pace.
  const std::string dir = bench::MakeTempDir("first_note");
  const std::string pcm = dir + "/clocked.conf";
  std::ofstream(pcm) << "pcm_type.clocked { lib \"" VELMOR_BUILD_DIR "/libasound_module_pcm_clocked.so\" }\n"
                     << "pcm.!default { type clocked file \"" << dir << "/out.raw\" }\n";
  bench::Info("tone_rest_late_pcm_ms", add(Measure(pcm, true, runs)), "ms",
              "a note, in a turn or not," + later + "a PCM paced by the clock, opened anew" + tone);
  bench::Row("tone_rest_wakeups", wakeups, "-", "=", 0, "worst",
             std::string("wake-ups of the tone device's threads in 2.2 s of a resting stream, held or closed, "
                         "every path") +
                 tone);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok ? 0 : 1;
}
