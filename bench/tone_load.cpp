// The game's sound beside a reference player's, under load: on PipeWire with
// 12 busy loops, velmor --sound-test played over and over into one null sink
// and pw-play of a tune of the same kind into another, in the same minute;
// the holes of each recording per minute. A minute long, and it loads the
// machine: VELMOR_BENCH_LOAD_S sets the length, VELMOR_BENCH_LOOPS the loops.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_line.h"
#include "bench/game.h"

namespace {

constexpr int kRate = 48000;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v && std::atoi(v) >= 0 ? std::atoi(v) : fallback;
}

// A child running cmd under sh; its pid.
pid_t Spawn(const std::string& cmd) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void End(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// Notes of 130 to 390 ms, one after another at rising pitches and then a
// pause, as the opening tune goes, with 2 ms fades: a WAV file of seconds.
void WriteTune(const std::string& path, int seconds) {
  const int units[8] = {2, 1, 1, 1, 1, 1, 1, 3};
  const double hz[8] = {523, 587, 659, 698, 784, 880, 988, 1047};
  std::vector<int16_t> s;
  while (int(s.size()) < seconds * kRate) {
    for (int i = 0; i < 8; ++i) {
      const int n = units[i] * 130 * kRate / 1000;
      for (int k = 0; k < n; ++k) {
        const double fade = std::min({1.0, k / 96.0, (n - k) / 96.0});
        const double v = std::sin(2 * std::numbers::pi * hz[i] * k / kRate) >= 0 ? 1 : -1;
        s.push_back(int16_t(0.25 * 32767 * fade * v));
      }
    }
    s.insert(s.end(), size_t(kRate), int16_t(0));
  }
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&f](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&f](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(uint32_t(36 + s.size() * 2));
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(uint32_t(s.size() * 2));
  f.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 2));
}

// Silences of 1 to 40 ms after the first sound: holes, where the notes
// follow one another without a pause and the pauses last a second. Each is
// named on a line of its own.
int Holes(const std::string& raw, const char* whose) {
  const std::string data = bench::ReadFile(raw);
  const auto* s = reinterpret_cast<const int16_t*>(data.data());
  const size_t n = data.size() / 2;
  int holes = 0;
  size_t quiet = 0;
  bool sounded = false;
  for (size_t i = 0; i < n; ++i) {
    if (std::abs(int(s[i])) <= 4) {
      ++quiet;
      continue;
    }
    if (sounded && quiet >= kRate / 1000 && quiet <= size_t(40 * kRate / 1000)) {
      ++holes;
      std::printf("tone_load: a hole in %s's notes at %.0f ms, %.1f ms long\n", whose, double(i - quiet) * 1000 / kRate,
                  double(quiet) * 1000 / kRate);
    }
    sounded = true;
    quiet = 0;
  }
  return holes;
}

}  // namespace

int main() {
  const int seconds = EnvInt("VELMOR_BENCH_LOAD_S", 60), loops = EnvInt("VELMOR_BENCH_LOOPS", 12);
  bench::SoundServer sound("pipewire");
  if (!sound.ok()) {
    std::printf("tone_load: no private PipeWire server: %s\n", sound.error().c_str());
    return 1;
  }
  for (auto& [k, v] : sound.env()) setenv(k.c_str(), v.c_str(), 1);
  const std::string dir = sound.recording().substr(0, sound.recording().rfind('/'));
  const std::string pulse = std::string("pactl --server=") + std::getenv("PULSE_SERVER") + " ";
  const std::string raw = " --raw --format=s16le --rate=48000 --channels=1 ";
  if (std::system((pulse + "load-module module-null-sink sink_name=ref rate=48000 channels=1 format=s16le "
                           ">/dev/null")
                      .c_str()) != 0) {
    std::printf("tone_load: no second sink\n");
    return 1;
  }
  WriteTune(dir + "/tune.wav", seconds + 5);
  std::vector<pid_t> helpers = {Spawn("exec pacat --playback -d ref" + raw + "--latency-msec=50 </dev/zero"),
                                Spawn("exec parecord -d ref.monitor" + raw + dir + "/ref.raw")};
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::vector<pid_t> busy;
  for (int i = 0; i < loops; ++i) busy.push_back(Spawn("while :; do :; done"));
  const pid_t reference = Spawn("exec pw-play --target ref " + dir + "/tune.wav");
  const std::string test = std::string(bench::GameBinary()) + " --sound-test >/dev/null 2>&1";
  const auto t0 = std::chrono::steady_clock::now();
  int runs = 0;
  while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(seconds)) {
    if (std::system(test.c_str()) != 0) std::printf("tone_load: a sound test failed\n");
    ++runs;
  }
  const double minutes = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 60;
  End(reference);
  for (pid_t p : busy) End(p);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (pid_t p : helpers) End(p);

  const double game = Holes(sound.recording(), "the game") / minutes,
               ref = Holes(dir + "/ref.raw", "pw-play") / minutes;
  const std::string beside = " with " + std::to_string(loops) + " busy loops, " + std::to_string(runs) +
                             " sound tests (component: tone device)";
  bench::Info("tone_load_holes_per_min", {game}, "/min", "holes in the game's notes on PipeWire" + beside);
  bench::Info("tone_load_pwplay_holes_per_min", {ref}, "/min", "holes in pw-play's notes in the same minute");
  bench::Row("tone_load_holes_over_pwplay", {game - ref}, "/min", "<=", 0, "median",
             "the game's holes per minute less pw-play's, side by side under load");
  return 0;
}
