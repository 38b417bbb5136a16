// Key buttons and their panel.
#include "ui/keypanel.h"

#include <cstdio>

#include "tv/statictext.h"
#include "ui/commands.h"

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

// A panel too small for its keys gets empty rectangles rather than
// negative sizes.
TRect Sane(TRect r) {
  if (r.b.x < r.a.x) r.b.x = r.a.x;
  if (r.b.y < r.a.y) r.b.y = r.a.y;
  return r;
}

struct PanelLayout {
  TRect background, firstKey, start;
  int keyWidth;
};

PanelLayout ComputeLayout(TRect e, int n) {
  int pw = e.b.x, ph = e.b.y;
  int w = n > 0 ? pw / n : 0;
  int m = (pw - n * w) / 2;
  TRect row = e;
  row.Grow(-m, 0);
  TRect k = row;
  k.b.y = ph - 3;
  k.b.x = k.a.x + w;
  TRect s = row;
  s.a.y = s.b.y - 2;
  return {e, Sane(k), Sane(s), w};
}

}  // namespace

TKeyPanel::TKeyPanel(const TRect& bounds, int8_t n)
    : TGroup(bounds), Keys(std::make_unique<TCollection>(n, 0)) {
  PanelLayout l = ComputeLayout(GetExtent(), n);
  background_ = Insert(std::make_unique<TStaticText>(l.background, ""));
  TRect k = l.firstKey;
  for (int8_t i = 1; i <= n; ++i) {
    auto* key = Insert(std::make_unique<TKeyButton>(k, i));
    Keys->Insert(key);
    k.Move(l.keyWidth, 0);
  }
  startButton_ = Insert(std::make_unique<TButton>(l.start, "Start game", cmStartGame, bfDefault));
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
  PanelLayout l = ComputeLayout(GetExtent(), Keys->Count());
  background_->SetBounds(l.background);
  TRect k = l.firstKey;
  for (int16_t i = 0; i < Keys->Count(); ++i) {
    static_cast<TView*>(Keys->At(i))->SetBounds(k);
    k.Move(l.keyWidth, 0);
  }
  startButton_->SetBounds(l.start);
}
