// The session's sound server, and the player's own ALSA choice.
#include "platform/sound/session_server.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/sound/alsa_api.h"

namespace platform {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The command name of the process listening at the unix socket path, or ""
// when none answers.
std::string Listener(const std::string& path) {
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  if (path.size() >= sizeof sa.sun_path) return "";
  std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  ucred peer{};
  socklen_t len = sizeof peer;
  const bool known = connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 &&
                     getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.pid > 0;
  close(fd);
  std::string name;
  if (known) std::getline(std::ifstream("/proc/" + std::to_string(peer.pid) + "/comm"), name);
  // A peer in another pid namespace is not in our /proc: it answered all the same.
  return known && name.empty() ? "?" : name;
}

// ALSA's own way to the home: HOME, else the password database.
std::string Home() {
  std::string home = Env("HOME");
  if (home.empty())
    if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir ? pw->pw_dir : "";
  return home;
}

// Whether the configuration file at path sets the default PCM or may: it
// is read into a tree of its own, so nothing it names is loaded. Without
// alsa-lib no file is ALSA's choice.
bool SetsDefault(const std::string& path) {
  if (access(path.c_str(), F_OK) != 0) return false;
  const AlsaApi* a = Alsa();
  if (!a) return false;
  snd_input_t* in = nullptr;
  if (a->snd_input_stdio_open(&in, path.c_str(), "r") < 0) return true;
  snd_config_t* top = nullptr;
  bool sets = true;
  if (a->snd_config_top(&top) >= 0) {
    snd_config_t* n = nullptr;
    sets = a->snd_config_load(top, in) < 0 || a->snd_config_search(top, "pcm.default", &n) >= 0 ||
           a->snd_config_search(top, "defaults.pcm", &n) >= 0 || a->snd_config_search(top, "@hooks", &n) >= 0;
    a->snd_config_delete(top);
  }
  a->snd_input_close(in);
  return sets;
}

}  // namespace

PulsePeer AskPulseServer(std::string address) {
  if (address.empty()) {
    address = Env("PULSE_SERVER");
    if (address.empty() && !Env("XDG_RUNTIME_DIR").empty()) address = Env("XDG_RUNTIME_DIR") + "/pulse/native";
  }
  if (address.empty()) return PulsePeer::kNone;
  if (address.rfind("unix:", 0) == 0) address.erase(0, 5);
  if (address[0] != '/' || address.find(' ') != std::string::npos) return PulsePeer::kElsewhere;
  const std::string name = Listener(address);
  if (name.empty()) return PulsePeer::kNone;
  return name.rfind("pipewire", 0) == 0 ? PulsePeer::kPipeWire : PulsePeer::kPulseAudio;
}

// libpulse would tell as well, but it maps two dozen libraries (X11, dbus,
// sndfile, codecs) that PipeWire's graph has no use for, 2 MiB of memory.
bool PulseServerIsPipeWire(std::string address) { return AskPulseServer(std::move(address)) == PulsePeer::kPipeWire; }

bool PipeWireAnswers() {
  std::string path = Env("PIPEWIRE_REMOTE");
  if (path.empty()) path = "pipewire-0";
  if (path[0] != '/') {
    const std::string dir = !Env("PIPEWIRE_RUNTIME_DIR").empty() ? Env("PIPEWIRE_RUNTIME_DIR") : Env("XDG_RUNTIME_DIR");
    if (dir.empty()) return false;
    path = dir + "/" + path;
  }
  return !Listener(path).empty();
}

bool PipeWireIsAlsasDefault(const std::vector<std::string>& dirs) {
  for (const std::string& d : dirs)
    if (access((d + "/99-pipewire-default.conf").c_str(), F_OK) == 0) return true;
  return false;
}

bool PlayerChoseAlsaDefault() {
  if (!Env("ALSA_CONFIG_PATH").empty()) return true;
  const std::string home = Home();
  const std::string config = !Env("XDG_CONFIG_HOME").empty() ? Env("XDG_CONFIG_HOME") : home + "/.config";
  std::vector<std::string> files = {"/etc/asound.conf", "/usr/etc/asound.conf", config + "/alsa/asoundrc"};
  if (!home.empty()) files.push_back(home + "/.asoundrc");
  for (const std::string& f : files)
    if (SetsDefault(f)) return true;
  return false;
}

}  // namespace platform
