// The sound engine: requests queued with the time they were asked for, and
// one thread that owns the stream's life (open, start on silence, rest after
// long silence, reopen, recover) and renders every request at exactly its
// time plus one fixed output delay, so that every tone keeps its length
// whatever the thread and the sound server do meanwhile.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/config.h"
#include "platform/sound/schedule.h"
#include "platform/sound/sink_choice.h"

namespace platform {

// The engine's time: the monotonic clock, or a test's own.
class SoundClock {
 public:
  virtual ~SoundClock() = default;
  virtual int64_t Now() const = 0;
  virtual void Sleep(int64_t ns) = 0;
  // With l held on cv's mutex: returns once cv is notified or the clock has
  // reached untilNs (<= 0: no limit), or spuriously; the caller looks again.
  virtual void Wait(std::condition_variable& cv, std::unique_lock<std::mutex>& l, int64_t untilNs) = 0;
};

SoundClock& MonotonicSoundClock();

class SoundEngine {
 public:
  // Opens a sink: the pull sink's cycles call fill, and broken once it fails.
  using Opener = std::function<OpenedSink(CycleFill fill, std::function<void()> broken, std::string* error)>;

  // Starts the thread, which opens the sink at once.
  SoundEngine(Opener open, const SoundConfig& config, SoundClock& clock = MonotonicSoundClock());
  // What is still to sound gets a little time to play out.
  ~SoundEngine();
  SoundEngine(const SoundEngine&) = delete;
  SoundEngine& operator=(const SoundEngine&) = delete;

  // A start (hz > 0) or stop (0), now; returns at once.
  void Request(uint16_t hz);
  // While on, requests may come at any time after any silence, and the
  // first should sound as promptly as the rest: after long silence the
  // stream is held by its sink where that costs nothing while held, instead
  // of being closed. Off, a held stream is closed at once.
  void ExpectRequests(bool on);
  // Waits at most maxMs for a stream that sounds requests with its usual
  // delay; false when the time ran out or the sink failed.
  bool WaitReady(int maxMs);
  // Waits at most maxMs for the first open: true once it opened, false when
  // it failed (why, when given, gets the reason) or is still going on.
  bool WaitOpened(int maxMs, std::string* why) const;

  SoundStats GetStats() const;
  // The delays of the most recent onsets (at most 1024), oldest first.
  std::vector<int64_t> OutputDelaysUs() const;
  // The sink as opened, "" until open.
  std::string Describe() const;

 private:
  // The stream's life, the thread's own.
  enum class Stream : uint8_t {
    Broken,   // no sink (none opened yet, or it failed): tried again once a second while requests come
    Resting,  // closed after long silence: opened again at the next request
    Paused,   // held by its sink after long silence while requests are expected: plays on at the next
    Pushed,   // a push sink, fed a period at a time by this thread
    Pulled,   // a pull sink, fed in its own cycles; this thread only watches
    Ended
  };
  enum class FirstOpen : uint8_t {
    Pending,
    Ready,
    Failed
  };
  enum class Write : uint8_t {
    Ok,
    Underrun,
    Broken,
    Quit
  };

  // Requests kept while the thread cannot take them (a stalled device);
  // beyond that the oldest go.
  static constexpr size_t kMaxQueued = 8192;
  static constexpr int64_t kReopenNs = kNsPerS;
  static constexpr int kWaitMs = 100;
  static constexpr size_t kDelaysKept = 1024;
  // What is still to sound at the end gets this long to play out.
  static constexpr int64_t kQuitNs = 300'000'000;
  // How long a new stream in the graph runs at the graph's pace, cycles in
  // a row, before it is filled with the requests (silence until then).
  static constexpr int64_t kSettleNs = 40'000'000;
  // A graph's cycle plays requests made up to this long before it began,
  // and is no more than the slack later than that.
  static constexpr int64_t kGraphMarginNs = 1'000'000;
  static constexpr int64_t kGraphSlackNs = 2'000'000;

  int64_t Now() const { return clock_.Now(); }
  void SleepNs(int64_t ns) { clock_.Sleep(ns); }
  int64_t IdleNs() const { return int64_t(config_.idleStopMs) * 1'000'000; }

  // The thread and the stream's life (engine.cpp).
  void Run();
  bool Open(std::string* error);
  void StartStream(int64_t fromNs);
  void Close();
  void Fail();
  void Rest();
  void CloseToRest();
  void StepBroken(bool quitting, int64_t now);
  void StepResting(bool quitting, int64_t now);
  void StepPaused();
  bool PlayOn();
  void SkipSilenceTo(int64_t ns);
  bool TakeIncoming(ToneSchedule& s, int64_t* lastNs);
  void WaitForRequest(int64_t untilNs);
  void NoteOnset(int64_t askedNs, int64_t leftNs, int64_t ahead, int offset);
  void NoteFilled(int64_t inserted, int64_t skipped);
  void SetSettled(bool on);
  int64_t Ns(int64_t frames) const { return FramesToNs(frames, shape_.rate); }

  // A push sink (engine_push.cpp).
  void StartPush();
  void StepPushed(bool quitting, int64_t now);
  bool KeepsItsQueue(int64_t now, int64_t ahead);
  void ResumePush();
  Write RenderAndWrite(int n, int64_t endNs, int64_t slackNs, int64_t ahead);
  Write WriteAll(const int16_t* p, unsigned long n, bool* waited = nullptr, unsigned long known = 0);
  void DrainPush();

  // A pull sink (engine_pull.cpp).
  void StartPull();
  void StepPulled();
  void DrainPull();
  void FillCycle(int16_t* out, unsigned n, int64_t cycleNs, int64_t ahead);
  bool CycleWaits(unsigned n, int64_t cycleNs);
  bool WatchGraph(int64_t untilNs);

  Opener open_;
  SoundConfig config_;
  SoundClock& clock_;
  std::thread thread_;

  // Shared with the callers, guarded by m_.
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<ToneEvent> incoming_;
  bool quit_ = false;
  bool expecting_ = false;
  // The thread waits with no time set, so a request must wake it; otherwise
  // it takes the requests at its next period anyway.
  bool waitingForever_ = false;
  // The stream runs with its usual delay; WaitReady waits for it.
  bool settled_ = false;
  bool graphBroken_ = false;
  FirstOpen firstOpen_ = FirstOpen::Pending;
  std::string why_, describe_;
  std::deque<int64_t> delays_;
  std::atomic<int64_t> quitDeadlineNs_{INT64_MAX};

  // The thread's own (and the pull sink's cycles', while pulling_).
  Stream state_ = Stream::Broken;
  OpenedSink sink_;
  SinkShape shape_;
  ToneSchedule sched_{48000, 0};
  ToneSchedule guess_{48000, 0};
  std::vector<int16_t> buf_;  // a buffer, and after it what would follow it
  int64_t lastRequestNs_ = 0, lastOpenNs_ = 0, lastInsertNs_ = 0;
  bool sounded_ = false;  // a note written since the stream started
  bool holds_ = false;    // the push sink keeps what is written (not one that swallows it)
  bool settledHere_ = false;
  unsigned queue_ = 0;

  // A pull sink's cycles own the schedule while pulling_ is set.
  std::atomic<bool> pulling_{false};
  std::atomic<bool> pulledQuiet_{true};     // nothing sounds or waits, and has not for a while
  std::atomic<bool> pulledSounded_{false};  // a note filled since the stream started
  std::atomic<int64_t> lastPulledNs_{0};    // the latest request the cycles took
  std::atomic<int64_t> lastAheadNs_{0};     // the device's delay at the latest cycle
  int64_t lastCycleNs_ = 0;                 // the cycles' own
  int64_t regularFromNs_ = 0;               // the cycles' own: start of the cycles in a row
  bool graphRunning_ = false;               // and whether they have lasted the settle time

  std::atomic<bool> ready_{false}, failed_{false};
  std::atomic<unsigned> queueNow_{0}, rateNow_{0}, periodNow_{0}, bufferNow_{0};
  std::atomic<uint64_t> periods_{0}, underruns_{0}, sleeps_{0}, streamStarts_{0}, failures_{0}, reopens_{0},
      onsets_{0}, skipped_{0}, inserted_{0}, pauses_{0};
  std::atomic<int64_t> lastQueueUs_{0}, maxQueueUs_{0}, sumQueueUs_{0};
  std::atomic<int64_t> lastOutputUs_{0}, maxOutputUs_{0}, sumOutputUs_{0};
};

}  // namespace platform
