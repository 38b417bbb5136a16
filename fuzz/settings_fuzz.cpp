// Fuzz target: any bytes as the settings file must load as settings the game
// can play with, and a well-formed record must load as it was written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "game/settings.h"

namespace {

std::string dir, file;  // a directory of our own and the settings file in it

[[noreturn]] void Fail(const char* what, const TGameSettings& s) {
  std::fprintf(stderr, "settings_fuzz: %s: NumKeys %d FixedStart %u PlayTunes %u Speed %d\n", what,
               s.NumKeys, s.FixedStart, s.PlayTunes, s.Speed);
  std::abort();
}

int16_t I16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string templ = (std::filesystem::temp_directory_path() / "velmor-settings-fuzz-XXXXXX").string();
  if (!mkdtemp(templ.data())) std::abort();
  dir = templ;
  file = dir + "/VELMOR.SET";
  RegisterSettings();
  // Leave no directory behind, however the run ends normally.
  std::atexit([] {
    std::remove(file.c_str());
    std::remove(dir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
  }
  std::unique_ptr<TGameSettings> s;
  LoadSettings(s, file);
  if (!s) {
    std::fprintf(stderr, "settings_fuzz: no settings object\n");
    std::abort();
  }
  if (s->NumKeys < kMinNumKeys || s->NumKeys > kMaxNumKeys) Fail("NumKeys out of range", *s);
  if (s->Speed < kMinSpeed || s->Speed > kMaxSpeed) Fail("Speed out of range", *s);

  const bool typed = size >= 2 && data[0] == 0x15 && data[1] == 0x27;
  if (!typed || size < 8) {
    // Short, empty, untyped or of another type: exactly the defaults.
    if (s->NumKeys != kDefaultNumKeys || s->FixedStart != 1 || s->PlayTunes != 1 ||
        s->Speed != kDefaultSpeed)
      Fail("not the defaults", *s);
    return 0;
  }
  const int16_t keys = I16(data + 2), speed = I16(data + 6);
  if (keys >= kMinNumKeys && keys <= kMaxNumKeys && speed >= kMinSpeed && speed <= kMaxSpeed) {
    // A record the game can use is taken unchanged; trailing bytes are ignored.
    if (s->NumKeys != keys || s->FixedStart != data[4] || s->PlayTunes != data[5] || s->Speed != speed)
      Fail("the record was not taken as written", *s);
  }
  return 0;
}
