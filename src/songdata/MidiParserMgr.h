// MidiParserMgr: the MIDI receiver through which the event parsers read the song's chart. Per
// track it collects the finished notes and the texts, hands the notes to the parsers of that
// track as they end and runs each parser's ParseAll at the track's end; during play it rewinds
// and polls every parser. One per loaded song, made by the song clock.
#pragma once

#include <vector>

#include "songdata/MidiParser.h"
#include "songdata/MidiReader.h"
#include "util/String.h"
#include "util/Symbol.h"

class DataEventList;
class SongData;

class MidiParserMgr : public MidiReceiver {
 public:
  // Runs the configuration's "beatmatcher" "midi_parsers" script, which makes the song's parsers.
  explicit MidiParserMgr(SongData* song);
  ~MidiParserMgr() override;

  // Once loaded: every parser back to the tick, or to its first event.
  void Reset(int tick);
  void Reset();
  void Poll();
  void FinishLoad() { mLoaded = true; }
  bool Loaded() const { return mLoaded; }

  // The first parser of that name, or null.
  MidiParser* GetParser(Symbol name) const;
  // The song's section and event markers: the events of "events_parser"; null without it.
  DataEventList* GetEventsList() const;
  int MostNotes() const { return mMostNotes; }
  int MostTextEvents() const { return mMostTextEvents; }

  void SetMidiReader(MidiReader* reader) override;
  void OnNewTrack(unsigned char track) override;
  void OnEndOfTrack() override;
  void OnAllTracksRead() override {}
  void OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2) override;
  void OnText(int tick, const char* text, unsigned char type) override;

 private:
  // Completes a note from its note off: true with the note on's tick in start.
  bool CreateNote(int tick, unsigned char status, unsigned char note, int& start);
  // The value of a bracketed text, read as data; null when it does not read as plain data.
  DataArray* ParseText(int tick, const char* text);

  std::vector<int> mNoteStarts;
  std::vector<MidiParser::VocalEvent> mTextEvents;
  SongData* mSongData;
  bool mLoaded = false;
  String mFilename;
  Symbol mTrackName;
  int mMostNotes = 0;
  int mMostTextEvents = 0;
};

extern MidiParserMgr* TheMidiParserMgr;
