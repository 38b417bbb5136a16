// Groups: event routing through the phases, positional events and first
// clicks, focus order, insertion, removal, data transfer and modal runs.
#include "tui/group.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/app_fixture.h"
#include "tui/window.h"

namespace {

using testsupport::AppTest;

// A view that notes every event it is given (with the owner's phase) and
// optionally takes it.
class Probe : public TView {
 public:
  // All probes of a test share one log, so the order of its entries is the order of delivery
  // across views. The log is held by reference and has to outlive the probe.
  Probe(const TRect& r, std::string name, std::vector<std::string>& log, uint16_t options = 0)
      : TView(r), name_(std::move(name)), log_(log) {
    // Added to the options the base constructor set, which stay in force.
    Options |= options;
  }
  void HandleEvent(TEvent& event) override {
    // The base handler runs first because it is the one that selects a view on a click. If it
    // consumes that click, the event comes back as evNothing and is logged as "swallowed".
    TView::HandleEvent(event);
    if (event.What == evNothing) {
      log_.push_back(name_ + ":swallowed");
      return;
    }
    // The phase belongs to the owner, so a probe can only handle events while it is inserted.
    // Whatever is neither pre nor post reads as "focused", which is why mouse events and
    // broadcasts are logged with that word too.
    const char* phase = Owner->Phase == phPreProcess    ? "pre"
                        : Owner->Phase == phPostProcess ? "post"
                                                        : "focused";
    log_.push_back(name_ + ":" + phase);
    if (takes) ClearEvent(event);
  }
  // When set, the probe clears the event after logging it, so the view that takes an event is
  // still the last entry in the log.
  bool takes = false;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

TEvent KeyDown(uint16_t code) {
  TEvent e;
  e.What = evKeyDown;
  e.keyDown.keyCode = code;
  return e;
}

// Takes screen coordinates, as the application would deliver them. With the group at (10, 5),
// MouseDown(11, 6) lands on local column 1, row 1.
TEvent MouseDown(int x, int y) {
  TEvent e;
  e.What = evMouseDown;
  e.mouse.where = {int16_t(x), int16_t(y)};
  e.mouse.buttons = mbLeftButton;
  return e;
}

// One empty 40 x 10 group inside a running application. The tests hand events straight to
// group->HandleEvent, so nothing but the group's own routing decides what reaches the log.
class GroupTest : public AppTest {
 protected:
  void SetUp() override {
    h.Start();
    group = new TGroup(TRect(10, 5, 50, 15));
    h.App().Insert(group);
  }
  // Insertion order matters to the callers: a view added later lies in front of the earlier ones,
  // comes later in the pre- and post-process order and later in the Tab order.
  Probe* Add(const TRect& r, const char* name, uint16_t options = 0) {
    auto* p = new Probe(r, name, log, options);
    group->Insert(p);
    return p;
  }
  TGroup* group = nullptr;
  std::vector<std::string> log;
};

// The view "both" has both options and so sees an untaken key twice, while "plain" has neither
// option nor the focus and must not appear at all.
TEST_F(GroupTest, FocusedEventsGoThroughPreFocusedAndPostPhases) {
  Add(TRect(0, 0, 5, 1), "pre", ofPreProcess);
  Add(TRect(0, 1, 5, 2), "post", ofPostProcess);
  Probe* both = Add(TRect(0, 2, 5, 3), "both", ofPreProcess | ofPostProcess);
  // The only selectable view here, so inserting it makes it current even though "plain" is added
  // in front of it.
  Probe* cur = Add(TRect(0, 3, 5, 4), "current", ofSelectable);
  Add(TRect(0, 4, 5, 5), "plain");
  ASSERT_EQ(group->Current, cur);

  struct Case {
    bool currentTakes;
    std::vector<std::string> want;
  } cases[] = {
      {false, {"pre:pre", "both:pre", "current:focused", "post:post", "both:post"}},
      // Taken by the current view: the post-process phase never sees it.
      {true, {"pre:pre", "both:pre", "current:focused"}},
  };
  for (const auto& c : cases) {
    log.clear();
    cur->takes = c.currentTakes;
    TEvent e = KeyDown(kbF5);
    group->HandleEvent(e);
    EXPECT_EQ(log, c.want) << "current takes: " << c.currentTakes;
    // The phase has to be back at phFocused after each dispatch, also when the current view took
    // the event halfway through.
    EXPECT_EQ(group->Phase, phFocused);
  }

  // A pre-processor that takes the key stops it before the current view.
  log.clear();
  // The last case left this set. Clearing it makes sure that only "both" can stop the key.
  cur->takes = false;
  both->takes = true;
  TEvent e = KeyDown(kbF5);
  group->HandleEvent(e);
  EXPECT_EQ(log, (std::vector<std::string>{"pre:pre", "both:pre"}));
  EXPECT_EQ(e.What, evNothing);
}

// Two different reasons to be passed over: "off" is disabled, "nokeys" has an event mask without
// key events. Both are pre-processors like "on", so without these checks they would be logged
// before it.
TEST_F(GroupTest, DisabledViewsAndMaskedClassesAreSkipped) {
  Probe* off = Add(TRect(0, 0, 5, 1), "off", ofPreProcess);
  Probe* nokeys = Add(TRect(0, 1, 5, 2), "nokeys", ofPreProcess);
  Add(TRect(0, 2, 5, 3), "on", ofPreProcess);
  off->SetState(sfDisabled, true);
  // Replaces the whole mask, so a key press no longer matches it.
  nokeys->EventMask = evCommand;
  TEvent e = KeyDown(kbF5);
  group->HandleEvent(e);
  EXPECT_EQ(log, (std::vector<std::string>{"on:pre"}));

  // Broadcasts reach every view, the disabled one too, unless one takes it.
  log.clear();
  nokeys->EventMask = evBroadcast;
  // Widens the mask where the line above replaces it. "on" keeps its default mask and is missing
  // from the expected log, so a broadcast is filtered by the mask even though the disabled state
  // does not stop it.
  off->EventMask |= evBroadcast;
  TEvent b;
  b.What = evBroadcast;
  b.message.command = 999;
  group->HandleEvent(b);
  EXPECT_EQ(log, (std::vector<std::string>{"off:focused", "nokeys:focused"}));
}

// On local columns, "back" covers 0 to 9, "front" 5 to 14 and "hidden" 0 to 19 on top of both.
// Screen x 17 is column 7, where both visible views lie and the later one wins. Screen x 30 is
// column 20, past all three, so nothing is logged.
TEST_F(GroupTest, MouseGoesToTheFrontmostViewUnderIt) {
  Add(TRect(0, 0, 10, 5), "back");
  Add(TRect(5, 0, 15, 5), "front");
  Probe* hidden = Add(TRect(0, 0, 20, 5), "hidden");
  hidden->Hide();
  for (auto [x, want] : {std::pair{12, "back:focused"}, {17, "front:focused"}, {30, ""}}) {
    log.clear();
    TEvent e = MouseDown(x, 6);  // group at (10, 5): x 12 is local column 2
    group->HandleEvent(e);
    EXPECT_EQ(log.empty() ? "" : log[0], std::string(want)) << "x " << x;
  }
}

// "c" is inserted last and starts as the current view, so the first click on "a" really has to
// change the selection. The cases build on each other and must run in this order: the second one
// depends on "a" having been selected by the first.
TEST_F(GroupTest, AClickSelectsAndIsSwallowedUnlessFirstClick) {
  Probe* a = Add(TRect(0, 0, 5, 1), "a", ofSelectable);
  Probe* b = Add(TRect(0, 1, 5, 2), "b", ofSelectable | ofFirstClick);
  Add(TRect(0, 2, 5, 3), "c", ofSelectable);
  struct Case {
    Probe* target;
    int y;
    std::string want;
  } cases[] = {
      {a, 5, "a:swallowed"},  // selects a, nothing more
      {a, 5, "a:focused"},    // already selected: the click goes through
      {b, 6, "b:focused"},    // selects b and goes through
  };
  for (const auto& c : cases) {
    log.clear();
    // Screen column 11 is local column 1, inside all three views. Rows 5 and 6 are local rows 0
    // and 1, the places of "a" and "b".
    TEvent e = MouseDown(11, c.y);
    group->HandleEvent(e);
    EXPECT_EQ(group->Current, c.target);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], c.want);
  }
  EXPECT_TRUE(b->GetState(sfSelected | sfFocused));
  EXPECT_FALSE(a->GetState(sfSelected));
}

// The walk starts at "c", so the first forward step wraps to "a". It ends on "a" again, and the
// first backward step therefore wraps to "c". The text views and the disabled "off" are stepped
// over in both directions.
TEST_F(GroupTest, InsertMakesTheFrontmostSelectableCurrentAndTabFollowsInsertionOrder) {
  Probe* a = Add(TRect(0, 0, 5, 1), "a", ofSelectable);
  Add(TRect(0, 1, 5, 2), "text");  // not selectable
  Probe* b = Add(TRect(0, 2, 5, 3), "b", ofSelectable);
  Probe* off = Add(TRect(0, 3, 5, 4), "off", ofSelectable);
  off->SetState(sfDisabled, true);
  Probe* c = Add(TRect(0, 4, 5, 5), "c", ofSelectable);
  Add(TRect(0, 5, 5, 6), "late text");
  EXPECT_EQ(group->Current, c);

  std::vector<TView*> forward, backward;
  for (int i = 0; i < 4; ++i) {
    group->SelectNext(false);
    forward.push_back(group->Current);
  }
  for (int i = 0; i < 4; ++i) {
    group->SelectNext(true);
    backward.push_back(group->Current);
  }
  EXPECT_EQ(forward, (std::vector<TView*>{a, b, c, a}));
  EXPECT_EQ(backward, (std::vector<TView*>{c, b, a, c}));
  EXPECT_TRUE(c->GetState(sfFocused));
  EXPECT_FALSE(a->GetState(sfFocused) || a->GetState(sfSelected));
}

// Centring replaces the origin and keeps the size: (40 - 10) / 2 = 15 and (10 - 4) / 2 = 3, which
// gives columns 15 to 25 and rows 3 to 7.
TEST_F(GroupTest, InsertCentresRemovingTheCurrentResetsItAndDestroyingFreesEachOnce) {
  auto* centred = new Probe(TRect(0, 0, 10, 4), "centred", log, ofCentered | ofSelectable);
  group->Insert(centred);
  EXPECT_EQ(centred->GetBounds(), TRect(15, 3, 25, 7));  // in a 40 x 10 group
  Probe* back = Add(TRect(0, 0, 5, 1), "back", ofSelectable);
  EXPECT_EQ(group->Current, back);

  // Delete hands the view over to the caller instead of destroying it. Holding the result in
  // "removed" keeps "back" alive for the checks below, which still use the raw pointer.
  std::unique_ptr<TView> removed = group->Delete(back);
  EXPECT_EQ(removed.get(), back);
  EXPECT_EQ(back->Owner, nullptr);
  EXPECT_EQ(group->Current, centred);
  EXPECT_FALSE(back->GetState(sfSelected));
  EXPECT_EQ(group->Delete(back), nullptr);  // not a subview any more

  // Static because a local struct cannot use automatic variables of the function around it. It is
  // set to zero separately, since a static would keep its count if the test ran again in the same
  // process.
  static int destroyed;
  destroyed = 0;
  struct Counted : TView {
    using TView::TView;
    ~Counted() override { ++destroyed; }
  };
  auto* inner = new TGroup(TRect(0, 0, 10, 5));
  for (int i = 0; i < 3; ++i) inner->Insert(new Counted(TRect(0, i, 5, i + 1)));
  group->Insert(inner);
  // Destroyed while still inserted: it has to free its three subviews exactly once each and also
  // take itself out of the group's list.
  delete inner;
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(group->IndexOf(inner), -1);
}

// The record is the subviews' data laid end to end. With sizes 2, 1 and 3, "a" gets bytes 0 and 1,
// "b" byte 2 and "c" bytes 3 to 5, so b->value[0] is in[2] = 3. Changing c->value[0] to 9 then
// shows up at index 3 of the output.
TEST_F(GroupTest, DataGoesToTheSubviewsInInsertionOrder) {
  struct Field : TView {
    Field(int y, uint8_t n) : TView(TRect(0, y, 5, y + 1)), size(n) {}
    uint16_t DataSize() override { return size; }
    void SetData(void* rec) override { std::memcpy(value, rec, size); }
    void GetData(void* rec) override { std::memcpy(rec, value, size); }
    uint8_t size;
    // Both copies move "size" bytes, so a field must not be created with a size above 4.
    uint8_t value[4] = {};
  };
  auto* a = new Field(0, 2);
  auto* b = new Field(1, 1);
  auto* c = new Field(2, 3);
  group->Insert(a);
  group->Insert(b);
  group->Insert(c);
  EXPECT_EQ(group->DataSize(), 6);
  uint8_t in[6] = {1, 2, 3, 4, 5, 6};
  group->SetData(in);
  EXPECT_EQ(b->value[0], 3);
  EXPECT_EQ(c->value[2], 6);
  c->value[0] = 9;
  uint8_t out[6] = {};
  group->GetData(out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{1, 2, 3, 9, 5, 6}));
}

// A view that ends its modal run on a command it gets.
class Ender : public TGroup {
 public:
  explicit Ender(const TRect& r) : TGroup(r) {}
  // The command is noted after the group has handled it, so "seen" holds only commands that no
  // subview consumed.
  void HandleEvent(TEvent& event) override {
    TGroup::HandleEvent(event);
    if (event.What == evCommand) {
      seen.push_back(event.message.command);
      if (event.message.command == cmOK) {
        // Asks for the end of the run; Valid still has the last word, and a refused cmOK leaves
        // the loop running.
        EndModal(cmOK);
        ClearEvent(event);
      }
    }
  }
  // Refuses the first cmOK (asked becomes 1) and accepts the second (asked becomes 2). For other
  // commands the left side is already true, so they are valid and not counted.
  bool Valid(uint16_t command) override { return command != cmOK || ++asked > 1; }
  std::vector<uint16_t> seen;
  int asked = 0;
};

TEST_F(GroupTest, ExecViewRunsUntilValidAndRestoresTheCurrentView) {
  Probe* before = Add(TRect(0, 0, 5, 1), "before", ofSelectable);
  auto* box = new Ender(TRect(0, 0, 10, 5));
  box->Options |= ofSelectable;
  // All four commands are queued before the run starts, and the modal loop then reads them in this
  // order. The casts give the elements one type, which a braced list in a range-based for needs.
  for (uint16_t cmd : {uint16_t(100), cmOK, uint16_t(101), cmOK}) {
    TEvent e;
    e.What = evCommand;
    e.message.command = cmd;
    h.App().PutEvent(e);
  }
  EXPECT_EQ(group->ExecView(box), cmOK);
  // The first cmOK was refused by Valid, so the loop went on to the second.
  EXPECT_EQ(box->seen, (std::vector<uint16_t>{100, cmOK, 101, cmOK}));
  EXPECT_EQ(box->Owner, nullptr);  // it was inserted for the run only
  // The option was set before the run, and ExecView must hand the view back with it.
  EXPECT_EQ(box->Options & ofSelectable, ofSelectable);
  EXPECT_FALSE(box->GetState(sfModal));
  EXPECT_EQ(group->Current, before);
  EXPECT_TRUE(before->GetState(sfFocused));
  // ExecView does not take ownership, so the view is still the test's to free.
  delete box;
}

}  // namespace
