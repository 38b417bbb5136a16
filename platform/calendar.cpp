// The date on the local calendar.
#include "platform/calendar.h"

#include <cstdio>
#include <ctime>

namespace platform {

std::string LocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  if (!::localtime_r(&now, &t)) return "0000-00-00";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

}  // namespace platform
