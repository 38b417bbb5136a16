// Fuzz target: terminal input bytes, cut at any points and with timeouts in
// between, must decode into well-formed key and mouse events only, and the cut
// points must not change what is decoded.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keydecoder.h"
#include "tui/event.h"

using platform::InputEvent;
using platform::KeyDecoder;

namespace {

[[noreturn]] void Fail(const char* what, const InputEvent& e) {
  std::fprintf(stderr,
               "input_fuzz: %s: kind %d keyCode %04x ch %x shift %x action %d x %d y %d buttons %x\n", what,
               int(e.kind), e.keyCode, unsigned(e.ch), e.shift, int(e.action), e.x, e.y, e.buttons);
  std::abort();
}

void Check(const InputEvent& e) {
  if (e.kind == InputEvent::Key) {
    if (e.keyCode == 0 && e.ch == 0) Fail("a key with neither code nor character", e);
    if (e.ch > 0x10FFFF || (e.ch >= 0xD800 && e.ch <= 0xDFFF)) Fail("not a character", e);
    if (e.shift & ~(kbShift | kbCtrlShift | kbAltShift)) Fail("unknown shift bits", e);
    // A typed character is also in the low byte of its code, as on a PC.
    if (e.ch != 0 && !(e.shift & kbAltShift)) {
      if (e.ch < 0x100 && (e.keyCode & 0xFF) != e.ch) Fail("character and code disagree", e);
    }
    if (e.x != 0 || e.y != 0 || e.buttons != 0) Fail("a key with mouse fields", e);
  } else if (e.kind == InputEvent::Mouse) {
    if (e.x < 0 || e.y < 0) Fail("negative mouse position", e);
    if (e.action > InputEvent::WheelDown) Fail("unknown mouse action", e);
    if (e.buttons & ~7) Fail("unknown buttons", e);
    if (e.action == InputEvent::Press && e.buttons == 0) Fail("a press with no button held", e);
    if (e.shift & ~(kbShift | kbCtrlShift | kbAltShift)) Fail("unknown shift bits", e);
    if (e.keyCode != 0 || e.ch != 0) Fail("a mouse report with key fields", e);
  } else {
    Fail("the decoder made neither key nor mouse", e);
  }
}

bool Same(const InputEvent& a, const InputEvent& b) {
  return a.kind == b.kind && a.keyCode == b.keyCode && a.ch == b.ch && a.shift == b.shift &&
         a.action == b.action && a.x == b.x && a.y == b.y && a.buttons == b.buttons;
}

void CheckWait(const KeyDecoder& d) {
  int w = d.WaitMs();
  if (w != -1 && w != KeyDecoder::kEscTimeoutMs && w != KeyDecoder::kPasteTimeoutMs) {
    std::fprintf(stderr, "input_fuzz: WaitMs %d\n", w);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  KeyDecoder chunked, bytewise;
  std::vector<InputEvent> got, want;
  size_t fed = 0;
  while (fdp.remaining_bytes() > 0) {
    // One control byte: the low bits choose a chunk length, the top bit a
    // timeout before it.
    uint8_t op = fdp.ConsumeIntegral<uint8_t>();
    if ((op & 0x80) && chunked.WaitMs() >= 0) {
      chunked.Timeout(got);
      bytewise.Timeout(want);
      if (chunked.WaitMs() != -1) {
        std::fprintf(stderr, "input_fuzz: a sequence is still pending after its timeout\n");
        std::abort();
      }
    }
    std::string chunk = fdp.ConsumeBytesAsString(op & 0x7F);
    chunked.Feed(chunk, got);
    for (char c : chunk) bytewise.Feed(std::string_view(&c, 1), want);
    fed += chunk.size();
    CheckWait(chunked);
    // Every event takes at least one byte of its own.
    if (got.size() > fed) {
      std::fprintf(stderr, "input_fuzz: %zu events from %zu bytes\n", got.size(), fed);
      std::abort();
    }
  }
  if (chunked.WaitMs() >= 0) {
    chunked.Timeout(got);
    bytewise.Timeout(want);
  }
  if (got.size() != want.size()) {
    std::fprintf(stderr, "input_fuzz: %zu events in chunks, %zu byte by byte\n", got.size(), want.size());
    std::abort();
  }
  uint8_t held = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    Check(got[i]);
    if (!Same(got[i], want[i])) Fail("the cut points changed this event", got[i]);
    if (got[i].kind == InputEvent::Mouse) held = got[i].buttons;
  }
  if (chunked.Buttons() != held) {
    std::fprintf(stderr, "input_fuzz: Buttons() %x, last report %x\n", chunked.Buttons(), held);
    std::abort();
  }
  return 0;
}
