// CharDriverMidi: a driver whose clips the song chooses. While entered it listens to two message
// sources named by its properties (normally the song's MIDI parsers): "midi_parser" and
// "midi_parser_group" name a clip or a clip group and how many beats ahead its beat 0 lies, and
// the clip is started so that it reaches beat 0 then, fully faded in over a share of that lead;
// "midi_parser_flags" gives the selection flags group picks use. Before the driver first enters,
// an inactive clip may stand in for whatever the song asks.
#pragma once

#include "character/CharClip.h"
#include "character/CharDriver.h"
#include "script/Msg.h"

class CharDriverMidi : public CharDriver {
  OBJ_CLASS(CharDriverMidi)

  static constexpr uint32_t kRev = 6;

  CharDriverMidi();
  ~CharDriverMidi() override;

  // Revision 6: the driver's record, the inactive clip, the parser, the flag parser and the
  // blend override. Older revisions load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Clears the chain, plays the inactive clip at once, and subscribes to the parsers found by
  // name from the driver's directory up.
  void Enter() override;
  // Unsubscribes from the very sources Enter subscribed to, wherever they were found and
  // whatever the names say now; the chain stays as it is.
  void Exit() override;

  // The clip started L beats ahead of its beat 0 (L the lead, in the clip's own time), blended
  // in over L × the blend override; null when there is no such clip.
  CharClipDriver* PlayAhead(const DataNode& clip, float lead);
  CharClipDriver* PlayGroupAhead(const char* group, float lead);

  CharClip* InactiveClip() const { return mInactiveClip; }
  void SetInactiveClip(CharClip* clip) { mInactiveClip = clip; }
  Symbol Parser() const { return mParser; }
  void SetParser(Symbol name) { mParser = name; }
  Symbol FlagParser() const { return mFlagParser; }
  void SetFlagParser(Symbol name) { mFlagParser = name; }
  int ClipFlags() const { return mClipFlags; }
  float BlendOverride() const { return mBlendOverride; }
  void SetBlendOverride(float pct) { mBlendOverride = pct; }
  bool Entered() const { return mEntered; }
  // The sources the driver listens to now (null when none).
  MsgSource* ParserSource() const { return mParserSource; }
  MsgSource* FlagParserSource() const { return mFlagParserSource; }

 private:
  // The clip the song names: the inactive one until the driver has entered.
  CharClip* SongClip(CharClip* named) const;
  // Starts the clip at beat -lead, blended in over lead x override.
  CharClipDriver* StartAhead(CharClip* clip, float lead);
  void Subscribe(Symbol name, ObjPtr<MsgSource>& source);
  void Unsubscribe(ObjPtr<MsgSource>& source);
  DataNode OnMidiParser(DataArray* msg);
  DataNode OnMidiParserGroup(DataArray* msg);
  DataNode OnMidiParserFlags(DataArray* msg);
  DataNode OnSetInactiveClipName(DataArray* msg);

  ObjPtr<CharClip> mInactiveClip;
  bool mEntered;
  Symbol mParser;
  Symbol mFlagParser;
  int mClipFlags;
  float mBlendOverride;
  ObjPtr<MsgSource> mParserSource;
  ObjPtr<MsgSource> mFlagParserSource;
};
