// The date on the local calendar.
#pragma once

#include <string>

namespace platform {

// Today as "YYYY-MM-DD", in the local time zone.
std::string LocalDate();

}  // namespace platform
