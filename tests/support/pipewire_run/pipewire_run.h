// A stream of 48 kHz mono 16-bit samples in a PipeWire graph, run on a main
// loop of its own, for the test programs beside the sound server.
#pragma once

#include <pipewire/pipewire.h>
#include <signal.h>

namespace pwrun {

// process: called on the data thread each cycle, with the stream and data.
// Runs until stop is set or the stream fails; false when it could not start
// or failed. Takes props.
bool RunStream(pw_direction direction, pw_properties* props, void (*process)(pw_stream*, void*), void* data,
               const volatile sig_atomic_t& stop);

}  // namespace pwrun
