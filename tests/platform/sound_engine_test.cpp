// The sound engine's states with a fake sink and a fake clock: a sink that
// does not open, one that takes nothing, one that breaks in the middle of a
// note, on explicit times. Lengths are read off the frames written.
#include "platform/sound/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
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

constexpr int64_t kMsNs = 1'000'000;

// Time that moves only when the test says. Step moves it a millisecond at a
// time and lets the engine's thread run until it waits again, so every
// request and every open falls at a time the test chose. Released, it moves
// on by itself to whatever the thread waits for (for the engine's end).
class FakeClock final : public platform::SoundClock {
 public:
  int64_t Now() const override { return now_.load(); }
  void Sleep(int64_t ns) override {
    std::unique_lock<std::mutex> lk(m_);
    const int64_t until = now_ + ns;
    while (now_ < until) {
      if (released_) {
        now_ = until;
        break;
      }
      blocked_ = true;
      seen_ = epoch_;
      changed_.notify_all();
      changed_.wait(lk);
      blocked_ = false;
    }
  }
  void Wait(std::condition_variable& cv, std::unique_lock<std::mutex>& l, int64_t untilNs) override {
    {
      std::lock_guard<std::mutex> lk(m_);
      if (released_ && untilNs > 0) {
        now_ = std::max<int64_t>(now_, untilNs);
        return;
      }
      engineCv_ = &cv;
      engineM_ = l.mutex();
      blocked_ = true;
      seen_ = epoch_;
      changed_.notify_all();
    }
    cv.wait(l);
    std::lock_guard<std::mutex> lk(m_);
    blocked_ = false;
  }
  // ms milliseconds on, one at a time, the engine settled after each.
  void Step(int ms) {
    for (int i = 0; i < ms; ++i) Advance(kMsNs);
  }
  // Lets the engine take what was just asked for, without time moving.
  void Settle() { Advance(0); }
  // For the engine's end.
  void Release() {
    {
      std::lock_guard<std::mutex> lk(m_);
      released_ = true;
    }
    Wake();
  }

 private:
  // Moves on by ns and waits until the engine's thread waits again.
  void Advance(int64_t ns) {
    {
      std::lock_guard<std::mutex> lk(m_);
      now_ += ns;
      ++epoch_;
    }
    Wake();
    std::unique_lock<std::mutex> lk(m_);
    if (released_) return;
    // An engine whose thread has ended waits for nothing: no test hangs on it.
    if (!changed_.wait_for(lk, std::chrono::seconds(5), [this] { return blocked_ && seen_ == epoch_; })) {
      ADD_FAILURE() << "the engine's thread did not wait again within 5 s";
      released_ = true;
    }
  }
  void Wake() {
    std::condition_variable* cv;
    std::mutex* em;
    {
      std::lock_guard<std::mutex> lk(m_);
      cv = engineCv_;
      em = engineM_;
      changed_.notify_all();
    }
    if (cv) {
      std::lock_guard<std::mutex> el(*em);
      cv->notify_all();
    }
  }

  std::atomic<int64_t> now_{1'000'000 * kMsNs};
  std::mutex m_;
  std::condition_variable changed_;
  std::condition_variable* engineCv_ = nullptr;
  std::mutex* engineM_ = nullptr;
  bool blocked_ = false, released_ = false;
  uint64_t epoch_ = 0, seen_ = 0;
};

// What the sinks of one test saw, shared with the test.
struct Journal {
  std::mutex m;
  std::vector<int64_t> opens;                 // by the fake clock
  std::vector<std::vector<int16_t>> written;  // one a sink that opened
  size_t pauses = 0, resumes = 0, closes = 0;

  size_t Opens() {
    std::lock_guard<std::mutex> l(m);
    return opens.size();
  }
  int64_t OpenedMs(size_t i) {
    std::lock_guard<std::mutex> l(m);
    return i < opens.size() ? (opens[i] - opens[0]) / kMsNs : -1;
  }
  size_t Count(const size_t& n) {
    std::lock_guard<std::mutex> l(m);
    return n;
  }
  std::vector<int16_t> Written(size_t sink) {
    std::lock_guard<std::mutex> l(m);
    return sink < written.size() ? written[sink] : std::vector<int16_t>();
  }
};

enum class Kind {
  Takes,          // takes all it is given at once, holding nothing (like a null device)
  TakesNothing,   // its poll says "room", its write "full"
  BreaksInANote,  // takes all until 40 ms of sound have come, then fails for good
  Plays,          // holds a buffer and plays it at the clock's pace; it can be held (a sound server)
  PlaysOnce       // the same, but broken once held (its server went away meanwhile)
};

class FakeSink final : public platform::PushSink {
 public:
  FakeSink(Kind kind, Journal& j, size_t index, const FakeClock& clock)
      : kind_(kind), j_(j), index_(index), clock_(clock), lastNs_(clock.Now()) {}
  ~FakeSink() override {
    std::lock_guard<std::mutex> l(j_.m);
    ++j_.closes;
  }
  bool Prepare() override { return !broken_; }
  long Room() override {
    if (kind_ == Kind::TakesNothing) return 0;
    return Plays() ? long(kPeriod * 3) - Held() : long(kPeriod * 3);
  }
  long Write(const int16_t* p, unsigned long n, const int16_t*) override {
    if (broken_) return -EIO;
    if (kind_ == Kind::TakesNothing) return -EAGAIN;
    if (Plays()) n = std::min<unsigned long>(n, (unsigned long)Room());
    if (n == 0) return -EAGAIN;
    std::lock_guard<std::mutex> l(j_.m);
    for (unsigned long i = 0; i < n; ++i) {
      if (p[i] != 0) ++sounded_;
      if (kind_ == Kind::BreaksInANote && sounded_ > 40 * kRate / 1000) {
        broken_ = true;
        return i > 0 ? long(i) : -EIO;
      }
      j_.written[index_].push_back(p[i]);
    }
    written_ += int64_t(n);
    return long(n);
  }
  int Wait(int) override { return broken_ ? -EIO : 1; }
  int Recover(int err) override { return err; }
  long Delay() override { return Plays() ? Held() : 0; }
  bool Playing() override { return false; }
  bool Pause() override {
    if (!Plays()) return false;
    Held();
    held_ = true;
    std::lock_guard<std::mutex> l(j_.m);
    ++j_.pauses;
    return true;
  }
  bool Resume() override {
    lastNs_ = clock_.Now();
    held_ = false;
    broken_ = kind_ == Kind::PlaysOnce;
    std::lock_guard<std::mutex> l(j_.m);
    ++j_.resumes;
    return !broken_;
  }

 private:
  bool Plays() const { return kind_ == Kind::Plays || kind_ == Kind::PlaysOnce; }
  // Frames written and not yet played: it plays at the clock's pace while
  // not held, and waits when it has nothing.
  long Held() {
    const int64_t now = clock_.Now();
    if (!held_) playedNs_ += now - lastNs_;
    lastNs_ = now;
    playedNs_ = std::min(playedNs_, written_ * platform::kNsPerS / kRate);
    return long(written_ - playedNs_ * kRate / platform::kNsPerS);
  }

  Kind kind_;
  Journal& j_;
  size_t index_;
  const FakeClock& clock_;
  long sounded_ = 0;
  bool broken_ = false, held_ = false;
  int64_t written_ = 0, playedNs_ = 0, lastNs_;
};

// An engine on the fake clock whose opens go by plan: nullptr for an open
// that fails, then one sink a kind; the last one for every open after.
std::unique_ptr<SoundEngine> EngineOn(Journal& j, FakeClock& clock, std::vector<const Kind*> plan,
                                      const SoundConfig& config = SoundConfig()) {
  auto open = [&j, &clock, plan](platform::CycleFill, std::function<void()>, std::string* error) {
    std::lock_guard<std::mutex> l(j.m);
    const size_t n = j.opens.size();
    j.opens.push_back(clock.Now());
    const Kind* k = plan[std::min(n, plan.size() - 1)];
    if (!k) {
      if (error) *error = "no server yet";
      return OpenedSink();
    }
    OpenedSink s;
    j.written.emplace_back();
    s.push = std::make_unique<FakeSink>(*k, j, j.written.size() - 1, clock);
    s.shape = {kRate, kPeriod, 3 * kPeriod, 2 * kPeriod, 0};
    s.describe = "fake";
    return s;
  };
  return std::make_unique<SoundEngine>(open, config, clock);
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

const Kind kTakes = Kind::Takes, kNothing = Kind::TakesNothing, kBreaks = Kind::BreaksInANote, kPlays = Kind::Plays,
           kPlaysOnce = Kind::PlaysOnce;

// A note of ms milliseconds: its frames and its 2 ms fade out (96), to a
// frame (the first sample of a fade in may round to 0).
void Note(SoundEngine& e, FakeClock& clock, uint16_t hz, int ms) {
  e.Request(hz);
  clock.Settle();
  clock.Step(ms);
  e.Request(0);
  clock.Settle();
}
void ExpectLasts(const std::pair<size_t, size_t>& note, int ms) {
  EXPECT_NEAR(double(note.second - note.first), ms * 48 + 96, 1);
}

// Notes of 60 ms, 100 ms apart, for ms.
void NotesFor(SoundEngine& e, FakeClock& clock, int ms) {
  for (int t = 0; t < ms; t += 100) {
    Note(e, clock, 523, 60);
    clock.Step(40);
  }
}

// No server yet: the first open fails, and nothing is tried while the game
// is idle, 10 s here. Notes asked for bring an open at once and then one a
// second while they come; once one works, the next note sounds whole.
TEST(SoundEngine, OpensThatFailAreTriedOnceASecondWhileNotesAreAskedFor) {
  Journal j;
  FakeClock clock;
  std::unique_ptr<SoundEngine> e = EngineOn(j, clock, {nullptr, nullptr, nullptr, &kTakes});
  std::string why;
  EXPECT_FALSE(e->WaitOpened(5000, &why));
  EXPECT_EQ(why, "no server yet");
  clock.Step(10'000);
  EXPECT_EQ(j.Opens(), 1u) << "tried again while idle";
  EXPECT_TRUE(e->GetStats().failed);

  NotesFor(*e, clock, 2500);
  ASSERT_EQ(j.Opens(), 4u);
  EXPECT_EQ(j.OpenedMs(1), 10'000);
  EXPECT_EQ(j.OpenedMs(2), 11'000);
  EXPECT_EQ(j.OpenedMs(3), 12'000);
  EXPECT_FALSE(e->GetStats().failed);
  EXPECT_EQ(e->GetStats().reopens, 1u);

  clock.Step(100);
  const size_t before = Notes(j.Written(0)).size();
  Note(*e, clock, 784, 100);
  clock.Step(150);
  const std::vector<std::pair<size_t, size_t>> notes = Notes(j.Written(0));
  ASSERT_EQ(notes.size(), before + 1);
  ExpectLasts(notes.back(), 100);
  clock.Release();
}

// A sink that takes nothing while its poll says "room" counts as broken
// after the stuck time (200 ms here), the requests never wait for it, and
// it is opened again a second later while notes come, onto one that works.
TEST(SoundEngine, ASinkThatTakesNothingBreaksAfterTheStuckTimeAndIsOpenedAgain) {
  Journal j;
  FakeClock clock;
  SoundConfig config;
  config.stuckMs = 200;
  std::unique_ptr<SoundEngine> e = EngineOn(j, clock, {&kNothing, &kTakes}, config);
  ASSERT_TRUE(e->WaitOpened(5000, nullptr));
  clock.Step(150);
  EXPECT_EQ(e->GetStats().failures, 0u);
  clock.Step(100);
  EXPECT_EQ(e->GetStats().failures, 1u);
  NotesFor(*e, clock, 1500);
  const platform::SoundStats st = e->GetStats();
  EXPECT_EQ(st.failures, 1u);
  EXPECT_EQ(st.reopens, 1u);
  ASSERT_EQ(j.Opens(), 2u);
  // Broken 200 ms (and a few waits of up to a period) after it opened.
  EXPECT_GE(j.OpenedMs(1), 1200);
  EXPECT_LE(j.OpenedMs(1), 1215);
  clock.Release();
}

// A sink that breaks in the middle of a note: the note goes on in silence,
// in time, the sink is opened again a second later while notes come, and
// the next note sounds whole on the new one.
TEST(SoundEngine, ASinkThatBreaksInANoteIsOpenedAgainAndTheNextNoteIsWhole) {
  Journal j;
  FakeClock clock;
  std::unique_ptr<SoundEngine> e = EngineOn(j, clock, {&kBreaks, &kTakes});
  ASSERT_TRUE(e->WaitOpened(5000, nullptr));
  clock.Step(50);
  Note(*e, clock, 659, 100);
  EXPECT_EQ(e->GetStats().failures, 1u);
  NotesFor(*e, clock, 1200);
  ASSERT_EQ(e->GetStats().reopens, 1u);
  ASSERT_EQ(j.Opens(), 2u);
  // The broken sink got the note up to its 40 ms of sound.
  const std::vector<std::pair<size_t, size_t>> first = Notes(j.Written(0));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(double(first[0].second - first[0].first), 40 * 48, 1);

  clock.Step(100);
  Note(*e, clock, 1047, 70);
  clock.Step(150);
  const std::vector<std::pair<size_t, size_t>> notes = Notes(j.Written(1));
  ASSERT_FALSE(notes.empty());
  ExpectLasts(notes.back(), 70);
  clock.Release();
}

// While notes are expected (the player's turn), a stream silent for the idle
// time (5 s) is held by its sink instead of closed: nothing is written while
// it is held, the next note needs no new stream and sounds with the delay of
// the note before the silence, to the frame, and whole. Once notes are no
// longer expected, a held stream is closed at once, and after the idle time
// a silent one is closed as before.
TEST(SoundEngine, WhileNotesAreExpectedALongSilenceHoldsTheStreamAndTheNextNoteIsOnTime) {
  Journal j;
  FakeClock clock;
  std::unique_ptr<SoundEngine> e = EngineOn(j, clock, {&kPlays});
  ASSERT_TRUE(e->WaitOpened(5000, nullptr));
  e->ExpectRequests(true);
  clock.Step(200);
  Note(*e, clock, 523, 100);
  clock.Step(4990);
  EXPECT_EQ(j.Count(j.pauses), 0u) << "held before the idle time";
  clock.Step(20);
  EXPECT_EQ(j.Count(j.pauses), 1u);
  const size_t written = j.Written(0).size();
  clock.Step(3000);
  EXPECT_EQ(j.Written(0).size(), written) << "a held stream was written to";

  Note(*e, clock, 659, 100);
  clock.Step(100);
  EXPECT_EQ(j.Opens(), 1u);
  EXPECT_EQ(j.Count(j.resumes), 1u);
  const std::vector<int64_t> delays = e->OutputDelaysUs();
  ASSERT_EQ(delays.size(), 2u);
  EXPECT_EQ(delays[1], delays[0]);
  const std::vector<std::pair<size_t, size_t>> notes = Notes(j.Written(0));
  ASSERT_EQ(notes.size(), 2u);
  ExpectLasts(notes[1], 100);

  clock.Step(5100);
  EXPECT_EQ(j.Count(j.pauses), 2u);
  e->ExpectRequests(false);
  clock.Settle();
  EXPECT_EQ(j.Count(j.closes), 1u) << "a held stream stays open once notes are no longer expected";
  Note(*e, clock, 784, 100);
  clock.Step(5200);
  const platform::SoundStats st = e->GetStats();
  EXPECT_EQ(j.Opens(), 2u);
  EXPECT_EQ(j.Count(j.closes), 2u);
  EXPECT_EQ(j.Count(j.pauses), 2u);
  EXPECT_EQ(st.pauses, 2u);
  EXPECT_EQ(st.sleeps, 2u);
  clock.Release();
}

// A held stream that cannot play on (its server went away meanwhile): the
// note opens a new stream at once and sounds whole on it.
TEST(SoundEngine, AHeldStreamThatCannotPlayOnGivesWayToANewOneAtOnce) {
  Journal j;
  FakeClock clock;
  std::unique_ptr<SoundEngine> e = EngineOn(j, clock, {&kPlaysOnce, &kPlays});
  ASSERT_TRUE(e->WaitOpened(5000, nullptr));
  e->ExpectRequests(true);
  clock.Step(200);
  Note(*e, clock, 523, 100);
  clock.Step(6000);
  ASSERT_EQ(j.Count(j.pauses), 1u);
  e->Request(659);
  clock.Settle();
  EXPECT_EQ(j.Opens(), 2u);
  EXPECT_EQ(j.OpenedMs(1), 6300);
  clock.Step(100);
  e->Request(0);
  clock.Step(200);
  const std::vector<std::pair<size_t, size_t>> notes = Notes(j.Written(1));
  ASSERT_EQ(notes.size(), 1u);
  ExpectLasts(notes[0], 100);
  clock.Release();
}

}  // namespace
