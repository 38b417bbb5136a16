// Message boxes: geometry, titles, buttons, verbatim text, the ending command,
// clean-up after the run, and the hook that tests answer boxes with.
#include "tui/msgbox.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/app_fixture.h"
#include "tui/window.h"

namespace {

using testsupport::AppTest;

// On 80 x 25 the desktop is rows 1..23: the 40 x 9 box is at columns 20..59,
// rows 8..16; its text at (23, 10), 34 x 4; its buttons on rows 14 and 15.
constexpr int kBoxX = 20, kBoxY = 8, kTextX = 23, kTextY = 10, kButtonY = 14;

// Fixture for boxes that really run. It starts the application before each test, and Run wraps the
// blocking MessageBox call with checks that nothing of the box is left behind.
class MessageBoxTest : public AppTest {
 protected:
  void SetUp() override { h.Start(); }
  // Runs a box; look runs while it is shown and pushes the input that ends it.
  uint16_t Run(std::string_view msg, uint16_t options, std::function<void()> look) {
    // look has to be queued before the call, because MessageBox does not return until the box has
    // ended. It also runs inside that call, so the lambdas can capture the test's locals by
    // reference.
    h.WhenIdle(std::move(look));
    const size_t before = Desktop->Subviews().size();
    const uint16_t result = MessageBox(msg, options);
    EXPECT_EQ(Desktop->Subviews().size(), before) << "the box must be gone after the run";
    // An action still queued means look never ran, and its expectations would have been skipped
    // without a failure.
    EXPECT_EQ(h.IdleActionsLeft(), 0u);
    return result;
  }
};

TEST_F(MessageBoxTest, ShowsTheTextVerbatimInACentredBox) {
  // The text up to "nor" is exactly 34 characters, so it fills the first row. The blank after it
  // is dropped at the break and "%d" opens the second row. The percent signs and tildes must come
  // out as typed, not as formats or hot key marks.
  const std::string msg = "100% sure: ~not~ a hot key, %s nor %d";
  Run(msg, mfError | mfOKButton, [&] {
    EXPECT_NE(h.Row(kBoxY).find("Error"), std::string::npos);
    // The frame's corners.
    EXPECT_EQ(h.Char(kBoxX, kBoxY), U'╔');
    EXPECT_EQ(h.Char(kBoxX + 39, kBoxY + 8), U'╝');
    EXPECT_EQ(h.Text(kTextX, kTextY, 34), "100% sure: ~not~ a hot key, %s nor");
    EXPECT_EQ(h.Text(kTextX, kTextY + 1, 34), "%d                                ");
    EXPECT_EQ(h.Attr(kTextX, kTextY), 0x70);
    // One "O~K~" button, centred: columns 35..44.
    EXPECT_EQ(h.Text(35, kButtonY, 10), "    OK   ▄");
    h.Key(kbEnter);
  });
}

TEST_F(MessageBoxTest, CentresTheLinesOfTheSettingsError) {
  // A leading \x03 centres its line and each \r ends one, so two in a row leave a blank row. The
  // 23 characters of the first line leave 11 of 34 columns, split 5 left and 6 right; the path's
  // 22 leave 6 and 6. A hex escape takes in every hex digit after it, so a line starting with a
  // digit or a to f would need the literal split after \x03.
  const std::string msg = "\x03Unable to save settings\r\r\x03/opt/velmor/VELMOR.SET";
  Run(msg, mfError | mfOKButton, [&] {
    EXPECT_EQ(h.Text(kTextX, kTextY, 34), "     Unable to save settings      ");
    EXPECT_EQ(h.Text(kTextX, kTextY + 1, 34), std::string(34, ' '));
    EXPECT_EQ(h.Text(kTextX, kTextY + 2, 34), "      /opt/velmor/VELMOR.SET      ");
    h.Key(kbEnter);
  });
}

struct TitleCase {
  uint16_t kind;
  const char* title;
  // GoogleTest finds this overload by argument type and prints the title for a failed case, not
  // the raw bytes of the struct.
  friend void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.title; }
};

class MessageBoxTitleTest : public MessageBoxTest, public testing::WithParamInterface<TitleCase> {};

TEST_P(MessageBoxTitleTest, NamesTheKind) {
  const TitleCase& c = GetParam();
  Run("text", c.kind | mfOKButton, [&] {
    const std::string top = h.Text(kBoxX, kBoxY, 40);
    // The blanks on both sides make the match exact: a box titled "Confirmation" would not pass
    // for "Confirm".
    EXPECT_NE(top.find(std::string(" ") + c.title + " "), std::string::npos) << top;
    h.Key(kbEsc);
  });
}

INSTANTIATE_TEST_SUITE_P(Kinds, MessageBoxTitleTest,
                         testing::Values(TitleCase{mfWarning, "Warning"},
                                         TitleCase{mfError, "Error"},
                                         TitleCase{mfInformation, "Information"},
                                         TitleCase{mfConfirmation, "Confirm"}));

struct LayoutCase {
  const char* name;
  uint16_t buttons;
  // Buttons are 10 columns wide with 2 between them, centred in the 40 columns from 20. Two take
  // 22, so they start at 20 + 9 = 29 and 41; three take 34 and start at 23, 35 and 47.
  std::vector<std::pair<int, std::string>> faces;  // screen column, face row text
  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class MessageBoxButtonsTest : public MessageBoxTest,
                              public testing::WithParamInterface<LayoutCase> {};

TEST_P(MessageBoxButtonsTest, SitInACentredRow) {
  const LayoutCase& c = GetParam();
  Run("Choose", mfConfirmation | c.buttons, [&] {
    // The face is the 8 columns after the button's first one; the tenth column holds the shadow
    // and is left out.
    for (const auto& [x, face] : c.faces) EXPECT_EQ(h.Text(x + 1, kButtonY, 8), face) << x;
    h.Key(kbEsc);
  });
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, MessageBoxButtonsTest,
    testing::Values(
        LayoutCase{"OK", mfOKButton, {{35, "   OK   "}}},
        LayoutCase{"OKCancel", mfOKCancel, {{29, "   OK   "}, {41, " Cancel "}}},
        LayoutCase{"YesNo", mfYesButton | mfNoButton, {{29, "  Yes   "}, {41, "   No   "}}},
        LayoutCase{"YesNoCancel", mfYesNoCancel,
                   {{23, "  Yes   "}, {35, "   No   "}, {47, " Cancel "}}}),
    [](const testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });
// clang-format on

struct AnswerCase {
  const char* name;
  uint16_t options;
  std::vector<uint16_t> keys;  // codes; a code below 0x100 is typed as that character
  uint16_t expected;
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class MessageBoxAnswerTest : public MessageBoxTest,
                             public testing::WithParamInterface<AnswerCase> {};

TEST_P(MessageBoxAnswerTest, ReturnsTheEndingCommand) {
  const AnswerCase& c = GetParam();
  EXPECT_EQ(Run("Sure?", c.options,
                [&] {
                  // The keys are all pushed in one idle action, so the last one must end the box:
                  // nothing else is queued to do it.
                  for (uint16_t k : c.keys) {
                    // 'n' is 0x6E and goes in as text, while the kb codes used here have to be
                    // 0x100 or above to be sent as keys.
                    if (k < 0x100)
                      h.Text(std::string(1, char(k)));
                    else
                      h.Key(k);
                  }
                }),
            c.expected);
}

// Esc gives cmCancel even in a box that has only an OK button. Two Tabs go from Yes past No to
// Cancel, and Enter then presses Cancel, so the default follows the focus. In the last case a
// working hot key 'c' would end the box with cmCancel; cmOK shows that it was ignored and that
// Enter pressed OK.
INSTANTIATE_TEST_SUITE_P(
    Keys, MessageBoxAnswerTest,
    testing::Values(
        AnswerCase{"EnterOnOK", mfError | mfOKButton, {kbEnter}, cmOK},
        AnswerCase{"EscOnOK", mfError | mfOKButton, {kbEsc}, cmCancel},
        AnswerCase{"EnterPressesTheFirstButton", mfYesNoCancel, {kbEnter}, cmYes},
        AnswerCase{"HotKeyAlone", mfYesNoCancel, {'n'}, cmNo},
        AnswerCase{"AltHotKey", mfYesNoCancel, {kbAltY}, cmYes},
        AnswerCase{"TabMovesTheDefault", mfYesNoCancel, {kbTab, kbTab, kbEnter}, cmCancel},
        AnswerCase{"SpaceOnFocusedButton", mfOKCancel, {kbTab, ' '}, cmCancel},
        AnswerCase{"CancelHasNoHotKey", mfOKCancel, {'c', kbEnter}, cmOK}),
    [](const testing::TestParamInfo<AnswerCase>& i) { return std::string(i.param.name); });

TEST_F(MessageBoxTest, ClickOnAButtonOrTheCloseIcon) {
  // Column 39 lies inside the middle button, No, which covers columns 35 to 44.
  EXPECT_EQ(Run("Click", mfYesNoCancel, [&] { h.Click(35 + 4, kButtonY); }), cmNo);
  EXPECT_EQ(Run("Close", mfYesNoCancel, [&] { h.Click(kBoxX + 3, kBoxY); }), cmCancel);
}

TEST_F(MessageBoxTest, HookAnswersInsteadOfTheBox) {
  std::vector<std::pair<std::string, uint16_t>> seen;
  SetMessageBoxHook([&](std::string_view msg, uint16_t options) {
    // msg is only a view of the caller's text, so a copy is kept for the checks after the call.
    seen.emplace_back(std::string(msg), options);
    return cmYes;
  });
  // Comparing whole screen dumps shows that a hooked call leaves no trace of a box.
  const std::string before = h.Screen().Dump();
  EXPECT_EQ(MessageBox("Asked", mfConfirmation | mfYesButton), cmYes);
  EXPECT_EQ(h.Screen().Dump(), before);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "Asked");
  EXPECT_EQ(seen[0].second, mfConfirmation | mfYesButton);

  // An empty function takes the hook out, so the next call runs a real box and seen stays at one
  // entry.
  SetMessageBoxHook({});
  EXPECT_EQ(Run("Real", mfOKButton, [&] { h.Key(kbEnter); }), cmOK);
  EXPECT_EQ(seen.size(), 1u);
}

TEST(MessageBoxWithoutApplication, ShowsNothingAndCancels) {
  // The harness is built but Start is not called, so no application exists. The call must return
  // by itself, since no input is queued to end a box.
  testsupport::AppHarness h;
  EXPECT_EQ(MessageBox("Nobody to show it", mfError | mfOKButton), cmCancel);
}

}  // namespace
