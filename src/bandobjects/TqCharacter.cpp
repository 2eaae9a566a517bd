// TqCharacter: data, instrument slots, scene bookkeeping, the stored form and the properties.
#include "bandobjects/TqCharacter.h"

#include <cstring>

#include "character/CharClip.h"
#include "character/CharDriver.h"
#include "character/CharEyes.h"
#include "character/CharIKHead.h"
#include "character/CharLookAt.h"
#include "character/OutfitLoader.h"
#include "character/Waypoint.h"
#include "platform/Debug.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/RndOverlay.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Binds a band member to the objects of its own scene, holds its instrument slots and stores its
// play state. AddedObject and RemovingObject update references as named objects come and go.
// Instrument::Load hangs an instrument from the member and records its bones, whose poses Select
// later copies by name into the directory that holds the instrument. Enter puts the play state
// back to its starting values. Loading needs PreLoad and PostLoad in pairs, because the revision
// travels between them on a stack.
const int kTqCharRev = 8;
// The revision between PreLoad and PostLoad of the member being loaded.
int gTqCharRev = 0;

void TqCharCopyText(char* dest, const char* src) {
  if (!src) src = "";
  const size_t n = std::strlen(src);
  if (n > size_t(TqCharacter::kGroupNameMax)) {
    TheDebug.Notify(kNoticeChar, "clip group name \"%.20s...\" is %d characters long; kept to %d", src, int(n),
                    TqCharacter::kGroupNameMax);
  }
  // strncpy adds no terminator when the source fills the limit, so the next line writes one; the
  // destination needs kGroupNameMax + 1 characters.
  std::strncpy(dest, src, size_t(TqCharacter::kGroupNameMax));
  dest[TqCharacter::kGroupNameMax] = '\0';
}

bool TqCharIsInstrumentBone(const char* name) {
  // Both prefixes are five characters long, which is the count each comparison uses.
  return name && (std::strncmp(name, "bone_", 5) == 0 || std::strncmp(name, "spot_", 5) == 0);
}
}  // namespace

const char* const TqCharacter::sCharNames[kNumMembers] = {"dorvil", "dunmo", "fenwy", "oskel"};
// Parallel to the names above: index 2 pairs the third name with 256. Reordering one table means
// reordering the other.
const int TqCharacter::sCharInterestFilter[kNumMembers] = {64, 32, 256, 128};

int TqCharacter::MemberIndex(Symbol name) {
  for (int i = 0; i < kNumMembers; i++) {
    if (name == sCharNames[i]) return i;
  }
  return -1;
}

// ---- Instrument slots ----------------------------------------------------------------------------

TqCharacter::Instrument::Instrument(Cvn::Object* owner) : mChar(owner), mBones(owner) {}

TqCharacter::Instrument::Instrument(const Instrument& o) : mChar(o.mChar), mBones(o.mBones) {}

TqCharacter::Instrument& TqCharacter::Instrument::operator=(const Instrument& o) {
  mChar = o.mChar.Ptr();
  mBones = o.mBones;
  return *this;
}

// What the sub-character made on its own copy of the skeleton hangs from and is skinned to the
// member's objects of the same names, where the member has them: a guitar's frame moves with the
// member's spine, not with the copy's.
void TqCharacter::BindToMember(Character* sub, ObjectDir* member) {
  if (!sub || !member) return;
  // Gives the member's object of the same name, or null for unnamed objects and names the member
  // lacks.
  auto own = [member](RndTransformable* t) {
    return t && t->Name() ? dynamic_cast<RndTransformable*>(member->FindObject(t->Name(), false)) : nullptr;
  };
  for (ObjDirItr<RndTransformable> t(sub, true); t; ++t) {
    if (t == sub || (!dynamic_cast<RndMesh*>(&*t) && own(t))) continue;  // the copy's bones stay as they are
    if (RndTransformable* p = t->TransParent()) {
      // Moves, say, a mesh hung on the copy's spine bone to the member's spine bone; a parent the
      // member lacks stays.
      if (RndTransformable* n = own(p)) t->Replace(p, n);
    }
  }
  for (ObjDirItr<RndMesh> m(sub, true); m; ++m) {
    for (int i = 0; i < m->NumBones(); i++) {
      RndTransformable* b = m->Bones()[size_t(i)].bone;
      if (!b || !b->Name()) continue;
      // Skinning is matched bone by bone, so one mesh may end up following the member's bones
      // where they exist and the copy's elsewhere.
      if (RndTransformable* n = dynamic_cast<RndTransformable*>(member->FindObject(b->Name(), false))) {
        m->SetBone(i, n, false);
      }
    }
  }
}

void TqCharacter::Instrument::Load(Character* instrument, Character* member) {
  // Stored even when null, which empties the slot; Select then returns null before it looks at the
  // old bone list.
  mChar = instrument;
  if (!instrument) return;
  instrument->SetTransParent(member, false);
  // Parts placed in the instrument's own space (a drum kit's drums) go where the member goes.
  for (ObjDirItr<RndMesh> m(instrument, true); m; ++m) {
    if (!m->TransParent()) m->SetTransParent(instrument, false);
  }
  BindToMember(instrument, member);
  mBones.clear();
  for (ObjDirItr<RndTransformable> t(instrument, true); t; ++t) {
    // Unparented nodes and other names are left out, since Select poses only what this list holds.
    if (t->TransParent() && TqCharIsInstrumentBone(t->Name())) mBones.push_back(t);
  }
}

Character* TqCharacter::Instrument::Select() {
  if (!mChar) return nullptr;
  if (ObjectDir* dir = mChar->Dir()) {
    for (RndTransformable* t : mBones) {
      if (!t || !t->Name()) continue;
      // Local transforms are copied, so each target keeps its own parent and takes only the pose
      // relative to it. Names the directory lacks are passed over.
      if (RndTransformable* x = dynamic_cast<RndTransformable*>(dir->FindObject(t->Name(), false))) {
        x->SetDirty();
        x->DirtyLocalXfm() = t->LocalXfm();
      }
    }
  }
  return mChar;
}

// ---- Construction --------------------------------------------------------------------------------

TqCharacter::TqCharacter()
    : mPlayFlags(0),
      mCurDriver(this),
      mAddDriver(this),
      mStand(true),
      mReplayPending(false),
      mForceVertical(true),
      mHistOutfit(this),
      mDreamOutfit(this),
      mCurOutfit(this),
      mTempo("medium"),
      mEra("early"),
      mSong("none"),
      mVenue("none"),
      mOutfitLoader(this),
      mDreamscapeMats(this),
      mWaypoint(this),
      mCamTeleported(false),
      mOverlay(RndOverlay::Find("char_status", false)),
      mStepClip(this),
      mHeadLookAt(this),
      mNeckLookAt(this),
      mEyes(this),
      mSteppedIn(true),
      mStepInWanted(true),
      mHideInstrument(false),
      mCurInstrument(this),
      mInstrumentIndex(0),
      mMicIK(this),
      mHidden(false),
      mLoading(false),
      mInstruments(kNumInstruments, Instrument(this)),
      mBench(this) {
  // The buffers are plain arrays, so without this the property getters could read indeterminate
  // characters.
  mSongGroup[0] = '\0';
  mGroupName[0] = '\0';
  mHomeXfm.Reset();
}

TqCharacter::~TqCharacter() {
  // Clears the references in the reverse of the initializer list, while the object is still whole
  // and its own overrides still answer.
  mBench = nullptr;
  mInstruments.clear();
  mMicIK = nullptr;
  mCurInstrument = nullptr;
  mEyes = nullptr;
  mNeckLookAt = nullptr;
  mHeadLookAt = nullptr;
  mStepClip = nullptr;
  mWaypoint = nullptr;
  mDreamscapeMats.clear();
  mOutfitLoader = nullptr;
  mCurOutfit = nullptr;
  mDreamOutfit = nullptr;
  mHistOutfit = nullptr;
  mAddDriver = nullptr;
  mCurDriver = nullptr;
}

void TqCharacter::SetType(Symbol type) { Character::SetType(type); }

void TqCharacter::SetSongGroup(const char* group) { TqCharCopyText(mSongGroup, group); }

void TqCharacter::SetGroupName(const char* group) { TqCharCopyText(mGroupName, group); }

void TqCharacter::SetWaypoint(Waypoint* w) { mWaypoint = w; }

// ---- Scene bookkeeping ---------------------------------------------------------------------------

void TqCharacter::AddedObject(Cvn::Object* o) {
  Character::AddedObject(o);
  const char* name = o ? o->Name() : nullptr;
  if (!name) return;
  if (std::strcmp(name, "main_add.drv") == 0) {
    // An object of the right name but the wrong type stores null, and a later object of the same
    // name replaces the earlier one.
    mAddDriver = dynamic_cast<CharDriver*>(o);
  } else if (std::strcmp(name, "head.lookat") == 0) {
    mHeadLookAt = dynamic_cast<CharLookAt*>(o);
  } else if (std::strcmp(name, "neck.lookat") == 0) {
    mNeckLookAt = dynamic_cast<CharLookAt*>(o);
  } else if (std::strcmp(name, "OutfitLoader.outfit") == 0) {
    mOutfitLoader = dynamic_cast<OutfitLoader*>(o);
  } else if (std::strcmp(name, "hist") == 0) {
    mHistOutfit = dynamic_cast<Character*>(o);
  } else if (std::strcmp(name, "dream") == 0) {
    mDreamOutfit = dynamic_cast<Character*>(o);
  } else if (std::strcmp(name, "bench.grp") == 0) {
    mBench = dynamic_cast<RndDrawable*>(o);
  } else if (std::strcmp(name, "CharEyes.eyes") == 0) {
    mEyes = dynamic_cast<CharEyes*>(o);
  }
}

void TqCharacter::RemovingObject(Cvn::Object* o) {
  Character::RemovingObject(o);
  if (o && o == mAddDriver.TargetObj()) {
    // The current driver may be this same object, so it is cleared along with the add driver; a
    // different current driver is kept.
    if (mCurDriver.TargetObj() == o) mCurDriver = nullptr;
    mAddDriver = nullptr;
  } else if (o && o == mOutfitLoader.TargetObj()) {
    mOutfitLoader = nullptr;
  }
}

// ---- Entering and leaving ------------------------------------------------------------------------

void TqCharacter::Enter() {
  // Entering twice would wipe the flags and groups set since the first entry, so a repeat does
  // nothing.
  if (GetPollState() == kCharEntered) return;
  mLoading = false;
  mForceVertical = true;
  mReplayPending = false;
  mCamTeleported = false;
  mStepClip = nullptr;
  mSteppedIn = true;
  mStepInWanted = true;
  mHideInstrument = false;
  mPlayFlags = 0;
  mStand = true;
  mGroupName[0] = '\0';
  mSongGroup[0] = '\0';
  SetFrozen(false);
  mHidden = false;
  Character::Enter();
  SetDreamscapeOutfit(false);
  // No slot has index -1, so SelectInstrument(0) starts from no earlier choice, whatever slot was
  // in use before.
  mInstrumentIndex = -1;
  SelectInstrument(0);
  SetState("", mPlayFlags, 2, false, false);
  SetSinging(0);
  SetHeadLookatWeight(0);
}

void TqCharacter::Exit() {
  if (GetPollState() == kCharExited) return;
  Character::Exit();
  // Cleared only after the base exit, during which the names still hold.
  mGroupName[0] = '\0';
  mSongGroup[0] = '\0';
}

// ---- Stored form ---------------------------------------------------------------------------------

void TqCharacter::Save(BinStream& s) {
  s << int32_t(kTqCharRev);
  Character::Save(s);
  // Follows the base data in exactly the order PostLoad reads; a new field needs a higher revision
  // and its own test there.
  s << int32_t(mPlayFlags) << mTempo << mEra << mSong << mVenue << int32_t(mInstrumentIndex) << mWaypoint << mMicIK;
}

void TqCharacter::PreLoad(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  // Pushed before the base class and popped after its PostLoad, so any revision the base pushes is
  // nested inside this one.
  PushRev(int(word & 0xFFFF));
  Character::PreLoad(s);
  // Asks for spare room on top of what is already held: with 30 entries present the first figure
  // is 2 * (30 + 20) = 100.
  Reserve(2 * (HashTable().NumEntries() + 20), Strings().UsedSize() + 440);
}

void TqCharacter::PostLoad(BinStream& s) {
  Character::PostLoad(s);
  int rev = PopRev();
  // A higher number is read with the layout of revision 8.
  if (rev > kTqCharRev) rev = kTqCharRev;
  gTqCharRev = rev;
  if (rev < 2) {
    bool frozen = false;
    s >> frozen;
    SetFrozen(frozen);
  }
  if (rev < 5) {
    int32_t retired = 0;
    // The word is read only to keep the stream in step; nothing uses it.
    s >> retired;
  }
  int32_t flags = 0;
  s >> flags;
  mPlayFlags = flags;
  // Fields a revision lacks keep their present values. Revision 4 has tempo, era, song and venue
  // but no instrument index.
  if (rev >= 3) s >> mTempo >> mEra;
  if (rev >= 4) s >> mSong >> mVenue;
  if (rev >= 6) {
    int32_t index = 0;
    s >> index;
    mInstrumentIndex = index;
  }
  // References resolve only in the member's own file; inside another directory the names of
  // objects of its file mean nothing.
  const bool root = Dir() == this;
  char name[256];
  if (rev >= 7) {
    s.ReadString(name, sizeof(name));
    // The name is consumed even outside the member's own file, otherwise the next read would start
    // in the wrong place.
    mWaypoint = root && name[0] ? dynamic_cast<Waypoint*>(FindObject(name, false)) : nullptr;
  } else if (root) {
    // One already there (a second load into the same member) is reused rather than orphaned.
    Waypoint* w = Find<Waypoint>("body.way", false);
    if (!w) {
      w = new Waypoint;
      // Naming it in this directory is what lets a second load find it.
      w->SetName("body.way", this);
    }
    mWaypoint = w;
  }
  if (rev >= 8) {
    s.ReadString(name, sizeof(name));
    mMicIK = root && name[0] ? dynamic_cast<CharIKHead*>(FindObject(name, false)) : nullptr;
  }
}

void TqCharacter::Copy(const Cvn::Object* from, CopyType type) {
  Character::Copy(from, type);
  const TqCharacter* c = dynamic_cast<const TqCharacter*>(from);
  if (!c || c == this) return;
  mPlayFlags = c->mPlayFlags;
  mTempo = c->mTempo;
  mEra = c->mEra;
  mSong = c->mSong;
  mVenue = c->mVenue;
  // A plain store; unlike the instrument_index property it does not call SelectInstrument.
  mInstrumentIndex = c->mInstrumentIndex;
  mWaypoint = c->mWaypoint.Ptr();
  mMicIK = c->mMicIK.Ptr();
}

// ---- Properties ----------------------------------------------------------------------------------

namespace {
// A flag whose every operation but get stores.
bool TqCharSyncFlag(bool& flag, DataNode& val, PropOp op) {
  if (op == kPropGet) {
    val = DataNode(flag ? 1 : 0);
  } else {
    flag = val.Int() != 0;
  }
  return true;
}

bool TqCharSyncSym(Symbol& sym, DataNode& val, PropOp op) {
  if (op == kPropGet) {
    val = DataNode(sym);
  } else {
    sym = val.ForceSym();
  }
  return true;
}
}  // namespace

bool TqCharacter::SyncProperty(DataNode& _val, DataArray* _prop, int _i, PropOp _op) {
  // The path ends at this object, so no property is left to read or write.
  if (_i == _prop->Size()) return true;
  const Symbol key = Cvn::PathKey(_prop, _i);
  static const Symbol sTempo("tempo"), sEra("era"), sSong("song"), sVenue("venue"),
      sForceVertical("force_vertical"), sHideInstrument("hide_instrument"), sInstrumentIndex("instrument_index"),
      sGroupName("group_name"), sWaypoint("waypoint"), sMicIK("mic_ik"), sHeadLookAtWeight("head_lookat_weight"),
      sSongGroup("song_group");
  if (key == sTempo) return TqCharSyncSym(mTempo, _val, _op);
  if (key == sEra) return TqCharSyncSym(mEra, _val, _op);
  if (key == sSong) return TqCharSyncSym(mSong, _val, _op);
  if (key == sVenue) return TqCharSyncSym(mVenue, _val, _op);
  if (key == sForceVertical) return TqCharSyncFlag(mForceVertical, _val, _op);
  if (key == sHideInstrument) {
    TqCharSyncFlag(mHideInstrument, _val, _op);
    // Runs after the store, so it works from the new flag.
    if (_op != kPropGet && _op != kPropSize) HideInstrumentSync();
    return true;
  }
  // For these only set stores; every other operation answers as get.
  auto setOnly = [&](auto get, auto set) {
    // Whichever callable applies runs at once, so the references it captured are still alive.
    if (_op == kPropSet) {
      set();
    } else {
      _val = get();
    }
    return true;
  };
  if (key == sInstrumentIndex) {
    return setOnly([&] { return DataNode(mInstrumentIndex); }, [&] { SelectInstrument(_val.Int()); });
  }
  if (key == sGroupName) return setOnly([&] { return DataNode(mGroupName); }, [&] { SetGroupName(_val.Str()); });
  if (key == sWaypoint) {
    // The cast to the base gives DataNode an object pointer; setting an object of another type
    // stores null.
    return setOnly([&] { return DataNode(static_cast<Cvn::Object*>(mWaypoint.Ptr())); },
                   [&] { mWaypoint = dynamic_cast<Waypoint*>(_val.GetObj()); });
  }
  if (key == sMicIK) {
    return setOnly([&] { return DataNode(static_cast<Cvn::Object*>(mMicIK.Ptr())); },
                   [&] { mMicIK = dynamic_cast<CharIKHead*>(_val.GetObj()); });
  }
  if (key == sHeadLookAtWeight) {
    return setOnly([&] { return DataNode(GetHeadLookAtWeight()); }, [&] { SetHeadLookatWeight(_val.Float()); });
  }
  if (key == sSongGroup) return setOnly([&] { return DataNode(mSongGroup); }, [&] { SetSongGroup(_val.Str()); });
  // Names not handled above are left to the base class.
  return Character::SyncProperty(_val, _prop, _i, _op);
}
