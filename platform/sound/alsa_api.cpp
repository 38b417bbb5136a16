// alsa-lib's calls.
#include "platform/sound/alsa_api.h"

namespace platform {

namespace {

void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

bool FillApi(void* lib, AlsaApi& api) {
  bool ok = true;
  VELMOR_ALSA_CALLS(VELMOR_CALL_LOAD)
  api.config = static_cast<snd_config_t**>(FindCall(lib, "snd_config"));
  if (!ok || !api.config) return false;
  api.snd_lib_error_set_handler(DropAlsaMessage);
  return true;
}

}  // namespace

const AlsaApi* Alsa() {
  // The static runs the load once, at the first call; a null result is kept as well, so a missing
  // library is not looked for again.
  static const AlsaApi* loaded = LoadCalls<AlsaApi>("libasound.so.2", FillApi);
  return loaded;
}

}  // namespace platform
