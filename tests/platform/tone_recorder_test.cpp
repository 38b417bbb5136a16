// The recording tone device: its notes and events on a fake clock.
#include "platform/doubles/tone_recorder.h"

#include <gtest/gtest.h>

#include "platform/doubles/fake_clock.h"

namespace {

using platform::FakeClock;
using platform::ToneRecorder;
using Ev = ToneRecorder::Event;
using Note = ToneRecorder::Note;

TEST(ToneRecorder, TimelineOfAShortSequence) {
  FakeClock clock(8639990);  // a tenth of a second before midnight
  ToneRecorder rec(clock);

  rec.Start(523);
  clock.Advance(40);
  rec.Stop();  // after midnight
  rec.Start(659);
  clock.Advance(13);
  rec.Start(698);  // replaces the sounding tone
  clock.Advance(13);
  rec.Stop();
  rec.Stop();  // nothing sounds: only an event
  clock.Advance(39);
  rec.Start(659);
  EXPECT_TRUE(rec.Sounding());
  EXPECT_EQ(rec.CurrentHz(), 659);

  const std::vector<Note> notes = {
      {523, 8639990, 30}, {659, 30, 43}, {698, 43, 56}, {659, 95, -1}};
  EXPECT_EQ(rec.Notes(), notes);
  std::vector<int32_t> lengths;
  for (const Note& n : rec.Notes()) lengths.push_back(n.LengthCs());
  EXPECT_EQ(lengths, (std::vector<int32_t>{40, 13, 13, 0}));
  EXPECT_EQ(rec.Frequencies(), (std::vector<uint16_t>{523, 659, 698, 659}));

  // clang-format off
  const std::vector<Ev> events = {
      {Ev::Start, 523, 8639990}, {Ev::Stop, 523, 30}, {Ev::Start, 659, 30},
      {Ev::Start, 698, 43},      {Ev::Stop, 698, 56}, {Ev::Stop, 0, 56},
      {Ev::Start, 659, 95}};
  // clang-format on
  EXPECT_EQ(rec.Events(), events);

  rec.Stop();
  EXPECT_FALSE(rec.Sounding());
  EXPECT_EQ(rec.CurrentHz(), 0);
  EXPECT_EQ(rec.Notes().back().LengthCs(), 0);  // stopped at once

  rec.Clear();
  EXPECT_TRUE(rec.Events().empty());
  EXPECT_TRUE(rec.Notes().empty());
  EXPECT_FALSE(rec.Sounding());
}

}  // namespace
