// VocalTrackDir stored form: revision 6, the older revisions 2 to 5, the old layout of revisions 0
// and 1 with its prototype conversion, and copying.
#include "bandobjects/BandLabel.h"
#include "bandobjects/MeterUtl.h"
#include "bandobjects/VocalTrackDir.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "render/EventTrigger.h"
#include "render/Mesh.h"
#include "script/TypeProps.h"
#include "util/BinStream.h"

namespace {
// A stored value read and dropped.
template <class T>
void VocalFileSkip(BinStream& s, int n = 1) {
  // The loop ends at the first failed read, so a short stream costs one failed read at most,
  // however large n is.
  for (int i = 0; i < n && !s.Fail(); i++) {
    T v{};
    s >> v;
  }
}

void VocalFileSkipRefs(BinStream& s, int n) {
  // References are stored as names. Each pass overwrites the same buffer and nothing is looked up,
  // so it doesn't matter whether the named objects still exist.
  char name[128];
  for (int i = 0; i < n && !s.Fail(); i++) s.ReadString(name, sizeof(name));
}

// An int32 count, then that many of T, all dropped; no allocation depends on the count.
template <class T>
void VocalFileSkipList(BinStream& s) {
  int32_t count = 0;
  s >> count;
  // A negative count skips nothing, and a huge one from a damaged stream ends as soon as a read
  // fails.
  for (int32_t i = 0; i < count && !s.Fail(); i++) VocalFileSkip<T>(s);
}

// Entries read replace those keys; other keys keep their values.
template <class V>
void VocalFileReadTable(BinStream& s, std::map<int, V>& table) {
  int32_t count = 0;
  s >> count;
  for (int32_t i = 0; i < count && !s.Fail(); i++) {
    int32_t key = 0;
    V v{};
    s >> key >> v;
    // The stream can run out between the key and its value, so it is tested again here. Otherwise
    // a half-read entry would replace a good one.
    if (!s.Fail()) table[key] = v;
  }
}

template <class V>
void VocalFileWriteTable(BinStream& s, const std::map<int, V>& table) {
  // The count goes first and is fixed at 32 bits, as VocalFileReadTable expects. Entries follow in
  // ascending key order, because that is how std::map iterates, so equal tables give equal bytes.
  s << int32_t(table.size());
  for (const auto& [key, v] : table) s << int32_t(key) << v;
}

void VocalFileConfigSwitch(DataArray* graphics, const char* name, void (*set)(bool)) {
  DataArray* entry = graphics ? graphics->FindArray(Symbol(name), false) : nullptr;
  // The entry is a list whose element 1 is the switch value. When the entry is absent or has no
  // value, the setter isn't called and the switch stays as it was.
  if (entry && entry->Size() > 1) set(entry->Int(1) != 0);
}
}  // namespace

void VocalTrackDir::Save(BinStream& s) {
  // The revision must be the first word, since PreLoad reads it before the base class reads
  // anything. The rest carries no field tags: PostLoad finds each value by position alone, so a
  // change of order, type or number here needs a new revision and a matching test there.
  s << int32_t(kRevision);
  RndDir::Save(s);
  // A proxy leaves out the whole block of fields. PostLoad makes the same test, and the two must
  // agree or the track data behind the block would be read from the wrong place.
  const bool proxy = IsProxy();
  if (!proxy) {
    // The literal after mConfiguration fills a slot that PostLoad reads and drops with
    // VocalFileSkipRefs(s, 1). Taking it out on one side only would shift all later fields.
    s << mConfigurableObjects << mConfiguration << "";
    s << mMinPitchRange << mArrowSmoothing << mSideFadeLength;
    s << mPhraseFeedbackTrig << mSparklesOnlyTrig << mSpotlightSuccessTrig;
    VocalFileWriteTable(s, mLyricColors);
    VocalFileWriteTable(s, mLyricAlphas);
    s << mPitchWindow << mPitchWindowHeight << mPitchWindowMesh << mPitchWindowOverlay;
    s << mLeadLyrics << mLeadLyricHeight << mLeadLyricMesh;
    s << mHarmonyLyrics << mHarmonyLyricHeight << mHarmonyLyricMesh;
    s << mLeftDecoMesh << mRightDecoMesh << mNowBarWidth << mNowBarMesh;
    s << mRemote;
    s << mTrackLeft << mTrackRight << mTrackBottom << mTrackTop << mPitchBottom << mPitchTop << mNowBar;
    s << mPitchGuides;
    s << mTubeStyle << mArrowStyle << mFontStyle;
    s << mLeadText << mHarmonyText << mLeadPhonemeText << mHarmonyPhonemeText;
    s << mLastMin << mLastMax << mMiddleCZ << int32_t(mTonic);
    s << mRangeScaleAnim << mRangeOffsetAnim << mLeadDeployMat << mHarmonyDeployMat;
  }
  SaveTrack(s, proxy, true);
}

void VocalTrackDir::PreLoad(BinStream& s) {
  int32_t word = 0;
  s >> word;
  // Only the low 16 bits hold the revision: a word of 0x00010005 gives 5.
  const int rev = int(word & 0xFFFF);
  if (!MeterRevOk(s, this, "VocalTrackDir", rev, 0, kRevision)) {
    // The base part isn't read for a refused revision. The -1 still gives PostLoad something to
    // pop, and tells it to stop before it touches the stream.
    PushRev(-1);
    return;
  }
  RndDir::PreLoad(s);
  // The revision is pushed after the base's PreLoad and popped before the base's PostLoad, so the
  // two classes' loading stays nested.
  PushRev(rev);
}

void VocalTrackDir::PostLoad(BinStream& s) {
  const int rev = PopRev();
  if (rev < 0) return;
  RndDir::PostLoad(s);
  const bool proxy = IsProxy();
  if (!proxy) {
    if (rev >= 2) {
      int32_t tonic = mTonic;
      s >> mConfigurableObjects >> mConfiguration;
      VocalFileSkipRefs(s, 1);
      s >> mMinPitchRange >> mArrowSmoothing;
      // Inside this branch rev is at least 2, so the rev < 3 tests single out revision 2. What it
      // drops are values without a member here, read only to keep the later fields in place.
      // Revisions 5 and 6 read alike.
      if (rev < 3) VocalFileSkip<float>(s);
      s >> mSideFadeLength;
      if (rev < 3) {
        VocalFileSkipList<Cvn::Color>(s);
        VocalFileSkipRefs(s, 4);
      }
      s >> mPhraseFeedbackTrig >> mSparklesOnlyTrig >> mSpotlightSuccessTrig;
      VocalFileReadTable(s, mLyricColors);
      VocalFileReadTable(s, mLyricAlphas);
      if (rev < 5) VocalFileSkipRefs(s, 2);
      s >> mPitchWindow >> mPitchWindowHeight >> mPitchWindowMesh >> mPitchWindowOverlay;
      s >> mLeadLyrics >> mLeadLyricHeight >> mLeadLyricMesh;
      s >> mHarmonyLyrics >> mHarmonyLyricHeight >> mHarmonyLyricMesh;
      if (rev < 3) {
        VocalFileSkip<Symbol>(s, 3);
        VocalFileSkip<float>(s);
        VocalFileSkip<bool>(s);
      }
      s >> mLeftDecoMesh >> mRightDecoMesh >> mNowBarWidth;
      if (rev < 3) VocalFileSkip<bool>(s);
      s >> mNowBarMesh >> mRemote;
      s >> mTrackLeft >> mTrackRight >> mTrackBottom >> mTrackTop >> mPitchBottom >> mPitchTop >> mNowBar;
      s >> mPitchGuides;
      s >> mTubeStyle >> mArrowStyle >> mFontStyle;
      s >> mLeadText >> mHarmonyText;
      // Revisions 2 and 3 have no phoneme texts, so these two members keep their present values,
      // as do the deploy materials further down.
      if (rev >= 4) s >> mLeadPhonemeText >> mHarmonyPhonemeText;
      s >> mLastMin >> mLastMax >> mMiddleCZ >> tonic;
      mTonic = tonic;
      if (rev < 3) {
        VocalFileSkipRefs(s, 1);
        VocalFileSkip<bool>(s, 2);
      }
      s >> mRangeScaleAnim >> mRangeOffsetAnim;
      if (rev >= 4) s >> mLeadDeployMat >> mHarmonyDeployMat;
    } else {
      LoadOldBody(s, rev);
    }
  }
  // This is the counterpart of SaveTrack and runs for proxies and for either body layout, so the
  // body must have been consumed exactly by now.
  LoadTrack(s, proxy, gLoadingProxyFromDisk, true);
  // The two switches are shared by all VocalTrackDir objects, so each load sets them again from
  // the configuration.
  if (DataArray* graphics = SystemConfig(Symbol("track_graphics"))) {
    VocalFileConfigSwitch(graphics, "show_phoneme_tubes", SetShowPhonemeTubes);
    VocalFileConfigSwitch(graphics, "allow_tube_glow", SetAllowTubeGlow);
  }
}

void VocalTrackDir::LoadOldBody(BinStream& s, int rev) {
  TheDebug.Notify(kNoticeTrack,
                  "%s: VocalTrackDir class has changed significantly since this file was last saved.  Many "
                  "parameters will need to be updated.",
                  Cvn::PathName(this));
  VocalFileSkip<int32_t>(s, 2);
  VocalFileSkip<float>(s);
  VocalFileSkip<int32_t>(s);
  s >> mConfigurableObjects;
  // The keys are listed in the order the colours are stored: the first goes to key 5, the fourth
  // to key 21. They are the low five state bits that GetLyricColor looks up, and 21 to 23 and 28
  // to 31 are 5 to 7 and 12 to 15 with 16 added.
  static const int kOldColorKeys[14] = {5, 6, 7, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31};
  for (int key : kOldColorKeys) {
    Cvn::Color c;
    s >> c;
    if (!s.Fail()) mLyricColors[key] = c;
  }
  VocalFileSkipRefs(s, 8);
  VocalFileSkip<Cvn::Color>(s, 2);
  VocalFileSkip<float>(s, 2);
  // Revision 1 stores two floats more than revision 0 at this point; the rest of the layout is the
  // same.
  if (rev == 1) VocalFileSkip<float>(s, 2);
  VocalFileSkip<float>(s);
  VocalFileSkipRefs(s, 1);
  VocalFileSkip<bool>(s);
  s >> mMinPitchRange >> mArrowSmoothing;
  VocalFileSkip<float>(s);
  s >> mSideFadeLength;
  VocalFileSkipList<Cvn::Color>(s);
  VocalFileSkipList<float>(s);
  VocalFileSkipRefs(s, 8);
  s >> mPhraseFeedbackTrig >> mSparklesOnlyTrig >> mSpotlightSuccessTrig;
  VocalFileSkipRefs(s, 3);
  // The conversion waits until the whole body has been read, because it may overwrite members that
  // were just loaded.
  if (!s.Fail()) ConvertPrototype();
}

// The old scenes kept their settings in a script type; its declared values come over wherever the
// property now holds a value of the same type.
void VocalTrackDir::ConvertPrototype() {
  static const Symbol kPrototype("vocal_harmony_prototype"), kEditor("editor");
  DataArray* def = TypeDef();
  if (Type() != kPrototype || !def) return;
  for (int i = 1; i < def->Size(); i++) {
    if (def->Type(i) != kDataArray) continue;
    DataArray* entry = def->Node(i).LiteralArray();
    // Only plain pairs of a name and a value count as settings; longer or shorter lists and the
    // editor entry are passed over.
    if (entry->Size() != 2 || entry->Type(0) != kDataSymbol || entry->LiteralSym(0) == kEditor) continue;
    // Commands and functions are code rather than stored values, so they are dropped before
    // Evaluate is reached.
    if (entry->Type(1) == kDataCommand || entry->Type(1) == kDataFunc) continue;
    const Symbol name = entry->LiteralSym(0);
    const DataNode stored = entry->Evaluate(1);
    const DataNode* held = Property(name, false);
    // The types must match exactly: a declared float isn't put into a property that holds an int,
    // and a name without a property is ignored.
    if (held && held->Type() == stored.Type()) SetProperty(name, stored);
  }
}

void VocalTrackDir::Copy(const Cvn::Object* from, CopyType type) {
  RndDir::Copy(from, type);
  const VocalTrackDir* d = dynamic_cast<const VocalTrackDir*>(from);
  // A source of another class has given its base part by now and has nothing more to offer.
  if (!d) return;
  mIsTop = d->mIsTop;
  // The tables are replaced whole, unlike on loading, where keys missing from the stream survive.
  mLyricColors = d->mLyricColors;
  mLyricAlphas = d->mLyricAlphas;
  mMinPitchRange = d->mMinPitchRange;
  mArrowSmoothing = d->mArrowSmoothing;
  mConfigurableObjects = d->mConfigurableObjects;
  mSideFadeLength = d->mSideFadeLength;
  // Ptr() hands over the plain pointer, so this directory gets its own reference to the same
  // object; the object itself isn't duplicated. The same goes for the other members copied this
  // way.
  mConfiguration = d->mConfiguration.Ptr();
  mPhraseFeedbackTrig = d->mPhraseFeedbackTrig.Ptr();
  mSparklesOnlyTrig = d->mSparklesOnlyTrig.Ptr();
  mSpotlightSuccessTrig = d->mSpotlightSuccessTrig.Ptr();
  mPitchWindow = d->mPitchWindow;
  mPitchWindowHeight = d->mPitchWindowHeight;
  mPitchWindowMesh = d->mPitchWindowMesh.Ptr();
  mPitchWindowOverlay = d->mPitchWindowOverlay.Ptr();
  mLeadLyrics = d->mLeadLyrics;
  mLeadLyricHeight = d->mLeadLyricHeight;
  mLeadLyricMesh = d->mLeadLyricMesh.Ptr();
  mHarmonyLyrics = d->mHarmonyLyrics;
  mHarmonyLyricHeight = d->mHarmonyLyricHeight;
  mHarmonyLyricMesh = d->mHarmonyLyricMesh.Ptr();
  mLeftDecoMesh = d->mLeftDecoMesh.Ptr();
  mRightDecoMesh = d->mRightDecoMesh.Ptr();
  mNowBarWidth = d->mNowBarWidth;
  mNowBarMesh = d->mNowBarMesh.Ptr();
  mRemote = d->mRemote;
  mTrackLeft = d->mTrackLeft, mTrackRight = d->mTrackRight, mTrackBottom = d->mTrackBottom, mTrackTop = d->mTrackTop;
  mPitchBottom = d->mPitchBottom, mPitchTop = d->mPitchTop, mNowBar = d->mNowBar;
  mPitchGuides = d->mPitchGuides;
  mTubeStyle = d->mTubeStyle.Ptr();
  mArrowStyle = d->mArrowStyle.Ptr();
  mFontStyle = d->mFontStyle.Ptr();
  mLeadText = d->mLeadText.Ptr();
  mHarmonyText = d->mHarmonyText.Ptr();
  mLeadPhonemeText = d->mLeadPhonemeText.Ptr();
  mHarmonyPhonemeText = d->mHarmonyPhonemeText.Ptr();
  // The shown range goes along with the pitch window's edges copied above, because PitchToZ
  // combines the two.
  mLastMin = d->mLastMin, mLastMax = d->mLastMax, mMiddleCZ = d->mMiddleCZ, mTonic = d->mTonic;
  mRangeScaleAnim = d->mRangeScaleAnim.Ptr();
  mRangeOffsetAnim = d->mRangeOffsetAnim.Ptr();
  for (int i = 0; i < kNumTubeGroups; i++) mTubeGroups[i] = d->mTubeGroups[i].Ptr();
  for (int i = 0; i < kNumTubeMats; i++) mTubeMats[i] = d->mTubeMats[i].Ptr();
  mLeadDeployMat = d->mLeadDeployMat.Ptr();
  mHarmonyDeployMat = d->mHarmonyDeployMat.Ptr();
  CopyTrack(d);
}
