// The ALSA tone: the rendered waveform (pitch, ramps, gaps, phase) from the
// renderer alone, and the same end to end through a PCM captured to a file.
#include "platform/tone_alsa.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/alsa_child.h"
#include "tests/support/proc_threads.h"

namespace {

using platform::AlsaTone;
using platform::ToneSynth;

constexpr int kRate = 48000;
constexpr int kPeriod = 120;
// The figures of the rule, not the code's constants: a 2 ms ramp at 48 kHz
// is 96 frames, the 5 ms of silence between two equal notes 240, the level a
// quarter of full scale.
constexpr int kRamp = 96;
constexpr int kGap = 240;
constexpr double kAmp = 0.25 * 32767;
// Periods of 13 ms, 26 ms kept queued in the device.
constexpr unsigned kDevicePeriod = 624;
constexpr unsigned kDeviceQueue = 1248;
constexpr int64_t kPeriodUs = 13000, kQueueUs = 26000;
constexpr int kMs = kRate / 1000;
constexpr uint16_t kTable[] = {523, 587, 659, 698, 784, 880, 988, 1047, 1175, 1319};

using Wave = std::vector<int16_t>;

// ------------------------------------------------------------ analysis

struct Segment {
  int begin, end;  // [begin, end): sound between runs of silence
};

std::vector<Segment> Segments(const Wave& w, int minSilence = kMs / 2) {
  std::vector<Segment> out;
  int i = 0, n = int(w.size());
  while (i < n) {
    while (i < n && w[i] == 0) ++i;
    if (i == n) break;
    int begin = i, zeros = 0;
    for (; i < n && zeros < minSilence; ++i) zeros = w[i] == 0 ? zeros + 1 : 0;
    out.push_back({begin, i - zeros});
  }
  return out;
}

// Rising zero crossings in [begin, end), in fractional samples.
std::vector<double> RisingCrossings(const Wave& w, int begin, int end) {
  std::vector<double> out;
  for (int i = begin + 1; i < end; ++i)
    if (w[i - 1] < 0 && w[i] >= 0) out.push_back(i - 1 + double(-w[i - 1]) / (w[i] - w[i - 1]));
  return out;
}

double Frequency(const Wave& w, int begin, int end) {
  std::vector<double> c = RisingCrossings(w, begin, end);
  if (c.size() < 2) return 0;
  return (c.size() - 1) * double(kRate) / (c.back() - c.front());
}

// Frequency of a note's steady part, away from its ramps.
double NoteFrequency(const Wave& w, Segment s) { return Frequency(w, s.begin + kRamp, s.end - kRamp); }

int PeakIn(const Wave& w, int begin, int end) {
  int peak = 0;
  for (int i = std::max(begin, 0); i < std::min(end, int(w.size())); ++i)
    peak = std::max(peak, std::abs(int(w[i])));
  return peak;
}

// A note fades in and out: quiet in the first and last half millisecond, full
// only after most of the ramp, with no step from silence.
void ExpectRamps(const Wave& w, Segment s) {
  SCOPED_TRACE("note at sample " + std::to_string(s.begin));
  ASSERT_GT(s.end - s.begin, 4 * kRamp);
  const int half = kMs / 2;
  EXPECT_LT(std::abs(w[s.begin]), 0.02 * kAmp);
  EXPECT_LT(std::abs(w[s.end - 1]), 0.02 * kAmp);
  EXPECT_LT(PeakIn(w, s.begin, s.begin + half), 0.2 * kAmp);
  EXPECT_LT(PeakIn(w, s.end - half, s.end), 0.2 * kAmp);
  EXPECT_LT(PeakIn(w, s.begin, s.begin + kRamp / 2), 0.6 * kAmp);
  EXPECT_GT(PeakIn(w, s.begin + kRamp, s.end - kRamp), 0.95 * kAmp);
}

// ------------------------------------------------------------ renderer

// Drives the renderer the way the audio thread does: Start and Stop change
// the state at once, the renderer sees it once per period.
class Player {
 public:
  void Start(uint16_t hz) {
    if (!on_) ++note_;
    on_ = true;
    hz_ = hz;
  }
  void Stop() { on_ = false; }
  void Periods(int n) {
    for (int k = 0; k < n; ++k) {
      synth_.Apply(on_, hz_, note_);
      size_t at = wave_.size();
      wave_.resize(at + kPeriod);
      int onset = synth_.Render(wave_.data() + at, kPeriod);
      if (onset >= 0) onsets_.push_back(int(at) + onset);
    }
  }
  int Now() const { return int(wave_.size()); }
  const Wave& wave() const { return wave_; }
  const std::vector<int>& onsets() const { return onsets_; }
  const ToneSynth& synth() const { return synth_; }

 private:
  ToneSynth synth_{kRate};
  bool on_ = false;
  uint16_t hz_ = 0;
  uint32_t note_ = 0;
  Wave wave_;
  std::vector<int> onsets_;
};

TEST(ToneSynth, EveryTableNoteHasItsPitchAndSoftEdges) {
  Player p;
  p.Periods(4);
  for (uint16_t hz : kTable) {
    p.Start(hz);
    p.Periods(40);  // 100 ms
    p.Stop();
    p.Periods(4);
  }
  std::vector<Segment> segs = Segments(p.wave());
  ASSERT_EQ(segs.size(), std::size(kTable));
  for (size_t i = 0; i < segs.size(); ++i) {
    EXPECT_NEAR(NoteFrequency(p.wave(), segs[i]), kTable[i], 1.0) << "note " << i;
    EXPECT_NEAR(segs[i].end - segs[i].begin, 100 * kMs, kRamp + kPeriod);
    ExpectRamps(p.wave(), segs[i]);
  }
  EXPECT_TRUE(p.synth().Idle());
}

// Two notes of one pitch, the stop and the start seen in the same period or
// in consecutive ones: a short silence must part them, taken from the second.
TEST(ToneSynth, EqualNotesInARowArePartedBySilence) {
  for (int periodsBetween : {0, 1}) {
    SCOPED_TRACE(periodsBetween);
    Player p;
    p.Start(659);
    p.Periods(20);
    p.Stop();
    p.Periods(periodsBetween);
    int asked = p.Now();
    p.Start(659);
    p.Periods(20);
    p.Stop();
    p.Periods(4);

    std::vector<Segment> segs = Segments(p.wave(), 1);
    ASSERT_EQ(segs.size(), 2u);
    int silence = segs[1].begin - segs[0].end;
    EXPECT_GE(silence, kGap);
    EXPECT_LE(segs[1].begin - asked, 10 * kMs);
    ExpectRamps(p.wave(), segs[0]);
    ExpectRamps(p.wave(), segs[1]);
    // The phase restarts: the second note begins exactly like the first.
    ASSERT_EQ(p.onsets().size(), 2u);
    EXPECT_TRUE(std::equal(p.wave().begin() + segs[0].begin, p.wave().begin() + segs[0].begin + 4 * kRamp,
                           p.wave().begin() + segs[1].begin));
  }
}

TEST(ToneSynth, ANewPitchAfterAStopFadesOverWithoutAPause) {
  Player p;
  p.Start(523);
  p.Periods(20);
  p.Stop();
  int asked = p.Now();
  p.Start(784);
  p.Periods(20);
  p.Stop();
  p.Periods(4);

  ASSERT_EQ(p.onsets().size(), 2u);
  int second = p.onsets()[1];
  // Only the fade of the first note comes between.
  EXPECT_LE(second - asked, kRamp + 1);
  EXPECT_LT(PeakIn(p.wave(), second - kMs / 4, second + kMs / 4), 0.2 * kAmp);
  EXPECT_NEAR(Frequency(p.wave(), second + kRamp, p.Now() - 4 * kPeriod - kRamp), 784, 1.0);
}

// Start over a sounding tone changes the pitch only: no fade, no new onset,
// and no half wave cut short.
TEST(ToneSynth, APitchChangeKeepsLevelAndPhase) {
  Player p;
  p.Start(523);
  p.Periods(21);
  int change = p.Now();
  p.Start(784);
  p.Periods(21);
  p.Stop();
  p.Periods(4);

  EXPECT_EQ(p.onsets().size(), 1u);
  std::vector<Segment> segs = Segments(p.wave(), 1);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_GT(PeakIn(p.wave(), change - kMs, change + kMs), 0.95 * kAmp);
  std::vector<double> c = RisingCrossings(p.wave(), segs[0].begin + kRamp, segs[0].end - kRamp);
  for (size_t i = 1; i < c.size(); ++i) {
    double cycle = c[i] - c[i - 1];
    EXPECT_GE(cycle, double(kRate) / 784 - 1.0) << "cycle " << i;
    EXPECT_LE(cycle, double(kRate) / 523 + 1.0) << "cycle " << i;
  }
  EXPECT_NEAR(Frequency(p.wave(), segs[0].begin + kRamp, change), 523, 1.0);
  EXPECT_NEAR(Frequency(p.wave(), change + kPeriod, segs[0].end - kRamp), 784, 1.0);
}

TEST(ToneSynth, SilenceAndNotesTooShortToBeSeen) {
  Player p;
  p.Periods(2);
  p.Start(880);  // started and stopped within one period: never heard
  p.Stop();
  p.Periods(2);
  EXPECT_EQ(PeakIn(p.wave(), 0, p.Now()), 0);
  EXPECT_TRUE(p.synth().Idle());
  EXPECT_GE(p.synth().SilentFrames(), uint64_t(4 * kPeriod));

  p.Start(880);
  p.Periods(1);
  EXPECT_FALSE(p.synth().Idle());
  p.Stop();
  p.Periods(1);
  EXPECT_TRUE(p.synth().Idle());
  EXPECT_LT(p.synth().SilentFrames(), uint64_t(kPeriod));
}

// ------------------------------------------------------------ schedule

using platform::ToneEvent;
using platform::ToneSchedule;

constexpr int64_t kNsMs = 1'000'000;
constexpr int64_t kT0 = 5'000 * kNsMs;  // any origin: the schedule's own clock

// A melody as the game asks for it: each note started, waited for, stopped,
// the next started at once; two equal notes in the middle.
std::vector<ToneEvent> Melody() {
  const uint16_t hz[] = {523, 659, 659, 880, 1047};
  const int64_t ms[] = {70, 63, 70, 65, 130};
  std::vector<ToneEvent> out;
  int64_t t = kT0 + 40 * kNsMs;
  for (int i = 0; i < 5; ++i) {
    out.push_back({t, hz[i]});
    t += ms[i] * kNsMs + 123'457;  // not on a sample boundary
    out.push_back({t, 0});
  }
  return out;
}

// Renders the schedule in chunks of the given sizes (repeated) until the
// timeline reaches endMs; each request is handed over only once the clock
// (the frame being rendered) has come near it, as the audio thread does.
Wave RenderInChunks(const std::vector<ToneEvent>& events, const std::vector<int>& chunks, int endMs,
                    bool allAtOnce) {
  ToneSchedule s(kRate, kT0);
  Wave w;
  size_t next = 0, c = 0;
  if (allAtOnce)
    for (; next < events.size(); ++next) s.Add(events[next]);
  while (s.Time() < kT0 + endMs * kNsMs) {
    int n = chunks[c++ % chunks.size()];
    while (next < events.size() && events[next].ns < s.TimeAfter(n)) s.Add(events[next++]);
    size_t at = w.size();
    w.resize(at + n);
    s.Render(w.data() + at, n);
  }
  return w;
}

// Frame at which a request at ns takes effect.
int FrameOf(int64_t ns) { return int(((ns - kT0) * kRate + 999'999'999) / 1'000'000'000); }

TEST(ToneSchedule, EveryRequestTakesEffectAtItsOwnSampleHoweverThePeriodsFall) {
  std::vector<ToneEvent> m = Melody();
  // Longer than the others: bursts of up to 2000 frames run past 600 ms.
  Wave ref = RenderInChunks(m, {720}, 700, false);
  // Other period sizes, bursts after a stall, requests known long before:
  // the very same samples.
  EXPECT_EQ(RenderInChunks(m, {240}, 600, false), Wave(ref.begin(), ref.begin() + 600 * kMs));
  const Wave bursts = RenderInChunks(m, {1, 719, 333, 2000, 17}, 600, true);
  ASSERT_LE(bursts.size(), ref.size());
  EXPECT_TRUE(bursts == Wave(ref.begin(), ref.begin() + bursts.size()));

  std::vector<Segment> segs = Segments(ref, kMs);
  ASSERT_EQ(segs.size(), 2u) << "the equal notes are parted, the others fade into each other";
  // Onsets and ends are the requests' own frames: a stop ends the note's
  // plateau and its fade follows.
  // (The first sample of a ramp may round to 0.)
  EXPECT_NEAR(segs[0].begin, FrameOf(m[0].ns), 1);
  EXPECT_NEAR(segs[0].end, FrameOf(m[3].ns) + kRamp, 1);
  EXPECT_NEAR(segs[1].end, FrameOf(m[9].ns) + kRamp, 1);
  // The repeated note waits for the gap after its fade, from its own start.
  EXPECT_NEAR(segs[1].begin - segs[0].end, kGap, 1);
  EXPECT_NEAR(NoteFrequency(ref, {FrameOf(m[0].ns), FrameOf(m[1].ns)}), 523, 1.0);
  EXPECT_NEAR(NoteFrequency(ref, {FrameOf(m[6].ns), FrameOf(m[7].ns)}), 880, 1.0);
  EXPECT_NEAR(NoteFrequency(ref, {FrameOf(m[8].ns), FrameOf(m[9].ns)}), 1047, 1.0);
}

// Silence left out (to win back delay) or put in (a device running low)
// moves every later note alike and changes no note.
TEST(ToneSchedule, SilenceLeftOutOrPutInKeepsEveryNoteWhole) {
  std::vector<ToneEvent> m = Melody();
  Wave ref = RenderInChunks(m, {480}, 700, true);

  ToneSchedule s(kRate, kT0);
  for (const ToneEvent& e : m) s.Add(e);
  Wave w(480);
  s.InsertSilence(w.data(), 480);
  // Up to the first note only: QuietUntil guards the skip.
  EXPECT_TRUE(s.QuietUntil(s.TimeAfter(FrameOf(m[0].ns) - 10)));
  EXPECT_FALSE(s.QuietUntil(s.TimeAfter(FrameOf(m[0].ns) + 1)));
  s.Skip(FrameOf(m[0].ns) - 10);
  while (s.Time() < kT0 + 700 * kNsMs) {
    size_t at = w.size();
    w.resize(at + 480);
    s.Render(w.data() + at, 480);
  }
  std::vector<Segment> a = Segments(ref, kMs), b = Segments(w, kMs);
  ASSERT_EQ(a.size(), b.size());
  const int shift = b[0].begin - a[0].begin;
  EXPECT_EQ(shift, 480 - (FrameOf(m[0].ns) - 10));
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(b[i].begin - a[i].begin, shift) << i;
    EXPECT_EQ(b[i].end - b[i].begin, a[i].end - a[i].begin) << i;
    EXPECT_TRUE(std::equal(ref.begin() + a[i].begin, ref.begin() + a[i].end, w.begin() + b[i].begin)) << i;
  }
}

// After a long stall the requests of that time are taken at once: a note
// still asked for sounds from there on, those already over are gone.
TEST(ToneSchedule, AJumpTakesTheStateTheRequestsLeave) {
  ToneSchedule s(kRate, kT0);
  s.Add({kT0 + 10 * kNsMs, 523});
  s.Add({kT0 + 20 * kNsMs, 0});
  s.Add({kT0 + 30 * kNsMs, 784});
  s.Add({kT0 + 900 * kNsMs, 0});
  s.JumpTo(kT0 + 500 * kNsMs);
  EXPECT_EQ(s.Pending(), 1u);
  EXPECT_GE(s.Time(), kT0 + 500 * kNsMs);
  EXPECT_LT(s.Time(), kT0 + 500 * kNsMs + kNsMs / 20);
  Wave w(100 * kMs);
  s.Render(w.data(), int(w.size()));
  std::vector<Segment> segs = Segments(w);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_LE(segs[0].begin, 1);
  EXPECT_NEAR(NoteFrequency(w, {0, int(w.size()) + kRamp}), 784, 1.0);
  EXPECT_FALSE(s.Idle());
  // A start and a stop at one instant make no sound at all.
  ToneSchedule z(kRate, kT0);
  z.Add({kT0 + kNsMs, 880});
  z.Add({kT0 + kNsMs, 0});
  Wave q(20 * kMs);
  z.Render(q.data(), int(q.size()));
  EXPECT_EQ(PeakIn(q, 0, int(q.size())), 0);
  EXPECT_TRUE(z.Idle());
}

// ------------------------------------------------------------ through ALSA

using testsupport::InChild;
using testsupport::ReadFile;
using testsupport::TempDir;

void Hold(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(AlsaTone, CapturedWaveformThroughAFilePlugin) {
  TempDir dir;
  std::string out = dir / "out.raw", conf = dir / "asound.conf";
  std::ofstream(conf) << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" << out
                      << "\"\n  format \"raw\"\n}\n";

  int rc = InChild(conf, dir / "stderr", [] {
    std::unique_ptr<AlsaTone> tone = AlsaTone::Open();
    if (!tone) return 2;
    tone->Start(523);
    Hold(100);
    tone->Stop();
    Hold(30);
    tone->Start(880);
    Hold(100);
    tone->Stop();
    Hold(30);
    tone->Start(659);  // two equal notes, no pause asked for
    Hold(80);
    tone->Stop();
    tone->Start(659);
    Hold(80);
    tone->Stop();
    Hold(30);
    tone->Start(784);
    Hold(60);
    tone->Start(1047);  // pitch change only
    Hold(60);
    tone->Stop();
    AlsaTone::Stats st = tone->GetStats();
    if (st.rate != kRate || st.periodFrames != kDevicePeriod) return 3;
    tone.reset();  // fades the last note and flushes the file
    return 0;
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(ReadFile(dir / "stderr"), "");

  std::string raw = ReadFile(out);
  Wave w(raw.size() / 2);
  std::memcpy(w.data(), raw.data(), w.size() * 2);
  std::vector<Segment> segs = Segments(w);
  ASSERT_EQ(segs.size(), 5u);
  const uint16_t want[] = {523, 880, 659, 659};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(NoteFrequency(w, segs[i]), want[i], 1.0) << "note " << i;
  for (const Segment& s : segs) ExpectRamps(w, s);
  // The thread keeps to the wall clock, so the capture keeps the lengths held
  // (loosely: the test's sleeps may overrun on a busy machine).
  const int heldMs[] = {100, 100, 80, 80, 120};
  for (int i = 0; i < 5; ++i) {
    EXPECT_GT(segs[i].end - segs[i].begin, heldMs[i] * kMs / 2) << "note " << i;
    EXPECT_LT(segs[i].end - segs[i].begin, heldMs[i] * kMs * 2) << "note " << i;
  }
  int between = segs[3].begin - segs[2].end;
  EXPECT_GE(between, kGap);
  EXPECT_LE(between, 10 * kMs);
  // The last note changes pitch halfway without a break.
  EXPECT_NEAR(Frequency(w, segs[4].begin + kRamp, segs[4].begin + kRamp + 20 * kMs), 784, 1.0);
  EXPECT_NEAR(Frequency(w, segs[4].end - kRamp - 20 * kMs, segs[4].end - kRamp), 1047, 1.0);
}

// What the audio thread has cost so far: its wake-ups (voluntary context
// switches) and its time on a CPU. -1 when it is not found.
struct ThreadCost {
  long wakeups = -1;
  int64_t cpuNs = -1;
};

ThreadCost ToneThreadCost() {
  ThreadCost c;
  for (const auto& [tid, t] : testsupport::ProcThreads(getpid())) {
    if (t.name != "velmor-tone") continue;
    c.wakeups = t.voluntary;
    c.cpuNs = t.cpuNs;
  }
  return c;
}

// Through a device paced by the clock, one that offers a whole period and one
// whose poll says "room" while it offers a frame less (a sound server's client
// under load did): either way every note sounds whole at its pitch, and in
// silence the thread wakes about once a period, not every millisecond.
TEST(AlsaTone, NotesWholeAndFewWakeupsWhateverRoomTheDeviceOffers) {
  const uint16_t hz[] = {523, 880, 659};
  const int heldMs[] = {100, 100, 80};
  for (const char* room : {"full", "short"}) {
    SCOPED_TRACE(std::string("room ") + room);
    TempDir dir;
    std::string out = dir / "out.raw", conf = dir / "asound.conf", figures = dir / "figures";
    std::ofstream(conf) << "pcm_type.clocked { lib \"" VELMOR_ALSA_CLOCKED "\" }\n"
                        << "pcm.!default {\n  type clocked\n  file \"" << out << "\"\n  room \"" << room
                        << "\"\n}\n";

    int rc = InChild(conf, dir / "stderr", [&] {
      std::unique_ptr<AlsaTone> tone = AlsaTone::Open();
      if (!tone) return 2;
      // The new stream starts on a full buffer; ready once what it holds
      // beyond its queue is left out of the silence.
      const bool ready = tone->WaitReady(2000);
      for (int i = 0; i < 3; ++i) {
        tone->Start(hz[i]);
        Hold(heldMs[i]);
        tone->Stop();
        Hold(30);
      }
      Hold(100);
      const std::vector<int64_t> delays = tone->OutputDelaysUs();
      const int64_t worstUs = delays.empty() ? -1 : *std::max_element(delays.begin(), delays.end());
      // A second of silence on the running stream.
      ThreadCost before = ToneThreadCost();
      auto t0 = std::chrono::steady_clock::now();
      Hold(1000);
      ThreadCost after = ToneThreadCost();
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
      bool found = before.wakeups >= 0 && before.cpuNs >= 0;
      std::ofstream(figures) << ms.count() << ' ' << (found ? after.wakeups - before.wakeups : -1) << ' '
                             << (found ? after.cpuNs - before.cpuNs : -1) << ' ' << ready << ' ' << worstUs << '\n';
      tone.reset();
      return 0;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(dir / "stderr"), "");

    long ms = 0, wakeups = -1;
    int64_t cpuNs = -1, worstUs = -1;
    bool ready = false;
    std::ifstream(figures) >> ms >> wakeups >> cpuNs >> ready >> worstUs;
    EXPECT_TRUE(ready);
    // Each note sounds after the queue and at most a period more, not after
    // the full buffer the stream started on.
    EXPECT_GE(worstUs, 0) << "no note reached the device";
    EXPECT_LE(worstUs, kQueueUs + kPeriodUs + 5000) << "worst delay of a note";
    ASSERT_GE(wakeups, 0) << "no thread named velmor-tone, or no figures";
    const long periods = ms * 1000 / long(kPeriodUs);
    RecordProperty(std::string("silence_") + room, std::to_string(wakeups) + " wake-ups, " +
                                                       std::to_string(cpuNs / 1000) + " us on a CPU in " +
                                                       std::to_string(ms) + " ms");
    EXPECT_LE(wakeups, 3 * periods) << wakeups << " wake-ups in " << ms << " ms of silence (" << periods
                                    << " periods)";
    // Spinning without sleeping would not show in the wake-ups.
    EXPECT_LE(cpuNs, ms * 1'000'000 / 10) << cpuNs / 1000 << " us on a CPU in " << ms << " ms of silence";

    std::string raw = ReadFile(out);
    Wave w(raw.size() / 2);
    std::memcpy(w.data(), raw.data(), w.size() * 2);
    std::vector<Segment> segs = Segments(w);
    ASSERT_EQ(segs.size(), 3u) << raw.size() / 2 << " frames captured";
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(NoteFrequency(w, segs[i]), hz[i], 1.0) << "note " << i;
      EXPECT_GT(segs[i].end - segs[i].begin, heldMs[i] * kMs / 2) << "note " << i;
      EXPECT_LT(segs[i].end - segs[i].begin, heldMs[i] * kMs * 2) << "note " << i;
      ExpectRamps(w, segs[i]);
    }
  }
}

// A device that ran dry once, in the middle of a note: the stream starts
// again with that note held on, not with a buffer of silence pasted into it,
// and from then on keeps a period more queued, so that a thread late once is
// not late again.
TEST(AlsaTone, AnUnderrunCutsNoNoteAndTheStreamKeepsAPeriodMoreQueued) {
  TempDir dir;
  std::string out = dir / "out.raw", conf = dir / "asound.conf", figures = dir / "figures";
  std::ofstream(conf) << "pcm_type.clocked { lib \"" VELMOR_ALSA_CLOCKED "\" }\n"
                      << "pcm.!default {\n  type clocked\n  file \"" << out << "\"\n  xrun \"once\"\n}\n";
  int rc = InChild(conf, dir / "stderr", [&] {
    std::unique_ptr<AlsaTone> tone = AlsaTone::Open();
    if (!tone) return 2;
    Hold(150);
    tone->Start(523);
    Hold(300);  // the underrun comes 300 ms after the stream started
    tone->Stop();
    Hold(100);
    const bool ready = tone->WaitReady(2000);
    tone->Start(659);
    Hold(100);
    tone->Stop();
    Hold(150);
    const AlsaTone::Stats after = tone->GetStats();
    const std::vector<int64_t> delays = tone->OutputDelaysUs();
    std::ofstream(figures) << after.queueFrames << ' ' << after.periodFrames << ' '
                           << after.underruns << ' ' << ready << ' ' << (delays.empty() ? -1 : delays.back()) << '\n';
    tone.reset();
    return 0;
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(ReadFile(dir / "stderr"), "");
  unsigned queueAfter = 0, period = 0;
  uint64_t underruns = 0;
  bool ready = false;
  int64_t delayUs = -1;
  std::ifstream(figures) >> queueAfter >> period >> underruns >> ready >> delayUs;
  EXPECT_EQ(underruns, 1u);
  EXPECT_EQ(period, kDevicePeriod);
  EXPECT_EQ(queueAfter, kDeviceQueue + kDevicePeriod);
  EXPECT_TRUE(ready);
  // The note after it sounds after the larger queue, not the restart's buffer.
  EXPECT_GE(delayUs, 0) << "no note reached the device";
  EXPECT_LE(delayUs, int64_t(queueAfter + 2 * period) * 1'000'000 / kRate + 5000);

  // Nothing was late here, so nothing of the first note was lost either; it
  // was held on for what the restart lacked (at most two periods).
  std::string raw = ReadFile(out);
  Wave w(raw.size() / 2);
  std::memcpy(w.data(), raw.data(), w.size() * 2);
  std::vector<Segment> segs = Segments(w);
  ASSERT_EQ(segs.size(), 2u) << "the underrun put silence into the first note";
  EXPECT_NEAR(NoteFrequency(w, segs[0]), 523, 1.0);
  EXPECT_GE(segs[0].end - segs[0].begin, 285 * kMs);
  EXPECT_LE(segs[0].end - segs[0].begin, 315 * kMs + 2 * int(period));
  EXPECT_NEAR(NoteFrequency(w, segs[1]), 659, 1.0);
}

}  // namespace

// A device that hangs (a sound server that stops taking sound, while its poll
// still says "room"): once it has taken nothing for stuckMs it counts as
// broken, the requests go on in silence without holding their caller, it is
// opened again within a second while they come, and the next note sounds on
// the new stream. A stream that never runs is not waited for past the limit.
TEST(AlsaTone, AHungDeviceCountsAsBrokenAndIsOpenedAgain) {
  TempDir dir;
  std::string out = dir / "out.raw", conf = dir / "asound.conf", figures = dir / "figures";
  std::ofstream(conf) << "pcm_type.clocked { lib \"" VELMOR_ALSA_CLOCKED "\" }\n"
                      << "pcm.!default {\n  type clocked\n  file \"" << out << "\"\n  stall \"300\"\n}\n"
                      << "pcm.never {\n  type clocked\n  file \"" << (dir / "never.raw") << "\"\n  stall \"0\"\n}\n";
  int rc = InChild(conf, dir / "stderr", [&] {
    AlsaTone::Config config;
    config.stuckMs = 200;
    std::unique_ptr<AlsaTone> tone = AlsaTone::Open("default", 2000, config);
    if (!tone) return 2;
    const ThreadCost before = ToneThreadCost();
    const auto t0 = std::chrono::steady_clock::now();
    int64_t slowestCallUs = 0;
    auto timed = [&](auto call) {
      const auto t = std::chrono::steady_clock::now();
      call();
      slowestCallUs = std::max<int64_t>(
          slowestCallUs,
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t).count());
    };
    // Notes until the device has been opened again, then one more on the new
    // stream, sounded before it hangs in turn.
    uint64_t reopens = 0;
    while (reopens == 0 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(4)) {
      timed([&] { tone->Start(523); });
      Hold(60);
      timed([&] { tone->Stop(); });
      Hold(40);
      reopens = tone->GetStats().reopens;
    }
    timed([&] { tone->Start(880); });
    Hold(100);
    timed([&] { tone->Stop(); });
    Hold(100);
    const ThreadCost after = ToneThreadCost();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    const AlsaTone::Stats st = tone->GetStats();
    tone.reset();

    // With the default limit the stream that never runs is still "not broken"
    // when the wait for it is over.
    std::unique_ptr<AlsaTone> never = AlsaTone::Open("never", 2000);
    if (!never) return 3;
    const auto w0 = std::chrono::steady_clock::now();
    const bool ready = never->WaitReady(150);
    const auto waitedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - w0).count();
    never.reset();
    std::ofstream(figures) << st.failures << ' ' << st.reopens << ' ' << slowestCallUs << ' ' << ms.count() << ' '
                           << (after.cpuNs - before.cpuNs) << ' ' << ready << ' ' << waitedMs << '\n';
    return 0;
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(ReadFile(dir / "stderr"), "");
  uint64_t failures = 0, reopens = 0;
  int64_t slowestCallUs = -1, ms = 0, cpuNs = -1, waitedMs = -1;
  bool ready = true;
  std::ifstream(figures) >> failures >> reopens >> slowestCallUs >> ms >> cpuNs >> ready >> waitedMs;
  EXPECT_GE(failures, 1u);
  EXPECT_GE(reopens, 1u) << "not opened again within " << ms << " ms of requests";
  EXPECT_GE(slowestCallUs, 0);
  EXPECT_LT(slowestCallUs, 50'000) << "a Start or Stop waited for the hung device";
  // Waiting on a device that says "room" and takes nothing must not spin.
  EXPECT_LE(cpuNs, ms * 1'000'000 / 10) << cpuNs / 1000 << " us on a CPU in " << ms << " ms";
  // The new stream's capture starts afresh: the note after the reopening.
  std::string raw = ReadFile(out);
  Wave w(raw.size() / 2);
  std::memcpy(w.data(), raw.data(), w.size() * 2);
  std::vector<Segment> segs = Segments(w);
  ASSERT_FALSE(segs.empty()) << "nothing sounded on the reopened device";
  EXPECT_NEAR(NoteFrequency(w, segs.back()), 880, 1.0);
  EXPECT_FALSE(ready);
  EXPECT_GE(waitedMs, 150);
  EXPECT_LT(waitedMs, 1000);
}
