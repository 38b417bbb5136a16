// A sound server's client library opened at run time: mapped only on a
// machine whose sound leads to that server, never linked into the game.
#pragma once

// A table of calls: VELMOR_CALL_FIELD(f) declares the field f, typed as the
// library's own declaration of f; VELMOR_CALL_LOAD(f) fills it from lib,
// clearing ok when the library lacks it.
#define VELMOR_CALL_FIELD(f) decltype(&::f) f = nullptr;
#define VELMOR_CALL_LOAD(f) \
  ok = (api.f = reinterpret_cast<decltype(&::f)>(platform::FindCall(lib, #f))) != nullptr && ok;

namespace platform {

// The library by its versioned name, or nullptr. Kept for the process: its
// threads may have run, and a second open is the first one's.
void* OpenLibrary(const char* soname);
void* FindCall(void* lib, const char* name);

// A library's table of calls, filled by fill (with VELMOR_CALL_LOAD): nullptr
// where the library or one of its calls is missing.
template <class Api>
const Api* LoadCalls(const char* soname, bool (*fill)(void* lib, Api& api)) {
  void* lib = OpenLibrary(soname);
  if (!lib) return nullptr;
  static Api api;
  return fill(lib, api) ? &api : nullptr;
}

}  // namespace platform
