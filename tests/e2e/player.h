// The game played by an ordinary player, for whom a directory can be out of
// reach: as root, user nobody; as anyone else, that user with the write
// permission taken away.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace e2e {

inline std::string Which(const char* name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
    std::string p = std::string(dir) + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// The command's exit status, its output thrown away; -1 when it did not exit.
inline int Run(const std::string& command) {
  int st = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Makes dir, and the settings file in it, unwritable for the game bin that
// lives there: prefix is what to put before its command; false with the
// reason in why when that cannot be done. Root writes anywhere, so as root
// the game runs as user nobody in the directory root owns, with runtimeDir
// (made for nobody) as its runtime directory, as a login would give it;
// anyone else just loses the write permission (on the file too, which its
// owner could otherwise still write in place).
inline bool Unprivileged(const std::string& dir, const std::string& bin, const std::string& runtimeDir,
                         std::string& prefix, std::string& why) {
  if (geteuid() != 0) {
    chmod((dir + "/VELMOR.SET").c_str(), 0444);
    chmod(dir.c_str(), 0555);
    if (access(dir.c_str(), W_OK) == 0) why = "the directory stays writable after chmod 555";
    return why.empty();
  }
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) {
    why = "running as root and there is no user nobody";
    return false;
  }
  // Root's runtime directory is not nobody's (the sound library would say so
  // over the game's screen), and without one it leaves a directory of its
  // own in /tmp.
  mkdir(runtimeDir.c_str(), 0700);
  if (chown(runtimeDir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
    why = "cannot give " + runtimeDir + " to user nobody";
    return false;
  }
  const std::string env = "env XDG_RUNTIME_DIR=" + runtimeDir + " ";
  if (std::string setpriv = Which("setpriv"); !setpriv.empty()) {
    prefix = env + setpriv + " --reuid=" + std::to_string(nobody->pw_uid) + " --regid=" +
             std::to_string(nobody->pw_gid) + " --clear-groups ";
  } else if (std::string runuser = Which("runuser"); !runuser.empty()) {
    prefix = env + runuser + " -u nobody -- ";
  } else {
    why = "running as root without setpriv or runuser";
    return false;
  }
  if (Run(prefix + "true") != 0) {
    why = "cannot switch to user nobody here";
  } else if (Run(prefix + "test -x " + bin) != 0) {
    why = "user nobody cannot run the game from " + dir;
  } else if (Run(prefix + "test -w " + dir) == 0) {
    why = "user nobody can write into " + dir;
  }
  return why.empty();
}

}  // namespace e2e
