// MidiTrace: a receiver that writes down every callback of a MIDI reader as one line of text,
// and the helpers that read a file into a trace all at once or a few events per poll.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "math/MeasureMap.h"
#include "math/TempoMap.h"
#include "songdata/MidiReader.h"
#include "util/BufStream.h"
#include "util/MakeString.h"

class MidiTrace : public MidiReceiver {
 public:
  ~MidiTrace() override {
    delete mTempo;
    delete mMeasures;
  }

  void OnNewTrack(unsigned char track) override { Add(MakeString("track %d", track)); }
  void OnEndOfTrack() override { Add("end"); }
  void OnAllTracksRead() override { Add("all"); }
  void OnMidiMessage(int tick, unsigned char status, unsigned char d1, unsigned char d2) override {
    Add(MakeString("%d %02x %d %d", tick, status, d1, d2));
  }
  void OnText(int tick, const char* text, unsigned char type) override {
    Add(MakeString("%d text%d %s", tick, type, text));
    if (mSkipOn == text) SkipCurrentTrack();
  }
  void OnTempo(int tick, int tempo) override { Add(MakeString("%d tempo %d", tick, tempo)); }
  void OnTimeSig(int tick, int num, int den) override { Add(MakeString("%d timesig %d/%d", tick, num, den)); }
  bool OnAcceptMaps(TempoMap* tempo, MeasureMap* measures) override {
    Add("maps");
    if (!mAccept) return false;
    mTempo = static_cast<MultiTempoTempoMap*>(tempo);
    mMeasures = measures;
    return true;
  }

  std::vector<std::string> mLines;
  bool mAccept = true;
  std::string mSkipOn;  // a text that skips the rest of its track
  MultiTempoTempoMap* mTempo = nullptr;
  MeasureMap* mMeasures = nullptr;

 private:
  void Add(const char* line) { mLines.push_back(line); }
};

// The trace of the bytes read with ReadAllTracks (perPoll 0) or ReadSomeEvents(perPoll) until done.
// configure may set the receiver up before reading.
inline std::vector<std::string> TraceMidi(const std::vector<uint8_t>& bytes, int perPoll = 0,
                                          const std::function<void(MidiTrace&)>& configure = nullptr,
                                          const char* name = "test.mid") {
  std::vector<uint8_t> copy(bytes);
  BufStream stream(copy.data(), int(copy.size()));
  MidiTrace trace;
  if (configure) configure(trace);
  MidiReader reader(stream, trace, name);
  if (perPoll <= 0) {
    reader.ReadAllTracks();
  } else {
    // Every poll consumes bytes or ends the file, so the bytes bound the polls.
    for (size_t polls = 0; !reader.ReadSomeEvents(perPoll) && polls <= copy.size() + 16; polls++) {
    }
  }
  return trace.mLines;
}
