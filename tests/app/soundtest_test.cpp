// The sound test's report through a device paced by the clock: one that plays,
// and one that never takes a sound (a sound server that hangs), which must not
// pass for a device that played.
#include "app/soundtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/alsa_child.h"

namespace {

using testsupport::InChild;
using testsupport::ReadFile;
using testsupport::TempDir;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The eight notes' request times, to the microsecond.
const std::string kAsked = R"(asked for at:( [0-9]+\.[0-9]{3}){8} ms \(the monotonic clock\))";

TEST(SoundTest, ReportsWhatTheDeviceDid) {
  const struct {
    const char* fields;  // of the device's definition, lines
    int status;
    std::vector<std::string> lines;  // each a whole-line pattern
  } cases[] = {
      {"", 0, {R"(device: ALSA PCM "default" \(Clocked test PCM\): the ALSA PCM "default" opened)", R"(stream: ready after [0-9]+ ms)", R"(period: 13\.0 ms, buffer: 39\.0 ms, kept queued: 26\.0 ms)", R"(latency: median [0-9.]+ ms, worst [0-9.]+ ms over 8 notes \(from each note's start to its sound leaving the device\))", R"(underruns: 0)", R"(played: yes, 8 of 8 notes)", kAsked}},
      // Held up for a second mid-tune: the notes written late count.
      {"pause \"300+1000\"", 0, {R"(device: ALSA PCM "default" \(Clocked test PCM\): the ALSA PCM "default" opened)", R"(stream: ready after [0-9]+ ms)", R"(period: 13\.0 ms, buffer: 39\.0 ms, kept queued: 26\.0 ms)", R"(latency: median [0-9.]+ ms, worst [0-9.]+ ms over 8 notes \(from each note's start to its sound leaving the device\))", R"(underruns: 0)", R"(played: yes, 8 of 8 notes)", kAsked}},
      {"stall \"0\"", 1, {R"(device: ALSA PCM "default" \(Clocked test PCM\): the ALSA PCM "default" opened)", R"(stream: not ready after 2000 ms \(the sound server is slow to start it\))", R"(period: 13\.0 ms, buffer: 39\.0 ms, kept queued: 26\.0 ms)", R"(latency: no note reached the device)", R"(underruns: 0)", R"(played: no, 0 of 8 notes)", kAsked}},
      // A sound server's plugin whose server cannot be reached but by the
      // plugin itself: the game keeps to the plugin, and PipeWire's gets
      // periods of one graph quantum.
      {"name \"ALSA <-> PipeWire PCM I/O Plugin\"\nserver \"/nonexistent/pipewire-0\"", 0, {R"(device: ALSA PCM "default" \(ALSA <-> PipeWire PCM I/O Plugin\): the ALSA PCM "default" opened)", R"(stream: ready after [0-9]+ ms)", R"(period: 10\.7 ms, buffer: 32\.0 ms, kept queued: 21\.3 ms)", R"(latency: median [0-9.]+ ms, worst [0-9.]+ ms over 8 notes \(from each note's start to its sound leaving the device\))", R"(underruns: 0)", R"(played: yes, 8 of 8 notes)", kAsked}},
      {"name \"ALSA <-> PulseAudio PCM I/O Plugin\"\nserver \"unix:/nonexistent/native\"", 0, {R"(device: ALSA PCM "default" \(ALSA <-> PulseAudio PCM I/O Plugin\): the ALSA PCM "default" opened)", R"(stream: ready after [0-9]+ ms)", R"(period: 13\.0 ms, buffer: 39\.0 ms, kept queued: 26\.0 ms)", R"(latency: median [0-9.]+ ms, worst [0-9.]+ ms over 8 notes \(from each note's start to its sound leaving the device\))", R"(underruns: 0)", R"(played: yes, 8 of 8 notes)", kAsked}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    TempDir dir;
    const std::string conf = dir / "asound.conf", report = dir / "report";
    std::ofstream(conf) << "pcm_type.clocked { lib \"" VELMOR_ALSA_CLOCKED "\" }\n"
                        << "pcm.!default {\n  type clocked\n  file \"" << (dir / "out.raw") << "\"\n"
                        << c.fields << "\n}\n";
    const int rc = InChild(conf, dir / "stderr", [&] {
      std::FILE* out = std::fopen(report.c_str(), "w");
      if (!out) return 98;
      const int status = RunSoundTest(out);
      std::fclose(out);
      return status;
    });
    EXPECT_EQ(rc, c.status);
    EXPECT_EQ(ReadFile(dir / "stderr"), "");
    const std::string text = ReadFile(report);
    const std::vector<std::string> got = Lines(text);
    ASSERT_EQ(got.size(), c.lines.size()) << text;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(std::regex_match(got[i], std::regex(c.lines[i]))) << got[i];
  }
}

}  // namespace
