// The Options dialog and the framed texts and generic data dialog it is
// built from.
#include "game/options.h"

#include <string>

#include "game/gamedialog.h"
#include "tui/button.h"
#include "tui/cluster.h"
#include "tui/label.h"
#include "tui/scrollbar.h"
#include "tui/textcut.h"
#include "game/commands.h"
#include "game/keypanel.h"

namespace {

// Lets the player edit the game settings through a working copy. Construction fills WorkSettings
// from the game's Settings, inserts the controls and loads them; validating for any command but
// cmCancel reads the controls back into the copy and then writes the copy into the game's object.
// The radio buttons and check boxes exchange values through a TOptionsData record, while the speed
// goes straight to and from the scroll bar. Restoring the defaults changes only the copy and the
// controls.
constexpr size_t kMaxText = 80;

}  // namespace

// ---- Framed texts ----

TFramedText::TFramedText(const TRect& bounds, std::string_view aText)
    : TStaticText(bounds, FirstChars(aText, kMaxText)) {
  Options |= ofFramed;
}

TFramedBox::TFramedBox(const TRect& bounds) : TFramedText(bounds, "") {}

// ---- TDataDialog ----

TDataDialog::TDataDialog(int16_t width, int16_t height, std::string_view title, TObject* aClient)
    : TDialog(TRect(0, 0, width, height), title), Client(aClient) {
  Options |= ofCentered | ofKeepInView;
}

TDataDialog::~TDataDialog() { Data.reset(); }

void TDataDialog::Setup() {
  MakeData();
  BuildControls();
  if (Data) LoadControls();
}

bool TDataDialog::Valid(uint16_t command) {
  // Storing comes before the base class is asked, so the controls' values are already taken over
  // even when the base then refuses.
  if (command != cmCancel && !StoreControls()) return false;
  return TDialog::Valid(command);
}

// ---- TOptionsDialog ----

TOptionsDialog::TOptionsDialog(TGameDialog* aClient) : TDataDialog(42, 15, "Options", aClient) {
  Setup();
}

TOptionsDialog::~TOptionsDialog() { WorkSettings.reset(); }

TGameDialog* TOptionsDialog::GameDialog() const { return static_cast<TGameDialog*>(Client); }

void TOptionsDialog::MakeData() {
  NewData<TOptionsData>();
  // The client and its Settings must both exist by now, as neither pointer is checked.
  const TGameSettings& s = *GameDialog()->Settings;
  // The flags pass through bool, so the copy holds 0 or 1 whatever byte the settings file gave.
  WorkSettings = std::make_unique<TGameSettings>(s.NumKeys, s.FixedStart != 0, s.PlayTunes != 0, s.Speed);
}

void TOptionsDialog::BuildControls() {
  Insert(std::make_unique<TFramedText>(TRect(3, 2, 11, 13), "Number of keys"));
  // Built from the back so the list reads 3, 4, ..., 10.
  TSItem* keys = nullptr;
  for (int n = kMaxNumKeys; n >= kMinNumKeys; --n) keys = NewSItem(KeyLabel(int8_t(n)), keys);
  Insert(std::make_unique<TRadioButtons>(TRect(3, 5, 11, 13), keys));

  Insert(std::make_unique<TFramedBox>(TRect(14, 2, 39, 4)));
  // Each check box is a cluster of its own, so each fills its own word of the record instead of
  // sharing one as two bits.
  Insert(std::make_unique<TCheckBoxes>(TRect(14, 2, 39, 3), NewSItem("~F~ixed melody start", nullptr)));
  Insert(std::make_unique<TCheckBoxes>(TRect(14, 3, 39, 4), NewSItem("Play ~t~unes", nullptr)));

  Insert(std::make_unique<TFramedBox>(TRect(14, 5, 39, 7)));
  auto bar = std::make_unique<TScrollBar>(TRect(14, 6, 39, 7));
  // The label needs the bar's address, so it is made before the move below leaves bar empty.
  Insert(std::make_unique<TLabel>(TRect(14, 5, 39, 6), "slow      Speed    fast", bar.get()));
  // LoadSettings demands the same limits: one speed outside them would make it drop the whole file
  // for the defaults.
  bar->SetParams(kDefaultSpeed, kMinSpeed, kMaxSpeed, 4, 1);
  bar->Options |= ofSelectable | ofFirstClick;
  SpeedBar = Insert(std::move(bar));

  Insert(std::make_unique<TButton>(TRect(27, 8, 40, 10), "~D~efault", cmRestoreDefaults, bfNormal));
  Insert(std::make_unique<TButton>(TRect(27, 10, 40, 12), "~C~ancel", cmCancel, bfNormal));
  Insert(std::make_unique<TButton>(TRect(27, 12, 40, 14), "O~K~", cmOK, bfDefault));
  SelectNext(false);
}

void TOptionsDialog::LoadControls() {
  TOptionsData* d = OptionsData();
  // A number of keys outside 3..10 names no button and comes back unchanged.
  d->KeyIndex = uint16_t(WorkSettings->NumKeys - kMinNumKeys);
  d->FixedStartBox = WorkSettings->FixedStart ? 1 : 0;
  d->PlayTunesBox = WorkSettings->PlayTunes ? 1 : 0;
  SetData(d);
  SpeedBar->SetValue(WorkSettings->Speed);
  Redraw();
}

bool TOptionsDialog::StoreControls() {
  TOptionsData* d = OptionsData();
  GetData(d);
  // Undoes the 16-bit wrap of LoadControls: 2 keys went out as index 65535, and 65535 + 3 cut to
  // 16 bits is 2 again.
  WorkSettings->NumKeys = int16_t(uint16_t(d->KeyIndex + kMinNumKeys));
  WorkSettings->FixedStart = d->FixedStartBox == 1;
  WorkSettings->PlayTunes = d->PlayTunesBox == 1;
  WorkSettings->Speed = SpeedBar->Value;
  return true;
}

bool TOptionsDialog::Valid(uint16_t command) {
  // The base reaches StoreControls through its virtual call, so WorkSettings is up to date before
  // it is copied below.
  if (!TDataDialog::Valid(command)) return false;
  if (command == cmCancel) return true;
  // Into the game's own object: the game keeps its pointer.
  TGameSettings& s = *GameDialog()->Settings;
  s.NumKeys = WorkSettings->NumKeys;
  s.FixedStart = WorkSettings->FixedStart;
  s.PlayTunes = WorkSettings->PlayTunes;
  s.Speed = WorkSettings->Speed;
  return true;
}

void TOptionsDialog::HandleEvent(TEvent& event) {
  TDataDialog::HandleEvent(event);
  if (event.What == evCommand && event.message.command == cmRestoreDefaults) {
    RestoreDefaults();
    ClearEvent(event);
  }
}

void TOptionsDialog::RestoreDefaults() {
  WorkSettings.reset();
  WorkSettings = MakeDefaultSettings();
  LoadControls();
}
