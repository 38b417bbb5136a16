// TFrame and TWindow: framed, titled windows; TDesktop and its background.
#pragma once

#include <string>

#include "tui/group.h"

// Window flags (TWindow::Flags).
constexpr uint8_t wfMove = 0x01, wfGrow = 0x02, wfClose = 0x04, wfZoom = 0x08;
// Window palettes (TWindow::Palette).
constexpr int16_t wpBlueWindow = 0, wpCyanWindow = 1, wpGrayWindow = 2;
constexpr int16_t wnNoNumber = 0;

// The border of a window: double lines while the window is active, single
// otherwise; the title centred on the top line; the close icon "[■]" at the
// left when wfClose is set. It also draws, for every visible sibling with
// ofFramed, a single-line box one cell outside that view, joining line pieces
// that meet (├ ┤ ┬ ┴ ┼). Dragging its top line moves the window (wfMove).
class TFrame : public TView {
 public:
  explicit TFrame(const TRect& bounds);
  void Draw() override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t aState, bool enable) override;
  const TPalette* GetPalette() const override;

 private:
  void DragWindow(TEvent& event, uint8_t mode);  // moves or sizes the owner window
};

class TWindow : public TGroup {
 public:
  TWindow(const TRect& bounds, std::string_view aTitle, int16_t aNumber);
  ~TWindow() override;

  uint8_t Flags = wfMove | wfGrow | wfClose | wfZoom;
  TRect ZoomRect;
  int16_t Number = 0;
  int16_t Palette = wpBlueWindow;
  TFrame* Frame = nullptr;
  std::string Title;  // at most 80 characters

  virtual std::string GetTitle(int16_t maxSize);
  virtual void Close();                      // Valid(cmClose), then destroyed
  void HandleEvent(TEvent& event) override;  // cmClose, cmSelectWindowNum, ...
  void SetState(uint16_t aState, bool enable) override;
  void SizeLimits(TPoint& min, TPoint& max) override;
  const TPalette* GetPalette() const override;
  virtual void Zoom();
};

class TBackground : public TView {
 public:
  TBackground(const TRect& bounds, char32_t aPattern);
  char32_t Pattern;
  void Draw() override;
  const TPalette* GetPalette() const override;
};

class TDesktop : public TGroup {
 public:
  explicit TDesktop(const TRect& bounds);
  TBackground* Background = nullptr;
  static constexpr char32_t DefaultPattern = U'\u2591';  // ░
  void HandleEvent(TEvent& event) override;              // cmNext, cmPrev
};
