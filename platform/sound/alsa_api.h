// alsa-lib opened at run time: where the session's sound server answers at
// its socket the game never calls it, and linked it cost every start its
// mapping and relocations (0.3 MiB resident).
#pragma once

#include <alsa/asoundlib.h>

#include "platform/sound/library.h"

namespace platform {

// clang-format off
#define VELMOR_ALSA_CALLS(X) \
  X(snd_config_delete) \
  X(snd_config_get_string) \
  X(snd_config_load) \
  X(snd_config_search) \
  X(snd_config_search_definition) \
  X(snd_config_top) \
  X(snd_config_update) \
  X(snd_input_close) \
  X(snd_input_stdio_open) \
  X(snd_lib_error_set_handler) \
  X(snd_output_buffer_open) \
  X(snd_output_buffer_string) \
  X(snd_output_close) \
  X(snd_pcm_avail_update) \
  X(snd_pcm_close) \
  X(snd_pcm_delay) \
  X(snd_pcm_drop) \
  X(snd_pcm_dump) \
  X(snd_pcm_hw_params) \
  X(snd_pcm_hw_params_any) \
  X(snd_pcm_hw_params_free) \
  X(snd_pcm_hw_params_get_buffer_size) \
  X(snd_pcm_hw_params_get_period_size) \
  X(snd_pcm_hw_params_get_rate) \
  X(snd_pcm_hw_params_malloc) \
  X(snd_pcm_hw_params_set_access) \
  X(snd_pcm_hw_params_set_buffer_size_near) \
  X(snd_pcm_hw_params_set_channels) \
  X(snd_pcm_hw_params_set_format) \
  X(snd_pcm_hw_params_set_period_size_near) \
  X(snd_pcm_hw_params_set_rate_near) \
  X(snd_pcm_open) \
  X(snd_pcm_prepare) \
  X(snd_pcm_recover) \
  X(snd_pcm_state) \
  X(snd_pcm_sw_params) \
  X(snd_pcm_sw_params_current) \
  X(snd_pcm_sw_params_free) \
  X(snd_pcm_sw_params_malloc) \
  X(snd_pcm_sw_params_set_avail_min) \
  X(snd_pcm_sw_params_set_start_threshold) \
  X(snd_pcm_type) \
  X(snd_pcm_type_name) \
  X(snd_pcm_wait) \
  X(snd_pcm_writei) \
  X(snd_strerror)
// clang-format on

struct AlsaApi {
  VELMOR_ALSA_CALLS(VELMOR_CALL_FIELD)
  // alsa-lib's global configuration tree, once read.
  snd_config_t** config = nullptr;
};

// Loaded at the first call, its messages routed to nowhere before anything
// else is called (they would land on the game's screen); nullptr where the
// library is missing.
const AlsaApi* Alsa();

}  // namespace platform
