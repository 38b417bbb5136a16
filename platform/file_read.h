// Reading a small file with a bound, so that a huge file, a device or a pipe
// standing in its place costs nothing.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

struct SmallFile {
  enum State {
    Missing,   // no file by that name (or a link to none)
    Read,      // data is the whole file
    TooLarge,  // data is the file's first limit bytes
    Failed     // error says why: the system's reason, or not a regular file
  };
  State state = Missing;
  std::string data;
  std::string error;
};

// Reads the file name (links followed) up to limit bytes. Only a regular file
// is read; the open never blocks and never takes a terminal.
SmallFile ReadSmallFile(const std::string& name, size_t limit);

}  // namespace platform
