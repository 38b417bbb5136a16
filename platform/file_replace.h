// Writing a small file whole without ever leaving it half written.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Makes data the whole content of the file name; "" when done, else why not
// (the system's reason, or a sentence). A missing file, or a regular file
// the user may write (directly or where its links point), is replaced: a new
// file with the old one's owner and mode (newMode less the umask for a new
// one) is written beside it under a name nobody can guess, synced and
// renamed over it, and the directory synced, so a failure leaves the old
// file as it was. Where that new file may not be made or put (a read-only
// directory, a sticky one), and for a character device, a pipe or a file
// with several names, the file is written in place. A block device, a file
// without write permission and a directory stay as they were.
std::string ReplaceFile(const std::string& name, std::string_view data, mode_t newMode = 0644);

// Makes a new file at path, open for reading and writing, with mode less the
// umask: never through a link and never over anything that has the name
// already (-EEXIST then). A descriptor (close-on-exec, not blocking), or
// -errno.
int CreateNewFile(const std::string& path, mode_t mode);

}  // namespace platform
