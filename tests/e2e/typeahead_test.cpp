// A held key on the real terminal: the keyboard buffer keeps 15 keystrokes,
// so once the key is let go at most 15 more notes play. The notes are read
// from what the game sends to ALSA, captured into a file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/velmor_run.h"
#include "tests/support/tmux.h"

namespace {

// Speed 12 (0.39 s a note), tunes off, eight keys.
const std::string kSpeed12("\x15\x27\x08\x00\x01\x00\x0c\x00", 8);

std::vector<int16_t> Samples(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(f)), {});
  std::vector<int16_t> s(b.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(uint8_t(b[2 * i]) | (uint8_t(b[2 * i + 1]) << 8));
  return s;
}

// Notes that start at or after sample from: sound after at least 2 ms of silence.
int OnsetsFrom(const std::vector<int16_t>& s, size_t from) {
  constexpr size_t kGap = 96;  // 2 ms at 48 kHz
  int onsets = 0;
  size_t quiet = kGap;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0) {
      ++quiet;
      continue;
    }
    if (quiet >= kGap && i >= from) ++onsets;
    quiet = 0;
  }
  return onsets;
}

off_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

TEST(TypeAheadE2E, AHeldDigitPlaysAtMostFifteenNotesAfterItIsLetGo) {
  e2e::GameDir dir(kSpeed12);
  ASSERT_TRUE(dir.Ok());
  const std::string raw = dir.Path() + "/tone.raw", conf = dir.Path() + "/asound.conf";
  {
    std::ofstream c(conf);
    c << "pcm.!default { type file slave.pcm { type null } file \"" << raw << "\" format \"raw\" }\n";
  }
  testsupport::TmuxSession::Options o;
  o.env = {"ALSA_CONFIG_PATH=" + conf};
  testsupport::TmuxSession tmux(dir.Bin(), o);
  ASSERT_TRUE(tmux.Ok());
  e2e::GameReaper reaper{tmux};
  ASSERT_TRUE(tmux.WaitFor("Start game", 10000)) << "the key panel; saw:\n"
                                                 << tmux.Capture();

  // Auto-repeat for 3 s: about 30 keystrokes a second, while a note takes 0.39 s.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int sent = 0;
  while (std::chrono::steady_clock::now() < end) {
    tmux.SendKeys({"3", "3", "3"});
    sent += 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // A note the game took up just before this may still be on its way to the
  // capture: 20 ms later is surely after the key was let go.
  const size_t released = size_t(FileSize(raw)) / 2 + 960;
  ASSERT_GT(FileSize(raw), 0) << "no sound captured in " << raw;

  // Playing goes on until the buffer is empty: wait for the capture to stop growing.
  off_t last = -1;
  e2e::Until(
      [&] {
        off_t now = FileSize(raw);
        bool still = now == last;
        last = now;
        return still;
      },
      30000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const std::vector<int16_t> s = Samples(raw);
  const int before = OnsetsFrom(s, 0) - OnsetsFrom(s, released);
  const int after = OnsetsFrom(s, released);
  EXPECT_LE(after, 15) << sent << " keystrokes sent, " << before << " notes while the key was held";
  EXPECT_GT(before, 2) << "the key was not held long enough to fill the buffer";
}

}  // namespace
