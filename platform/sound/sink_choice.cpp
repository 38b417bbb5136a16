// The choice of sink behind a PCM.
#include "platform/sound/sink_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/sound/alsa_sink.h"
#include "platform/sound/pipewire_sink.h"
#include "platform/sound/pulse_sink.h"
#include "platform/sound/session_server.h"

namespace platform {

namespace {

constexpr unsigned kWantRate = 48000;
// A server that took the PCM's own connection answers within this.
constexpr int kConnectMs = 2000;

// The sizes asked for. graph: the PCM feeds PipeWire's graph straight (its
// own plugin).
SinkShape Wanted(const SoundConfig& config, bool graph) {
  SinkShape s;
  s.rate = kWantRate;
  s.period = unsigned(uint64_t(kWantRate) * config.periodUs / 1'000'000);
  s.buffer = unsigned(uint64_t(kWantRate) * config.bufferUs / 1'000'000);
  s.queue = unsigned(uint64_t(kWantRate) * config.queueUs / 1'000'000);
  if (graph && config.graphPeriodFrames > 0) {
    // The same buffer and queue in periods.
    s.period = config.graphPeriodFrames;
    s.buffer = s.period * config.bufferUs / config.periodUs;
    s.queue = s.period * config.queueUs / config.periodUs;
  }
  return s;
}

// While it lives, what libpulse prints on stderr goes nowhere: its errors (a
// home it cannot write to, for one) would land on the game's screen. ALSA's
// messages have a handler of ours and PipeWire's log is set to nothing, but
// libpulse has no public way to its log: its environment sets a level below
// which errors never go, or sends the log to the system's, which is not the
// game's to fill. Hence the swap of fd 2, for the whole open: reading ALSA's
// configuration may run libpulse too (a hook that looks for a server).
class QuietStderr {
 public:
  QuietStderr() {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) dup2(null, STDERR_FILENO);
    close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

struct Choice {
  const std::string& pcmName;
  const SoundConfig& config;
  CycleFill& fill;
  std::function<void()>& broken;
  OpenedSink out;

  bool ToSession(std::string* kind);
  bool ToGraphOfConfig(std::string* kind);
  bool ToPulse(const std::string& server, const std::string& device, std::string* kind);
  bool ToPipeWire(std::string server, std::string node);
};

// ALSA's pulse plugin runs a thread of libpulse's, which wakes about three
// times a period (for the server's request, for the write it sends on, and
// for the main loop's lock that the writer still holds): with the writer's
// own wake-up, four a period. Writing to the server from this thread costs
// one, and the server fewer messages. So a PCM that leads to such a server is
// left for the server directly, with the server and sink that the PCM's
// configuration names (empty: libpulse's own choice); the PCM is kept when
// that fails.
bool Choice::ToPulse(const std::string& server, const std::string& device, std::string* kind) {
  std::unique_ptr<PulseSink> s = PulseSink::Connect(server, kConnectMs);
  if (!s) return false;
  // PipeWire's pulse layer holds a stream's sound longer than its graph
  // does (tones 36 ms after their requests instead of 24): a graph that can
  // be reached from here is taken instead, its default node for the default
  // sink.
  if (config.pipewireDirect && s->OnPipeWire() && ToPipeWire("", "")) {
    *kind = "PipeWire behind its PulseAudio server, reached directly";
    return true;
  }
  SinkShape shape = Wanted(config, false);
  // PipeWire's pulse layer is not asked to write over what it was sent.
  shape.ahead = s->OnPipeWire() ? 0 : unsigned(uint64_t(kWantRate) * config.aheadUs / 1'000'000);
  if (!s->Open(shape.rate, shape.period, shape.buffer, shape.ahead, device, kConnectMs)) return false;
  *kind = "PulseAudio server, reached directly";
  out.push = std::move(s);
  out.shape = shape;
  return true;
}

// The same for PipeWire's plugin, whose data thread wakes every cycle to take
// from its ring what the writer put there; a stream filled in the cycle
// itself needs that thread alone. The graph takes a quantum a cycle, and the
// next cycle plays it.
bool Choice::ToPipeWire(std::string server, std::string node) {
  // "-1": the default.
  if (node == "-1") node.clear();
  const unsigned quantum = config.graphQuantumFrames;
  std::unique_ptr<PipeWireSink> s =
      PipeWireSink::Connect(kWantRate, quantum, server, node, kConnectMs, fill, broken);
  if (!s) return false;
  out.pull = std::move(s);
  out.shape = {kWantRate, quantum, quantum, quantum, 0};
  return true;
}

// Where the player left ALSA's default to the system, the session's own
// server is reached at its socket, and ALSA's configuration is never read:
// Debian's runs a hook that maps libpulse and two dozen libraries and
// connects to the server, only to choose the default that the socket tells.
// A pulse socket PipeWire serves leads to its graph, without libpulse. With
// no pulse server PipeWire may serve video alone: its graph is taken only
// where pipewire-alsa made it ALSA's default, else the choice is ALSA's.
bool Choice::ToSession(std::string* kind) {
  if (pcmName != "default" || PlayerChoseAlsaDefault()) return false;
  const PulsePeer peer = AskPulseServer("");
  if (peer == PulsePeer::kNone) {
    if (!config.pipewireDirect || !PipeWireAnswers() || !PipeWireIsAlsasDefault() || !ToPipeWire("", "")) return false;
    *kind = "the session's PipeWire, reached directly";
    return true;
  }
  if (peer == PulsePeer::kPipeWire && config.pipewireDirect && ToPipeWire("", "")) {
    *kind = "the session's PipeWire, reached directly";
    return true;
  }
  if (!config.pulseDirect) return false;
  if (!ToPulse("", "", kind)) return false;
  *kind = "the session's " + *kind;
  return true;
}

// Where the PCM's configuration says it leads to PipeWire, the graph is
// taken without opening the PCM: its plugin would map libraries of its own
// (libpulse and two dozen more, or a second PipeWire context).
bool Choice::ToGraphOfConfig(std::string* kind) {
  if (!config.pipewireDirect) return false;
  std::string type, server, node;
  PcmFields(pcmName, "type", &type, "server", &server);
  if (type == "pulse" && config.pulseDirect && PulseServerIsPipeWire(server) && ToPipeWire("", "")) {
    *kind = "PipeWire behind its PulseAudio server, reached directly";
    return true;
  }
  if (type != "pipewire") return false;
  PcmFields(pcmName, "playback_node", &node, "server", &server);
  if (!ToPipeWire(server, node)) return false;
  *kind = "PipeWire, reached directly";
  return true;
}

}  // namespace

OpenedSink OpenSink(const std::string& pcmName, const SoundConfig& config, CycleFill fill,
                    std::function<void()> broken, std::string* error) {
  const QuietStderr quiet;
  Choice c{pcmName, config, fill, broken, {}};
  std::string kind;
  if (c.ToSession(&kind) || c.ToGraphOfConfig(&kind)) {
    c.out.describe = "\"" + pcmName + "\" (" + kind + ")";
    return std::move(c.out);
  }
  std::unique_ptr<AlsaSink> pcm = AlsaSink::Open(pcmName, error);
  if (!pcm) return {};
  kind = pcm->Kind();
  const bool toPipeWire = kind.find("PipeWire") != std::string::npos;
  bool reached = false;
  if (config.pulseDirect && kind.find("PulseAudio") != std::string::npos) {
    // The plugin's own connection and memory pool go before ours come.
    pcm.reset();
    std::string server, device;
    PcmFields(pcmName, "server", &server, "device", &device);
    reached = c.ToPulse(server, device, &kind);
    if (!reached && !(pcm = AlsaSink::Open(pcmName, error))) return {};
  }
  if (!reached && config.pipewireDirect && toPipeWire) {
    std::string server, node;
    PcmFields(pcmName, "server", &server, "playback_node", &node);
    reached = c.ToPipeWire(server, node);
    if (reached) kind = "PipeWire, reached directly";
  }
  if (!reached) {
    SinkShape shape = Wanted(config, toPipeWire);
    if (!pcm->Configure(&shape, error)) return {};
    c.out.push = std::move(pcm);
    c.out.shape = shape;
  }
  // The name asked for: a plugin's own name ("ALSA Playback") tells a player
  // nothing.
  c.out.describe = "\"" + pcmName + "\" (" + kind + ")";
  return std::move(c.out);
}

}  // namespace platform
