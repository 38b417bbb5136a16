// The game window and its controller: whole games on the in-memory screen with
// scripted input, the fake clock and the recording tone device.
#include "game/gamedialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/melody.h"
#include "platform/random.h"
#include "tests/support/game_fixture.h"
#include "tui/event.h"
#include "tui/program.h"
#include "tui/window.h"
#include "velmor_version.h"

namespace {

using gametest::GameTest;
using gametest::SettingsValues;
using Note = platform::ToneRecorder::Note;

SettingsValues NoTunes(bool fixedStart = true) {
  SettingsValues v;
  v.playTunes = false;
  v.fixedStart = fixedStart;
  return v;
}

// The keys the game draws from the test's seed, in order.
std::vector<int> Draws(int numKeys, int n) {
  platform::SeedRandom(gametest::GameTest::kSeed);
  std::vector<int> d;
  for (int i = 0; i < n; ++i) d.push_back(int(platform::Random(numKeys)) + 1);
  return d;
}

std::vector<int> Slice(const std::vector<int>& v, size_t from, size_t n) {
  return {v.begin() + long(from), v.begin() + long(from + n)};
}

std::vector<uint16_t> Hz(const std::vector<int>& keys) {
  std::vector<uint16_t> hz;
  for (int k : keys) hz.push_back(NoteFrequencyOf(k));
  return hz;
}

std::vector<int32_t> Lengths(const std::vector<Note>& notes, size_t from = 0) {
  std::vector<int32_t> l;
  for (size_t i = from; i < notes.size(); ++i) l.push_back(notes[i].LengthCs());
  return l;
}

std::vector<uint16_t> HzFrom(const std::vector<Note>& notes, size_t from) {
  std::vector<uint16_t> hz;
  for (size_t i = from; i < notes.size(); ++i) hz.push_back(notes[i].hz);
  return hz;
}

// The score box's text row: 36 columns from column 22 of screen row 10, the
// text centred in them.
std::string Centred(const std::string& text) {
  const size_t pad = (36 - text.size()) / 2;
  return std::string(pad, ' ') + text + std::string(36 - text.size() - pad, ' ');
}

// ---- The window ----

TEST_F(GameTest, TheWindowFillsTheDesktopWithItsLinesAndPanel) {
  Start(NoTunes());
  EXPECT_EQ(D().Title, "Velmoran");
  EXPECT_EQ(D().GetBounds(), TRect(0, 0, 80, 23));
  EXPECT_EQ(D().Flags & (wfMove | wfClose), 0);
  EXPECT_EQ(D().Palette, dpBlueDialog);
  EXPECT_EQ(D().MessageLine->GetBounds(), TRect(4, 2, 76, 3));
  EXPECT_EQ(D().CountLine->GetBounds(), TRect(4, 3, 76, 4));
  EXPECT_EQ(D().KeyPanel->GetBounds(), TRect(4, 5, 76, 22));
  EXPECT_EQ(D().Current, D().KeyPanel) << "digits reach the panel";
  EXPECT_EQ(D().KeyPanel->Keys->Count(), 8);
  EXPECT_EQ(D().KeyPanel->LockCount, 0);
  EXPECT_FALSE(D().Playing);
  EXPECT_EQ(D().Melody->Count(), 0);
  EXPECT_EQ(MessageRow(), "");
  EXPECT_EQ(CountRow(), "");
}

// The title keeps its first 80 characters, never cut inside one.
TEST_F(GameTest, TheTitleIsCutToEightyCharacters) {
  Start(NoTunes());
  std::string title;
  for (int i = 0; i < 85; ++i) title += "\u00e9";  // two bytes each
  TGameDialog dialog(TRect(0, 0, 80, 23), title);
  EXPECT_EQ(dialog.Title, title.substr(0, 160));
}

// ---- Tunes ----

struct TuneCase {
  int16_t numKeys;
  int16_t speed;
  const char* rising;
  const char* falling;
};
std::string TuneName(const TuneCase& c) {
  return std::to_string(c.numKeys) + "KeysSpeed" + std::to_string(c.speed);
}
void PrintTo(const TuneCase& c, std::ostream* os) { *os << TuneName(c); }

class Tunes : public GameTest, public testing::WithParamInterface<TuneCase> {};

TEST_P(Tunes, LightTheKeysInPlayWhileTheySoundAtSpeedTwelve) {
  const TuneCase& c = GetParam();
  SettingsValues v;
  v.numKeys = c.numKeys;
  v.speed = c.speed;
  std::vector<int16_t> speedsSeen;
  std::vector<int16_t> locksSeen;
  OnTick([&] {
    auto* dialog = static_cast<TGameApp*>(Application)->GameDialog;
    speedsSeen.push_back(dialog->Settings->Speed);
    locksSeen.push_back(dialog->KeyPanel->LockCount);
  });
  Start(v);

  // The opening tune, played as the application starts.
  EXPECT_EQ(watch_.Log(), c.rising);
  EXPECT_EQ(h.Tone().Frequencies(),
            (std::vector<uint16_t>{523, 587, 659, 698, 784, 880, 988, 1047}));
  EXPECT_EQ(Lengths(h.Tone().Notes()), (std::vector<int32_t>{27, 14, 14, 14, 14, 14, 14, 40}));
  for (size_t i = 1; i < h.Tone().Notes().size(); ++i)
    EXPECT_EQ(h.Tone().Notes()[i].startCs, h.Tone().Notes()[i - 1].stopCs) << "no gap before " << i;
  EXPECT_EQ(h.Clock().Now(), 151);
  EXPECT_FALSE(h.Tone().Sounding());
  for (int16_t s : speedsSeen) EXPECT_EQ(s, 12);
  for (int16_t l : locksSeen) EXPECT_GT(l, 0) << "keys are locked while the tune plays";
  EXPECT_EQ(D().Settings->Speed, c.speed);
  EXPECT_EQ(D().KeyPanel->LockCount, 0);

  // A tune throws away what was typed meanwhile.
  h.Text("3");
  h.Tone().Clear();
  D().PlayRisingTune();
  EXPECT_EQ(h.Input().Pending(), 0u);
  h.Pump();
  EXPECT_EQ(h.Tone().Notes().size(), 8u);

  // The closing tune, then the settings file: at the last tone's end the file
  // still holds what was read at the start.
  OnTick(nullptr);
  const std::vector<uint8_t> before = ReadSettingsFile();
  D().Settings->Speed = 7;
  std::vector<std::vector<uint8_t>> fileAtStops;
  watch_.onTone = [&](bool start) {
    if (!start) fileAtStops.push_back(ReadSettingsFile());
  };
  watch_.ClearLog();
  h.Tone().Clear();
  h.Clock().Advance(100);  // key 8 not straight after the opening tune's last note
  h.Stop();
  EXPECT_EQ(watch_.Log(), c.falling);
  EXPECT_EQ(h.Tone().Frequencies(),
            (std::vector<uint16_t>{1047, 988, 880, 784, 698, 659, 587, 523}));
  EXPECT_EQ(Lengths(h.Tone().Notes()), (std::vector<int32_t>{27, 14, 14, 14, 14, 14, 14, 40}));
  ASSERT_EQ(fileAtStops.size(), 8u);
  EXPECT_EQ(fileAtStops.back(), before);
  SettingsValues saved = v;
  saved.speed = 7;
  EXPECT_EQ(ReadSettingsFile(), gametest::SettingsBytes(saved));
}

INSTANTIATE_TEST_SUITE_P(
    GameDialog, Tunes,
    testing::Values(
        TuneCase{8, 12,
                 "[1] +523 - [] [2] +587 - [] [3] +659 - [] [4] +698 - [] [5] +784 - [] "
                 "[6] +880 - [] [7] +988 - [] [8] +1047 - []",
                 "[8] +1047 - [] [7] +988 - [] [6] +880 - [] [5] +784 - [] [4] +698 - [] "
                 "[3] +659 - [] [2] +587 - [] [1] +523 - []"},
        TuneCase{3, 5, "[1] +523 - [] [2] +587 - [] [3] +659 - [] +698 - +784 - +880 - +988 - +1047 -",
                 "+1047 - +988 - +880 - +784 - +698 - [3] +659 - [] [2] +587 - [] [1] +523 - []"},
        TuneCase{10, 23,
                 "[1] +523 - [] [2] +587 - [] [3] +659 - [] [4] +698 - [] [5] +784 - [] "
                 "[6] +880 - [] [7] +988 - [] [8] +1047 - []",
                 "[8] +1047 - [] [7] +988 - [] [6] +880 - [] [5] +784 - [] [4] +698 - [] "
                 "[3] +659 - [] [2] +587 - [] [1] +523 - []"}),
    [](const testing::TestParamInfo<TuneCase>& i) {
      return TuneName(i.param);
    });

// Quitting in the middle of a turn: the lines are empty before the closing
// tune starts, and the keys light up under them.
TEST_F(GameTest, TheClosingTunePlaysOverEmptyLinesAfterAGameInProgress) {
  Start();
  Send(cmStartGame);
  CompleteTurn();
  PlayRight(1);
  ASSERT_EQ(MessageRow(), "Your turn ...");
  ASSERT_EQ(CountRow(), "Keys:  2");
  h.Key(kbAltX);
  h.Pump();
  ASSERT_TRUE(h.Quitted());
  std::vector<std::string> rows;
  watch_.onTone = [&](bool start) {
    if (start) rows.push_back("'" + MessageRow() + "' '" + CountRow() + "'");
  };
  watch_.ClearLog();
  h.Stop();
  EXPECT_EQ(rows, std::vector<std::string>(8, "'' ''"));
  EXPECT_EQ(watch_.Log(),
            "[8] +1047 - [] [7] +988 - [] [6] +880 - [] [5] +784 - [] [4] +698 - [] "
            "[3] +659 - [] [2] +587 - [] [1] +523 - []");
}

TEST_F(GameTest, WithTunesOffNothingSoundsNothingLocksAndNoInputIsLost) {
  Start(NoTunes());
  EXPECT_TRUE(h.Tone().Events().empty());
  h.Text("3");
  D().PlayRisingTune();
  D().PlayFallingTune();
  EXPECT_TRUE(h.Tone().Events().empty());
  EXPECT_EQ(h.Clock().Now(), 0);
  EXPECT_EQ(D().KeyPanel->LockCount, 0);
  EXPECT_EQ(h.Input().Pending(), 1u);
  h.Pump();  // the digit is still there and sounds its key
  EXPECT_EQ(h.Tone().Frequencies(), std::vector<uint16_t>{659});
  h.Tone().Clear();
  h.Stop();
  EXPECT_TRUE(h.Tone().Notes().empty());
  EXPECT_EQ(ReadSettingsFile(), gametest::SettingsBytes(NoTunes()));
}

// ---- Notes of the player's own ----

TEST_F(GameTest, AKeyOutsideAGameSoundsThreeUnitsAtTheCurrentSpeedWithItsButtonDown) {
  Start(NoTunes());
  for (int16_t speed : {1, 12, 23}) {
    SCOPED_TRACE(speed);
    D().Settings->Speed = speed;
    watch_.ClearLog();
    h.Tone().Clear();
    h.Clock().Advance(100);  // not straight after the last 5: no repeated note
    Type(5);
    EXPECT_EQ(watch_.Log(), "[5] +784 - []");
    ASSERT_EQ(h.Tone().Notes().size(), 1u);
    EXPECT_EQ(h.Tone().Notes()[0].LengthCs(), 3 * (25 - speed) + 1);
    EXPECT_EQ(MessageRow(), "");
    EXPECT_EQ(CountRow(), "");
    EXPECT_FALSE(D().Playing);
    EXPECT_EQ(D().NotesEntered, 0);
  }
  // Key 10 by its digit 0, with 10 keys.
  D().Settings->NumKeys = 10;
  D().ApplyOptions();
  watch_.MapKeys(10);
  watch_.ClearLog();
  Type(10);
  EXPECT_EQ(watch_.Log(), "[10] +1319 - []");
}

// ---- Turns ----

TEST_F(GameTest, TheFirstTurnIsOneNoteWithOrWithoutAFixedStart) {
  for (bool fixed : {true, false}) {
    SCOPED_TRACE(fixed ? "fixed start" : "no fixed start");
    const std::vector<int> draws = Draws(8, 1);
    Start(NoTunes(fixed));
    std::string message, count;
    int16_t lock = -1;
    watch_.onTone = [&](bool start) {
      if (!start) return;
      message = MessageRow();
      count = CountRow();
      lock = D().KeyPanel->LockCount;
    };
    watch_.ClearLog();
    Send(cmStartGame);
    EXPECT_EQ(message, "Listen carefully ...");
    EXPECT_EQ(count, "Keys:  1");
    EXPECT_GT(lock, 0) << "keys are locked while the computer plays";
    EXPECT_EQ(MelodyKeys(), draws);
    const std::string hz = std::to_string(NoteFrequencyOf(draws[0]));
    EXPECT_EQ(watch_.Log(), "[" + std::to_string(draws[0]) + "] +" + hz + " - []");
    EXPECT_EQ(Lengths(h.Tone().Notes()), std::vector<int32_t>{40});
    EXPECT_EQ(MessageRow(), "Your turn ...");
    EXPECT_EQ(CountRow(), "Keys:  1");
    EXPECT_TRUE(D().Playing);
    EXPECT_EQ(D().NotesEntered, 0);
    EXPECT_EQ(D().KeyPanel->LockCount, 0);
    watch_.onTone = nullptr;
    h.Stop();
    h.Tone().Clear();
  }
}

class Turns : public GameTest, public testing::WithParamInterface<bool> {};

TEST_P(Turns, EachTurnAddsANoteAfterAPauseOfThreeUnits) {
  const bool fixed = GetParam();
  const std::vector<int> draws = Draws(8, 15);
  Start(NoTunes(fixed));
  Send(cmStartGame);
  std::vector<int> previous = MelodyKeys();
  for (int k = 2; k <= 5; ++k) {
    SCOPED_TRACE(k);
    const size_t first = h.Tone().Notes().size();
    std::vector<std::string> messages, counts;
    std::vector<int16_t> melodyLocks, pauseLocks;
    std::vector<std::string> pauseMessages;
    watch_.onTone = [&](bool start) {
      if (!start || h.Tone().Notes().size() <= first + size_t(k - 1)) return;
      messages.push_back(MessageRow());
      counts.push_back(CountRow());
      melodyLocks.push_back(D().KeyPanel->LockCount);
    };
    OnTick([&] {
      if (h.Tone().Sounding()) return;
      pauseLocks.push_back(D().KeyPanel->LockCount);
      pauseMessages.push_back(MessageRow());
    });
    CompleteTurn();
    OnTick(nullptr);
    watch_.onTone = nullptr;

    // The melody of turn k.
    const std::vector<int> expected =
        fixed ? Slice(draws, 0, size_t(k)) : Slice(draws, size_t((k - 1) * k / 2), size_t(k));
    EXPECT_EQ(MelodyKeys(), expected);
    if (fixed) {
      EXPECT_EQ(Slice(MelodyKeys(), 0, size_t(k - 1)), previous);
    }

    // The player's k - 1 notes, the pause, then the k notes back to back.
    const std::vector<Note>& notes = h.Tone().Notes();
    ASSERT_EQ(notes.size(), first + size_t(k - 1) + size_t(k));
    const size_t melody = first + size_t(k - 1);
    EXPECT_EQ(HzFrom(notes, first), [&] {
      std::vector<uint16_t> hz = Hz(previous);
      for (uint16_t f : Hz(expected)) hz.push_back(f);
      return hz;
    }());
    EXPECT_EQ(Lengths(notes, first), std::vector<int32_t>(size_t(2 * k - 1), 40));
    EXPECT_EQ(notes[melody].startCs - notes[melody - 1].stopCs, 40) << "the pause";
    for (size_t i = melody + 1; i < notes.size(); ++i)
      EXPECT_EQ(notes[i].startCs, notes[i - 1].stopCs);
    ASSERT_EQ(pauseLocks.size(), 40u);
    for (int16_t l : pauseLocks) EXPECT_GT(l, 0) << "keys are locked during the pause";
    EXPECT_EQ(pauseMessages, std::vector<std::string>(40, "Your turn ..."));

    // While it plays: the new count, "Listen carefully ...", the keys locked.
    char count[16];
    std::snprintf(count, sizeof count, "Keys:%3d", k);
    EXPECT_EQ(messages, std::vector<std::string>(size_t(k), "Listen carefully ..."));
    EXPECT_EQ(counts, std::vector<std::string>(size_t(k), count));
    ASSERT_EQ(melodyLocks.size(), size_t(k));
    for (int16_t l : melodyLocks) EXPECT_GT(l, 0) << "keys are locked during the melody";

    EXPECT_EQ(MessageRow(), "Your turn ...");
    EXPECT_EQ(CountRow(), count);
    EXPECT_TRUE(D().Playing);
    EXPECT_EQ(D().NotesEntered, 0);
    EXPECT_EQ(D().KeyPanel->LockCount, 0);
    previous = MelodyKeys();
  }
}

INSTANTIATE_TEST_SUITE_P(GameDialog, Turns, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                           return i.param ? "FixedStart" : "FreshMelody";
                         });

TEST_F(GameTest, ARightNoteThatDoesNotCompleteTheMelodyChangesNeitherLine) {
  Start(NoTunes());
  Send(cmStartGame);
  CompleteTurn();
  CompleteTurn();
  ASSERT_EQ(D().Melody->Count(), 3);
  const std::vector<int> melody = MelodyKeys();
  const size_t tones = h.Tone().Notes().size();
  std::vector<std::string> rows;
  watch_.onTone = [&](bool) { rows.push_back(MessageRow() + "|" + CountRow()); };
  PlayRight(2);
  EXPECT_EQ(rows, std::vector<std::string>(4, "Your turn ...|Keys:  3"));
  EXPECT_EQ(MessageRow(), "Your turn ...");
  EXPECT_EQ(CountRow(), "Keys:  3");
  EXPECT_EQ(D().NotesEntered, 2);
  EXPECT_TRUE(D().Playing);
  EXPECT_EQ(MelodyKeys(), melody);
  EXPECT_EQ(h.Tone().Notes().size(), tones + 2);
}

// A melody of hundreds of notes is counted, played and compared in full.
TEST_F(GameTest, AMelodyOfHundredsOfNotes) {
  Start(NoTunes());
  for (int i = 0; i < 299; ++i) D().Melody->Append(int8_t(i % 8 + 1), 3);
  D().Playing = true;
  const std::vector<int> before = MelodyKeys();
  CompleteTurn();
  ASSERT_EQ(D().Melody->Count(), 300);
  EXPECT_EQ(Slice(MelodyKeys(), 0, 299), before);
  EXPECT_EQ(CountRow(), "Keys:300");
  EXPECT_EQ(HzFrom(h.Tone().Notes(), 299), Hz(MelodyKeys()));
  PlayRight(299);
  EXPECT_EQ(D().NotesEntered, 299);
  std::string score;
  h.WhenIdle([&] {
    score = h.Text(22, 10, 36);
    h.Key(kbEnter);
  });
  Send(uint16_t(cmKeyBase + WrongKey(299)));
  EXPECT_EQ(score, Centred("You had 299 notes right."));
}

// ---- The end of a game ----

// The score counts the melody's notes before the last, whichever note was
// wrong: the turns before were all played right.
struct WrongCase {
  int turn;
  int wrongAt;  // 0-based position of the wrong note in the melody
  const char* score;
};
void PrintTo(const WrongCase& c, std::ostream* os) { *os << "turn " << c.turn << ", note " << c.wrongAt + 1; }

class WrongNote : public GameTest, public testing::WithParamInterface<WrongCase> {};

TEST_P(WrongNote, ShowsTheScoreThenEndsTheGame) {
  const WrongCase& c = GetParam();
  Start(NoTunes());
  Send(cmStartGame);
  for (int t = 1; t < c.turn; ++t) CompleteTurn();
  ASSERT_EQ(D().Melody->Count(), c.turn);
  PlayRight(c.wrongAt);
  const std::vector<int> melody = MelodyKeys();
  const int wrong = WrongKey(c.wrongAt);

  // The player's turn: the first key may come after any silence.
  EXPECT_TRUE(h.Tone().ExpectingNotes());

  bool boxSeen = false;
  h.WhenIdle([&] {
    boxSeen = true;
    EXPECT_FALSE(h.Tone().ExpectingNotes()) << "no game waits for the player in the box";
    EXPECT_NE(h.Row(8).find(" Game over "), std::string::npos) << h.Row(8);
    EXPECT_EQ(h.Text(22, 10, 36), Centred(c.score));
    EXPECT_EQ(MessageRow(), "");
    char count[16];
    std::snprintf(count, sizeof count, "Keys:%3d", c.turn);
    EXPECT_EQ(CountRow(), count);
    EXPECT_FALSE(D().Playing);
    EXPECT_GT(D().KeyPanel->LockCount, 0) << "keys are locked in the score box";
    h.Key(kbEnter);
  });
  const size_t tones = h.Tone().Notes().size();
  Send(uint16_t(cmKeyBase + wrong));
  EXPECT_TRUE(boxSeen);
  EXPECT_EQ(HzFrom(h.Tone().Notes(), tones), std::vector<uint16_t>{NoteFrequencyOf(wrong)});
  EXPECT_EQ(MessageRow(), "");
  EXPECT_EQ(CountRow(), "");
  EXPECT_FALSE(D().Playing);
  EXPECT_EQ(D().KeyPanel->LockCount, 0);
  EXPECT_EQ(MelodyKeys(), melody);  // kept until the next game

  // The next key only sounds: no box, no game.
  Type(melody[0]);
  EXPECT_EQ(h.Tone().Notes().size(), tones + 2);
  EXPECT_EQ(D().NotesEntered, c.wrongAt + 1);
  EXPECT_EQ(CountRow(), "");
}

INSTANTIATE_TEST_SUITE_P(GameDialog, WrongNote,
                         testing::Values(WrongCase{1, 0, "That's not the right note."},
                                         WrongCase{2, 1, "You had 1 notes right."},
                                         WrongCase{4, 3, "You had 3 notes right."},
                                         WrongCase{5, 0, "You had 4 notes right."},
                                         WrongCase{5, 2, "You had 4 notes right."}),
                         [](const testing::TestParamInfo<WrongCase>& i) {
                           return "Turn" + std::to_string(i.param.turn) + "Note" + std::to_string(i.param.wrongAt + 1);
                         });

TEST_F(GameTest, StartGameDuringThePlayersTurnStartsOverWithoutABox) {
  const std::vector<int> draws = Draws(8, 4);
  Start(NoTunes());
  Send(cmStartGame);
  CompleteTurn();
  CompleteTurn();
  PlayRight(1);
  ASSERT_EQ(D().NotesEntered, 1);
  Send(cmStartGame);  // a box would leave the input dry inside its loop
  EXPECT_EQ(h.IdleActionsLeft(), 0u);
  EXPECT_EQ(MelodyKeys(), Slice(draws, 3, 1));
  EXPECT_EQ(CountRow(), "Keys:  1");
  EXPECT_EQ(MessageRow(), "Your turn ...");
  EXPECT_TRUE(D().Playing);
  EXPECT_EQ(D().NotesEntered, 0);
}

// ---- Input that never counts ----

TEST_F(GameTest, InputDuringTheMelodyThePauseAndTheBoxIsThrownAway) {
  Start(NoTunes());
  const auto keyFace = [](int key) { return 4 + (key - 1) * 9 + 4; };  // 8 keys of 9 columns

  // While the computer plays: the right key typed and clicked, and a new game
  // asked for.
  bool pushed = false;
  OnTick([&] {
    if (pushed || !h.Tone().Sounding()) return;
    pushed = true;
    const int right = D().Melody->NoteAt(0)->Key;
    h.Text(std::string(1, char('0' + right)));
    h.Click(keyFace(right), 10);
    h.Click(14, 24);  // "F2 Start game" on the status line
    h.Key(kbF2);
  });
  Send(cmStartGame);
  EXPECT_TRUE(pushed);
  EXPECT_EQ(h.Tone().Notes().size(), 1u);
  EXPECT_EQ(D().NotesEntered, 0);
  EXPECT_EQ(h.Input().Pending(), 0u);
  EXPECT_EQ(MessageRow(), "Your turn ...");

  // During the pause after the last right note.
  pushed = false;
  OnTick([&] {
    if (pushed || h.Tone().Sounding()) return;
    pushed = true;
    h.Text(std::string(1, char('0' + D().Melody->NoteAt(0)->Key)));
  });
  CompleteTurn();
  OnTick(nullptr);
  EXPECT_TRUE(pushed);
  EXPECT_EQ(D().Melody->Count(), 2);
  EXPECT_EQ(D().NotesEntered, 0);
  EXPECT_EQ(h.Tone().Notes().size(), 4u);  // 1 + the player's 1 + 2

  // In the score box: a key, Enter, then a key and F2 before the box has gone.
  h.WhenIdle([&] {
    const std::string right(1, char('0' + D().Melody->NoteAt(0)->Key));
    h.Text(right);
    h.Key(kbEnter);
    h.Text(right);
    h.Key(kbF2);
  });
  const size_t tones = h.Tone().Notes().size();
  Send(uint16_t(cmKeyBase + WrongKey(0)));
  EXPECT_EQ(h.IdleActionsLeft(), 0u);
  EXPECT_EQ(h.Tone().Notes().size(), tones + 1);  // the wrong note alone
  EXPECT_FALSE(D().Playing);
  EXPECT_EQ(D().Melody->Count(), 2);  // F2 was dropped too
  EXPECT_EQ(h.Input().Pending(), 0u);
}

// The player's own note raises no lock: what is typed meanwhile counts after it.
TEST_F(GameTest, InputDuringThePlayersOwnNoteCountsAfterIt) {
  Start(NoTunes());
  Send(cmStartGame);
  CompleteTurn();
  ASSERT_EQ(D().Melody->Count(), 2);
  const std::vector<int> melody = MelodyKeys();
  bool pushed = false;
  OnTick([&] {
    if (pushed) return;
    pushed = true;
    h.Text(std::string(1, char('0' + melody[1])));
  });
  const size_t tones = h.Tone().Notes().size();
  Type(melody[0]);
  OnTick(nullptr);
  // Both notes counted: the turn is complete and the next one has played.
  EXPECT_EQ(D().Melody->Count(), 3);
  EXPECT_EQ(h.Tone().Notes().size(), tones + 2 + 3);
  EXPECT_EQ(CountRow(), "Keys:  3");
}

TEST_F(GameTest, AResizeDuringTheMelodyIsStillHonoured) {
  Start(NoTunes());
  bool pushed = false;
  OnTick([&] {
    if (pushed) return;
    pushed = true;
    h.Resize(100, 30);
    h.Text(std::string(1, char('0' + D().Melody->NoteAt(0)->Key)));
  });
  Send(cmStartGame);
  OnTick(nullptr);
  EXPECT_EQ(h.Screen().Width(), 100);
  EXPECT_EQ(D().Size.x, 100);
  EXPECT_EQ(D().Size.y, 28);
  EXPECT_NE(h.Screen().Text(29, platform::MemoryScreen::Buffer::Shown).find(VELMOR_VERSION_TEXT),
            std::string::npos)
      << h.Picture();
  EXPECT_EQ(MessageRow(), "Your turn ...");
  EXPECT_EQ(CountRow(), "Keys:  1");
  EXPECT_EQ(D().NotesEntered, 0);
  // The keys follow the new width and still light up.
  D().ResetGame();
  watch_.MapKeys(8);
  watch_.ClearLog();
  Type(2);
  EXPECT_EQ(watch_.Log(), "[2] +587 - []");
}

TEST_F(GameTest, KeyCommandsOutsideTheKeysInPlayAreIgnored) {
  Start(NoTunes());
  const uint16_t ignored[] = {200, 209, 210, 211, 255, 0x80C9, 0xFFFF};
  for (bool inGame : {false, true}) {
    SCOPED_TRACE(inGame ? "player's turn" : "idle");
    if (inGame) Send(cmStartGame);
    const int16_t entered = D().NotesEntered;
    const size_t tones = h.Tone().Events().size();
    for (uint16_t c : ignored) {
      SCOPED_TRACE(c);
      Send(c);
      EXPECT_EQ(h.Tone().Events().size(), tones);
      EXPECT_EQ(D().NotesEntered, entered);
      EXPECT_EQ(D().Playing, inGame);
    }
    if (!inGame) {  // key 8 is in play
      Send(208);
      EXPECT_EQ(h.Tone().Notes().back().hz, 1047);
    }
  }
}

// A settings object damaged in memory may let key numbers through that have no
// tone: they stay silent, light nothing and still take their time.
TEST_F(GameTest, KeysWithoutAToneStaySilent) {
  Start(NoTunes());
  D().Settings->NumKeys = 12;
  watch_.ClearLog();
  Send(211);
  Send(212);
  Send(213);  // beyond even the damaged count
  EXPECT_EQ(watch_.Log(), "- -");
  EXPECT_EQ(h.Clock().Now(), 80);

  D().Melody->Clear();
  for (int k : {11, 12, 0, -3, 127, -128, 3}) D().Melody->Append(int8_t(k), 3);
  watch_.ClearLog();
  D().PlayMelody(D().Melody.get());
  EXPECT_EQ(watch_.Log(), "- - - - - - [3] +659 - []");

  // They are still compared like any other key.
  D().Melody->Clear();
  D().Melody->Append(11, 3);
  D().Melody->Append(12, 3);
  D().Playing = true;
  D().NotesEntered = 0;
  Send(211);
  Send(212);
  EXPECT_EQ(D().Melody->Count(), 3);
  EXPECT_EQ(MessageRow(), "Your turn ...");
  EXPECT_EQ(CountRow(), "Keys:  3");

  // No keys at all: every note is key 1, and no key command is in play.
  D().Settings->NumKeys = 0;
  Send(cmStartGame);
  EXPECT_EQ(MelodyKeys(), std::vector<int>{1});
  Send(201);
  EXPECT_EQ(D().NotesEntered, 0);
}

// ---- Playback ----

// The second of two equal notes starts with its key up for a moment that can
// be seen (4 hundredths, at most a third of the note), and sounds as long as
// the first; also where the clock sleeps through a note at once.
TEST_F(GameTest, TwoEqualNotesAreTwoTonesWithTheKeyReleasedBetween) {
  Start(NoTunes());
  D().Melody->Append(3, 3);
  D().Melody->Append(3, 3);
  D().Melody->Append(5, 3);
  D().Melody->Append(5, 3);
  struct Case {
    int16_t speed;
    int32_t noteCs;  // the tone's length
    int32_t upCs;    // the key up at the start of the second
  } cases[] = {{12, 40, 4}, {23, 7, 2}, {1, 73, 4}};
  for (bool whole : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "speed " << c.speed << (whole ? ", whole sleeps" : ""));
      h.Clock().SetWholeSleeps(whole);
      D().Settings->Speed = c.speed;
      h.Clock().Advance(1000);
      watch_.ClearLog();
      h.Tone().Clear();
      const int32_t t0 = h.Clock().Now();
      D().PlayMelody(D().Melody.get());
      EXPECT_EQ(watch_.Log(), "[3] +659 - [] +659 [3] - [] [5] +784 - [] +784 [5] - []");
      EXPECT_EQ(Lengths(h.Tone().Notes()), (std::vector<int32_t>(4, c.noteCs)));
      for (size_t i = 1; i < h.Tone().Notes().size(); ++i)
        EXPECT_EQ(h.Tone().Notes()[i].startCs, h.Tone().Notes()[i - 1].stopCs) << "no pause before " << i;
      // Key 3 up when its first tone ends, down again upCs into the second.
      const int32_t second = t0 + c.noteCs;
      using Lit = std::pair<int32_t, std::string>;
      const std::vector<Lit> want = {{t0, "3"}, {second, ""}, {second + c.upCs, "3"}, {second + c.noteCs, ""}};
      const std::vector<Lit>& lit = watch_.LitTimes();
      ASSERT_GE(lit.size(), 4u);
      EXPECT_EQ(std::vector<Lit>(lit.begin(), lit.begin() + 4), want);
    }
}

TEST_F(GameTest, AnEmptyMelodyPlaysNothing) {
  Start(NoTunes());
  const int flushes = h.Screen().FlushCount();
  D().PlayMelody(D().Melody.get());
  EXPECT_TRUE(h.Tone().Events().empty());
  EXPECT_EQ(h.Clock().Now(), 0);
  EXPECT_EQ(h.Screen().FlushCount(), flushes);
}

// ---- Quitting ----

// The quit that the input reports while the game throws input away still ends
// the program's own loop.
TEST_F(GameTest, AQuitReportedDuringTheMelodyEndsTheProgramsLoop) {
  Start(NoTunes());
  bool pushed = false;
  OnTick([&] {
    if (pushed) return;
    pushed = true;
    h.Text(std::string(1, char('0' + D().Melody->NoteAt(0)->Key)));
    h.Quit();
    h.Text("1");
  });
  h.Key(kbF2);
  bool askedForMore = false;
  h.WhenIdle([&] { askedForMore = true; });
  h.Run();
  EXPECT_TRUE(pushed);
  EXPECT_FALSE(askedForMore) << "the loop waited for input after the quit";
  EXPECT_EQ(Lengths(h.Tone().Notes()), std::vector<int32_t>{40});
  EXPECT_EQ(D().NotesEntered, 0);
}

TEST_F(GameTest, AQuitReportedInTheScoreBoxEndsTheProgram) {
  Start(NoTunes());
  Send(cmStartGame);
  h.WhenIdle([&] { h.Quit(); });
  Send(uint16_t(cmKeyBase + WrongKey(0)));
  EXPECT_TRUE(h.Quitted());
  EXPECT_FALSE(D().Playing);
  EXPECT_EQ(CountRow(), "");
  EXPECT_EQ(D().KeyPanel->LockCount, 0);
}

}  // namespace
