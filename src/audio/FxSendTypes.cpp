// The effect kinds: each kind's parameters as one table in the order its scene files store them,
// with the revision that first stores each; properties, saved forms and copies go by the table.
#include "audio/FxSendTypes.h"

#include <variant>

#include "audio/SceneParams.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// One parameter of a kind whose parameters are P.
template <class P>
struct FxParam {
  // Serves both as the property key that SyncParams matches and as the name handed to the checked
  // reads.
  const char* name;
  // The pointer's type picks the Write, Read and PropSync overload when the row is visited, so a
  // parameter of a new type needs its own Write and Read beside those below.
  std::variant<float P::*, int P::*, bool P::*, Symbol P::*> member;
  int fromRev = 1;       // the first revision that stores it
  bool percent = false;  // 0 to 100
  bool heldBefore = false;  // the revisions before fromRev keep 4 bytes of something else here
};

// These overloads settle how each type is laid out in the file; an int always goes out as 32 bits,
// which the plain int read below takes back.
void Write(BinStream& s, float v) { s << v; }
void Write(BinStream& s, int v) { s << int32_t(v); }
void Write(BinStream& s, bool v) { s << v; }
void Write(BinStream& s, Symbol v) { s << v; }

// The Read overloads share one parameter list so that a single visitor can call whichever fits the
// member; name and send are there for the checked reads.
void Read(BinStream& s, float& v, bool percent, FxSend* send, const char* name) {
  if (percent) {
    ReadPercent(s, v, send, name);
  } else {
    ReadParam(s, v, send, name);
  }
}
void Read(BinStream& s, int& v, bool percent, FxSend* send, const char* name) {
  if (percent) {
    ReadPercent(s, v, send, name);
  } else {
    // Read through a 32-bit local to match what Write stored, whatever the width of int.
    int32_t i = v;
    s >> i;
    v = i;
  }
}
// A bool or a Symbol has no range to check, so the percent flag is ignored here and in the next
// overload.
void Read(BinStream& s, bool& v, bool, FxSend*, const char*) { s >> v; }
void Read(BinStream& s, Symbol& v, bool, FxSend*, const char*) { s >> v; }

// Writes each row whatever its fromRev, because a save is made at the kind's newest revision. The
// order of the rows is therefore the file format: moving a row, or adding one without raising the
// revision, would misread files already saved.
template <class P, size_t N>
void SaveParams(BinStream& s, const P& p, const FxParam<P> (&params)[N]) {
  for (const FxParam<P>& f : params) std::visit([&](auto m) { Write(s, p.*m); }, f.member);
}

// Reads the rows that revision rev stores and leaves the other parameters as they are. A flanger
// of revision 3, for example, reads the delay and rate, skips 4 bytes where the depth now stands,
// reads the feedback and offset, and takes nothing for the three tempo rows.
template <class P, size_t N>
void LoadParams(BinStream& s, P& p, const FxParam<P> (&params)[N], int rev, FxSend* send) {
  for (const FxParam<P>& f : params) {
    if (rev >= f.fromRev) {
      std::visit([&](auto m) { Read(s, p.*m, f.percent, send, f.name); }, f.member);
    } else if (f.heldBefore) {
      // The old value is read only to move the stream on; without this the rows after it would
      // start 4 bytes too early.
      int32_t other = 0;
      s >> other;
    }
  }
}

// Writing a parameter tells the send.
template <class P, size_t N>
bool SyncParams(P& p, const FxParam<P> (&params)[N], FxSend* send, DataNode& val, DataArray* path, int i,
                PropOp op) {
  // The path element at i names the parameter; whatever follows it is left to PropSync, from i +
  // 1.
  Symbol key = Cvn::PathKey(path, i);
  for (const FxParam<P>& f : params) {
    if (key != f.name) continue;
    bool done = std::visit([&](auto m) { return PropSync(p.*m, val, path, i + 1, op); }, f.member);
    // Only operations that change the value call the hook; reading a property does not.
    if (done && (op & (kPropSet | kPropInsert | kPropRemove))) send->OnParametersChanged();
    return done;
  }
  // No row has this name; false lets the caller go on to its own properties and then to those of
  // FxSend.
  return false;
}
}  // namespace

// What every kind does the same way, from its table and its revision. A kind whose load has
// more to it than the table writes its own Load; the wah, with a parameter that is never saved,
// its own SyncProperty.
#define FX_SEND_COMMON(cls, rev, params)                           \
  BEGIN_HANDLERS(cls)                                              \
    HANDLE_SUPERCLASS(FxSend)                                      \
  END_HANDLERS                                                     \
  void cls::Copy(const Cvn::Object* from, CopyType type) {         \
    FxSend::Copy(from, type);                                      \
    if (const cls* f = dynamic_cast<const cls*>(from)) mParams = f->mParams; \
  }                                                                \
  void cls::Save(BinStream& s) {                                   \
    s << int32_t(rev);                                             \
    FxSend::Save(s);                                               \
    SaveParams(s, mParams, params);                                \
  }
// The kind's table is asked first, and names it does not hold, such as stage or wet_gain, fall
// through to FxSend.
#define FX_SEND_SYNC(cls, params)                                  \
  BEGIN_PROPSYNCS(cls)                                             \
    if (SyncParams(mParams, params, this, _val, _prop, _i, _op)) return true; \
    SYNC_SUPERCLASS(FxSend)                                        \
  END_PROPSYNCS
// LoadSendPart must come first, as the file opens with the kind's revision and the send's
// settings. If it refuses the file, the parameters stay untouched and the hook is not called. The
// rev given here must match the one given to FX_SEND_COMMON, or the kind could refuse its own
// saves.
#define FX_SEND_LOAD(cls, rev, params)                             \
  void cls::Load(BinStream& s) {                                   \
    int r = 0;                                                     \
    if (!LoadSendPart(s, rev, r)) return;                          \
    LoadParams(s, mParams, params, r, this);                       \
    OnParametersChanged();                                         \
  }

// ---- Chorus -------------------------------------------------------------------------------------

namespace {
using ChorusP = FxSendChorus::Params;
// Revisions 1 and 2 both store the first five rows; what sets them apart is the treatment of the
// gains in Load. The three tempo rows came with revision 3.
const FxParam<ChorusP> kChorus[] = {
    {"delay_ms", &ChorusP::mDelayMs},
    {"rate", &ChorusP::mRate},
    {"depth", &ChorusP::mDepth},
    {"feedback_pct", &ChorusP::mFeedbackPct, 1, true},
    {"offset_pct", &ChorusP::mOffsetPct, 1, true},
    {"tempo_sync", &ChorusP::mTempoSync, 3},
    {"sync_type", &ChorusP::mSyncType, 3},
    {"tempo", &ChorusP::mTempo, 3},
};
}  // namespace

// Save writes this 3, and the Load below names the same number as its highest; raise both
// together.
FX_SEND_COMMON(FxSendChorus, 3, kChorus)
FX_SEND_SYNC(FxSendChorus, kChorus)

void FxSendChorus::Load(BinStream& s) {
  int rev = 0;
  if (!LoadSendPart(s, 3, rev)) return;
  // This has to follow LoadSendPart, which has already set gains from the file and updated the mix
  // with them. The fixed gains replace those, so the mix is updated a second time.
  if (rev < 2) {
    // The first choruses' gains were fixed.
    SetGains(-3.0f, -3.0f);
    UpdateMix();
  }
  LoadParams(s, mParams, kChorus, rev, this);
  OnParametersChanged();
}

// ---- Flanger ------------------------------------------------------------------------------------

namespace {
using FlangerP = FxSendFlanger::Params;
// Up to revision 3 the place of depth_pct holds 4 bytes that LoadParams discards, so such files
// keep the depth the object already has. No row starts at revision 5, which differs from 4 only in
// the gains.
const FxParam<FlangerP> kFlanger[] = {
    {"delay_ms", &FlangerP::mDelayMs},
    {"rate", &FlangerP::mRate},
    {"depth_pct", &FlangerP::mDepthPct, 4, true, true},
    {"feedback_pct", &FlangerP::mFeedbackPct, 2, true},
    {"offset_pct", &FlangerP::mOffsetPct, 3, true},
    {"tempo_sync", &FlangerP::mTempoSync, 6},
    {"sync_type", &FlangerP::mSyncType, 6},
    {"tempo", &FlangerP::mTempo, 6},
};
}  // namespace

FX_SEND_COMMON(FxSendFlanger, 6, kFlanger)
FX_SEND_SYNC(FxSendFlanger, kFlanger)

void FxSendFlanger::Load(BinStream& s) {
  int rev = 0;
  if (!LoadSendPart(s, 6, rev)) return;
  // A revision 4 file gets -3 dB for both gains whatever it stored, while a revision 5 file keeps
  // the gains LoadSendPart read. As with the chorus, this must come after that call.
  if (rev <= 4) {
    // So were those of the flangers up to revision 4.
    SetGains(-3.0f, -3.0f);
    UpdateMix();
  }
  LoadParams(s, mParams, kFlanger, rev, this);
  OnParametersChanged();
}

// ---- Guitar feedback: every revision stores every field ----------------------------------------

namespace {
using FeedbackP = FxSendFeedback::Params;
// The rows follow the file, not the struct: feedback_db is stored second although Params declares
// it fourth.
const FxParam<FeedbackP> kFeedback[] = {
    {"bend_range", &FeedbackP::mBendRange},   {"feedback_db", &FeedbackP::mFeedbackDb},
    {"bend_amount", &FeedbackP::mBendAmount}, {"note", &FeedbackP::mNote},
    {"space_depth", &FeedbackP::mSpaceDepth}, {"space_rate", &FeedbackP::mSpaceRate},
    {"other_note", &FeedbackP::mOtherNote},   {"fine_pitch", &FeedbackP::mFinePitch},
    {"excitation", &FeedbackP::mExcitation},  {"auto_bend", &FeedbackP::mAutoBend},
};
}  // namespace

FX_SEND_COMMON(FxSendFeedback, 5, kFeedback)
FX_SEND_SYNC(FxSendFeedback, kFeedback)
FX_SEND_LOAD(FxSendFeedback, 5, kFeedback)

// ---- Reverb -------------------------------------------------------------------------------------

namespace {
using ReverbP = FxSendReverb::Params;
// A revision 1 file holds the environment alone; the other seven parameters then keep their
// current values, which are the defaults in a newly made reverb.
const FxParam<ReverbP> kReverb[] = {
    {"environment", &ReverbP::mEnvironment}, {"pre_delay_ms", &ReverbP::mPreDelayMs, 2},
    {"high_cut", &ReverbP::mHighCut, 2},     {"low_cut", &ReverbP::mLowCut, 2},
    {"room_size", &ReverbP::mRoomSize, 2},   {"damping", &ReverbP::mDamping, 2},
    {"diffusion", &ReverbP::mDiffusion, 2},  {"early_late", &ReverbP::mEarlyLate, 2},
};
}  // namespace

FX_SEND_COMMON(FxSendReverb, 2, kReverb)
FX_SEND_SYNC(FxSendReverb, kReverb)
FX_SEND_LOAD(FxSendReverb, 2, kReverb)

// ---- Delay --------------------------------------------------------------------------------------

namespace {
using DelayP = FxSendDelay::Params;
// The feedback is read as a plain number, unlike the percent feedback of the chorus and flanger.
// ping_pong_pct is a percent held in a float, so it takes the percent branch of the float Read.
const FxParam<DelayP> kDelay[] = {
    {"delay_time", &DelayP::mDelayTime},
    {"feedback", &DelayP::mFeedback},
    {"tempo_sync", &DelayP::mTempoSync, 2},
    {"sync_type", &DelayP::mSyncType, 2},
    {"tempo", &DelayP::mTempo, 2},
    {"ping_pong_pct", &DelayP::mPingPongPct, 3, true},
};
}  // namespace

FX_SEND_COMMON(FxSendDelay, 3, kDelay)
FX_SEND_SYNC(FxSendDelay, kDelay)
FX_SEND_LOAD(FxSendDelay, 3, kDelay)

// ---- Distortion ---------------------------------------------------------------------------------

namespace {
using DistortionP = FxSendDistortion::Params;
// With a single row at revision 1, a later parameter would need fromRev 2 and a 2 in both macros
// that take a revision.
const FxParam<DistortionP> kDistortion[] = {{"drive", &DistortionP::mDrive}};
}  // namespace

FX_SEND_COMMON(FxSendDistortion, 1, kDistortion)
FX_SEND_SYNC(FxSendDistortion, kDistortion)
FX_SEND_LOAD(FxSendDistortion, 1, kDistortion)

// ---- Compressor ---------------------------------------------------------------------------------

namespace {
using CompressP = FxSendCompress::Params;
// The first five rows are in each revision and the exp_ ones start at 3. Revision 1 has one more
// field after release, which has no row here and is read by Load.
const FxParam<CompressP> kCompress[] = {
    {"threshold", &CompressP::mThreshold},      {"comp_ratio", &CompressP::mCompRatio},
    {"output_level", &CompressP::mOutputLevel}, {"attack", &CompressP::mAttack},
    {"release", &CompressP::mRelease},          {"exp_ratio", &CompressP::mExpRatio, 3},
    {"exp_attack", &CompressP::mExpAttack, 3},  {"exp_release", &CompressP::mExpRelease, 3},
};
}  // namespace

FX_SEND_COMMON(FxSendCompress, 3, kCompress)
FX_SEND_SYNC(FxSendCompress, kCompress)

void FxSendCompress::Load(BinStream& s) {
  int rev = 0;
  if (!LoadSendPart(s, 3, rev)) return;
  LoadParams(s, mParams, kCompress, rev, this);
  // This must wait for LoadParams, which has just stored the old output level and stopped right
  // after release, since the exp_ rows take no bytes before revision 3. The next 4 bytes are
  // therefore the extra field, read to leave the stream at the end of this object's data.
  if (rev == 1) {
    // The first compressors' output level meant something else, and a field followed the release.
    mParams.mOutputLevel = 0.0f;
    int32_t dropped = 0;
    s >> dropped;
  }
  OnParametersChanged();
}

// ---- Equaliser ----------------------------------------------------------------------------------

namespace {
using EQP = FxSendEQ::Params;
// None of these rows is marked percent, so each of the seven floats goes through ReadParam.
const FxParam<EQP> kEQ[] = {
    {"high_frequency", &EQP::mHighFrequency}, {"high_gain", &EQP::mHighGain},
    {"mid_frequency", &EQP::mMidFrequency},   {"mid_bandwidth", &EQP::mMidBandwidth},
    {"mid_gain", &EQP::mMidGain},             {"low_frequency", &EQP::mLowFrequency},
    {"low_gain", &EQP::mLowGain},
};
}  // namespace

FX_SEND_COMMON(FxSendEQ, 1, kEQ)
FX_SEND_SYNC(FxSendEQ, kEQ)
FX_SEND_LOAD(FxSendEQ, 1, kEQ)

// ---- Pitch shift --------------------------------------------------------------------------------

namespace {
using PitchShiftP = FxSendPitchShift::Params;
const FxParam<PitchShiftP> kPitchShift[] = {{"pitch_ratio", &PitchShiftP::mPitchRatio}};
}  // namespace

FX_SEND_COMMON(FxSendPitchShift, 1, kPitchShift)
FX_SEND_SYNC(FxSendPitchShift, kPitchShift)
FX_SEND_LOAD(FxSendPitchShift, 1, kPitchShift)

void FxSendPitchShift::SetPitchShift(float ratio) {
  // The hook runs on each call, even for an unchanged ratio, just as when the property is written.
  mParams.mPitchRatio = ratio;
  OnParametersChanged();
}

// ---- Wah ----------------------------------------------------------------------------------------

namespace {
using WahP = FxSendWah::Params;
// The file holds lower_freq before upper_freq and tempo before sync_type, the reverse of their
// order in Params. Revision 1 stores five rows, revision 2 eight and revision 3 all eleven.
// mBeatFrac is left out because a row here would also be saved.
const FxParam<WahP> kWah[] = {
    {"resonance", &WahP::mResonance},
    {"lower_freq", &WahP::mLowerFreq},
    {"upper_freq", &WahP::mUpperFreq},
    {"lfo_freq", &WahP::mLfoFreq},
    {"magic", &WahP::mMagic},
    {"tempo_sync", &WahP::mTempoSync, 2},
    {"tempo", &WahP::mTempo, 2},
    {"sync_type", &WahP::mSyncType, 2},
    {"dist_amount", &WahP::mDistAmount, 3},
    {"auto_wah", &WahP::mAutoWah, 3},
    {"frequency", &WahP::mFrequency, 3},
};
}  // namespace

FX_SEND_COMMON(FxSendWah, 3, kWah)
FX_SEND_LOAD(FxSendWah, 3, kWah)

BEGIN_PROPSYNCS(FxSendWah)
  if (SyncParams(mParams, kWah, this, _val, _prop, _i, _op)) return true;
  // Reached only when the table has no such name; a write calls the same hook as the table's
  // parameters do.
  SYNC_PROP_MODIFY(beat_frac, mBeatFrac, OnParametersChanged())
  SYNC_SUPERCLASS(FxSend)
END_PROPSYNCS
