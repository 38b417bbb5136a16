// The console speaker device.
#include "platform/tone_console.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

namespace platform {
namespace {
// The speaker's timer runs at this rate; KIOCSOUND takes the divisor.
constexpr unsigned long kTimerHz = 1193182;
// The open device's descriptor, for SilenceConsoleSpeaker; -1 when none.
std::atomic<int> openFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

void SilenceConsoleSpeaker() {
  const int fd = openFd.load();
  if (fd >= 0) ioctl(fd, KIOCSOUND, 0UL);
}

std::unique_ptr<ConsoleTone> ConsoleTone::Open(const char* tty) {
  int fd = open(tty, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  if (ioctl(fd, KIOCSOUND, 0UL) != 0) {
    close(fd);
    return nullptr;
  }
  openFd.store(fd);
  return std::unique_ptr<ConsoleTone>(new ConsoleTone(fd));
}

ConsoleTone::~ConsoleTone() {
  int mine = fd_;
  openFd.compare_exchange_strong(mine, -1);
  ioctl(fd_, KIOCSOUND, 0UL);
  close(fd_);
}

void ConsoleTone::Start(uint16_t hz) {
  // 0 Hz would divide by zero; it stops the tone instead.
  ioctl(fd_, KIOCSOUND, hz ? kTimerHz / hz : 0UL);
}

void ConsoleTone::Stop() { ioctl(fd_, KIOCSOUND, 0UL); }

}  // namespace platform
