// Key decoder: terminal sequences to PC key codes, UTF-8, mouse reports.
#include "platform/keydecoder.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tui/event.h"

namespace {

using platform::InputEvent;
using platform::KeyDecoder;

// Feeds byte strings to a KeyDecoder and compares the key and mouse events that come out. Most
// tests go through Decode, which uses a fresh decoder and then plays the part of the silence that
// settles an unfinished sequence; the tests about waiting, charsets and split input drive Feed,
// WaitMs and Timeout themselves. Show turns an event into text, so that whole lists can be
// compared as one string and failures can be read.
std::string Show(const InputEvent& e) {
  std::ostringstream s;
  s << std::hex;
  if (e.kind == InputEvent::Key) {
    // The casts make the stream print numbers, where a one-byte integer would come out as a
    // character.
    s << "key " << e.keyCode << " ch " << uint32_t(e.ch) << " shift " << int(e.shift);
  } else if (e.kind == InputEvent::Mouse) {
    static const char* const names[] = {"press", "release", "move", "wheelup", "wheeldown"};
    // The action value indexes names, so their order must follow the values of the actions.
    // Positions switch back to decimal from the hex set above.
    s << std::dec << names[e.action] << ' ' << e.x << ',' << e.y << " buttons " << int(e.buttons)
      << " shift " << int(e.shift);
  } else {
    s << "kind " << int(e.kind);
  }
  return s.str();
}

std::string ShowAll(const std::vector<InputEvent>& evs) {
  std::string s;
  // Each event ends in "; ", the last one too, so expected strings need that ending and no events
  // at all give an empty string.
  for (const auto& e : evs) s += Show(e) + "; ";
  return s;
}

// Feeds bytes and, as the terminal does after silence, resolves what is pending.
std::vector<InputEvent> Decode(std::string_view bytes, bool timeout = true) {
  KeyDecoder d;
  std::vector<InputEvent> out;
  d.Feed(bytes, out);
  // WaitMs is negative when nothing is pending, so Timeout runs only when the bytes end inside
  // something unfinished, such as a lone ESC.
  if (timeout && d.WaitMs() >= 0) d.Timeout(out);
  return out;
}

// One input that must decode to exactly one key event. The shift mask is compared whole, so an
// extra modifier bit fails as surely as a missing one.
struct KeyCase {
  const char* what;
  std::string bytes;
  uint16_t code;
  uint8_t shift;
};

// The modifier number in a sequence is one more than a sum of bits: 1 Shift, 2 Alt, 4 Ctrl, 8
// Meta. So ;6 is 5 = 4 + 1, Ctrl with Shift, and ;13 is 12 = 8 + 4, Meta with Ctrl, which is
// reported as Alt with Ctrl.
TEST(KeyDecoder, NamedKeysOfCommonTerminals) {
  const KeyCase cases[] = {
      // SS3 and CSI function keys (xterm, tmux, screen)
      {"F1 ss3", "\eOP", kbF1, 0},
      {"F2 ss3", "\eOQ", kbF2, 0},
      {"F3 ss3", "\eOR", kbF3, 0},
      {"F4 ss3", "\eOS", kbF4, 0},
      {"F1 vt", "\e[11~", kbF1, 0},
      {"F4 vt", "\e[14~", kbF4, 0},
      {"F5", "\e[15~", kbF5, 0},
      {"F6", "\e[17~", kbF6, 0},
      {"F7", "\e[18~", kbF7, 0},
      {"F8", "\e[19~", kbF8, 0},
      {"F9", "\e[20~", kbF9, 0},
      {"F10", "\e[21~", kbF10, 0},
      {"F11", "\e[23~", 0x8500, 0},
      {"F12", "\e[24~", 0x8600, 0},
      // Linux console F1-F5
      {"linux F1", "\e[[A", kbF1, 0},
      {"linux F3", "\e[[C", kbF3, 0},
      {"linux F5", "\e[[E", kbF5, 0},
      // Cursor keys in normal and application mode
      {"up", "\e[A", kbUp, 0},
      {"down", "\e[B", kbDown, 0},
      {"right", "\e[C", kbRight, 0},
      {"left", "\e[D", kbLeft, 0},
      {"up app", "\eOA", kbUp, 0},
      {"left app", "\eOD", kbLeft, 0},
      // Home and End in every form
      {"home ~1", "\e[1~", kbHome, 0},
      {"end ~4", "\e[4~", kbEnd, 0},
      {"home H", "\e[H", kbHome, 0},
      {"end F", "\e[F", kbEnd, 0},
      {"home ss3", "\eOH", kbHome, 0},
      {"end ss3", "\eOF", kbEnd, 0},
      {"home rxvt", "\e[7~", kbHome, 0},
      {"end rxvt", "\e[8~", kbEnd, 0},
      {"ins", "\e[2~", kbIns, 0},
      {"del", "\e[3~", kbDel, 0},
      {"pgup", "\e[5~", kbPgUp, 0},
      {"pgdn", "\e[6~", kbPgDn, 0},
      {"shift tab", "\e[Z", kbShiftTab, kbShift},
      // Modifiers ;2 Shift, ;3 Alt, ;5 Ctrl
      {"ctrl left", "\e[1;5D", kbCtrlLeft, kbCtrlShift},
      {"ctrl right", "\e[1;5C", kbCtrlRight, kbCtrlShift},
      {"ctrl left ss3", "\eO5D", kbCtrlLeft, kbCtrlShift},
      {"shift up", "\e[1;2A", kbUp, kbShift},
      {"alt down", "\e[1;3B", 0xA000, kbAltShift},
      {"ctrl home", "\e[1;5H", kbCtrlHome, kbCtrlShift},
      {"ctrl end", "\e[4;5~", kbCtrlEnd, kbCtrlShift},
      {"ctrl pgup", "\e[5;5~", kbCtrlPgUp, kbCtrlShift},
      {"shift del", "\e[3;2~", kbDel, kbShift},
      {"shift F1", "\e[1;2P", 0x5400, kbShift},
      {"shift F6", "\e[17;2~", kbShiftF6, kbShift},
      {"ctrl F5", "\e[15;5~", kbCtrlF5, kbCtrlShift},
      {"alt F3", "\e[1;3R", kbAltF3, kbAltShift},
      {"ctrl shift left", "\e[1;6D", kbCtrlLeft, kbCtrlShift | kbShift},
      // ;9 Meta (xterm with its Meta key), taken as Alt
      {"meta down", "\e[1;9B", 0xA000, kbAltShift},
      {"meta F3", "\e[1;9R", kbAltF3, kbAltShift},
      {"meta ctrl left", "\e[1;13D", kbCtrlLeft, kbCtrlShift | kbAltShift},
      // Single bytes
      {"enter", "\r", kbEnter, 0},
      {"ctrl enter", "\n", kbCtrlEnter, kbCtrlShift},
      {"tab", "\t", kbTab, 0},
      {"backspace del", "\x7f", kbBack, 0},
      {"backspace ^H", "\b", kbBack, 0},
      {"ctrl A", "\x01", 0x1E01, kbCtrlShift},
      {"ctrl C", "\x03", 0x2E03, kbCtrlShift},
      {"ctrl Z", "\x1a", 0x2C1A, kbCtrlShift},
      {"space", " ", kbSpace, 0},
      {"keypad enter", "\eOM", kbEnter, 0},
      // ESC then a key at once: Alt
      {"alt x", "\ex", kbAltX, kbAltShift},
      {"alt X", "\eX", kbAltX, kbAltShift | kbShift},
      {"alt a", "\ea", kbAltA, kbAltShift},
      {"alt m", "\em", kbAltM, kbAltShift},
      {"alt q", "\eq", kbAltQ, kbAltShift},
      {"alt z", "\ez", kbAltZ, kbAltShift},
      {"alt space", "\e ", kbAltSpace, kbAltShift},
      {"alt enter", "\e\r", 0x1C00, kbAltShift},
      {"alt backspace", "\e\x7f", 0x0E00, kbAltShift},
      {"alt -", "\e-", 0x8200, kbAltShift},
      {"ctrl alt x", "\e\x18", kbAltX, kbAltShift | kbCtrlShift},
      // After silence: lone Esc; ESC [ and ESC O are Alt+[ and Alt+O
      {"lone esc", "\e", kbEsc, 0},
      {"alt [", "\e[", 0x1A00, kbAltShift},
      {"alt O", "\eO", kbAltO, kbAltShift | kbShift},
  };
  for (const auto& c : cases) {
    auto evs = Decode(c.bytes);
    // This has to be an ASSERT: the lines below index evs[0], which does not exist if the bytes
    // gave no event.
    ASSERT_EQ(evs.size(), 1u) << c.what << ": " << ShowAll(evs);
    EXPECT_EQ(evs[0].kind, InputEvent::Key) << c.what;
    EXPECT_EQ(evs[0].keyCode, c.code) << c.what << ": " << Show(evs[0]);
    EXPECT_EQ(evs[0].shift, c.shift) << c.what << ": " << Show(evs[0]);
  }
}

TEST(KeyDecoder, AltDigitsAndLetters) {
  const char digits[] = "1234567890";
  for (int i = 0; i < 10; ++i) {
    auto evs = Decode(std::string("\e") + digits[i]);
    ASSERT_EQ(evs.size(), 1u);
    // The high byte of a key code is the scan code, which rises by one along the digit row. That
    // is why 0 comes last in digits: it is the key after 9, so i = 9 gives kbAlt1 + 0x0900.
    EXPECT_EQ(evs[0].keyCode, kbAlt1 + (i << 8)) << digits[i];
    // A key pressed with Alt types nothing, so its character is zero.
    EXPECT_EQ(evs[0].ch, 0u);
  }
  // Letters and codes are paired by index, both in the order of the keyboard rows; a change to one
  // needs the same change to the other.
  const char letters[] = "qwertyuiopasdfghjklzxcvbnm";
  const uint16_t codes[] = {kbAltQ, kbAltW, kbAltE, kbAltR, kbAltT, kbAltY, kbAltU, kbAltI, kbAltO,
                            kbAltP, kbAltA, kbAltS, kbAltD, kbAltF, kbAltG, kbAltH, kbAltJ, kbAltK,
                            kbAltL, kbAltZ, kbAltX, kbAltC, kbAltV, kbAltB, kbAltN, kbAltM};
  for (int i = 0; i < 26; ++i) {
    auto evs = Decode(std::string("\e") + letters[i]);
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_EQ(evs[0].keyCode, codes[i]) << letters[i];
  }
}

// xterm by default sends Alt as the 8th bit of the character: a byte of its
// own outside UTF-8, the character U+0080 + c in UTF-8. Taken as Alt only where
// the terminal is known to do so; elsewhere the bytes are typed characters.
TEST(KeyDecoder, EightBitMetaWhereTheTerminalSendsIt) {
  // For Alt+x the arithmetic is 0x78 + 0x80 = 0xF8: the single byte F8 in an 8-bit charset, C3 B8
  // in UTF-8. With Ctrl as well, x is 0x18 and becomes 0x98, which is C2 98. The same bytes C3 B8
  // give the character U+00F8 once metaBytes is false, and the euro sign lies above U+00FF, so it
  // stays a character either way.
  struct Case {
    const char* what;
    bool utf8, metaBytes;
    std::string bytes;
    uint16_t code;
    char32_t ch;
    uint8_t shift;
  } cases[] = {
      {"utf-8 alt x", true, true, "\xC3\xB8", kbAltX, 0, kbAltShift},
      {"utf-8 alt g", true, true, "\xC3\xA7", kbAltG, 0, kbAltShift},
      {"utf-8 alt h", true, true, "\xC3\xA8", kbAltH, 0, kbAltShift},
      {"utf-8 alt 1", true, true, "\xC2\xB1", kbAlt1, 0, kbAltShift},
      {"utf-8 alt 0", true, true, "\xC2\xB0", kbAlt0, 0, kbAltShift},
      {"utf-8 alt X", true, true, "\xC3\x98", kbAltX, 0, kbAltShift | kbShift},
      {"utf-8 ctrl alt x", true, true, "\xC2\x98", kbAltX, 0, kbAltShift | kbCtrlShift},
      {"utf-8 beyond latin-1 stays a character", true, true, "\xE2\x82\xAC", 0, U'€', 0},
      {"utf-8 without meta bytes: a character", true, false, "\xC3\xB8", 0x00F8, U'ø', 0},
      {"8-bit alt x", false, true, "\xF8", kbAltX, 0, kbAltShift},
      {"8-bit alt 5", false, true, "\xB5", kbAlt5, 0, kbAltShift},
      {"8-bit without meta bytes: latin-1", false, false, "\xE9", 0x00E9, U'é', 0},
      {"8-bit after ESC: alt and the character", false, false, "\e\xE9", 0x00E9, U'é', kbAltShift},
      {"8-bit, ESC-prefixed alt still works", false, true, "\ex", kbAltX, 0, kbAltShift},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    // The charset is set before the first Feed, because it decides how the bytes above 0x7F are
    // read.
    d.SetCharset(c.utf8, c.metaBytes);
    std::vector<InputEvent> evs;
    d.Feed(c.bytes, evs);
    if (d.WaitMs() >= 0) d.Timeout(evs);
    ASSERT_EQ(evs.size(), 1u) << c.what << ": " << ShowAll(evs);
    EXPECT_EQ(evs[0].keyCode, c.code) << c.what << ": " << Show(evs[0]);
    EXPECT_EQ(evs[0].ch, c.ch) << c.what << ": " << Show(evs[0]);
    EXPECT_EQ(evs[0].shift, c.shift) << c.what << ": " << Show(evs[0]);
  }
}

// The code holds the scan code in its high byte and the character in its low byte: "a" is 0x1E61,
// scan code 1E and character 61, and "A" on the same key is 0x1E41. A character with no scan code
// here keeps a zero high byte, as é does with 0x00E9. Beyond one byte the code is 0, and only ch
// tells the character.
TEST(KeyDecoder, PrintableCharactersCarryScanCodeAndCharacter) {
  struct Case {
    std::string bytes;
    uint16_t code;
    char32_t ch;
  } cases[] = {
      // clang-format off
      {"0", 0x0B30, U'0'}, {"1", 0x0231, U'1'}, {"5", 0x0635, U'5'}, {"9", 0x0A39, U'9'},
      {"a", 0x1E61, U'a'}, {"A", 0x1E41, U'A'}, {"x", 0x2D78, U'x'}, {"!", 0x0221, U'!'},
      {"~", 0x297E, U'~'}, {"/", 0x352F, U'/'},
      {"é", 0x00E9, U'é'},          // two bytes
      {"€", 0, U'€'},               // three bytes, beyond one byte: read ch
      {"😀", 0, U'😀'},             // four bytes
  };
  // clang-format on
  for (const auto& c : cases) {
    auto evs = Decode(c.bytes);
    ASSERT_EQ(evs.size(), 1u) << c.bytes;
    EXPECT_EQ(evs[0].keyCode, c.code) << c.bytes;
    EXPECT_EQ(evs[0].ch, c.ch) << c.bytes;
  }
}

// A keypad in application mode (DECKPAM) sends ESC O and a letter for each
// key; the key types its character, as the same key does in numeric mode, so
// its digits play the game's keys.
TEST(KeyDecoder, ApplicationKeypadTypesTheCharacterOnItsKey) {
  const struct {
    const char* bytes;
    const char* typed;
  } cases[] = {
      // clang-format off
      {"\eOp", "0"}, {"\eOq", "1"}, {"\eOr", "2"}, {"\eOs", "3"}, {"\eOt", "4"},
      {"\eOu", "5"}, {"\eOv", "6"}, {"\eOw", "7"}, {"\eOx", "8"}, {"\eOy", "9"},
      {"\eOj", "*"}, {"\eOk", "+"}, {"\eOl", ","}, {"\eOm", "-"}, {"\eOn", "."},
      {"\eOo", "/"}, {"\eOX", "="},
      // clang-format on
  };
  for (const auto& c : cases) {
    const auto keypad = Decode(c.bytes), typed = Decode(c.typed);
    ASSERT_EQ(keypad.size(), 1u) << c.typed << ": " << ShowAll(keypad);
    ASSERT_EQ(typed.size(), 1u) << c.typed;
    // Comparing the text from Show covers the key code, character and shift state at once, so a
    // keypad key cannot differ from the ordinary key in any of them.
    EXPECT_EQ(Show(keypad[0]), Show(typed[0])) << "the keypad's " << c.typed;
  }
}

// Each bad sequence is followed by a good letter, which must survive. In "\xE2\x82" "e" the letter
// arrives where a third byte was due: the two bytes before it are dropped, but the letter itself
// is still typed.
TEST(KeyDecoder, MalformedUtf8IsDroppedNotTyped) {
  struct Case {
    std::string bytes;
    std::u32string want;
  } cases[] = {
      // clang-format off
      {"\xC0\xAF" "a", U"a"},          // overlong
      {"\xED\xA0\x80" "b", U"b"},      // surrogate
      {"\xFF" "c", U"c"},              // never a lead byte
      {"\x80" "d", U"d"},              // lone continuation
      {"\xE2\x82" "e", U"e"},          // cut short by an ASCII byte
      {"\xF4\x90\x80\x80" "f", U"f"},  // beyond U+10FFFF
  };
  // clang-format on
  for (const auto& c : cases) {
    std::u32string got;
    // The character of every event is appended, even a zero, so a stray key event or a replacement
    // character makes the string differ.
    for (const auto& e : Decode(c.bytes)) got += e.ch;
    EXPECT_EQ(got, c.want);
  }
}

TEST(KeyDecoder, LoneEscWaitsForSilence) {
  KeyDecoder d;
  std::vector<InputEvent> out;
  d.Feed("\e", out);
  // ESC may be the start of a longer sequence, so no event comes out until the silence has shown
  // that nothing follows.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.WaitMs(), KeyDecoder::kEscTimeoutMs);
  d.Timeout(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].keyCode, kbEsc);
  EXPECT_EQ(d.WaitMs(), -1);
  // Two presses of Esc, the second still pending.
  out.clear();
  // The second ESC settles the first, which is reported without a timeout. The second then waits
  // in its turn, hence one event here and two after Timeout.
  d.Feed("\e\e", out);
  ASSERT_EQ(out.size(), 1u);
  d.Timeout(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].keyCode, kbEsc);
}

// The z at the end of a case shows where the dropping stops: it is lost if too much is skipped,
// and joined by other events if too little is. In the paste, the cursor sequence in the middle
// yields no key, as only the closing \e[201~ ends it.
TEST(KeyDecoder, UnknownSequencesAndPastesAreDroppedWhole) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"device attributes reply", "\e[?1;2cz"},
      {"unknown ~ number", "\e[99~z"},
      {"unknown final", "\e[1;5Xz"},
      {"focus in", "\e[Iz"},
      {"paste", "\e[200~hello \e[A world\e[201~z"},
      {"overlong", "\e[" + std::string(200, '1') + "~z"},
      {"cut by control byte", "\e[1;\rz"},  // the control byte itself is a key
      {"unfinished at silence", "\e[1;"},
  };
  for (const auto& c : cases) {
    auto evs = Decode(c.bytes);
    std::string what = c.what;
    // A carriage return inside a sequence abandons the sequence but is not lost with it: it comes
    // out as Enter, and z is then typed as usual, so two events are due.
    if (what == "cut by control byte") {
      ASSERT_EQ(evs.size(), 2u) << ShowAll(evs);
      EXPECT_EQ(evs[0].keyCode, kbEnter);
      EXPECT_EQ(evs[1].ch, U'z');
    } else if (what == "unfinished at silence") {
      // Nothing follows this sequence, so the timeout in Decode has to discard it without
      // reporting its bytes as keys.
      EXPECT_TRUE(evs.empty()) << ShowAll(evs);
    } else {
      ASSERT_EQ(evs.size(), 1u) << what << ": " << ShowAll(evs);
      EXPECT_EQ(evs[0].ch, U'z') << what;
    }
  }
  // A new ESC cuts off a sequence in progress and starts the next one.
  auto evs = Decode("\e[1\e[A");
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].keyCode, kbUp);
}

TEST(KeyDecoder, PasteWithoutEndIsGivenUpAfterSilence) {
  KeyDecoder d;
  std::vector<InputEvent> out;
  d.Feed("\e[200~abc", out);
  EXPECT_EQ(d.WaitMs(), KeyDecoder::kPasteTimeoutMs);
  // The timeout ends the paste and abc stays dropped. Without it the decoder would still be
  // looking for the end marker and would swallow the x below as pasted text.
  d.Timeout(out);
  d.Feed("x", out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ch, U'x');
}

// want is the text from ShowAll, trailing "; " included; an empty one means that the report must
// give no event.
struct MouseCase {
  const char* what;
  std::string bytes;
  const char* want;
};

// Reports count columns and rows from 1 and events from 0, so 11;6 becomes 10,5. M marks a press
// and m a release, and 32 added to the button number marks motion. buttons is what is still held
// after the event: right is 2 and middle 4, so both give 6, and releasing the right one leaves 4.
// The older form after \e[M sends each value as a character 32 higher; 35 there means 3, a release
// that names no button.
TEST(KeyDecoder, MouseReports) {
  // clang-format off
  const MouseCase cases[] = {
      {"press", "\e[<0;11;6M", "press 10,5 buttons 1 shift 0; "},
      {"press drag release", "\e[<0;11;6M\e[<32;12;6M\e[<0;12;7m",
       "press 10,5 buttons 1 shift 0; move 11,5 buttons 1 shift 0; release 11,6 buttons 0 shift 0; "},
      {"right and middle", "\e[<2;1;1M\e[<1;2;1M\e[<2;2;1m",
       "press 0,0 buttons 2 shift 0; press 1,0 buttons 6 shift 0; release 1,0 buttons 4 shift 0; "},
      {"wheel", "\e[<64;5;5M\e[<65;5;5M", "wheelup 4,4 buttons 0 shift 0; wheeldown 4,4 buttons 0 shift 0; "},
      {"motion without button", "\e[<35;3;3M", "move 2,2 buttons 0 shift 0; "},
      {"ctrl click", "\e[<16;1;1M", "press 0,0 buttons 1 shift 4; "},
      {"shift click", "\e[<4;1;1M", "press 0,0 buttons 1 shift 3; "},
      {"large position", "\e[<0;300;200M", "press 299,199 buttons 1 shift 0; "},
      {"x10 press release", std::string("\e[M") + char(32) + char(32 + 11) + char(32 + 6) + "\e[M" +
                                char(35) + char(32 + 11) + char(32 + 6),
       "press 10,5 buttons 1 shift 0; release 10,5 buttons 0 shift 0; "},
      {"horizontal wheel dropped", "\e[<66;1;1M", ""},
      {"bad report dropped", "\e[<0;1M", ""},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(ShowAll(Decode(c.bytes)), c.want) << c.what;
}

// Whatever the reads cut, the events are the same as from one read.
TEST(KeyDecoder, BurstsSplitAtEveryByte) {
  // Mixes the kinds of input that a cut could damage: mouse reports, SS3, CSI and Linux console
  // keys, a two-byte character and an Alt digit. It ends in a plain q, so nothing is left pending
  // and no Timeout is needed in the runs below.
  std::string burst = "\e[<0;11;6M";
  for (int x = 12; x < 18; ++x) burst += "\e[<32;" + std::to_string(x) + ";6M";
  burst += "\e[<0;18;6m\eOP5\e[1;5Dé\e[<2;1;1M\e[<2;1;1m\e1\e[[Bq";
  const std::string want = ShowAll(Decode(burst));
  // want comes from the decoder itself, so the count is checked separately: 8 for the drag (a
  // press, moves to columns 12 to 17, a release), then F1, 5, Ctrl+Left, é, a right press and
  // release, Alt+1, F2 and q.
  ASSERT_EQ(Decode(burst).size(), 17u) << want;
  // Both ends are included, so an empty Feed before or after the burst must change nothing either.
  // Each cut gets a new decoder, so that one failure cannot carry over to the next.
  for (size_t cut = 0; cut <= burst.size(); ++cut) {
    KeyDecoder d;
    std::vector<InputEvent> out;
    d.Feed(std::string_view(burst).substr(0, cut), out);
    d.Feed(std::string_view(burst).substr(cut), out);
    EXPECT_EQ(ShowAll(out), want) << "cut at " << cut;
  }
  KeyDecoder d;
  std::vector<InputEvent> out;
  for (char c : burst) d.Feed(std::string_view(&c, 1), out);
  EXPECT_EQ(ShowAll(out), want) << "byte by byte";
}

// Random bytes never leave the decoder stuck: after silence it is idle and
// decodes the next key correctly.
TEST(KeyDecoder, RecoversFromRandomBytes) {
  // The fixed seed gives the same rounds on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  const std::string alphabet = "\e[O<;~0123456789MmABCDPZ\x7f\r\x80\xc3\xa9\xe2";
  for (int round = 0; round < 2000; ++round) {
    std::string junk;
    int n = int(rng() % 24);
    for (int i = 0; i < n; ++i) {
      // About three bytes in four come from the alphabet of sequence parts, so that the junk often
      // gets deep into a sequence; the rest may be any byte. n may be 0, which tests an untouched
      // decoder.
      junk += (rng() % 4) ? alphabet[rng() % alphabet.size()] : char(rng());
    }
    KeyDecoder d;
    std::vector<InputEvent> out;
    d.Feed(junk, out);
    if (d.WaitMs() >= 0) d.Timeout(out);
    // One Timeout has to be enough from any state, even inside a paste opened by chance; otherwise
    // the F2 below would be taken as part of the junk.
    ASSERT_EQ(d.WaitMs(), -1);
    // The junk may have produced events of its own, and only the one from the next key is to be
    // counted.
    out.clear();
    d.Feed("\eOQ", out);
    ASSERT_EQ(out.size(), 1u) << "after " << testing::PrintToString(junk);
    EXPECT_EQ(out[0].keyCode, kbF2);
  }
}

}  // namespace
