// Information boxes.
#include "game/infobox.h"

#include "tui/button.h"
#include "tui/program.h"
#include "tui/statictext.h"
#include "tui/textcut.h"

namespace {

// Sizes a dialog from its number of text rows n and fills it with length-limited text above a
// default button.
constexpr size_t kMaxTitle = 80;
constexpr size_t kMaxText = 255;

// With n = 1 on an 80-column desktop, c is 40: columns 20 to 60, rows 7 to 14.
TRect BoxBounds(int16_t n) {
  TRect r = Desktop ? Desktop->GetExtent() : TRect(0, 0, 80, 23);
  int c = (r.b.x - r.a.x) / 2;
  return TRect(c - 20, 7, c + 20, n + 13);
}

}  // namespace

TInfoBox::TInfoBox(std::string_view title, int16_t n, std::string_view text)
    : TDialog(BoxBounds(n), FirstChars(title, kMaxTitle)) {
  // Centred again and kept on the screen when it changes size.
  Options |= ofCenterX | ofKeepInView;
  // A screen reader reads the text (the score) first, not the button.
  ReadFirst = Insert(std::make_unique<TStaticText>(TRect(2, 2, 38, n + 2), FirstChars(text, kMaxText)));
  Insert(std::make_unique<TButton>(TRect(15, n + 3, 25, n + 5), "O~K~", cmOK, bfDefault));
}
