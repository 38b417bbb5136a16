// The key panel: one button per key, the "Start game" button, and the lock
// count by which the game marks the times the player may not play.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tui/button.h"
#include "tui/group.h"

// " ~1~" .. " ~9~", "1~0~": four characters, the last shown one the hot key.
std::string KeyLabel(int8_t n);

class TKeyButton : public TButton {
 public:
  TKeyButton(const TRect& bounds, int8_t n);
  int8_t Key;
};

class TKeyPanel : public TGroup {
 public:
  TKeyPanel(const TRect& bounds, int8_t n);
  ~TKeyPanel() override;

  // Lays the buttons out anew for the new size; the lock stays as it was.
  void ChangeBounds(const TRect& bounds) override;

  TKeyButton* KeyButton(int n) const;  // nullptr when the panel has no such key
  void ResetLock() { LockCount = 0; }
  void RaiseLock() {
    if (LockCount < INT16_MAX) ++LockCount;
  }
  void LowerLock() {
    if (LockCount > 0) --LockCount;
  }
  bool IsUnlocked() const { return LockCount == 0; }

  // Indexes the key buttons (item k - 1 is key k); does not own them.
  std::unique_ptr<TCollection> Keys;
  int16_t LockCount = 0;

 private:
  void Layout();
  TView* background_ = nullptr;
  TButton* startButton_ = nullptr;
};
