// The keyboard buffer: 15 keystrokes and clicks at most (more where the
// program makes room), the rest dropped whole; resizes and quit requests never.
#include "platform/typeahead.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keydecoder.h"

namespace {

using platform::InputEvent;
using platform::TypeAhead;

InputEvent Mouse(InputEvent::MouseAction action, uint8_t buttons) {
  InputEvent ev;
  ev.kind = InputEvent::Mouse;
  ev.action = action;
  ev.buttons = buttons;
  return ev;
}

InputEvent Kind(InputEvent::Kind kind) {
  InputEvent ev;
  ev.kind = kind;
  return ev;
}

// What the buffer gives back, one letter an item: k key, p press, m move,
// r release, z resize, q quit.
std::string Drain(TypeAhead& t) {
  std::string s;
  InputEvent ev;
  while (t.Pop(ev)) {
    if (ev.kind == InputEvent::Key) s += 'k';
    if (ev.kind == InputEvent::Resize) s += 'z';
    if (ev.kind == InputEvent::Quit) s += 'q';
    if (ev.kind == InputEvent::Mouse)
      s += ev.action == InputEvent::Press ? 'p' : ev.action == InputEvent::Move ? 'm'
                                                                                : 'r';
  }
  return s;
}

void Fill(TypeAhead& t, size_t keys) {
  for (size_t i = 0; i < keys; ++i) t.Push(platform::CharEvent(U'3'));
}

// A player's answer typed ahead: the room the program makes for it, and the
// standing 15 again after it, never less.
TEST(TypeAhead, MakesRoomForAnAnswerAndThenHoldsFifteenAgain) {
  TypeAhead t;
  t.SetRoom(26);
  Fill(t, 30);
  EXPECT_EQ(t.Counted(), 26u);
  EXPECT_EQ(t.Dropped(), 4u);
  t.SetRoom(0);  // what waits stays, nothing more comes in
  EXPECT_EQ(t.Room(), TypeAhead::kLimit);
  Fill(t, 1);
  EXPECT_EQ(t.Counted(), 26u);
  EXPECT_EQ(Drain(t), std::string(26, 'k'));
  Fill(t, 20);
  EXPECT_EQ(t.Counted(), 15u);
  t.SetRoom(3);
  EXPECT_EQ(t.Room(), TypeAhead::kLimit);
}

TEST(TypeAhead, HoldsFifteenKeystrokesAndDropsTheRest) {
  TypeAhead t;
  Fill(t, 20);
  EXPECT_EQ(t.Counted(), 15u);
  EXPECT_EQ(t.Dropped(), 5u);
  InputEvent ev;
  ASSERT_TRUE(t.Pop(ev));
  Fill(t, 2);  // room for one again
  EXPECT_EQ(Drain(t), std::string(15, 'k'));
  EXPECT_EQ(t.Dropped(), 6u);
}

TEST(TypeAhead, AClickIsKeptOrDroppedWhole) {
  TypeAhead t;
  Fill(t, 14);
  // The fifteenth is a drag: its moves and release come along although the
  // buffer is full by then; the next click is dropped with all its reports.
  // clang-format off
  for (auto [action, buttons] : {std::pair{InputEvent::Press, 1}, {InputEvent::Move, 1},
                                 {InputEvent::Release, 0}, {InputEvent::Press, 1},
                                 {InputEvent::Move, 1}, {InputEvent::Release, 0}})
    t.Push(Mouse(action, uint8_t(buttons)));
  // clang-format on
  EXPECT_EQ(Drain(t), std::string(14, 'k') + "pmr");
  // With room again, clicks are kept.
  t.Push(Mouse(InputEvent::Press, 1));
  t.Push(Mouse(InputEvent::Release, 0));
  EXPECT_EQ(Drain(t), "pr");
}

TEST(TypeAhead, ResizesAndQuitsAreNeverDropped) {
  TypeAhead t;
  Fill(t, 15);
  t.Push(Kind(InputEvent::Resize));
  t.Push(Kind(InputEvent::Quit));
  EXPECT_TRUE(t.HasResize());
  t.DropInput();
  EXPECT_EQ(t.Counted(), 0u);
  Fill(t, 1);
  EXPECT_EQ(Drain(t), "zqk");
}

}  // namespace
