// Static-text layout, FormatStr and the parameter text.
#include "tui/statictext.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/app_fixture.h"
#include "tui/dialog.h"

namespace {

// One layout and its exact result: the rows are padded with blanks to the width, and there are as
// many of them as the height, even where the text is shorter.
struct LayoutCase {
  const char* name;
  std::string text;
  int width, height;
  std::vector<std::string> rows;
  // GoogleTest finds this friend through the argument's type and prints the case's name in place
  // of its raw bytes.
  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class StaticTextLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(StaticTextLayout, GivesTheRows) {
  const LayoutCase& c = GetParam();
  // Whole vectors are compared, so a missing row or a missing trailing blank fails as well as a
  // wrong word.
  EXPECT_EQ(StaticTextRows(c.text, c.width, c.height), c.rows);
}

// At width 36 the first row ends after 32 characters, because a blank and "then" would need 37.
// The second row fills all 36 columns exactly.
const std::string kHelp =
    "Chose \"Start game\". Listen well, then play the same melody, using the mouse or the "
    "numerical keys.";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, StaticTextLayout,
    testing::Values(
        LayoutCase{"HelpTextFillsThreeRows", kHelp, 36, 3,
                   {"Chose \"Start game\". Listen well,    ",
                    "then play the same melody, using the",
                    "mouse or the numerical keys.        "}},
        LayoutCase{"BreaksAtLastBlankThatFits", "one two three", 9, 2, {"one two  ", "three    "}},
        LayoutCase{"WordEndingOnTheLastColumnStays", "abcd efgh", 4, 2, {"abcd", "efgh"}},
        LayoutCase{"LongWordIsCut", "abcdefghij", 4, 3, {"abcd", "efgh", "ij  "}},
        LayoutCase{"LongWordAfterShortOneStartsANewRow", "ab cdefghijk", 5, 3,
                   {"ab   ", "cdefg", "hijk "}},
        LayoutCase{"BlanksAtContinuedRowSkipped", "aaa    bbb", 5, 2, {"aaa  ", "bbb  "}},
        LayoutCase{"BlanksAtLineStartKept", "  ab\r  cd", 6, 2, {"  ab  ", "  cd  "}},
        LayoutCase{"CarriageReturnEndsLine", "ab\rcd", 4, 2, {"ab  ", "cd  "}},
        LayoutCase{"LineFeedAfterReturnSkipped", "ab\r\ncd", 4, 2, {"ab  ", "cd  "}},
        LayoutCase{"EmptyLineBetweenReturns", "ab\r\rcd", 4, 3, {"ab  ", "    ", "cd  "}},
        LayoutCase{"CentredEvenRemainder", "\x03" "ab", 6, 1, {"  ab  "}},
        LayoutCase{"CentredOddRemainderLeansLeft", "\x03" "ab", 7, 1, {"  ab   "}},
        LayoutCase{"CentringHoldsForWrappedRowsUntilReturn", "\x03" "aa bb\rcc", 4, 3,
                   {" aa ", " bb ", "cc  "}},
        LayoutCase{"CentringMarkAfterReturn", "left\r\x03mid", 9, 2, {"left     ", "   mid   "}},
        LayoutCase{"FullWidthCentredLine", "\x03" "abcd", 4, 1, {"abcd"}},
        LayoutCase{"LinesBeyondHeightDropped", "a\rb\rc\rd", 2, 2, {"a ", "b "}},
        LayoutCase{"WrappedRowsBeyondHeightDropped", "aa bb cc dd", 2, 3, {"aa", "bb", "cc"}},
        LayoutCase{"EmptyTextIsBlank", "", 3, 2, {"   ", "   "}},
        LayoutCase{"TildeAndPercentShownAsTheyAre", "100% ~ok~", 10, 1, {"100% ~ok~ "}},
        LayoutCase{"SaveErrorMessage",
                   "\x03Unable to save settings\r\r\x03/home/user/games/VELMOR.SET", 34, 4,
                   {"     Unable to save settings      ", std::string(34, ' '),
                    "   /home/user/games/VELMOR.SET    ", std::string(34, ' ')}},
        LayoutCase{"WidthCountsCharactersNotBytes", "\x03\u00e9t\u00e9 \u00e0 Paris", 7, 2,
                   {" \u00e9t\u00e9 \u00e0 ", " Paris "}},
        LayoutCase{"NarrowLabel", "Number of keys", 8, 2, {"Number  ", "of keys "}}),
    [](const testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST(StaticTextLayoutSize, ZeroSizeGivesNoCells) {
  EXPECT_TRUE(StaticTextRows("abc", 5, 0).empty());
  // A width of zero still gives one string per row, each empty. The layout has to finish although
  // no character ever fits.
  EXPECT_EQ(StaticTextRows("abc", 0, 2), (std::vector<std::string>{"", ""}));
}

// The count is kept apart from the parameters because FormatStr gets a bare pointer and cannot
// tell how many there are.
struct FormatCase {
  const char* format;
  std::vector<intptr_t> params;
  int count;
  std::string expected;
  friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << '"' << c.format << '"'; }
};

class FormatStrTest : public testing::TestWithParam<FormatCase> {};

// These strings live at namespace scope because the cases below hold their addresses until the
// tests run.
const std::string kName = "Velmor";
const std::string kEmpty;
// A %s parameter is the address of a std::string, not of its characters. The string must outlive
// the case, so a temporary must not be passed here.
intptr_t Str(const std::string& s) { return reinterpret_cast<intptr_t>(&s); }

TEST_P(FormatStrTest, Fills) {
  const FormatCase& c = GetParam();
  // A case without parameters passes a null pointer, so a count of 0 must keep FormatStr from
  // reading the array.
  EXPECT_EQ(FormatStr(c.format, c.params.empty() ? nullptr : c.params.data(), c.count),
            c.expected);
}

// A null %s parameter gives no text, and so does a placeholder beyond the count: "a%sb%dc" with
// one parameter becomes "aVelmorbc". What is not %s, %d or %% stays as written, including a lone
// percent sign.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, FormatStrTest,
    testing::Values(FormatCase{"plain text", {}, 0, "plain text"},
                    FormatCase{"\x03%s", {Str(kName)}, 1, "\x03Velmor"},
                    FormatCase{"%s has %d keys", {Str(kName), 10}, 2, "Velmor has 10 keys"},
                    FormatCase{"%d|%d", {-7, 0}, 2, "-7|0"},
                    FormatCase{"100%%", {}, 0, "100%"},
                    FormatCase{"[%s]", {Str(kEmpty)}, 1, "[]"},
                    FormatCase{"[%s]", {0}, 1, "[]"},
                    FormatCase{"%x %5d 50% %", {}, 0, "%x %5d 50% %"},
                    FormatCase{"a%sb%dc", {Str(kName)}, 1, "aVelmorbc"},
                    FormatCase{"a%sb", {}, 0, "ab"}));

TEST(FormatStrParams, ReadsFromAPointerRecordLikeATextLine) {
  // A text line keeps its buffer and a pointer to it; the record is that pointer.
  std::string buffer = "Your turn ...";
  const std::string* textPtr = &buffer;
  // The address of textPtr serves as a parameter array of one element, the same shape as the
  // vectors in the cases above.
  EXPECT_EQ(FormatStr("\x03%s", &textPtr, 1), "\x03Your turn ...");
  // The assignment changes the string in place and its address stays the same, so the next call
  // finds the new text through the unchanged pointer.
  buffer = "Listen";
  EXPECT_EQ(FormatStr("\x03%s", &textPtr, 1), "\x03Listen");
}

class StaticTextViewTest : public testsupport::AppTest {
 protected:
  void SetUp() override {
    h.Start();
    dialog = new TDialog(TRect(5, 2, 45, 12), "Texts");
    Desktop->Insert(dialog);
  }
  // Shown (flushed) text of n cells of a view's row.
  std::string Shown(const TView* v, int y, int n) {
    const TPoint p = v->MakeGlobal({0, int16_t(y)});
    std::string s;
    // The row is converted cell by cell, so n counts screen cells and not the bytes of the result.
    for (int x = 0; x < n; ++x) s += platform::ToUtf8(h.ShownAt(p.x + x, p.y).ch);
    return s;
  }
  TDialog* dialog = nullptr;
};

TEST_F(StaticTextViewTest, DrawsItsRowsInTheStaticTextColour) {
  // The literal is split after \x03 because a hex escape takes all the hex digits that follow, and
  // "a" and "b" would become part of it. In eight columns "ab cd" leaves three blanks, one on the
  // left and two on the right.
  auto* text = new TStaticText(TRect(2, 2, 10, 5), "\x03"
                                                   "ab cd efgh ijklmnop");
  dialog->Insert(text);
  EXPECT_EQ(Shown(text, 0, 8), " ab cd  ");
  EXPECT_EQ(Shown(text, 1, 8), "  efgh  ");
  EXPECT_EQ(Shown(text, 2, 8), "ijklmnop");
  const TPoint p = text->MakeGlobal({0, 0});
  // The blanks around the centred words are checked too: the view colours its whole area, not just
  // the text.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(h.Attr(p.x + x, p.y + y), 0x70) << x << "," << y;
}

TEST_F(StaticTextViewTest, EmptyTextIsABlankBackground) {
  auto* text = new TStaticText(TRect(1, 1, 39, 9), "");
  dialog->Insert(text);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(Shown(text, y, 38), std::string(38, ' '));
}

TEST_F(StaticTextViewTest, ParamTextShowsItsRecordAtOnce) {
  // Laid out as a text line keeps it: a buffer and a pointer to it.
  std::string buffer = "Listen carefully ...";
  std::string* textPtr = &buffer;
  auto* line = new TParamText(TRect(1, 1, 39, 2), "\x03%s", 1);
  dialog->Insert(line);
  EXPECT_EQ(line->ParamCount, 1);
  EXPECT_EQ(line->DataSize(), sizeof(void*));
  // Until a record is set, the %s has nothing to show and the line is blank.
  EXPECT_EQ(Shown(line, 0, 38), std::string(38, ' '));
  // The view keeps the address it is given, as the ParamList check shows, and does not copy the
  // record. Both textPtr and buffer must therefore live as long as the line may be drawn.
  line->SetData(&textPtr);
  EXPECT_EQ(line->ParamList, static_cast<void*>(&textPtr));
  EXPECT_EQ(line->GetText(), "\x03Listen carefully ...");
  EXPECT_EQ(Shown(line, 0, 38), "         Listen carefully ...         ");
  buffer = "Your turn ...";
  // Changing the buffer draws nothing by itself; DrawView formats the text again from the same
  // record. The 13 characters leave 25 blanks in 38 columns, 12 on the left and 13 on the right.
  line->DrawView();
  EXPECT_EQ(Shown(line, 0, 38), "            Your turn ...             ");
}

TEST_F(StaticTextViewTest, ParamTextTakesItsShareOfTheDialogsRecord) {
  const std::string name = "Velmor";
  // The record has one pointer-sized slot for each parameter, in the order of the placeholders.
  // The number is an intptr_t for that reason: a plain int could leave part of its slot unset.
  struct {
    const std::string* name;
    intptr_t keys;
  } rec{&name, 8};
  auto* line = new TParamText(TRect(1, 1, 39, 2), "%s: %d keys", 2);
  dialog->Insert(line);
  EXPECT_EQ(line->DataSize(), 2 * sizeof(void*));
  // The dialog hands its record on to the views in it, so the line is filled without a call of its
  // own. The counter to this is DataSize, which must match the two slots of rec.
  dialog->SetData(&rec);
  EXPECT_EQ(Shown(line, 0, 15), "Velmor: 8 keys ");
}

}  // namespace
