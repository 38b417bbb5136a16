// Small views and applications for framework tests.
#include "tests/support/views.h"

#include <cstdio>

namespace testsupport {

KeyEater::KeyEater(const TRect& r, bool eats) : TView(r), eats_(eats) { Options |= ofSelectable; }

void KeyEater::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  // Only the focused phase counts, so a key offered before or after the focused view is left
  // alone. With eats_ set, a key needs an Owner to be there.
  if (eats_ && event.What == evKeyDown && Owner->Phase == phFocused) ClearEvent(event);
}

void RecordingApp::HandleEvent(TEvent& event) {
  if (event.What == evCommand && event.message.command == cmQuit) commands.push_back(cmQuit);
  TApplication::HandleEvent(event);
  // Commands that the base class has cleared are not noted here.
  if (event.What == evCommand) {
    commands.push_back(event.message.command);
    ClearEvent(event);
  }
}

std::string Runs(const AppHarness& h, int x, int y, int n) {
  std::string out;
  char buf[16];
  for (int i = x; i < x + n;) {
    // Cells 70 70 20 give "70x2 20x1"; an n of 0 gives an empty string.
    int j = i;
    while (j < x + n && h.Attr(j, y) == h.Attr(i, y)) ++j;
    std::snprintf(buf, sizeof buf, "%s%02Xx%d", out.empty() ? "" : " ", h.Attr(i, y), j - i);
    out += buf;
    i = j;
  }
  return out;
}

}  // namespace testsupport
