// MidiParser: a scripted event-track parser. Its type, from the configuration, holds handler
// scripts for one MIDI track's notes, gems, texts and lyrics; while the song loads they read each
// source event through the "mp." script variables and insert timed messages; during play the
// parser sends each message when the song's beat reaches it, to its sinks or to its own type.
#pragma once

#include <list>
#include <vector>

#include "script/Msg.h"
#include "songdata/DataEventList.h"

class GameGemList;

class MidiParser : public MsgSource {
  OBJ_CLASS(MidiParser)

 public:
  struct Note {
    int mNote;
    int mStart;  // ticks
    int mEnd;
  };
  struct VocalEvent {
    DataNode mValue;  // an array for a bracketed text, else the text as a string
    int mTick;
  };
  // The spacing of inserted events; beats unless the gaps are real time.
  struct PostProcess {
    bool mZeroLength = false;
    float mStartOffset = 0;
    float mEndOffset = 0;
    float mMinLength = 0;
    float mMaxLength = 1e30f;
    float mMinGap = -1e30f;
    float mMaxGap = 1e30f;
    bool mUseRealtimeGaps = false;
    float mVariableBlendPct = 0;
  };

  MidiParser();
  ~MidiParser() override;

  // Registers the class and makes the "mp." variables.
  static void Init();
  // Deletes the parsers named in the main directory; the others lose their events.
  static void ClearManagedParsers();
  static const std::list<MidiParser*>& Parsers() { return sParsers; }

  void SetTypeDef(DataArray* def) override;

  // A finished note of the parser's track.
  void ParseNote(int startTick, int endTick, unsigned char note);
  // At the end of the parser's track: runs the handlers over its gems, notes and texts in tick
  // order; the number of notes the track held.
  int ParseAll(const GameGemList* gems, std::vector<VocalEvent>& vocalEvents);
  void Reset(float beat) { mEvents->Reset(beat); }
  // Sends every event whose start beat has come.
  void Poll();

  Symbol TrackName() const { return mTrackName; }
  DataEventList* Events() const { return mEvents; }
  const PostProcess& GetPostProcess() const { return mPostProcess; }

  // The current source position.
  int GetIndex() const;
  void SetIndex(int i);
  float GetStart(int i) const;
  float GetEnd(int i) const;

  static DataNode* mpStart;
  static DataNode* mpEnd;
  static DataNode* mpLength;
  static DataNode* mpPrevStartDelta;
  static DataNode* mpPrevEndDelta;
  static DataNode* mpData;
  static DataNode* mpVal;
  static DataNode* mpSingleBit;
  static DataNode* mpLowestBit;
  static DataNode* mpOutOfBounds;
  static DataNode* mpBeforeDeltaSec;
  static DataNode* mpAfterDeltaSec;
  static DataNode* mpParser;

 private:
  enum Source { kNoSource, kGemSource, kNoteSource, kVocalSource };

  DataNode OnAddMessage(DataArray* msg);
  DataNode OnAddMessageSE(DataArray* msg);
  DataNode OnInsertIdle(DataArray* msg);
  DataNode OnNextStartDelta(DataArray* msg);
  DataNode OnBeatToSecLength(DataArray* msg);
  DataNode OnSecOffsetAll(DataArray* msg);
  DataNode OnSecOffset(DataArray* msg);
  DataNode OnPrevVal(DataArray* msg);
  DataNode OnNextVal(DataArray* msg);
  DataNode OnHasSpace(DataArray* msg);
  DataNode OnRtComputeSpace(DataArray* msg);
  DataNode OnDebugDraw(DataArray* msg);

  Source CurrentSource() const;
  int SourceSize(Source s) const;
  void HandleEvent(int startTick, int endTick, const DataNode& value);
  void SetGlobalVars(int startTick, int endTick, const DataNode& value);
  // The value of the source event at i of the current handler's source, as a handler sees it.
  void LoadSourceEvent(int i);
  DataNode ValAt(int i);
  bool AddMessage(float start, float end, DataArray* args, int i);
  void InsertDataEvent(float start, float end, const DataNode& value);
  bool InsertIdle(float time, int index);
  void PushIdle(float start, float end, Symbol name);
  void FixGap(float* prevEnd);
  float GapLimit(float gap) const;
  float PrevEventStart(int index) const;
  void RunScript(Symbol key);

  DataEventList* mEvents;
  Symbol mTrackName;
  DataArray* mGemHandler = nullptr;
  DataArray* mMidiHandler = nullptr;
  DataArray* mTextHandler = nullptr;
  DataArray* mLyricHandler = nullptr;
  DataArray* mIdleHandler = nullptr;
  DataArray* mCurrentHandler = nullptr;
  DataArray* mAllowedNotes = nullptr;
  std::vector<VocalEvent>* mVocalEvents = nullptr;
  std::vector<Note> mNotes;
  const GameGemList* mGems = nullptr;
  bool mInverted = false;
  PostProcess mPostProcess;
  float mLastStart = -1e30f;
  float mLastEnd = -1e30f;
  float mEndBeforeFirst = -1e30f;
  DataEvent* mCurrentEvent = nullptr;
  Symbol mMessageType;
  bool mAppendLength = false;
  bool mUseVariableBlending = false;
  bool mMessageSelf = false;
  bool mCompress = false;
  int mGemIndex = 0;
  int mNoteIndex = 0;
  int mVocalIndex = 0;
  float mIdleTime = 0;
  int mIdleIndex = 0;

  static std::list<MidiParser*> sParsers;
};
