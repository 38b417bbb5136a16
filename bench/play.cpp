// The real game playing, at 80x25 and 300x100, with its sound on a private
// sound server (PulseAudio, then PipeWire where it runs): before the game the benchmark plays a melody of 60 notes on
// the keys, then starts a game at speed 23 and repeats every melody the
// computer plays (it reads the lit keys off the terminal), for turns 1 to
// 11: 66 notes from the computer, 55 from the player.
// Over the computer's turns only it reads the CPU time of every thread of
// the game and of the sound server; at the end the game's peak memory. From
// the server's recording it finds every tone, matches it to its lit key,
// and counts holes in tones and notes that never sounded or sounded short.
//
// The recording's clock: a sample's wall time is at most the time the file
// was seen holding it, so the first sample's time is the least of (time seen
// - audio in the file then) over a run. That places the tones near their
// keys, no closer: the figure it gives for the delay from a lit key to its
// tone moved with the recorder's fragment size (34.6 ms with 10 ms
// fragments, 16.7 with 25, -3 with 100, where the game's own figure is 27.4
// and nothing can sound before the 13 ms its period takes), so the delay is
// taken from the sound test and the server instead. With
// VELMOR_BENCH_DUMP=FILE the notes and tones are listed and the last
// recording is written to FILE.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_line.h"
#include "bench/game.h"
#include "velmor_version.h"

namespace {

using namespace bench;

constexpr int kTurns = 11;
constexpr int kMelody = 60;
constexpr int kSpeed = 23;
constexpr double kNoteS = 3 * (25 - kSpeed) / 100.0;  // every note lasts 3 units
constexpr int kRate = 48000;
const double kFrequency[11] = {0, 523, 587, 659, 698, 784, 880, 988, 1047, 1175, 1319};

// A note the game drew: its key and when the first byte of it was read.
struct Note {
  int key;
  Clock::time_point at;
};

// ---- The recording ----

struct Tone {
  double start, end;  // seconds from the first sample
  int key;            // by its frequency; 0 when none fits
};

int KeyOf(double hz) {
  for (int k = 1; k <= 10; ++k)
    if (std::fabs(hz - kFrequency[k]) < kFrequency[k] * 0.03) return k;
  return 0;
}

// The tones of a recording: stretches of sound (split by 1 ms of silence),
// split again where the pitch moves to another note of the table.
std::vector<Tone> FindTones(const std::vector<int16_t>& x) {
  std::vector<Tone> tones;
  constexpr int kLoud = 300, kQuietRun = kRate / 1000;
  size_t i = 0;
  const size_t n = x.size();
  while (i < n) {
    while (i < n && std::abs(x[i]) <= kLoud) ++i;
    if (i >= n) break;
    const size_t begin = i;
    size_t last = i, quiet = 0;
    for (; i < n && quiet < size_t(kQuietRun); ++i) {
      if (std::abs(x[i]) > kLoud) {
        last = i;
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    const size_t end = last + 1;
    // Rising zero crossings, with the fraction between samples.
    std::vector<double> cross;
    for (size_t j = begin + 1; j < end; ++j)
      if (x[j - 1] < 0 && x[j] >= 0) cross.push_back(double(j - 1) + double(-x[j - 1]) / double(x[j] - x[j - 1]));
    // Each period to the note it fits; a tone is a run of periods of one note.
    double segStart = double(begin);
    int segKey = -1;
    for (size_t j = 1; j < cross.size(); ++j) {
      const int k = KeyOf(kRate / (cross[j] - cross[j - 1]));
      if (k == 0) continue;
      if (segKey < 0) {
        segKey = k;
      } else if (k != segKey) {
        // Another pitch for two periods running starts a new tone.
        if (j + 1 < cross.size() && KeyOf(kRate / (cross[j + 1] - cross[j])) == k) {
          tones.push_back({segStart / kRate, cross[j - 1] / kRate, segKey});
          segStart = cross[j - 1];
          segKey = k;
        }
      }
    }
    tones.push_back({segStart / kRate, double(end) / kRate, segKey < 0 ? 0 : segKey});
  }
  return tones;
}

// Watches the recording grow: the wall time of its first sample is at most
// the time of any look minus the audio in the file by then.
class RecordingClock {
 public:
  RecordingClock(const std::string& path) : path_(path) {
    offset_ = Size();
    thread_ = std::thread([this] {
      long seen = -1;
      while (!stop_) {
        const long s = Size();
        const Clock::time_point now = Clock::now();
        if (s != seen && s > offset_) {
          std::lock_guard<std::mutex> l(m_);
          const Clock::time_point first =
              now - std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(double(s - offset_) / 2 / kRate));
          if (!have_ || first < first_) first_ = first;
          have_ = true;
        }
        seen = s;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  }
  ~RecordingClock() {
    stop_ = true;
    thread_.join();
  }
  long offset() const { return offset_; }
  bool Anchor(Clock::time_point& first) {
    std::lock_guard<std::mutex> l(m_);
    first = first_;
    return have_;
  }

 private:
  long Size() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 ? long(st.st_size) : 0;
  }
  std::string path_;
  long offset_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex m_;
  Clock::time_point first_;
  bool have_ = false;
};

std::vector<int16_t> ReadRecording(const std::string& path, long from) {
  std::ifstream f(path, std::ios::binary);
  f.seekg(from);
  std::vector<int16_t> x;
  int16_t s;
  while (f.read(reinterpret_cast<char*>(&s), 2)) x.push_back(s);
  return x;
}

// ---- One game ----

struct Run {
  bool ok = false;
  double wallS = 0;                  // of the computer's turns
  std::map<int, double> threadNs;    // by rank: 0 the main thread, then by thread id
  std::map<int, std::string> names;  // by rank
  double gameNs = 0, serverNs = 0;
  long rssKiB = -1, pssKiB = -1;
  int timed = 0;         // notes whose tone was found
  double streamMs = -1;  // the server's figure for the game's stream
  int holes = 0, lost = 0, notes = 0;
  double syscallsPerNote = -1;  // of the main thread, in the last turn
};

// The main thread's system calls per note of the computer's melody, from
// strace's log of it: a note ends with its key drawn up, and the next begins
// at once with its own key drawn down, two writes in a row; from one such
// second write to the next is one note. The median over the notes, -1 when
// fewer than 5 were found.
double SyscallsPerNote(const std::string& log) {
  std::ifstream f(log);
  std::vector<bool> isWrite;
  for (std::string line; std::getline(f, line);) {
    const size_t call = line.find(' ');
    // A call strace shows in two parts counts once.
    if (call == std::string::npos || line.compare(call + 1, 4, "<...") == 0) continue;
    isWrite.push_back(line.compare(call + 1, 9, "write(1, ") == 0);
  }
  std::vector<size_t> starts;
  for (size_t i = 1; i < isWrite.size(); ++i)
    if (isWrite[i] && isWrite[i - 1]) starts.push_back(i);
  std::vector<double> perNote;
  for (size_t k = 1; k < starts.size(); ++k) perNote.push_back(double(starts[k] - starts[k - 1]));
  return perNote.size() < 5 ? -1 : Median(perNote);
}

// The cells of each key's label, in the idle frame: the row that holds the
// digits 1 to numKeys in order and no others.
bool FindLabels(const vt::Grid& g, int numKeys, int& row, std::vector<int>& labelX) {
  for (int y = 1; y < g.h - 1; ++y) {
    std::vector<int> xs;
    std::string digits;
    for (int x = 0; x < g.w; ++x) {
      const char32_t c = g.at(x, y).ch;
      if (c >= U'0' && c <= U'9') {
        digits += char(c);
        xs.push_back(x);
      }
    }
    std::string want;
    for (int k = 1; k <= numKeys; ++k) want += std::to_string(k);
    if (digits == want) {
      row = y;
      labelX = xs;
      return true;
    }
  }
  return false;
}

Run Play(Size s, const SoundServer& sound) {
  Run r;
  if (!sound.ok()) return r;
  Settings settings;
  settings.playTunes = false;
  settings.speed = kSpeed;
  RecordingClock clock(sound.recording());
  Game g(s.w, s.h, settings, sound.env());
  const std::string at = "play " + s.Name() + ": ";
  if (!g.error.empty()) {
    std::printf("%s%s\n", at.c_str(), g.error.c_str());
    return r;
  }
  if (!g.Until([&] { return g.Shows(VELMOR_VERSION_TEXT) && g.Shows("Velmoran"); }, 10000) || !g.Quiet(300, 10000)) {
    std::printf("%sno quiet first frame within 10 s\n", at.c_str());
    return r;
  }
  const vt::Grid idle = g.screen.grid();
  int row = -1;
  std::vector<int> labels;
  if (!FindLabels(idle, settings.numKeys, row, labels)) {
    std::printf("%sno row with the key labels 1 to %d\n", at.c_str(), settings.numKeys);
    return r;
  }
  // A key is lit while a cell at its label or beside it differs from idle.
  std::vector<int> keyAt(size_t(s.w), 0), changed(11, 0);
  for (size_t k = 0; k < labels.size(); ++k)
    for (int x = labels[k] - 1; x <= labels[k] + 1; ++x)
      if (x >= 0 && x < s.w) keyAt[size_t(x)] = int(k) + 1;
  std::vector<Note> notes;
  g.screen.onCell = [&](int x, int y, const vt::Cell& was, const vt::Cell& now) {
    if (y != row || keyAt[size_t(x)] == 0) return;
    const int k = keyAt[size_t(x)];
    const vt::Cell& want = idle.at(x, y);
    const int before = changed[size_t(k)];
    changed[size_t(k)] += (now == want ? 0 : 1) - (was == want ? 0 : 1);
    if (before == 0 && changed[size_t(k)] > 0) notes.push_back({k, g.readAt});
  };

  // A melody of 60 notes, all keys and some repeated, typed ahead: the
  // game plays them one after the other. The keyboard buffer holds 15
  // keystrokes, so they go in tens, each ten once the ones before have lit.
  std::string sixty;
  for (int i = 0; i < kMelody; ++i)
    sixty += i % 9 == 4 ? sixty.back() : char('1' + (i * 5 + i / 7) % settings.numKeys);
  for (size_t sent = 0; sent < sixty.size(); sent += 10) {
    const size_t upTo = std::min(sixty.size(), sent + 10);
    g.Send(sixty.substr(sent, upTo - sent));
    if (!g.Until([&] { return notes.size() >= upTo; }, 30000)) break;
  }
  if (!g.Until([&] { return notes.size() >= size_t(kMelody); }, 30000) || !g.Quiet(300, 10000)) {
    std::printf("%sthe melody of %d notes lit %zu keys\n", at.c_str(), kMelody, notes.size());
    return r;
  }

  const pid_t pid = g.pid;
  std::map<pid_t, double> ns;
  std::vector<int> melody;
  g.Send("\033OQ");  // F2: Start game
  // Where the computer's notes of the coming turn begin.
  size_t first = notes.size();
  const std::string straceLog = g.dir() + "/strace.log";
  std::unique_ptr<Tracer> strace;
  for (int turn = 1; turn <= kTurns; ++turn) {
    // The last turn's system calls, on the main thread alone (the tone
    // thread keeps its pace): the tracer attaches while the player's notes
    // before it still sound.
    if (turn == kTurns) strace = std::make_unique<Tracer>(pid, straceLog, false);
    if (!g.Until([&] { return g.Shows("Listen carefully"); }, 10000)) {
      std::printf("%sturn %d: \"Listen carefully\" not shown within 10 s\n", at.c_str(), turn);
      return r;
    }
    // In the last turn, while the melody plays, the server's own latency
    // figure for the game's stream.
    std::thread ask;
    if (turn == kTurns)
      ask = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        r.streamMs = sound.StreamLatencyMs("velmor");
      });
    auto before = ProcThreads(pid);
    const double server0 = sound.CpuNs();
    const Clock::time_point t0 = Clock::now();
    if (!g.Until([&] { return g.Shows("Your turn"); }, 20000)) {
      std::printf("%sturn %d: \"Your turn\" not shown within 20 s\n", at.c_str(), turn);
      if (ask.joinable()) ask.join();
      return r;
    }
    r.wallS += Ms(Clock::now() - t0) / 1000;
    if (ask.joinable()) ask.join();
    if (turn == kTurns) {
      strace->Stop();
      r.syscallsPerNote = SyscallsPerNote(straceLog);
    }
    r.serverNs += sound.CpuNs() - server0;
    for (auto& [tid, t] : ProcThreads(pid)) {
      auto b = before.find(tid);
      ns[tid] += t.cpuNs - (b == before.end() ? 0 : b->second.cpuNs);
      if (!r.names.count(-tid)) r.names[-tid] = t.name;
    }
    std::vector<int> heard;
    for (size_t i = first; i < notes.size(); ++i) heard.push_back(notes[i].key);
    std::vector<int> want = melody;
    if (heard.size() == size_t(turn) && std::equal(melody.begin(), melody.end(), heard.begin())) {
      melody = heard;
    } else {
      for (size_t i = first; i < notes.size(); ++i) std::printf("  key %d at %.1f ms\n", notes[i].key, Ms(notes[i].at - t0));
      std::printf("%sturn %d: saw %zu lit keys, not the melody of %d notes so far plus one\n", at.c_str(), turn,
                  heard.size(), int(melody.size()));
      return r;
    }
    std::string keys;
    for (int k : melody) keys += char('0' + k % 10);
    if (turn == kTurns) break;
    // The game throws away what came before "Your turn ..." was shown and
    // its input drained: keys that light nothing are sent again.
    const size_t sent = notes.size();
    bool taken = false;
    for (int attempt = 0; attempt < 5 && !taken; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      g.Send(keys);
      taken = g.Until([&] { return notes.size() > sent; }, 1000);
    }
    if (!taken) {
      std::printf("%sturn %d: the player's keys lit nothing\n", at.c_str(), turn);
      return r;
    }
    first = sent + melody.size();
  }
  // What the exit clears is no note.
  g.screen.onCell = nullptr;
  r.rssKiB = StatusKiB(pid, "VmHWM:");
  // What is charged to the game alone, its share of shared pages counted.
  r.pssKiB = StatusKiB(pid, "Pss:", "smaps_rollup");
  // Every note of the last turn has sounded; the rest of the recording in.
  g.Quiet(200, 2000);
  if (g.Quit(10000) != 0) {
    std::printf("%sno clean exit after Alt+X\n", at.c_str());
    return r;
  }
  // Threads by rank: the main thread first, then by thread id.
  std::map<int, std::string> names;
  int rank = 1;
  for (auto& [tid, v] : ns) {
    const int k = tid == pid ? 0 : rank++;
    r.threadNs[k] = v;
    names[k] = r.names[-tid];
    r.gameNs += v;
  }
  r.names = names;

  // The audio: the recording's first sample on the steady clock, then each
  // note to the first tone of its pitch that starts after its key was lit.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Clock::time_point zero;
  if (!clock.Anchor(zero)) {
    std::printf("%sthe recording did not grow\n", at.c_str());
    return r;
  }
  const std::vector<int16_t> samples = ReadRecording(sound.recording(), clock.offset());
  if (const char* dump = std::getenv("VELMOR_BENCH_DUMP"))
    std::ofstream(dump, std::ios::binary).write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
  const std::vector<Tone> tones = FindTones(samples);
  if (std::getenv("VELMOR_BENCH_DUMP")) {
    for (const Note& n : notes)
      std::printf("  note %d lit at %.4f s\n", n.key, std::chrono::duration<double>(n.at - zero).count());
    for (const Tone& t : tones) std::printf("  tone %d %.4f-%.4f s\n", t.key, t.start, t.end);
  }
  // Notes and tones are matched in order. The recording's clock is only
  // known to some tens of milliseconds (the null sink renders ahead, the
  // recorder delivers in bursts, a recorder or server that drops a stretch
  // shifts all that follows), so a note takes the next tone of its pitch
  // that starts near where the note before it had its tone, relative to its
  // lit key: first where the run's tones sit on the whole, then note by note;
  // when none is near, the next one within a wider reach, from which the
  // notes after it go on.
  std::vector<double> offsets;
  for (size_t i = 0, j = 0; i < notes.size(); ++i) {
    while (j < tones.size() && tones[j].key != notes[i].key) ++j;
    if (j == tones.size()) break;
    offsets.push_back(tones[j++].start - std::chrono::duration<double>(notes[i].at - zero).count());
  }
  std::vector<double> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  double expect = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  std::vector<bool> used(tones.size(), false);
  size_t next = 0;
  for (const Note& n : notes) {
    const double lit = std::chrono::duration<double>(n.at - zero).count();
    ++r.notes;
    auto find = [&](double nearS) {
      size_t j = next;
      while (j < tones.size() && tones[j].start - lit < expect + nearS &&
             (tones[j].key != n.key || tones[j].start - lit < expect - nearS))
        ++j;
      const bool found =
          j < tones.size() && tones[j].key == n.key && std::fabs(tones[j].start - lit - expect) <= nearS;
      return found ? j : tones.size();
    };
    size_t j = find(0.06);
    if (j == tones.size()) j = find(0.3);
    if (j == tones.size()) {
      ++r.lost;
      continue;
    }
    used[j] = true;
    next = j + 1;
    expect = tones[j].start - lit;
    ++r.timed;
    // A note cut short is a note lost as well.
    if (tones[j].end - tones[j].start < kNoteS * 0.7) ++r.lost;
  }
  // A tone that belongs to no note is a piece of one that a hole split.
  for (size_t j = 0; j < tones.size(); ++j)
    if (!used[j] && tones[j].start > 0.1) ++r.holes;
  r.ok = true;
  return r;
}

// The game's own figure for the delay from a note's start to its sound
// leaving the device, as --sound-test reports it (median and worst over the
// opening tune). False when the test did not play.
bool SoundTestLatency(const SoundServer& sound, double& medianMs, double& worstMs) {
  // A sound test that hangs is ended, and fails.
  std::string cmd = "timeout -k 5 30 env";
  for (const auto& [k, v] : sound.env()) cmd += " '" + k + "=" + v + "'";
  cmd += std::string(" '") + GameBinary() + "' --sound-test 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int rc = pclose(p);
  const size_t at = out.find("\nlatency: median ");
  if (rc != 0 || at == std::string::npos ||
      std::sscanf(out.c_str() + at, "\nlatency: median %lf ms, worst %lf ms", &medianMs, &worstMs) != 2) {
    std::printf("play %s: --sound-test gave no latency:\n%s", sound.kind().c_str(), out.c_str());
    return false;
  }
  return true;
}

// Every row at every size through one sound server; false when one could
// not be measured. Keys and labels carry the server's name but for PulseAudio.
bool PlayOn(SoundServer& sound) {
  const int runs = Runs();
  bool ok = true;
  const std::string via = sound.kind() == "pulse" ? "" : "_" + sound.kind();
  {
    std::vector<double> medians, worsts;
    for (int i = 0; i < runs; ++i) {
      double median = 0, worst = 0;
      if (!sound.ok() || !SoundTestLatency(sound, median, worst)) break;
      medians.push_back(median);
      worsts.push_back(worst);
    }
    if (int(medians.size()) < runs) medians.clear(), worsts.clear(), ok = false;
    const std::string at = via.empty() ? "" : " (" + sound.kind() + ")";
    const std::string label = "from a note's start to its sound leaving the device, by --sound-test";
    Row("tone_latency_test_ms" + via, medians, "ms", "<=", 30, "median", "median tone " + label + at);
    Row("tone_latency_test_worst_ms" + via, worsts, "ms", "<=", 50, "worst", "worst tone " + label + at);
  }
  {
    // The server with the harness's keeper and recorder alone, no game: its
    // share of the row held below.
    std::vector<double> idle;
    if (sound.ok()) {
      const double ns0 = sound.CpuNs();
      const Clock::time_point t0 = Clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(2));
      idle.push_back(100 * (sound.CpuNs() - ns0) / 1e6 / Ms(Clock::now() - t0));
    }
    Info("server_cpu_harness_alone" + via, idle, "%",
         "sound server CPU with the harness's keeper and recorder streams alone" +
             (via.empty() ? std::string() : " (" + sound.kind() + ")"));
  }
  for (const Size& s : Sizes()) {
    std::vector<double> game, server, rss, pss, stream, holes, lost, syscalls;
    std::map<int, std::vector<double>> threads;
    std::map<int, std::string> names;
    for (int i = 0; i < runs; ++i) {
      const Run r = Play(s, sound);
      if (!r.ok) break;
      const double cpu = 100 * r.gameNs / 1e9 / r.wallS;
      std::printf("play %s %s run %d: %.1f s of the computer playing, game %.2f %%, server %.2f %%, peak %.2f MiB, "
                  "%d notes, %d tones timed, %d holes, %d lost, load %.1f\n",
                  sound.kind().c_str(), s.Name().c_str(), i + 1, r.wallS, cpu, 100 * r.serverNs / 1e9 / r.wallS,
                  r.rssKiB / 1024.0, r.notes, r.timed, r.holes, r.lost, LoadAverage());
      game.push_back(cpu);
      server.push_back(100 * r.serverNs / 1e9 / r.wallS);
      for (auto& [k, v] : r.threadNs) {
        threads[k].push_back(100 * v / 1e9 / r.wallS);
        names[k] = r.names.at(k);
      }
      rss.push_back(r.rssKiB / 1024.0);
      pss.push_back(r.pssKiB / 1024.0);
      if (r.streamMs > 0) stream.push_back(r.streamMs);
      holes.push_back(r.holes);
      lost.push_back(r.lost);
      if (r.syscallsPerNote >= 0) syscalls.push_back(r.syscallsPerNote);
    }
    if (int(game.size()) < runs) {
      ok = false;
      game.clear(), server.clear(), rss.clear(), pss.clear(), stream.clear(), holes.clear(), lost.clear(),
          threads.clear(), syscalls.clear();
    }
    const std::string key = s.Name() + via;
    const std::string at = " (" + s.Name() + (via.empty() ? "" : ", " + sound.kind()) + ")";
    const bool small = s.w <= 80;
    // 1.5 times the medians on PulseAudio, taken on a loaded machine.
    Row("play_cpu_" + key, game, "%", "<", small ? 0.8 : 1.3, "median",
        "game CPU while the computer plays at speed 23" + at);
    for (auto& [k, v] : threads)
      Info("play_cpu_thread" + std::to_string(k) + "_" + key, v, "%",
           (k == 0 ? std::string("  main thread") : "  thread " + std::to_string(k)) + " (" + names[k] + ")" + at);
    // All of the server's CPU, what it does for the harness included.
    Row("play_server_cpu_" + key, server, "%", "<", 3, "median", "sound server CPU meanwhile" + at);
    // Held on every server path, PipeWire's own client and libraries too.
    Row("rss_mib_" + key, rss, "MiB", "<", 10, "worst", "peak resident memory" + at);
    Info("pss_mib_" + key, pss, "MiB", "  proportional share (PSS) at the end" + at);
    // PipeWire's pulse protocol answers 0 for the stream's latencies.
    if (!stream.empty() || game.empty())
      Info("tone_latency_ms_" + key, stream, "ms", "the server's figure for the game's stream, on PulseAudio with the 26 ms sent on ahead" + at);
    else
      std::printf("play %s: the server gave no latency figure for the game's stream\n", key.c_str());
    if (int(syscalls.size()) < runs) syscalls.clear(), ok = false;
    Row("play_syscalls_per_note_" + key, syscalls, "-", "<=", 3, "worst",
        "main thread's system calls per note of the computer's melody, strace" + at);
    Row("tone_holes_" + key, holes, "-", "=", 0, "worst",
        "holes in tones in the recording, per game" + at);
    Row("tone_lost_" + key, lost, "-", "=", 0, "worst",
        "notes lost or cut short in the recording, per game" + at);
  }
  return ok;
}

// Peak memory with no sound server at all (ALSA has no device): the
// opening tune, a key and the first turn of a game, sounding nothing.
bool PlayWithoutServer() {
  bool ok = true;
  for (const Size& s : Sizes()) {
    std::vector<double> rss, pss;
    for (int i = 0; i < Runs(); ++i) {
      Settings settings;
      settings.speed = kSpeed;
      Game g(s.w, s.h, settings, {});
      const bool played = g.error.empty() &&
                          g.Until([&] { return g.Shows(VELMOR_VERSION_TEXT) && g.Shows("Velmoran"); }, 10000) &&
                          g.Quiet(500, 10000) && g.Send("5") && g.Quiet(300, 5000) && g.Send("\033OQ") &&
                          g.Until([&] { return g.Shows("Your turn"); }, 10000);
      if (!played) {
        std::printf("play none %s: no turn played without a server\n", s.Name().c_str());
        break;
      }
      rss.push_back(StatusKiB(g.pid, "VmHWM:") / 1024.0);
      pss.push_back(StatusKiB(g.pid, "Pss:", "smaps_rollup") / 1024.0);
      if (g.Quit(10000) != 0) std::printf("play none %s: no clean exit after Alt+X\n", s.Name().c_str());
    }
    if (int(rss.size()) < Runs()) rss.clear(), pss.clear(), ok = false;
    const std::string at = " (" + s.Name() + ", no sound server)";
    Row("rss_mib_" + s.Name() + "_none", rss, "MiB", "<", 10, "worst", "peak resident memory" + at);
    Info("pss_mib_" + s.Name() + "_none", pss, "MiB", "  proportional share (PSS)" + at);
  }
  return ok;
}

// VELMOR_BENCH_SERVER=KIND (pulse, pipewire, pipewire-pulse, none) measures
// through that one alone.
bool Wanted(const char* kind) {
  const char* only = std::getenv("VELMOR_BENCH_SERVER");
  return !only || std::strcmp(only, kind) == 0;
}

}  // namespace

int main() {
  bool ok = true;
  if (Wanted("pulse")) {
    SoundServer pulse("pulse");
    if (pulse.ok()) {
      ok = PlayOn(pulse);
    } else {
      // Every row, each not measured.
      std::printf("play: no private PulseAudio: %s\n", pulse.error().c_str());
      ok = false;
      PlayOn(pulse);
    }
  }
  if (Wanted("none")) ok = PlayWithoutServer() && ok;
  // PipeWire where it runs: through its own ALSA plugin (a PipeWire
  // desktop's ALSA programs), and through ALSA's pulse plugin.
  for (const char* kind : {"pipewire", "pipewire-pulse"}) {
    if (!Wanted(kind)) continue;
    SoundServer pipewire(kind);
    if (pipewire.ok())
      ok = PlayOn(pipewire) && ok;
    else
      std::printf("play: PipeWire (%s) does not run here, no rows for it: %s\n", kind, pipewire.error().c_str());
  }
  return ok ? 0 : 1;
}
