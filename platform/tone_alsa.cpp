// The ALSA tone device.
#include "platform/tone_alsa.h"

#include "platform/sound/engine.h"
#include "platform/sound/sink_choice.h"

namespace platform {

AlsaTone::AlsaTone(std::unique_ptr<SoundEngine> engine) : engine_(std::move(engine)) {}
// Defined here, where SoundEngine is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
AlsaTone::~AlsaTone() = default;

std::unique_ptr<AlsaTone> AlsaTone::OpenAsync(const std::string& pcm) { return OpenAsync(pcm, Config()); }

std::unique_ptr<AlsaTone> AlsaTone::OpenAsync(const std::string& pcm, const Config& config) {
  // Holds its own copies of pcm and config, because the engine's thread may call it after
  // OpenAsync has returned, and again to reopen the device.
  auto open = [pcm, config](CycleFill fill, std::function<void()> broken, std::string* error) {
    return OpenSink(pcm, config, std::move(fill), std::move(broken), error);
  };
  return std::unique_ptr<AlsaTone>(new AlsaTone(std::make_unique<SoundEngine>(open, config)));
}

std::unique_ptr<AlsaTone> AlsaTone::Open(const std::string& pcm, int waitMs) { return Open(pcm, waitMs, Config()); }

std::unique_ptr<AlsaTone> AlsaTone::Open(const std::string& pcm, int waitMs, const Config& config,
                                         std::string* why) {
  std::unique_ptr<AlsaTone> dev = OpenAsync(pcm, config);
  std::string error;
  // False has two meanings, told apart by error: a text means the open failed, and returning null
  // destroys dev and its engine; an empty one means the time ran out, and the device is kept.
  if (!dev->WaitOpened(waitMs, &error) && !error.empty()) {
    if (why) *why = error;
    return nullptr;
  }
  return dev;
}

void AlsaTone::Start(uint16_t hz) { engine_->Request(hz); }
// Zero hertz is the request for silence, so Start(0) does the same.
void AlsaTone::Stop() { engine_->Request(0); }
bool AlsaTone::WaitReady(int maxMs) { return engine_->WaitReady(maxMs); }
void AlsaTone::ExpectNotes(bool on) { engine_->ExpectRequests(on); }
bool AlsaTone::WaitOpened(int maxMs, std::string* why) const { return engine_->WaitOpened(maxMs, why); }
AlsaTone::Stats AlsaTone::GetStats() const { return engine_->GetStats(); }
std::vector<int64_t> AlsaTone::OutputDelaysUs() const { return engine_->OutputDelaysUs(); }
std::string AlsaTone::Describe() const { return engine_->Describe(); }

}  // namespace platform
