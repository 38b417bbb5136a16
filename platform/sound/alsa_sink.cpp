// The sink on an ALSA PCM.
#include "platform/sound/alsa_sink.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void SilenceAlsaMessages() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(DropAlsaMessage); });
}

void PcmFields(const std::string& name, const char* key1, std::string* v1, const char* key2, std::string* v2) {
  snd_config_t* def = nullptr;
  if (snd_config_update() < 0 || !snd_config || snd_config_search_definition(snd_config, "pcm", name.c_str(), &def) < 0)
    return;
  auto field = [def](const char* key) {
    snd_config_t* n = nullptr;
    const char* v = nullptr;
    return snd_config_search(def, key, &n) >= 0 && snd_config_get_string(n, &v) >= 0 && v ? std::string(v)
                                                                                          : std::string();
  };
  *v1 = field(key1);
  *v2 = field(key2);
  snd_config_delete(def);
}

std::unique_ptr<AlsaSink> AlsaSink::Open(const std::string& name, std::string* error) {
  snd_pcm_t* pcm = nullptr;
  const int rc = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (rc < 0) {
    if (error) *error = std::string("cannot open ALSA PCM \"") + name + "\": " + snd_strerror(rc);
    return nullptr;
  }
  return std::unique_ptr<AlsaSink>(new AlsaSink(pcm));
}

AlsaSink::~AlsaSink() {
  snd_pcm_drop(pcm_);
  snd_pcm_close(pcm_);
}

std::string AlsaSink::Kind() const {
  std::string kind = snd_pcm_type_name(snd_pcm_type(pcm_));
  snd_output_t* o = nullptr;
  if (snd_output_buffer_open(&o) == 0) {
    if (snd_pcm_dump(pcm_, o) == 0) {
      char* text = nullptr;
      size_t n = snd_output_buffer_string(o, &text);
      std::string first(text, std::find(text, text + n, '\n'));
      if (!first.empty()) kind = first;
    }
    snd_output_close(o);
  }
  return kind;
}

bool AlsaSink::Configure(SinkShape* shape, std::string* error) {
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  unsigned rate = shape->rate;
  snd_pcm_uframes_t period = shape->period, buffer = shape->buffer;
  int dir = 0;
  if (snd_pcm_hw_params_any(pcm_, hw) < 0 ||
      snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16) < 0 ||
      snd_pcm_hw_params_set_channels(pcm_, hw, 1) < 0 || snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, &dir) < 0 ||
      snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, &dir) < 0 ||
      snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer) < 0 || snd_pcm_hw_params(pcm_, hw) < 0) {
    if (error) *error = "the PCM takes no 16-bit mono stream";
    return false;
  }
  snd_pcm_hw_params_get_rate(hw, &rate, &dir);
  snd_pcm_hw_params_get_period_size(hw, &period, &dir);
  snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  if (rate == 0 || period == 0 || buffer < 2 * period) {
    if (error) *error = "the PCM's buffer is too small";
    return false;
  }
  shape->rate = rate;
  shape->period = unsigned(period);
  shape->buffer = unsigned(buffer);
  shape->queue = std::clamp(shape->queue, shape->period, shape->buffer);

  // The stream starts full: a sound server that waits for a full buffer
  // before it plays (and again after an underrun) gets one at once.
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm_, sw) < 0 || snd_pcm_sw_params_set_start_threshold(pcm_, sw, buffer) < 0 ||
      snd_pcm_sw_params_set_avail_min(pcm_, sw, period) < 0 || snd_pcm_sw_params(pcm_, sw) < 0) {
    if (error) *error = "the PCM refused its start settings";
    return false;
  }
  if (snd_pcm_prepare(pcm_) < 0) {
    if (error) *error = "the PCM cannot be prepared";
    return false;
  }
  return true;
}

bool AlsaSink::Prepare() { return snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED || snd_pcm_prepare(pcm_) >= 0; }

long AlsaSink::Room() { return snd_pcm_avail_update(pcm_); }

long AlsaSink::Write(const int16_t* p, unsigned long n, const int16_t*) { return snd_pcm_writei(pcm_, p, n); }

int AlsaSink::Wait(int ms) { return snd_pcm_wait(pcm_, ms); }

int AlsaSink::Recover(int err) { return snd_pcm_recover(pcm_, err, 1); }

long AlsaSink::Delay() {
  snd_pcm_sframes_t d = 0;
  if (snd_pcm_delay(pcm_, &d) < 0 || d < 0) return 0;
  return d;
}

bool AlsaSink::Playing() { return snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING; }

}  // namespace platform
