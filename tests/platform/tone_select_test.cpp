// Choosing the tone device: kept when no PCM opens, no waiting on a PCM
// that is slow to open, no messages, and the console speaker's check.
#include "platform/tone_select.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/services.h"
#include "platform/tone_alsa.h"
#include "platform/tone_console.h"
#include "tests/support/alsa_child.h"

namespace {

using platform::AlsaTone;
using platform::ToneKind;
using Clock = std::chrono::steady_clock;

using testsupport::InChild;
using testsupport::ReadFile;
using testsupport::TempDir;

int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Exit codes of the children below.
enum : int {
  kOk = 0,
  kWrongKind = 2,
  kTooSlow = 3,
  kNotPending = 4,
  kNeverReady = 5
};

// No PCM opens and there is no console speaker: the ALSA device is kept at
// once, silent and quiet, and says why its PCM did not open.
TEST(OpenToneDevice, NoPcmKeepsTheAlsaDeviceQuietlyAndAtOnce) {
  TempDir dir;
  // Both fail to open: a card that does not exist, a device type unknown.
  const char* configs[] = {"pcm.!default { type hw card 9 device 0 }\n",
                           "pcm.!default { type no_such_plugin }\n"};
  for (const char* text : configs) {
    SCOPED_TRACE(text);
    std::ofstream(dir / "asound.conf") << text;
    int rc = InChild(dir / "asound.conf", dir / "stderr", [] {
      Clock::time_point t = Clock::now();
      ToneKind kind;
      std::unique_ptr<platform::ToneDevice> dev = platform::OpenToneDevice(&kind);
      // Only a guard against blocking: the start-up figure itself is measured
      // by the tone benchmark, not asserted here.
      if (MsSince(t) >= 2000) return int(kTooSlow);
      if (kind != ToneKind::Alsa || !dev) return int(kWrongKind);
      std::string why;
      if (static_cast<AlsaTone*>(dev.get())->WaitOpened(2000, &why) || why.empty()) return int(kNotPending);
      platform::Install({nullptr, nullptr, nullptr, dev.get()});
      Sound(523);
      NoSound();
      platform::Install({});
      return int(kOk);
    });
    EXPECT_EQ(rc, kOk);
    EXPECT_EQ(ReadFile(dir / "stderr"), "");
  }
}

// A PCM whose open hangs (a capture file that is a FIFO nobody reads yet):
// start-up goes on, calls return, and the tone sounds once the open is done.
TEST(OpenToneDevice, APcmSlowToOpenHoldsNothingUp) {
  TempDir dir;
  std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(dir / "asound.conf") << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \""
                                     << fifo << "\"\n  format \"raw\"\n}\n";
  std::string heard = dir / "heard";
  int rc = InChild(dir / "asound.conf", dir / "stderr", [&] {
    ToneKind kind;
    std::unique_ptr<platform::ToneDevice> dev = platform::OpenToneDevice(&kind);
    if (kind != ToneKind::Alsa) return int(kWrongKind);
    auto* alsa = static_cast<AlsaTone*>(dev.get());
    // Nobody has opened the FIFO for reading: the PCM cannot be open yet.
    if (alsa->GetStats().ready) return int(kNotPending);
    dev->Start(880);
    dev->Stop();

    int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    Clock::time_point t = Clock::now();
    while (!alsa->GetStats().ready && MsSince(t) < 5000)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!alsa->GetStats().ready) return int(kNeverReady);
    dev->Start(880);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    dev->Stop();
    dev.reset();

    // What came through the FIFO: some of it must be sound.
    std::ofstream out(heard, std::ios::binary);
    char buf[4096];
    ssize_t n;
    while ((n = read(rd, buf, sizeof buf)) > 0) out.write(buf, n);
    close(rd);
    return int(kOk);
  });
  EXPECT_EQ(rc, kOk);
  EXPECT_EQ(ReadFile(dir / "stderr"), "");
  std::string raw = ReadFile(heard);
  EXPECT_NE(raw.find_first_not_of('\0'), std::string::npos) << raw.size() << " bytes, all silent";
}

TEST(ConsoleTone, OnlyATtyThatTakesTheSpeakerIoctl) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string pty = ptsname(master);
  for (const std::string& path : {std::string("/dev/null"), pty, std::string("/no/such/tty")}) {
    EXPECT_EQ(platform::ConsoleTone::Open(path.c_str()), nullptr) << path;
  }
  close(master);
}

}  // namespace
