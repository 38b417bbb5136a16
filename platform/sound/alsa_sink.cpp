// The sink on an ALSA PCM.
#include "platform/sound/alsa_sink.h"

#include <algorithm>
#include <memory>

#include "platform/sound/alsa_api.h"

namespace platform {

namespace {

// Only where a PCM opened, so once the library has loaded.
const AlsaApi& A() { return *Alsa(); }

// A block of the PCM's settings, made and freed by alsa-lib; empty when it
// could not be made.
template <class T>
using Params = std::unique_ptr<T, void (*)(T*)>;
template <class T>
Params<T> MakeParams(int (*make)(T**), void (*free)(T*)) {
  T* p = nullptr;
  // A unique_ptr that holds null skips its deleter, so free runs only on a block that make
  // delivered.
  return Params<T>(make(&p) < 0 ? nullptr : p, free);
}

}  // namespace

// Finds the PCM's definition in the configuration tree and reads two of its string fields. When
// the definition can't be had, v1 and v2 keep what they held; a field that is absent or not a
// string comes back empty.
void PcmFields(const std::string& name, const char* key1, std::string* v1, const char* key2, std::string* v2) {
  snd_config_t* def = nullptr;
  // The order matters: A() dereferences what Alsa() returns, and the update is what fills the tree
  // that config points to.
  if (!Alsa() || A().snd_config_update() < 0 || !*A().config ||
      A().snd_config_search_definition(*A().config, "pcm", name.c_str(), &def) < 0)
    return;
  auto field = [def](const char* key) {
    snd_config_t* n = nullptr;
    const char* v = nullptr;
    return A().snd_config_search(def, key, &n) >= 0 && A().snd_config_get_string(n, &v) >= 0 && v ? std::string(v)
                                                                                                  : std::string();
  };
  *v1 = field(key1);
  *v2 = field(key2);
  // The definition found is the caller's to delete. Its strings die with it, which is why field
  // returns copies.
  A().snd_config_delete(def);
}

std::unique_ptr<AlsaSink> AlsaSink::Open(const std::string& name, std::string* error) {
  if (!Alsa()) {
    if (error) *error = "alsa-lib (libasound.so.2) is not installed";
    return nullptr;
  }
  snd_pcm_t* pcm = nullptr;
  // Opened non-blocking, so a busy device is an error here instead of a wait, and later writes
  // return at once when the buffer is full.
  const int rc = A().snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (rc < 0) {
    if (error) *error = std::string("cannot open ALSA PCM \"") + name + "\": " + A().snd_strerror(rc);
    return nullptr;
  }
  return std::unique_ptr<AlsaSink>(new AlsaSink(pcm));
}

AlsaSink::~AlsaSink() {
  // Drop discards the frames still queued, so closing doesn't wait for them to play.
  A().snd_pcm_drop(pcm_);
  A().snd_pcm_close(pcm_);
}

std::string AlsaSink::Kind() const {
  std::string kind = A().snd_pcm_type_name(A().snd_pcm_type(pcm_));
  snd_output_t* o = nullptr;
  if (A().snd_output_buffer_open(&o) == 0) {
    if (A().snd_pcm_dump(pcm_, o) == 0) {
      char* text = nullptr;
      size_t n = A().snd_output_buffer_string(o, &text);
      // The text belongs to the output buffer and has no terminating zero: it is searched within
      // its n bytes and copied before the close. The type's name stays when the dump fails or its
      // first line is empty.
      std::string first(text, std::find(text, text + n, '\n'));
      if (!first.empty()) kind = first;
    }
    A().snd_output_close(o);
  }
  return kind;
}

// shape brings the wishes and takes back what the PCM granted. It is written once the hardware
// settings are in force, so a later failure leaves the granted values in it.
bool AlsaSink::Configure(SinkShape* shape, std::string* error) {
  const Params<snd_pcm_hw_params_t> hwOwned = MakeParams(A().snd_pcm_hw_params_malloc, A().snd_pcm_hw_params_free);
  const Params<snd_pcm_sw_params_t> swOwned = MakeParams(A().snd_pcm_sw_params_malloc, A().snd_pcm_sw_params_free);
  if (!hwOwned || !swOwned) {
    if (error) *error = "no memory for the PCM's settings";
    return false;
  }
  snd_pcm_hw_params_t* hw = hwOwned.get();
  snd_pcm_sw_params_t* sw = swOwned.get();
  unsigned rate = shape->rate;
  snd_pcm_uframes_t period = shape->period, buffer = shape->buffer;
  int dir = 0;
  // Starts from everything the PCM can do and narrows it call by call; the last call puts the
  // result in force. The first refusal ends the chain.
  if (A().snd_pcm_hw_params_any(pcm_, hw) < 0 ||
      A().snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      A().snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16) < 0 ||
      A().snd_pcm_hw_params_set_channels(pcm_, hw, 1) < 0 || A().snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, &dir) < 0 ||
      A().snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, &dir) < 0 ||
      A().snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer) < 0 || A().snd_pcm_hw_params(pcm_, hw) < 0) {
    if (error) *error = "the PCM takes no 16-bit mono stream";
    return false;
  }
  A().snd_pcm_hw_params_get_rate(hw, &rate, &dir);
  A().snd_pcm_hw_params_get_period_size(hw, &period, &dir);
  A().snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  // At least two periods must fit, so one can be refilled while another plays: with a period of
  // 512, a buffer of 1024 passes and 1000 is refused.
  if (rate == 0 || period == 0 || buffer < 2 * period) {
    if (error) *error = "the PCM's buffer is too small";
    return false;
  }
  shape->rate = rate;
  shape->period = unsigned(period);
  shape->buffer = unsigned(buffer);
  // The check above keeps period below buffer, as clamp requires. With period 480 and buffer 1920,
  // a queue of 200 becomes 480 and one of 4000 becomes 1920.
  shape->queue = std::clamp(shape->queue, shape->period, shape->buffer);

  // The stream starts full: a sound server that waits for a full buffer
  // before it plays (and again after an underrun) gets one at once.
  if (A().snd_pcm_sw_params_current(pcm_, sw) < 0 || A().snd_pcm_sw_params_set_start_threshold(pcm_, sw, buffer) < 0 ||
      A().snd_pcm_sw_params_set_avail_min(pcm_, sw, period) < 0 || A().snd_pcm_sw_params(pcm_, sw) < 0) {
    if (error) *error = "the PCM refused its start settings";
    return false;
  }
  if (A().snd_pcm_prepare(pcm_) < 0) {
    if (error) *error = "the PCM cannot be prepared";
    return false;
  }
  return true;
}

bool AlsaSink::Prepare() { return A().snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED || A().snd_pcm_prepare(pcm_) >= 0; }

long AlsaSink::Room() { return A().snd_pcm_avail_update(pcm_); }

// Counts are in frames, here one sample each. The result may be less than n, or a negative error
// code.
long AlsaSink::Write(const int16_t* p, unsigned long n, const int16_t*) { return A().snd_pcm_writei(pcm_, p, n); }

int AlsaSink::Wait(int ms) { return A().snd_pcm_wait(pcm_, ms); }

// The final 1 keeps alsa-lib from printing a message about the recovery.
int AlsaSink::Recover(int err) { return A().snd_pcm_recover(pcm_, err, 1); }

long AlsaSink::Delay() {
  snd_pcm_sframes_t d = 0;
  // A failed query or a negative delay, possible after an underrun, counts as nothing left to
  // play.
  if (A().snd_pcm_delay(pcm_, &d) < 0 || d < 0) return 0;
  return d;
}

bool AlsaSink::Playing() { return A().snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING; }

}  // namespace platform
