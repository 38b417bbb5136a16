// ALSA runs for tone tests: scratch directory and child process.
#include "tests/support/alsa_child.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/scratch_dir.h"

namespace testsupport {

TempDir::TempDir() : path_(MakeScratchDir("tone").string()) {}

TempDir::~TempDir() { std::filesystem::remove_all(path_); }

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

int InChild(const std::string& config, const std::string& errFile, const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    int rc = body();
#ifdef __SANITIZE_ADDRESS__
    // _exit skips the leak check at exit; the child's work is checked here.
    if (rc == 0 && __lsan_do_recoverable_leak_check() != 0) rc = 99;
#endif
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testsupport
