// Tone output through ALSA: Start and Stop are queued with the time they were
// asked for, and an audio thread renders them at exactly that time plus one
// fixed output delay, so that every tone keeps its length whatever the thread
// and the sound server do meanwhile.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/tone.h"

namespace platform {

// The samples of the tone. A band-limited square in the manner of the PC
// speaker, with a raised-cosine ramp at every start and stop so that neither
// clicks. The phase restarts with every note and runs on through a change of
// pitch; a note that follows a stopped one of the same pitch waits for a short
// silence, or the two would be heard as one.
class ToneSynth {
 public:
  static constexpr int kRampUs = 2000;
  static constexpr int kRepeatGapUs = 5000;
  static constexpr float kAmplitude = 0.25f * 32767.0f;

  explicit ToneSynth(unsigned rate);

  // The state the caller last left: whether a tone is wanted, its pitch, and
  // a count that moves on with every note started after a stop, so that a
  // stop and start between two calls are not lost. hz 0 counts as off.
  void Apply(bool on, uint16_t hz, uint32_t note);

  // Renders the next n samples. Returns the offset of the first sample of a
  // note that began among them, or -1.
  int Render(int16_t* out, int n);
  // n samples of silence left out or put in while idle: they count towards
  // the silence before a repeated note.
  void AddSilence(uint64_t n) { silent_ += n; }

  // Silent, with no note waiting to begin.
  bool Idle() const { return stage_ == Stage::Idle && !pending_; }
  // Samples of silence since the last sound ended.
  uint64_t SilentFrames() const { return silent_; }
  unsigned Rate() const { return rate_; }

 private:
  enum class Stage : uint8_t {
    Idle,
    Attack,
    Sustain,
    Release
  };
  bool Sounding() const { return stage_ == Stage::Attack || stage_ == Stage::Sustain; }
  void BeginRelease();
  void SetPitch(uint16_t hz);
  float Square() const;

  unsigned rate_;
  std::vector<float> ramp_;  // gains rising from near 0 to near 1
  int rampLen_;
  uint64_t gapFrames_;

  Stage stage_ = Stage::Idle;
  int pos_ = 0;
  float gain_ = 0.0f;
  float releaseFrom_ = 0.0f;
  double phase_ = 0.0;  // in cycles, 0..1
  double inc_ = 0.0;    // cycles per sample
  uint16_t hz_ = 0;     // pitch sounding, or the last one that sounded
  bool pending_ = false;
  uint16_t pendingHz_ = 0;
  uint32_t note_ = 0;
  uint64_t silent_ = UINT64_MAX / 2;
};

// A start (hz > 0) or stop (hz 0) with the monotonic time it was asked for.
struct ToneEvent {
  int64_t ns = 0;
  uint16_t hz = 0;
};

// Requests turned into samples on a timeline of request times: the frame
// rendered next stands for the moment Time(), each following frame for one
// sample period later, and a request takes effect at the first frame at or
// after its time. Rendering late or in bursts therefore changes no length.
class ToneSchedule {
 public:
  ToneSchedule(unsigned rate, int64_t startNs);

  // Requests must come in time order.
  void Add(const ToneEvent& e) { events_.push_back(e); }
  // The request time of the next frame.
  int64_t Time() const;
  // The time of n frames from here.
  int64_t TimeAfter(int64_t frames) const;

  // Renders n frames. Returns the offset of the first note onset among them
  // or -1; *onsetAskedNs then gets the time that note was asked for.
  int Render(int16_t* out, int n, int64_t* onsetAskedNs = nullptr);
  // Nothing sounds and nothing is due before time ns.
  bool QuietUntil(int64_t ns) const;
  // Leaves out n frames of silence: time moves on, nothing is output. Only
  // while QuietUntil(TimeAfter(n)).
  void Skip(int64_t frames);
  // n frames of silence output without moving time on (the device ran low).
  void InsertSilence(int16_t* out, int n);
  // n frames of what sounds now, output without moving time on: a tone is
  // held on (the device starts again after running dry), silence stays
  // silence.
  void Hold(int16_t* out, int n) { synth_.Render(out, n); }
  // Takes every request before ns at once, so that time moves on to ns with
  // the state it would have then (after the output stalled for long).
  void JumpTo(int64_t ns);

  bool Idle() const { return synth_.Idle() && events_.empty() && !on_; }
  size_t Pending() const { return events_.size(); }
  // The time of the first request not yet taken, INT64_MAX when none.
  int64_t FirstPendingNs() const;
  const ToneSynth& Synth() const { return synth_; }

 private:
  void Take(const ToneEvent& e);

  ToneSynth synth_;
  unsigned rate_;
  int64_t originNs_;
  int64_t frame_ = 0;  // frames since originNs_
  std::deque<ToneEvent> events_;
  bool on_ = false;
  uint16_t hz_ = 0;
  uint32_t note_ = 0;
  int64_t lastStartNs_ = 0;
};

// The tone device on an ALSA PCM (48 kHz, mono, 16 bits). Start and Stop only
// queue the request and return at once. The audio thread renders a period at
// a time, as soon as the wall clock has passed the period's last request time,
// and keeps about queueUs of audio queued in the device ahead of that: every
// request sounds about queueUs after it was made. The same stream serves the
// whole game, fed with silence between notes; after idleStopMs of silence the
// device is closed (no wake-up at all, not even in the sound server's client)
// and opened again for the next request. When the device fails (a sound server that
// went away, or none there yet) the thread closes it, lets the requests pass
// silently and tries to open it again at most once a second while requests
// come. A stream that
// the server is slow to start (it takes the first buffer, then nothing for
// up to a second or more) holds up no request: they are rendered late, and the
// delay is won back later by leaving silence out. alsa-lib's messages are
// silenced for the whole process.
class AlsaTone final : public ToneDevice {
 public:
  // Chosen by measurement through PulseAudio on a loaded machine. Its
  // stream holds about a period of its own besides what it is given, so
  // tones lag their requests by two periods and a little (27.7 ms with 13 ms
  // periods, 31.5 ms with 15): 13 ms keeps that under 30 ms, and the client
  // and the server near 1 % and 1.5 % of a core. 26 ms queued leaves 13 ms
  // for the thread to be late without a dropout (with aheadUs sent on
  // beyond, some 40 ms before the tone is held on); the buffer of three periods
  // takes what comes after a stall (one that is not a whole number of
  // periods costs the server's stream a dozen milliseconds more).
  struct Config {
    unsigned periodUs = 13000;
    unsigned bufferUs = 39000;
    unsigned queueUs = 26000;
    // Straight to a PulseAudio server: what would follow each write, should
    // nothing change, sent on this far beyond it and written over by the
    // next, so the latency stays that of the queue. A writer held up past
    // its slack then leaves the tone held on (or the silence) in place of a
    // hole. 39 ms cost the game and the server a fifth more than 26. 0: none.
    unsigned aheadUs = 26000;
    // Through PipeWire's own ALSA plugin, periods of this many frames (the
    // buffer and the queue as many periods as above; 0: as above). Its graph
    // takes a quantum of a power of two frames each cycle, no more than the
    // stream's period asks for: a period of one quantum is taken whole each
    // cycle, and its lower cost there pays for the shorter period (tones
    // about 23 ms after their requests instead of 36).
    unsigned graphPeriodFrames = 512;
    // A stream of our own in PipeWire's graph asks for cycles of this many
    // frames. Its data thread must fill each before the next begins; on a
    // loaded machine it woke up to 11.6 ms late (no real-time priority for
    // a player's process), a hole in the note with cycles of 512. With 1024
    // tones come about 24 ms after their requests instead of 14, and the
    // graph and this thread wake half as often.
    unsigned graphQuantumFrames = 1024;
    // A PCM that leads to a PulseAudio server is left for the server itself
    // (fewer wake-ups); false keeps to the PCM.
    bool pulseDirect = true;
    // PipeWire's own plugin is left for a stream of our own in the graph,
    // filled in its cycle (one thread wakes a cycle instead of two); false
    // keeps to the PCM.
    bool pipewireDirect = true;
    int idleStopMs = 5000;
    // A device that takes nothing for this long is broken (a fresh stream on
    // a sink that wakes up may hold its writer for well over a second).
    int stuckMs = 5000;
  };

  // Figures for the sound test and the benchmarks.
  struct Stats {
    bool ready = false;   // the PCM is open and configured
    bool failed = false;  // the device broke and is not open now
    unsigned rate = 0;
    unsigned periodFrames = 0;
    unsigned bufferFrames = 0;
    unsigned queueFrames = 0;
    uint64_t periods = 0;         // periods written
    uint64_t underruns = 0;       // the device ran dry while a stream ran
    uint64_t sleeps = 0;          // times the device was closed on long silence
    uint64_t streamStarts = 0;    // times a stream was started (after an open or an underrun)
    uint64_t failures = 0;        // times the device broke
    uint64_t reopens = 0;         // times it was opened again after that
    uint64_t onsets = 0;          // notes begun
    uint64_t skippedFrames = 0;   // silence left out to win back delay
    uint64_t insertedFrames = 0;  // silence put in when the device ran low
    // From the Start call to the period with the note's first sample being
    // handed to the device; and on to that sample leaving the device (the
    // device's own delay figure). Of the last and the slowest onset.
    int64_t lastQueueUs = 0, maxQueueUs = 0, sumQueueUs = 0;
    int64_t lastOutputUs = 0, maxOutputUs = 0, sumOutputUs = 0;
  };

  // Starts the audio thread, which opens and sets up the PCM, and returns at
  // once. A PCM that does not open (no sound server yet) is tried again once
  // a second while requests come, and sounds from then on.
  static std::unique_ptr<AlsaTone> OpenAsync(const std::string& pcm);
  static std::unique_ptr<AlsaTone> OpenAsync(const std::string& pcm, const Config& config);
  // The same, and waits at most waitMs for the first open. nullptr when the
  // PCM failed within that time; a device whose PCM is still opening when
  // the time is up is returned and sounds as soon as the PCM is ready. why,
  // when given, gets the reason of a failure.
  static std::unique_ptr<AlsaTone> Open(const std::string& pcm = "default", int waitMs = 80);
  static std::unique_ptr<AlsaTone> Open(const std::string& pcm, int waitMs, const Config& config,
                                        std::string* why = nullptr);
  // Waits at most maxMs for the first open: true once it opened, false when
  // it failed (why, when given, gets the reason) or is still going on.
  bool WaitOpened(int maxMs, std::string* why = nullptr) const;
  ~AlsaTone() override;

  void Start(uint16_t hz) override;
  void Stop() override;
  // Ready once a stream runs with no more queued than it keeps (a new one
  // starts on a full buffer, and what it holds beyond that is left out of
  // the silence first), or at once on a device that does not hold what it
  // gets. False when the time ran out or the device failed.
  bool WaitReady(int maxMs) override;

  Stats GetStats() const;
  // The delays of the most recent onsets (at most 1024), oldest first.
  std::vector<int64_t> OutputDelaysUs() const;
  // The PCM's name as opened and its plugin, e.g. "\"default\" (ALSA <-> PulseAudio
  // PCM I/O Plugin)"; "" until open.
  std::string Describe() const;

 private:
  struct Impl;
  explicit AlsaTone(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Routes alsa-lib's error messages to nowhere; call before any other ALSA call.
void SilenceAlsaMessages();

}  // namespace platform
