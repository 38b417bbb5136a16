// The console speaker device.
#include "platform/tone_console.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {
namespace {
// The speaker's timer runs at this rate; KIOCSOUND takes the divisor.
constexpr unsigned long kTimerHz = 1193182;
}  // namespace

std::unique_ptr<ConsoleTone> ConsoleTone::Open(const char* tty) {
  int fd = open(tty, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  if (ioctl(fd, KIOCSOUND, 0UL) != 0) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<ConsoleTone>(new ConsoleTone(fd));
}

ConsoleTone::~ConsoleTone() {
  ioctl(fd_, KIOCSOUND, 0UL);
  close(fd_);
}

void ConsoleTone::Start(uint16_t hz) {
  // 0 Hz would divide by zero; it stops the tone instead.
  ioctl(fd_, KIOCSOUND, hz ? kTimerHz / hz : 0UL);
}

void ConsoleTone::Stop() { ioctl(fd_, KIOCSOUND, 0UL); }

}  // namespace platform
