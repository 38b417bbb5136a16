// The Options dialog: framed texts and boxes that group controls, a dialog
// that edits a client object through a transfer record, and the dialog for
// the four game settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "game/settings.h"
#include "tui/dialog.h"
#include "tui/statictext.h"

class TGameDialog;
class TScrollBar;

// A static text (cut to 80 characters) with ofFramed: the owner window's
// frame draws a single-line box one cell outside it.
class TFramedText : public TStaticText {
 public:
  TFramedText(const TRect& bounds, std::string_view aText);
};

// Only the box of a framed text.
class TFramedBox : public TFramedText {
 public:
  explicit TFramedBox(const TRect& bounds);
};

// A dialog, centred where it is inserted, that edits Client through a
// transfer record (Data) and the controls. The concrete dialog supplies
// MakeData, BuildControls, LoadControls and StoreControls; its constructor
// must end with Setup(), which calls them in that order, since they cannot
// reach the concrete dialog while this base is being constructed.
class TDataDialog : public TDialog {
 public:
  // Frees the transfer record, then the controls go with the dialog.
  ~TDataDialog() override;

  // Every command but cmCancel first stores the controls; a refusal there
  // ends the check.
  bool Valid(uint16_t command) override;

  virtual void MakeData() {}
  virtual void BuildControls() {}
  virtual void LoadControls() {}
  virtual bool StoreControls() { return true; }

  // The transfer record, owned; null until MakeData makes it.
  using DataPtr = std::unique_ptr<void, void (*)(void*)>;
  DataPtr Data{nullptr, nullptr};
  TObject* Client;  // not owned

 protected:
  TDataDialog(int16_t width, int16_t height, std::string_view title, TObject* aClient);
  // MakeData, BuildControls, and LoadControls when there is a record.
  void Setup();
  // Makes a T as the transfer record and returns it.
  template <class T>
  T* NewData() {
    T* p = new T();
    Data = DataPtr(p, [](void* q) { delete static_cast<T*>(q); });
    return p;
  }
};

// The transfer record of the Options dialog: the words of the radio buttons
// and of the two check boxes, in their insertion order.
struct TOptionsData {
  uint16_t KeyIndex;       // NumKeys - 3
  uint16_t FixedStartBox;  // 1 marked, 0 empty
  uint16_t PlayTunesBox;
};
static_assert(sizeof(TOptionsData) == 6);

// 42 x 15 "Options": number of keys, fixed melody start, tunes and speed of
// the game dialog's Settings. The controls edit a working copy, which reaches
// the game's settings whenever the dialog is validated for anything but
// cmCancel.
class TOptionsDialog : public TDataDialog {
 public:
  explicit TOptionsDialog(TGameDialog* aClient);
  // The working copy goes first, then the record, then the controls.
  ~TOptionsDialog() override;

  void HandleEvent(TEvent& event) override;  // cmRestoreDefaults
  bool Valid(uint16_t command) override;
  void MakeData() override;
  void BuildControls() override;
  void LoadControls() override;
  bool StoreControls() override;
  // The defaults into the working copy and the controls; the game's settings
  // stay as they are.
  void RestoreDefaults();

  TGameDialog* GameDialog() const;
  TOptionsData* OptionsData() const { return static_cast<TOptionsData*>(Data.get()); }

  TScrollBar* SpeedBar = nullptr;  // a subview
  std::unique_ptr<TGameSettings> WorkSettings;
};
