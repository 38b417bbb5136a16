// Which pulse server is PipeWire's: the process behind the socket, asked
// without libpulse.
#include "platform/sound/sink_choice.h"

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
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

// A process of that name listening on a unix socket at path, until the end.
class Listener {
 public:
  // The child names itself before it listens, then sends 'y' or 'n' through the pipe. The parent
  // waits for that byte, so a test never asks a socket that is not yet listening.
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
    // Leaves the child as the only writer, so its early death ends the read below with 0 bytes and
    // ok_ stays false.
    close(ready[1]);
    char c = 0;
    ok_ = pid_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
  }
  ~Listener() {
    // Without a child there is nothing to end, and kill with -1 would reach far beyond this test.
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

// Two live listeners differ only in process name and path, and the paths "pw" and "pa" say nothing
// of the server, so the name has to decide. A path where nothing listens and a TCP address both
// give false.
TEST(PulseServerIsPipeWire, AsksTheProcessBehindTheSocket) {
  const std::filesystem::path dir = testsupport::MakeScratchDir("pulse-peer");
  ASSERT_FALSE(dir.empty());
  const std::string pw = (dir / "pw").string(), pa = (dir / "pa").string();
  Listener pipewire("pipewire-pulse", pw), pulse("pulseaudio", pa);
  ASSERT_TRUE(pipewire.ok());
  ASSERT_TRUE(pulse.ok());
  EXPECT_TRUE(platform::PulseServerIsPipeWire("unix:" + pw));
  EXPECT_TRUE(platform::PulseServerIsPipeWire(pw));
  EXPECT_FALSE(platform::PulseServerIsPipeWire("unix:" + pa));
  EXPECT_FALSE(platform::PulseServerIsPipeWire("unix:" + (dir / "none").string()));
  EXPECT_FALSE(platform::PulseServerIsPipeWire("tcp:localhost:4713"));
  // Without an address of its own, PULSE_SERVER's.
  setenv("PULSE_SERVER", ("unix:" + pw).c_str(), 1);
  // An empty address falls back to PULSE_SERVER, which must be set before this call and is removed
  // after it.
  EXPECT_TRUE(platform::PulseServerIsPipeWire(""));
  unsetenv("PULSE_SERVER");
  // The listeners are still alive here; removing their socket files does not end them, their
  // destructors do.
  std::filesystem::remove_all(dir);
}

}  // namespace
