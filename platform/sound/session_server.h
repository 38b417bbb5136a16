// The sound server of the player's session, found at its socket before ALSA's
// configuration is read: Debian's reads a hook that loads libpulse and
// connects to the server only to choose ALSA's default, three megabytes and
// a connection for a choice the socket tells for free.
#pragma once

#include <iterator>
#include <string>
#include <vector>

namespace platform {

// Who answers at a pulse server's address.
enum class PulsePeer {
  kNone,        // nothing listens there, or there is no address
  kPipeWire,    // PipeWire's pulse layer
  kPulseAudio,  // another process: PulseAudio itself
  kElsewhere,   // not a socket of this machine (tcp:, a list): libpulse must tell
};

// The pulse server at address ("unix:PATH" or PATH; empty: the one
// PULSE_SERVER names, else $XDG_RUNTIME_DIR/pulse/native), known from the
// process at the other end of its socket.
PulsePeer AskPulseServer(std::string address);

// Whether the pulse server at address is PipeWire's pulse layer.
bool PulseServerIsPipeWire(std::string address);

// Whether PipeWire answers at its own socket: PIPEWIRE_REMOTE (a path, or a
// name in the runtime directory; "pipewire-0" by default) in
// PIPEWIRE_RUNTIME_DIR, else XDG_RUNTIME_DIR.
bool PipeWireAnswers();

// The directories of the packages' ALSA configuration files, in ALSA's order.
inline const char* const kAlsaConfDirs[] = {"/var/lib/alsa/conf.d", "/usr/etc/alsa/conf.d", "/etc/alsa/conf.d"};

// Whether pipewire-alsa set ALSA's default to PipeWire: its file is in one of
// dirs.
bool PipeWireIsAlsasDefault(const std::vector<std::string>& dirs = {std::begin(kAlsaConfDirs),
                                                                    std::end(kAlsaConfDirs)});

// Whether the player (or the machine's administrator) chose ALSA's default
// for themselves: ALSA_CONFIG_PATH, or a file of theirs that ALSA reads
// (/etc/asound.conf, ~/.asoundrc, ~/.config/alsa/asoundrc) and that sets the
// default PCM or its card, or may (hooks of its own, or a file it cannot
// parse). The packages' own files in /etc/alsa/conf.d are not a choice.
bool PlayerChoseAlsaDefault();

}  // namespace platform
