// The session's sound server, told by the process behind its socket without
// libpulse; and whether the player chose ALSA's default for themselves.
#include "platform/sound/session_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

// A process of that name listening on a unix socket at path, until the end.
class Listener {
 public:
  Listener(const char* name, const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_NAME, name);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un sa{};
      sa.sun_family = AF_UNIX;
      std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
      const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(fd, 4) == 0;
      const char c = ok ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1 || !ok) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char c = 0;
    ok_ = pid_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
  }
  ~Listener() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

TEST(AskPulseServer, TellsTheProcessBehindTheSocket) {
  const std::filesystem::path dir = testsupport::MakeScratchDir("pulse-peer");
  ASSERT_FALSE(dir.empty());
  const std::string pw = (dir / "pw").string(), pa = (dir / "pa").string();
  Listener pipewire("pipewire-pulse", pw), pulse("pulseaudio", pa);
  ASSERT_TRUE(pipewire.ok());
  ASSERT_TRUE(pulse.ok());
  using platform::PulsePeer;
  EXPECT_EQ(platform::AskPulseServer("unix:" + pw), PulsePeer::kPipeWire);
  EXPECT_EQ(platform::AskPulseServer(pw), PulsePeer::kPipeWire);
  EXPECT_EQ(platform::AskPulseServer("unix:" + pa), PulsePeer::kPulseAudio);
  EXPECT_EQ(platform::AskPulseServer("unix:" + (dir / "none").string()), PulsePeer::kNone);
  EXPECT_EQ(platform::AskPulseServer("tcp:localhost:4713"), PulsePeer::kElsewhere);
  EXPECT_EQ(platform::AskPulseServer("unix:" + pa + " tcp:localhost"), PulsePeer::kElsewhere);
  EXPECT_TRUE(platform::PulseServerIsPipeWire("unix:" + pw));
  EXPECT_FALSE(platform::PulseServerIsPipeWire("unix:" + pa));
  // Without an address of its own, PULSE_SERVER's, else the session's
  // runtime directory's.
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRun = run ? run : "";
  setenv("PULSE_SERVER", ("unix:" + pw).c_str(), 1);
  EXPECT_EQ(platform::AskPulseServer(""), PulsePeer::kPipeWire);
  unsetenv("PULSE_SERVER");
  std::filesystem::create_directories(dir / "run" / "pulse");
  std::filesystem::create_symlink(pa, dir / "run" / "pulse" / "native");
  setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  EXPECT_EQ(platform::AskPulseServer(""), PulsePeer::kPulseAudio);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(platform::AskPulseServer(""), PulsePeer::kNone);
  if (run) setenv("XDG_RUNTIME_DIR", savedRun.c_str(), 1);
  std::filesystem::remove_all(dir);
}

// A file of the player's own that ALSA reads: whether it chooses the default.
TEST(PlayerChoseAlsaDefault, ByTheirOwnFilesOrAlsaConfigPath) {
  if (std::filesystem::exists("/etc/asound.conf") || std::filesystem::exists("/usr/etc/asound.conf"))
    GTEST_SKIP() << "this machine has an /etc/asound.conf of its own";
  const std::filesystem::path dir = testsupport::MakeScratchDir("alsa-choice");
  ASSERT_FALSE(dir.empty());
  const char* vars[] = {"HOME", "XDG_CONFIG_HOME", "ALSA_CONFIG_PATH"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(vars[i]);
    had[i] = v != nullptr;
    saved[i] = v ? v : "";
  }
  setenv("HOME", dir.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("ALSA_CONFIG_PATH");
  struct Case {
    const char* file;  // under the home; nullptr: none
    const char* text;
    bool chose;
  };
  const Case cases[] = {
      {nullptr, "", false},
      {".asoundrc", "pcm.!default { type hw card 1 }\n", true},
      {".asoundrc", "pcm.default \"plughw:1\"\n", true},
      {".asoundrc", "defaults.pcm.card 1\n", true},
      {".asoundrc", "# nothing but a comment\n", false},
      {".asoundrc", "pcm.mine { type hw card 1 }\nctl.mine { type hw card 1 }\n", false},
      {".asoundrc", "@hooks [ { func load files [ \"/elsewhere.conf\" ] } ]\n", true},
      {".asoundrc", "pcm.!default { type hw \n", true},
      {".config/alsa/asoundrc", "pcm.!default { type pulse }\n", true},
      {".config/alsa/asoundrc", "pcm.other { type pulse }\n", false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir / ".asoundrc");
    std::filesystem::remove_all(dir / ".config");
    if (c.file) {
      std::filesystem::create_directories((dir / c.file).parent_path());
      std::ofstream(dir / c.file) << c.text;
    }
    // alsa-lib's word on a file it cannot parse would land on the game's screen.
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::PlayerChoseAlsaDefault(), c.chose) << (c.file ? c.file : "no file") << ": " << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.text;
  }
  // XDG_CONFIG_HOME moves the second file; ALSA_CONFIG_PATH is a choice whatever it holds.
  std::filesystem::remove_all(dir / ".config");
  std::filesystem::create_directories(dir / "xdg" / "alsa");
  std::ofstream(dir / "xdg" / "alsa" / "asoundrc") << "pcm.!default { type pulse }\n";
  setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
  EXPECT_TRUE(platform::PlayerChoseAlsaDefault());
  std::filesystem::remove_all(dir / "xdg");
  EXPECT_FALSE(platform::PlayerChoseAlsaDefault());
  setenv("ALSA_CONFIG_PATH", (dir / "missing.conf").c_str(), 1);
  EXPECT_TRUE(platform::PlayerChoseAlsaDefault());
  for (int i = 0; i < 3; ++i) {
    if (had[i]) setenv(vars[i], saved[i].c_str(), 1);
    else unsetenv(vars[i]);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
