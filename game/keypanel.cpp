// Key buttons and their panel.
#include "game/keypanel.h"

#include <cstdio>

#include "tui/statictext.h"
#include "game/commands.h"

std::string KeyLabel(int8_t n) {
  char s[8];
  std::snprintf(s, sizeof s, "%2d", int(n));
  return std::string{s[0], '~', s[1], '~'};
}

TKeyButton::TKeyButton(const TRect& bounds, int8_t n)
    : TButton(bounds, KeyLabel(n), uint16_t(cmKeyBase + n), bfNormal), Key(n) {
  // Keys are pressed by click or digit only; Tab never stops on them.
  Options &= ~ofSelectable;
}

namespace {

// Where everything goes in a panel of the given extent with n keys.
class PanelLayout {
 public:
  PanelLayout(const TRect& extent, int n) {
    // A negative size (a terminal smaller than the window around the panel)
    // counts as none.
    const int pw = extent.b.x > 0 ? extent.b.x : 0, ph = extent.b.y > 0 ? extent.b.y : 0;
    extent_ = TRect(0, 0, pw, ph);
    keyWidth_ = n > 0 ? pw / n : 0;
    const int m = (pw - n * keyWidth_) / 2;
    TRect row = extent_;
    row.Grow(-m, 0);
    firstKey_ = row;
    firstKey_.b.y = ph - 3;
    firstKey_.b.x = firstKey_.a.x + keyWidth_;
    start_ = row;
    start_.a.y = start_.b.y - 2;
  }

  TRect Background() const { return extent_; }
  TRect Key(int i) const {  // key i + 1
    TRect k = firstKey_;
    k.Move(i * keyWidth_, 0);
    return Inside(k);
  }
  TRect Start() const { return Inside(start_); }

 private:
  // A panel too small for its keys gets cut or empty rectangles that stay
  // inside it, so nothing draws outside it.
  TRect Inside(TRect r) const {
    const TPoint corner = r.a;
    r.Intersect(extent_);
    return r.Empty() ? TRect(corner, corner) : r;
  }

  TRect extent_, firstKey_, start_;
  int keyWidth_;
};

}  // namespace

TKeyPanel::TKeyPanel(const TRect& bounds, int8_t n)
    : TGroup(bounds), Keys(std::make_unique<TCollection>(n, 0)) {
  const PanelLayout l(GetExtent(), n);
  background_ = Insert(std::make_unique<TStaticText>(l.Background(), ""));
  for (int8_t i = 1; i <= n; ++i) {
    auto* key = Insert(std::make_unique<TKeyButton>(l.Key(i - 1), i));
    Keys->Insert(key);
  }
  startButton_ = Insert(std::make_unique<TButton>(l.Start(), "Start game", cmStartGame, bfDefault));
  SelectNext(false);
}

TKeyPanel::~TKeyPanel() {
  // The buttons are subviews: the group destroys them, not the index.
  Keys->DeleteAll();
  Keys.reset();
}

TKeyButton* TKeyPanel::KeyButton(int n) const {
  if (n < 1 || n > Keys->Count()) return nullptr;
  return static_cast<TKeyButton*>(Keys->At(int16_t(n - 1)));
}

void TKeyPanel::ChangeBounds(const TRect& bounds) {
  SetBounds(bounds);
  Layout();
  DrawView();
}

void TKeyPanel::Layout() {
  const PanelLayout l(GetExtent(), Keys->Count());
  background_->SetBounds(l.Background());
  for (int16_t i = 0; i < Keys->Count(); ++i) static_cast<TView*>(Keys->At(i))->SetBounds(l.Key(i));
  startButton_->SetBounds(l.Start());
}
