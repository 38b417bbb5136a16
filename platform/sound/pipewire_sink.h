// A playback stream straight into a PipeWire graph, for the sound engine when
// its PCM leads to PipeWire.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/sound/sink.h"

namespace platform {

// 48 kHz mono, 16 bits, filled in the graph's own cycle: PipeWire's data
// thread calls fill with the buffer it is about to take, so nothing but that
// thread wakes while the stream plays. ALSA's plugin for PipeWire wakes its
// own data thread each cycle besides the writer that feeds its ring.
class PipeWireSink final : public PullSink {
 public:
  // Connects to server (empty: the one PipeWire finds) and plays to node
  // (empty: the default) with cycles of quantum frames, within waitMs.
  // broken is called, from PipeWire's own thread, once the stream or the
  // server fails. nullptr when any of that fails.
  static std::unique_ptr<PipeWireSink> Connect(unsigned rate, unsigned quantum, const std::string& server,
                                               const std::string& node, int waitMs, CycleFill fill,
                                               std::function<void()> broken);
  ~PipeWireSink() override;
  PipeWireSink(const PipeWireSink&) = delete;
  PipeWireSink& operator=(const PipeWireSink&) = delete;

  bool Good() const override;

 private:
  struct Impl;
  explicit PipeWireSink(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
