// The sound engine's states with a fake sink: a sink that does not open, one
// that takes nothing, one that breaks in the middle of a note. Lengths are
// read off the frames written, which follow the requests' own times.
#include "platform/sound/engine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::OpenedSink;
using platform::SoundConfig;
using platform::SoundEngine;

constexpr unsigned kRate = 48000;
// 10 ms periods in a 30 ms buffer, 20 ms kept queued.
constexpr unsigned kPeriod = 480;

void Hold(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// What the sinks of one test saw, shared with the test.
struct Journal {
  std::mutex m;
  std::vector<std::chrono::steady_clock::time_point> opens;
  std::vector<std::vector<int16_t>> written;  // one a sink that opened

  size_t Opens() {
    std::lock_guard<std::mutex> l(m);
    return opens.size();
  }
  std::vector<int16_t> Written(size_t sink) {
    std::lock_guard<std::mutex> l(m);
    return sink < written.size() ? written[sink] : std::vector<int16_t>();
  }
};

enum class Kind {
  Takes,         // takes all it is given at once, holding nothing (like a null device)
  TakesNothing,  // its poll says "room", its write "full"
  BreaksInANote  // takes all until 40 ms of sound have come, then fails for good
};

class FakeSink final : public platform::PushSink {
 public:
  FakeSink(Kind kind, Journal& j, size_t index) : kind_(kind), j_(j), index_(index) {}
  bool Prepare() override { return !broken_; }
  long Room() override { return kind_ == Kind::TakesNothing ? 0 : long(kPeriod * 3); }
  long Write(const int16_t* p, unsigned long n, const int16_t*) override {
    if (broken_) return -EIO;
    if (kind_ == Kind::TakesNothing) return -EAGAIN;
    std::lock_guard<std::mutex> l(j_.m);
    for (unsigned long i = 0; i < n; ++i) {
      if (p[i] != 0) ++sounded_;
      if (kind_ == Kind::BreaksInANote && sounded_ > 40 * kRate / 1000) {
        broken_ = true;
        return i > 0 ? long(i) : -EIO;
      }
      j_.written[index_].push_back(p[i]);
    }
    return long(n);
  }
  int Wait(int) override { return broken_ ? -EIO : 1; }
  int Recover(int err) override { return err; }
  long Delay() override { return 0; }
  bool Playing() override { return false; }

 private:
  Kind kind_;
  Journal& j_;
  size_t index_;
  long sounded_ = 0;
  bool broken_ = false;
};

// An engine whose opens go by plan: nullptr for an open that fails, then
// one sink a kind; the last one for every open after.
std::unique_ptr<SoundEngine> EngineOn(Journal& j, std::vector<std::unique_ptr<Kind>> plan,
                                      const SoundConfig& config) {
  auto shared = std::make_shared<std::vector<std::unique_ptr<Kind>>>(std::move(plan));
  auto open = [&j, shared](platform::CycleFill, std::function<void()>, std::string* error) {
    std::lock_guard<std::mutex> l(j.m);
    const size_t n = j.opens.size();
    j.opens.push_back(std::chrono::steady_clock::now());
    const std::unique_ptr<Kind>& k = (*shared)[std::min(n, shared->size() - 1)];
    if (!k) {
      if (error) *error = "no server yet";
      return OpenedSink();
    }
    OpenedSink s;
    j.written.emplace_back();
    s.push = std::make_unique<FakeSink>(*k, j, j.written.size() - 1);
    s.shape = {kRate, kPeriod, 3 * kPeriod, 2 * kPeriod, 0};
    s.describe = "fake";
    return s;
  };
  return std::make_unique<SoundEngine>(open, config);
}

std::vector<std::unique_ptr<Kind>> Plan(std::initializer_list<const Kind*> kinds) {
  std::vector<std::unique_ptr<Kind>> out;
  for (const Kind* k : kinds) out.push_back(k ? std::make_unique<Kind>(*k) : nullptr);
  return out;
}

// Runs of sound in the frames: [begin, end) each.
std::vector<std::pair<size_t, size_t>> Notes(const std::vector<int16_t>& w) {
  std::vector<std::pair<size_t, size_t>> out;
  size_t i = 0;
  while (i < w.size()) {
    while (i < w.size() && w[i] == 0) ++i;
    if (i == w.size()) break;
    size_t begin = i, zeros = 0;
    for (; i < w.size() && zeros < kRate / 1000; ++i) zeros = w[i] == 0 ? zeros + 1 : 0;
    out.push_back({begin, i - zeros});
  }
  return out;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The frames a note of about ms milliseconds must fill, from the times its
// start and stop were asked for (bracketed here, as the engine reads its
// own clock inside), and its 2 ms fade out: 96 frames; a frame each end
// for rounding, and one for a fade's first or last sample rounded to 0.
struct Span {
  double least, most;
};
Span TimedNote(SoundEngine& e, uint16_t hz, int ms) {
  using C = std::chrono::steady_clock;
  const C::time_point a0 = C::now();
  e.Request(hz);
  const C::time_point a1 = C::now();
  Hold(ms);
  const C::time_point b0 = C::now();
  e.Request(0);
  const C::time_point b1 = C::now();
  return {Seconds(b0 - a1) * kRate + 96 - 3, Seconds(b1 - a0) * kRate + 96 + 3};
}

void ExpectLasts(const std::pair<size_t, size_t>& note, Span want) {
  const double frames = double(note.second - note.first);
  EXPECT_GE(frames, want.least);
  EXPECT_LE(frames, want.most);
}

const Kind kTakes = Kind::Takes, kNothing = Kind::TakesNothing, kBreaks = Kind::BreaksInANote;

// No server yet: the first open fails, and nothing is tried while the game is
// idle. Notes asked for bring an open at most once a second; once one works,
// the next note sounds whole.
TEST(SoundEngine, OpensThatFailAreTriedOnceASecondWhileNotesAreAskedFor) {
  Journal j;
  std::unique_ptr<SoundEngine> e = EngineOn(j, Plan({nullptr, nullptr, nullptr, &kTakes}), SoundConfig());
  std::string why;
  EXPECT_FALSE(e->WaitOpened(2000, &why));
  EXPECT_EQ(why, "no server yet");
  Hold(1300);
  EXPECT_EQ(j.Opens(), 1u) << "tried again while idle";
  EXPECT_TRUE(e->GetStats().failed);

  const auto asked = std::chrono::steady_clock::now();
  while (j.Opens() < 4 && std::chrono::steady_clock::now() - asked < std::chrono::seconds(6)) {
    e->Request(523);
    Hold(60);
    e->Request(0);
    Hold(40);
  }
  ASSERT_EQ(j.Opens(), 4u);
  for (size_t i = 2; i < 4; ++i) EXPECT_GE(Seconds(j.opens[i] - j.opens[i - 1]), 0.95) << "open " << i;
  EXPECT_FALSE(e->GetStats().failed);
  EXPECT_EQ(e->GetStats().reopens, 1u);

  Hold(50);
  const size_t before = Notes(j.Written(0)).size();
  const Span want = TimedNote(*e, 784, 100);
  Hold(150);
  const std::vector<std::pair<size_t, size_t>> notes = Notes(j.Written(0));
  ASSERT_EQ(notes.size(), before + 1);
  ExpectLasts(notes.back(), want);
}

// A sink that takes nothing while its poll says "room" counts as broken
// after the stuck time, the calls never wait for it, and the engine opens
// again while notes come, onto a sink that works.
TEST(SoundEngine, ASinkThatTakesNothingBreaksAfterTheStuckTimeAndIsOpenedAgain) {
  Journal j;
  SoundConfig config;
  config.stuckMs = 200;
  std::unique_ptr<SoundEngine> e = EngineOn(j, Plan({&kNothing, &kTakes}), config);
  ASSERT_TRUE(e->WaitOpened(2000, nullptr));
  const auto t0 = std::chrono::steady_clock::now();
  double slowest = 0;
  while (e->GetStats().reopens == 0 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(4)) {
    const auto c = std::chrono::steady_clock::now();
    e->Request(523);
    e->Request(0);
    slowest = std::max(slowest, Seconds(std::chrono::steady_clock::now() - c));
    Hold(50);
  }
  const platform::SoundStats st = e->GetStats();
  EXPECT_GE(st.failures, 1u);
  EXPECT_EQ(st.reopens, 1u);
  EXPECT_EQ(j.Opens(), 2u);
  EXPECT_LT(slowest, 0.05) << "a request waited for the stuck sink";
}

// A sink that breaks in the middle of a note: the note goes on in silence,
// in time, the sink is opened again within a second while notes come, and
// the next note sounds whole on the new one.
TEST(SoundEngine, ASinkThatBreaksInANoteIsOpenedAgainAndTheNextNoteIsWhole) {
  Journal j;
  std::unique_ptr<SoundEngine> e = EngineOn(j, Plan({&kBreaks, &kTakes}), SoundConfig());
  ASSERT_TRUE(e->WaitOpened(2000, nullptr));
  Hold(50);
  e->Request(659);
  Hold(100);
  e->Request(0);
  const auto broke = std::chrono::steady_clock::now();
  while (e->GetStats().reopens == 0 && std::chrono::steady_clock::now() - broke < std::chrono::seconds(3)) {
    e->Request(523);
    Hold(30);
    e->Request(0);
    Hold(70);
  }
  ASSERT_EQ(e->GetStats().failures, 1u);
  ASSERT_EQ(e->GetStats().reopens, 1u);
  EXPECT_LT(Seconds(j.opens[1] - broke), 1.5);
  // The broken sink got the note up to 40 ms of sound.
  const std::vector<std::pair<size_t, size_t>> first = Notes(j.Written(0));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(double(first[0].second - first[0].first), 40 * 48, 2);

  Hold(50);
  const Span want = TimedNote(*e, 1047, 70);
  Hold(150);
  const std::vector<std::pair<size_t, size_t>> notes = Notes(j.Written(1));
  ASSERT_FALSE(notes.empty());
  ExpectLasts(notes.back(), want);
}

}  // namespace
