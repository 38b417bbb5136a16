// The sink on an ALSA PCM (a card, or a plugin such as a sound server's).
#pragma once

#include <memory>
#include <string>

#include "platform/sound/sink.h"

typedef struct _snd_pcm snd_pcm_t;

namespace platform {

class AlsaSink final : public PushSink {
 public:
  // Opens the playback PCM name, non-blocking throughout: a busy device
  // fails instead of waiting for its owner, and a hung sound server never
  // holds the engine's thread past a check for the end. nullptr with error.
  static std::unique_ptr<AlsaSink> Open(const std::string& name, std::string* error);
  ~AlsaSink() override;
  AlsaSink(const AlsaSink&) = delete;
  AlsaSink& operator=(const AlsaSink&) = delete;

  // The first line of the PCM's own description: its plugin or card ("ALSA
  // <-> PulseAudio PCM I/O Plugin", "Hardware PCM card 0 ...").
  std::string Kind() const;
  // 16-bit mono at the rate, period and buffer nearest shape's; shape gets
  // the ones set (its queue within them). The stream starts once the buffer
  // is full. false with error.
  bool Configure(SinkShape* shape, std::string* error);

  bool Prepare() override;
  long Room() override;
  long Write(const int16_t* p, unsigned long n, const int16_t* known) override;
  int Wait(int ms) override;
  int Recover(int err) override;
  long Delay() override;
  bool Playing() override;

 private:
  explicit AlsaSink(snd_pcm_t* pcm) : pcm_(pcm) {}
  snd_pcm_t* pcm_;
};

// Two string fields of a PCM's definition in ALSA's configuration ("" where
// it sets none).
void PcmFields(const std::string& name, const char* key1, std::string* v1, const char* key2, std::string* v2);

}  // namespace platform
