// Scripted input: order, discard, resize and the on-empty hook.
#include "platform/doubles/scripted_input.h"

#include <gtest/gtest.h>

#include "platform/doubles/memory_screen.h"
#include "tui/event.h"

namespace {

using platform::InputEvent;
using platform::ScriptedInput;

TEST(ScriptedInput, DeliversInOrderAndNeverWaits) {
  ScriptedInput in;
  in.PushKey(kbF1);
  in.PushText("5é");
  // One click queues two events, a press and a release, so the three pushes here take five reads
  // to drain.
  in.PushClick(3, 4);
  InputEvent ev;
  ASSERT_TRUE(in.Read(ev, -1));
  EXPECT_EQ(ev.keyCode, kbF1);
  EXPECT_EQ(ev.ch, 0u);
  ASSERT_TRUE(in.Read(ev, -1));
  // The low byte, 0x35, is the ASCII code of '5'; typed text thus carries a key code as well as
  // the character.
  EXPECT_EQ(ev.keyCode, 0x0635);
  EXPECT_EQ(ev.ch, U'5');
  ASSERT_TRUE(in.Read(ev, -1));
  // Text is split by character, not by byte: the two UTF-8 bytes of this letter arrive as one
  // event.
  EXPECT_EQ(ev.ch, U'é');
  ASSERT_TRUE(in.Read(ev, -1));
  EXPECT_EQ(ev.action, InputEvent::Press);
  EXPECT_EQ(ev.buttons, 1);
  EXPECT_EQ(ev.x, 3);
  ASSERT_TRUE(in.Read(ev, -1));
  EXPECT_EQ(ev.action, InputEvent::Release);
  EXPECT_EQ(ev.buttons, 0);
  EXPECT_FALSE(in.Read(ev, -1));  // empty: false at once even without a limit
  EXPECT_EQ(in.EmptyReads(), 1);
}

TEST(ScriptedInput, DiscardKeepsResizeAndQuit) {
  ScriptedInput in;
  platform::MemoryScreen screen(80, 25);
  in.PushKey(kbEnter);
  in.PushResize(&screen, 100, 30);
  in.PushMouse(InputEvent::Press, 1, 1, 1);
  in.PushQuit();
  in.Discard();
  EXPECT_EQ(in.Pending(), 2u);
  EXPECT_EQ(screen.Width(), 80);  // the new size comes with the event
  InputEvent ev;
  ASSERT_TRUE(in.Read(ev, 0));
  EXPECT_EQ(ev.kind, InputEvent::Resize);
  // Read itself resizes the screen given by pointer, so the screen has to live until its event is
  // read.
  EXPECT_EQ(screen.Width(), 100);
  EXPECT_EQ(screen.Height(), 30);
  ASSERT_TRUE(in.Read(ev, 0));
  EXPECT_EQ(ev.kind, InputEvent::Quit);
}

TEST(ScriptedInput, OnEmptyHookMayFeedMore) {
  ScriptedInput in;
  in.SetOnEmpty([](ScriptedInput& s) { s.PushQuit(); });
  InputEvent ev;
  // The hook runs inside Read, which then delivers what it pushed in the same call instead of
  // returning false.
  ASSERT_TRUE(in.Read(ev, -1));
  EXPECT_EQ(ev.kind, InputEvent::Quit);
}

}  // namespace
