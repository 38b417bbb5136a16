// A playback stream straight into a PipeWire graph, for the ALSA tone device
// when its PCM is PipeWire's own plugin.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// 48 kHz mono, 16 bits, filled in the graph's own cycle: PipeWire's data
// thread calls fill with the buffer it is about to take, so nothing but that
// thread wakes while the stream plays. ALSA's plugin for PipeWire wakes its
// own data thread each cycle besides the writer that feeds its ring.
class PipeWireStream {
 public:
  // out: the n frames to fill; cycleNs: when this cycle began (monotonic);
  // ahead: frames the device still plays before the first of these.
  using Fill = std::function<void(int16_t* out, unsigned n, int64_t cycleNs, int64_t ahead)>;

  // Connects to server (empty: the one PipeWire finds) and plays to node
  // (empty: the default) with cycles of quantum frames, within waitMs.
  // broken is called, from PipeWire's own thread, once the stream or the
  // server fails. nullptr when any of that fails.
  static std::unique_ptr<PipeWireStream> Connect(unsigned rate, unsigned quantum, const std::string& server,
                                                 const std::string& node, int waitMs, Fill fill,
                                                 std::function<void()> broken);
  // Once it returns, fill is not called again.
  ~PipeWireStream();
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

  bool Good() const;

 private:
  struct Impl;
  explicit PipeWireStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
