// The real display and keyboard: a text terminal set up through ncursesw,
// drawn by our own renderer, its input bytes decoded by our own KeyDecoder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/cell_grid.h"
#include "platform/input.h"
#include "platform/keydecoder.h"
#include "platform/screen.h"
#include "platform/term_output.h"
#include "platform/typeahead.h"

namespace platform {

class Terminal : public Screen, public Input {
 public:
  // Takes over the terminal on stdin/stdout: alternate screen, raw keys, mouse
  // reports, hidden cursor; installs the signal handlers (crash signals restore
  // the terminal). Null with a one-line message in error when there is no
  // usable terminal. One at a time.
  static std::unique_ptr<Terminal> Open(std::string& error);
  // Gives the terminal back as it was.
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int Width() const override { return back_.width; }
  int Height() const override { return back_.height; }
  ColorMode Colors() const override { return mode_; }
  void Put(int x, int y, const Cell* cells, int n) override {
    back_.Put(x, y, cells, n);
    if (y >= 0 && size_t(y) < touched_.size()) touched_[size_t(y)] = 1;
  }
  Cell At(int x, int y) const override { return back_.At(x, y); }
  void Flush() override;
  void Invalidate() override { invalid_ = true; }
  void SetCursor(int x, int y, bool visible) override;

  // Keys, mouse reports, resizes (the screen has the new size when the event
  // is read) and one Quit when a quitting signal has arrived.
  bool Read(InputEvent& ev, int timeoutMs) override;
  void Discard() override;
  void SetTypeAheadRoom(size_t n) override { queue_.SetRoom(n); }

  // Colours the terminal offers (0 without colour).
  int ColorCount() const { return colorCount_; }

  // Restores mouse mode, cursor, attributes, main screen and tty modes with
  // async-signal-safe calls only; does nothing once restored. For crash
  // handlers and exit paths that skip the destructor.
  static void EmergencyRestore();
  // Job control: gives the terminal back before a stop, and takes it again
  // (modes, then the whole screen) after it.
  static void LeaveForStop();
  static void Reenter();

 private:
  Terminal() = default;
  bool Init(std::string& error);
  bool CanAddressCursor(const char* term, std::string& error);
  static bool ScreenSize(int& height, int& width);
  void ResizeBuffers();
  void TakeResize();
  void ReadInput(long long now);
  void Poll(int waitMs);
  void ReadWaiting();
  void Take(std::vector<InputEvent>& evs);

  ColorMode mode_ = ColorMode::Monochrome;
  int colorCount_ = 0;
  CellGrid back_, front_;
  std::vector<uint8_t> touched_;  // the rows of back_ written since the last flush
  int lines_ = 0, cols_ = 0;      // the terminal's size (ncurses is told one column)
  bool invalid_ = true;
  int cursorX_ = 0, cursorY_ = 0;
  bool cursorVisible_ = false;
  std::unique_ptr<TermOutput> output_;
  std::string outBuf_;  // one flush's bytes, kept to spare the allocation

  KeyDecoder decoder_;
  TypeAhead queue_;
  long long lastByteMs_ = 0;
  bool inputClosed_ = false;
  bool quitDelivered_ = false;
  bool left_ = false;       // given back for a stop
  void* screen_ = nullptr;  // ncurses SCREEN
};

}  // namespace platform
