// CharDriverMidi: the parsers' messages turned into clips started ahead of the song, the
// subscriptions, and the stored form of every revision.
#include "character/CharDriverMidi.h"

#include <algorithm>

#include "character/CharClip.h"
#include "character/CharClipDriver.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSet.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"

// Turns messages from two named sources into clips that start early, so that their beat 0 falls
// where the song wants it. The script handlers check the message size and pass a clip or group
// name to PlayAhead or PlayGroupAhead, which settle on a clip and a lead and finish in StartAhead.
// Enter raises mEntered and subscribes; until then a set inactive clip replaces the one asked for.
// Flag messages just store mClipFlags for later group picks. Loading runs in two halves, with the
// revision pushed in PreLoad and popped in PostLoad.
CharDriverMidi::CharDriverMidi()
    : mInactiveClip(this),
      mEntered(false),
      mClipFlags(0),
      mBlendOverride(1),
      mParserSource(this),
      mFlagParserSource(this) {}

CharDriverMidi::~CharDriverMidi() {
  // The sources hold this object as a sink, so both must let go of it before it is gone.
  Unsubscribe(mParserSource);
  Unsubscribe(mFlagParserSource);
}

// ---- Subscriptions -----------------------------------------------------------------------------

void CharDriverMidi::Subscribe(Symbol name, ObjPtr<MsgSource>& source) {
  // The old source is dropped first, even when the new name is empty or finds nothing. Entering
  // twice therefore does not subscribe twice, and a miss leaves the pointer null.
  Unsubscribe(source);
  if (name.Null() || !Dir()) return;
  MsgSource* found = dynamic_cast<MsgSource*>(Dir()->FindObject(name.Str(), true));
  if (!found) return;
  found->AddSink(this, Symbol(), Symbol(), MsgSource::kSinkHandle);
  source = found;
}

void CharDriverMidi::Unsubscribe(ObjPtr<MsgSource>& source) {
  // A second call finds a null pointer and does nothing.
  if (MsgSource* s = source.Ptr()) s->RemoveSink(this, Symbol());
  source = nullptr;
}

void CharDriverMidi::Enter() {
  // Raised ahead of the subscriptions, so a message that comes through them gets the clip it
  // names. Exit does not lower it again.
  mEntered = true;
  CharDriver::Enter();
  if (mInactiveClip) Play(mInactiveClip.Ptr(), 1, kNoBeat, 0);
  // The names are looked up here, so a parser property changed later takes effect at the next
  // Enter.
  Subscribe(mParser, mParserSource);
  Subscribe(mFlagParser, mFlagParserSource);
}

void CharDriverMidi::Exit() {
  Unsubscribe(mParserSource);
  Unsubscribe(mFlagParserSource);
}

// ---- Clips ahead of the song -------------------------------------------------------------------

CharClip* CharDriverMidi::SongClip(CharClip* named) const {
  if (!mEntered && mInactiveClip) return mInactiveClip.Ptr();
  return named;
}

CharClipDriver* CharDriverMidi::StartAhead(CharClip* clip, float lead) {
  // A negative lead counts as 0: the clip then starts at its beat 0 with a blend width of 0.
  lead = std::max(lead, 0.0f);
  CharClipDriver* d = Play(clip, 0, -lead, 0);
  // With a lead of 4 and an override of 0.5 the clip starts at beat -4 and gets a blend width of
  // 2.
  if (d) d->SetBlendWidth(lead * mBlendOverride);
  return d;
}

CharClipDriver* CharDriverMidi::PlayAhead(const DataNode& node, float lead) {
  // The lookup is made without a warning, so a name the clip set lacks just gives null.
  CharClip* clip = (!mEntered && mInactiveClip) ? mInactiveClip.Ptr() : FindClip(node, false);
  if (!clip) return nullptr;
  if (clip->PlayFlags() & kPlayRealTime) {
    // The beats ahead become the seconds until that song beat, in the clip's own beats.
    const float now = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo);
    // At beat 10 with a lead of 2, if beat 12 falls at 6 s and it is now 5 s, one second remains;
    // a clip of 3 beats per second must then start 3 of its own beats early.
    lead = (BeatToSeconds(TheTaskMgr.Beat() + lead) - now) * clip->BeatsPerSec();
  }
  return StartAhead(clip, lead);
}

CharClipDriver* CharDriverMidi::PlayGroupAhead(const char* group, float lead) {
  CharClipGroup* g = GetClips() ? GetClips()->Find<CharClipGroup>(group, false) : nullptr;
  if (!g) {
    TheDebug.Notify(kNoticeChar, "%s: no clip group %s in %s", Cvn::PathName(this), group ? group : "",
                    Cvn::PathName(GetClips()));
    return nullptr;
  }
  CharClip* clip = SongClip(nullptr);
  if (!clip) clip = g->GetClip(mClipFlags);
  if (!clip) {
    TheDebug.Notify(kNoticeChar, "%s: %s has no clip for flags 0x%x", Cvn::PathName(this), Cvn::PathName(g),
                    mClipFlags);
    return nullptr;
  }
  if (clip->PlayFlags() & kPlayRealTime) lead *= clip->BeatsPerSec();
  return StartAhead(clip, lead);
}

// ---- Copy and stored form ----------------------------------------------------------------------

void CharDriverMidi::Copy(const Cvn::Object* from, CopyType type) {
  CharDriver::Copy(from, type);
  const CharDriverMidi* d = dynamic_cast<const CharDriverMidi*>(from);
  if (!d) return;
  // The entered state is copied but the subscriptions and clip flags are not, so the copy hears no
  // parser until its own Enter.
  mEntered = d->mEntered;
  mInactiveClip = d->mInactiveClip.Ptr();
  mParser = d->mParser;
  mFlagParser = d->mFlagParser;
  mBlendOverride = d->mBlendOverride;
}

void CharDriverMidi::Save(BinStream& s) {
  // The revision must lead the record, since PreLoad reads it before the base takes the stream.
  s << kRev;
  CharDriver::Save(s);
  s << mInactiveClip << mParser.Str() << mFlagParser.Str() << mBlendOverride;
}

void CharDriverMidi::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void CharDriverMidi::PreLoad(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  // The low 16 bits carry the revision. A newer one is reported and then read with the present
  // layout.
  const int rev = int(word & 0xFFFF);
  if (rev > int(kRev)) {
    TheDebug.Notify(kNoticeChar, "%s: revision %d is newer than %d", Cvn::PathName(this), rev, int(kRev));
  }
  CharDriver::PreLoad(s);
  // Pushed after the base's PreLoad, so PostLoad has to pop it before it calls the base's
  // PostLoad.
  PushRev(rev);
}

void CharDriverMidi::PostLoad(BinStream& s) {
  const int rev = PopRev();
  CharDriver::PostLoad(s);
  char name[128] = "";
  s.ReadString(name, sizeof(name));
  // The name is looked up in the clip set, so the base's PostLoad has to come first. Without a set
  // the inactive clip becomes null.
  mInactiveClip = name[0] && GetClips() ? GetClips()->Find<CharClip>(name, false) : nullptr;
  if (rev == 2) {
    char old[256];
    // Read to move the stream past a string that revision 2 stored; the value is dropped.
    s.ReadString(old, sizeof(old));
  }
  // Fields an older record lacks keep their values: revision 4 leaves the flag parser and the
  // blend override alone.
  if (rev >= 4) {
    s.ReadString(name, sizeof(name));
    mParser = Symbol(name);
  }
  if (rev >= 5) {
    s.ReadString(name, sizeof(name));
    mFlagParser = Symbol(name);
  }
  if (rev >= 6) s >> mBlendOverride;
}

// ---- Script ------------------------------------------------------------------------------------

DataNode CharDriverMidi::OnMidiParser(DataArray* msg) {
  // The arguments start at node 2, so a clip and a lead make a size of 4.
  if (msg->Size() < 4) {
    TheDebug.Notify(kNoticeChar, "%s: midi_parser wants a clip and a lead", Cvn::PathName(this));
    return DataNode(0);
  }
  PlayAhead(msg->Node(2), msg->Float(3));
  return DataNode(0);
}

DataNode CharDriverMidi::OnMidiParserGroup(DataArray* msg) {
  if (msg->Size() < 4) {
    TheDebug.Notify(kNoticeChar, "%s: midi_parser_group wants a group and a lead", Cvn::PathName(this));
    return DataNode(0);
  }
  PlayGroupAhead(msg->Str(2), msg->Float(3));
  return DataNode(0);
}

DataNode CharDriverMidi::OnMidiParserFlags(DataArray* msg) {
  if (msg->Size() < 3) {
    TheDebug.Notify(kNoticeChar, "%s: midi_parser_flags wants the flags", Cvn::PathName(this));
    return DataNode(0);
  }
  mClipFlags = msg->Int(2);
  return DataNode(0);
}

DataNode CharDriverMidi::OnSetInactiveClipName(DataArray* msg) {
  if (!GetClips()) return DataNode(0);
  // With a clip set present, a missing or unknown name clears the inactive clip and the answer is
  // still 1; 0 means there was no set.
  mInactiveClip = msg->Size() > 2 ? GetClips()->Find<CharClip>(msg->Str(2), false) : nullptr;
  return DataNode(1);
}

BEGIN_HANDLERS(CharDriverMidi)
  HANDLE(midi_parser, OnMidiParser)
  HANDLE(midi_parser_group, OnMidiParserGroup)
  HANDLE(midi_parser_flags, OnMidiParserFlags)
  HANDLE(set_inactive_clip_name, OnSetInactiveClipName)
  HANDLE_SUPERCLASS(CharDriver)
END_HANDLERS

BEGIN_PROPSYNCS(CharDriverMidi)
  SYNC_PROP(inactive_clip, mInactiveClip)
  SYNC_PROP_SET(parser, mParser, mParser = _val.ForceSym())
  SYNC_PROP_SET(flag_parser, mFlagParser, mFlagParser = _val.ForceSym())
  SYNC_PROP(blend_override_pct, mBlendOverride)
  SYNC_SUPERCLASS(CharDriver)
END_PROPSYNCS
