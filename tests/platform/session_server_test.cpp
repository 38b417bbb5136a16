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
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

// A process of that name listening on a unix socket at path, until the end.
class Listener {
 public:
  // Forks a child that takes the name, listens, and reports one byte through the pipe. The parent
  // blocks on that byte, so once the constructor returns with ok() true, a connect to the path
  // succeeds. If pipe or fork fails, pid_ stays -1 and ok() is false.
  Listener(const char* name, const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Linux keeps 15 bytes of a thread's name; "pipewire-pulse" has 14, so it arrives uncut.
      prctl(PR_SET_NAME, name);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un sa{};
      sa.sun_family = AF_UNIX;
      // The struct starts zeroed and its last byte is left alone, so the path stays terminated.
      // With Linux's 108-byte sun_path, that leaves 107 bytes for the path.
      std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
      const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(fd, 4) == 0;
      const char c = ok ? 'y' : 'n';
      // _exit, not exit: the child is a copy of the test program and must not run its exit
      // handlers or flush its buffered output a second time.
      if (write(ready[1], &c, 1) != 1 || !ok) _exit(1);
      // The child has to stay alive, as the tests ask about the process behind the socket; the
      // destructor's SIGKILL ends this loop.
      for (;;) pause();
    }
    // Closed before the read: with the parent's write end still open, a child that died without
    // writing would leave the read waiting forever instead of giving end of file.
    close(ready[1]);
    char c = 0;
    ok_ = pid_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
  }
  ~Listener() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Reaps the child, so that no zombie is left until the test program ends.
    waitpid(pid_, nullptr, 0);
  }
  // A copy would kill and reap the same pid twice, and by the second time the number could belong
  // to another process.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

// Variables of the environment unset while it lives, and given back after.
class UnsetEnv {
 public:
  explicit UnsetEnv(std::vector<std::string> names) : names_(std::move(names)) {
    for (const std::string& n : names_) {
      const char* v = std::getenv(n.c_str());
      // The flag tells a variable that was unset from one set to an empty string; the value is
      // copied before unsetenv removes it.
      saved_.emplace_back(v != nullptr, v ? v : "");
      unsetenv(n.c_str());
    }
  }
  // Also undoes whatever a test set under these names meanwhile: a variable that was unset before
  // is removed again, even if the test gave it a value.
  ~UnsetEnv() {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (saved_[i].first) setenv(names_[i].c_str(), saved_[i].second.c_str(), 1);
      else unsetenv(names_[i].c_str());
    }
  }
  UnsetEnv(const UnsetEnv&) = delete;
  UnsetEnv& operator=(const UnsetEnv&) = delete;

 private:
  std::vector<std::string> names_;
  // Runs parallel to names_: entry i holds whether names_[i] was set, and its value.
  std::vector<std::pair<bool, std::string>> saved_;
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
  // A list of servers counts as elsewhere, even though its first entry is the local socket that
  // answered kPulseAudio above.
  EXPECT_EQ(platform::AskPulseServer("unix:" + pa + " tcp:localhost"), PulsePeer::kElsewhere);
  EXPECT_TRUE(platform::PulseServerIsPipeWire("unix:" + pw));
  EXPECT_FALSE(platform::PulseServerIsPipeWire("unix:" + pa));
  // Without an address of its own, PULSE_SERVER's, else the session's
  // runtime directory's.
  const UnsetEnv unset({"PULSE_SERVER", "XDG_RUNTIME_DIR"});
  setenv("PULSE_SERVER", ("unix:" + pw).c_str(), 1);
  EXPECT_EQ(platform::AskPulseServer(""), PulsePeer::kPipeWire);
  unsetenv("PULSE_SERVER");
  std::filesystem::create_directories(dir / "run" / "pulse");
  // The runtime directory leads to the other listener than PULSE_SERVER did, so the expected
  // answer changes from kPipeWire to kPulseAudio and shows which of the two was used.
  std::filesystem::create_symlink(pa, dir / "run" / "pulse" / "native");
  setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  EXPECT_EQ(platform::AskPulseServer(""), PulsePeer::kPulseAudio);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(platform::AskPulseServer(""), PulsePeer::kNone);
  std::filesystem::remove_all(dir);
}

// PipeWire's own socket, where libpipewire looks for it; and pipewire-alsa's
// file that makes it ALSA's default (a link to it, as Debian installs it).
TEST(PipeWireAnswers, AtItsSocketAndAsAlsasDefault) {
  const std::filesystem::path dir = testsupport::MakeScratchDir("pipewire-peer");
  ASSERT_FALSE(dir.empty());
  Listener pipewire("pipewire", (dir / "pipewire-0").string());
  ASSERT_TRUE(pipewire.ok());
  {
    // In a block of its own, so the environment is given back before the checks on configuration
    // files.
    const UnsetEnv unset({"PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"});
    EXPECT_FALSE(platform::PipeWireAnswers());
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    EXPECT_TRUE(platform::PipeWireAnswers());
    // XDG_RUNTIME_DIR still leads to the live socket, so a false here shows that
    // PIPEWIRE_RUNTIME_DIR goes before it.
    setenv("PIPEWIRE_RUNTIME_DIR", (dir / "elsewhere").c_str(), 1);
    EXPECT_FALSE(platform::PipeWireAnswers());
    // A full path is taken as it is, though the runtime directory still points to a place that
    // does not exist.
    setenv("PIPEWIRE_REMOTE", (dir / "pipewire-0").c_str(), 1);
    EXPECT_TRUE(platform::PipeWireAnswers());
    // A bare name is looked for in the runtime directory. Only pipewire-0 listens there, so asking
    // for pipewire-1 must fail.
    setenv("PIPEWIRE_REMOTE", "pipewire-1", 1);
    setenv("PIPEWIRE_RUNTIME_DIR", dir.c_str(), 1);
    EXPECT_FALSE(platform::PipeWireAnswers());
  }

  const std::filesystem::path share = dir / "share", etc = dir / "etc";
  std::filesystem::create_directories(share);
  std::filesystem::create_directories(etc);
  // "var" is never created: a missing directory must be passed over and the next one still
  // searched.
  const std::vector<std::string> dirs = {(dir / "var").string(), etc.string()};
  EXPECT_FALSE(platform::PipeWireIsAlsasDefault(dirs));
  std::filesystem::create_symlink(share / "99-pipewire-default.conf", etc / "99-pipewire-default.conf");
  EXPECT_FALSE(platform::PipeWireIsAlsasDefault(dirs)) << "a link to nothing";
  // Writes the link's target, so the link now resolves. The temporary stream closes at the end of
  // the statement, before the next check reads the file.
  std::ofstream(share / "99-pipewire-default.conf") << "pcm.!default { type pipewire }\n";
  EXPECT_TRUE(platform::PipeWireIsAlsasDefault(dirs));
  std::filesystem::remove_all(dir);
}

// A file of the player's own that ALSA reads: whether it chooses the default.
TEST(PlayerChoseAlsaDefault, ByTheirOwnFilesOrAlsaConfigPath) {
  if (std::filesystem::exists("/etc/asound.conf") || std::filesystem::exists("/usr/etc/asound.conf"))
    GTEST_SKIP() << "this machine has an /etc/asound.conf of its own";
  const std::filesystem::path dir = testsupport::MakeScratchDir("alsa-choice");
  ASSERT_FALSE(dir.empty());
  const UnsetEnv unset({"HOME", "XDG_CONFIG_HOME", "ALSA_CONFIG_PATH"});
  setenv("HOME", dir.c_str(), 1);
  struct Case {
    const char* file;  // under the home; nullptr: none
    const char* text;
    bool chose;
  };
  // Setting the default or its card counts as a choice, and so do a hook that loads another file
  // and a file whose brace never closes. Comments and devices of other names do not.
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
    // Both places are emptied first, so a file from the case before cannot decide this one.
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
  // The variable stays set while its file goes: unlike ALSA_CONFIG_PATH below, XDG_CONFIG_HOME is
  // no choice by itself.
  std::filesystem::remove_all(dir / "xdg");
  EXPECT_FALSE(platform::PlayerChoseAlsaDefault());
  setenv("ALSA_CONFIG_PATH", (dir / "missing.conf").c_str(), 1);
  EXPECT_TRUE(platform::PlayerChoseAlsaDefault());
  std::filesystem::remove_all(dir);
}

}  // namespace
