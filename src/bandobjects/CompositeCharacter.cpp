// CompositeCharacter: construction, the parts found by name, entering, polling, the object sync,
// the saved form and copy, properties and messages, the written configuration and prefabs.
#include "bandobjects/CompositeCharacter.h"

#include <algorithm>
#include <cstring>

#include "bandobjects/CharDesc.h"
#include "character/CharBones.h"
#include "character/CharClip.h"
#include "character/CharClipDriver.h"
#include "character/CharDriver.h"
#include "character/CharServoBone.h"
#include "character/OutfitLoader.h"
#include "character/Waypoint.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/Mesh.h"
#include "render/RndOverlay.h"
#include "render/Tex.h"
#include "script/DataContext.h"
#include "script/DataPrint.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "script/TypeProps.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// The revision read by PreLoad, for PostLoad; loads run one after another.
int gCompositeRev = 0;
// Shared by all characters. While it is empty, WriteConfig uses a bare file name, relative to the
// working directory.
String gCompositeConfigFolder;

// Pi / 180, to turn degrees into radians: 15 degrees become about 0.262.
constexpr float kCompositeDegree = 0.017453292f;

// An object that is a colour palette, else null.
Cvn::Object* CompositePalette(Cvn::Object* o) {
  // The class name is compared exactly, so an object of a class derived from ColorPalette would
  // give null.
  static const Symbol kPalette("ColorPalette");
  return o && o->ClassName() == kPalette ? o : nullptr;
}

// Each text ends in a bar, so that FlagString can join them by appending and cut the last bar off.
struct CompositeFlagText {
  int bit;
  const char* text;
};
// The order in which flag strings list the bits.
constexpr CompositeFlagText kCompositeFlagTexts[] = {
    {0x1000, "IR|"},        {0x2000, "I|"},          {0x4000, "IX|"},        {0x8000, "PM|"},
    {0x10000, "P|"},        {0x20000, "PX|"},        {0x40000, "S|"},        {0x100, "ROCK|"},
    {0x200, "DRAM|"},       {0x400, "BANG|"},        {0x800, "SPAZ|"},       {0x10, "SLOW|"},
    {0x20, "MED|"},         {0x40, "FAST|"},         {0x100000, "GUITAR|"},  {0x200000, "BASS|"},
    {0x20000000, "H2HLEFT|"}, {0x40000000, "H2HRIGHT|"}, {int(0x80000000u), "USEINCOOP|"},
};
}  // namespace

// The driver and loader pointers start null; AddedObject fills the face driver, add driver and
// outfit loader when objects with the expected names arrive.
CompositeCharacter::CompositeCharacter()
    : mMatching(this),
      mOverlay(RndOverlay::Find(Symbol("char_status"), false)),
      mPlayFlags(kDefaultPlayFlags),
      mFaceDriver(nullptr),
      mAddDriver(nullptr),
      mCurDriver(nullptr),
      mOutfitLoader(nullptr),
      mTeleportWay(nullptr),
      mForceVertical(true),
      mClipMode(0),
      mSkinColorIndex(0),
      mSkinPalette(this),
      mSkinTattooPalette(this),
      mEyeColorIndex(0),
      mEyePalette(this),
      mEyebrowColorIndex(0),
      mGender("male"),
      mReplayPending(false),
      mDeformPending(true),
      mPrefabName("<None>"),
      mPrefabDesc(nullptr),
      mPrefabArray(nullptr),
      mPrefabPending(false),
      mForcePoll(false),
      mSkinShader(this),
      mHeight(0.5f),
      mWeight(0.5f),
      mDeformedMeshes(this) {
  // The waypoint is made through the class factory, which may yield null, so every use below tests
  // the pointer first.
  mTeleportWay = dynamic_cast<Waypoint*>(Cvn::Object::NewObject(Symbol("Waypoint")));
  // Keeps the waypoint's own y radius and sets the other radius to 6 and the angle to 15 degrees.
  if (mTeleportWay) mTeleportWay->SetRadius(6, mTeleportWay->YRadius(), 15 * kCompositeDegree);
  SetAbsRegulate(true);
}

CompositeCharacter::~CompositeCharacter() {
  delete mTeleportWay;
  // The description goes before the array is released, because CharDesc points at the array
  // without holding a reference of its own.
  delete mPrefabDesc;
  if (mPrefabArray) mPrefabArray->Release();
}

// Null counts as the empty folder.
void CompositeCharacter::SetConfigFolder(const char* folder) { gCompositeConfigFolder = folder ? folder : ""; }

// ---- Parts -------------------------------------------------------------------------------------

void CompositeCharacter::AddedObject(Cvn::Object* o) {
  Character::AddedObject(o);
  if (!o) return;
  if (dynamic_cast<CharPollable*>(o)) {
    CharDriver* d = dynamic_cast<CharDriver*>(o);
    // A pollable that is not a driver stops here and is not tested as an outfit loader.
    if (!d) return;
    // Drivers are recognised by name alone. If another driver with the same name is added later,
    // it takes the place of the earlier one.
    if (!strcmp(o->Name(), "expression.drv")) mFaceDriver = d;
    else if (!strcmp(o->Name(), "main_add.drv")) mAddDriver = d;
  } else if (!strcmp(o->Name(), "OutfitLoader.outfit")) {
    mOutfitLoader = dynamic_cast<OutfitLoader*>(o);
  }
}

// Clears the pointers kept to the departing object so that Poll does not use a deleted driver. The
// test is by address, so it still works if the object was renamed after it was added.
void CompositeCharacter::RemovingObject(Cvn::Object* o) {
  Character::RemovingObject(o);
  if (!o) return;
  if (o == static_cast<Cvn::Object*>(mFaceDriver)) {
    mFaceDriver = nullptr;
  } else if (o == static_cast<Cvn::Object*>(mAddDriver)) {
    mAddDriver = nullptr;
  } else if (mOutfitLoader && o == static_cast<Cvn::Object*>(mOutfitLoader)) {
    mOutfitLoader = nullptr;
  }
  // Tested apart from the chain above, because the current driver may be the same object as one of
  // the drivers cleared there.
  if (o == static_cast<Cvn::Object*>(mCurDriver)) mCurDriver = nullptr;
}

// ---- Regulation ----------------------------------------------------------------------------------

void CompositeCharacter::SetAbsRegulate(bool on) {
  if (!mTeleportWay) return;
  // On allows a strict delta of 14 and 20 degrees (about 0.349 radians); off sets both to 0.
  if (on) mTeleportWay->SetStrictDelta(14, 20 * kCompositeDegree);
  else mTeleportWay->SetStrictDelta(0, 0);
}

// Copies the character's local transform into the waypoint, makes its rotation upright and
// teleports the character to it.
void CompositeCharacter::SyncWaypoint() {
  if (!mTeleportWay) return;
  Transform& x = mTeleportWay->DirtyLocalXfm();
  x = LocalXfm();
  MakeVertical(x.m);
  Teleport(mTeleportWay);
}

// ---- Frames ------------------------------------------------------------------------------------

void CompositeCharacter::Enter() {
  mForceVertical = true;
  mReplayPending = false;
  mForcePoll = false;
  // The flags are masked before SetState is given them, so bits outside kEnterMask do not survive
  // an enter.
  mPlayFlags &= kEnterMask;
  // The group names are cleared before SetState, so the state set on entering does not start from
  // the names of an earlier run.
  mGroupOverride = "";
  mGroupName = "";
  mFaceGroup = "";
  SetState("", mPlayFlags, 2, false);
  SetAbsRegulate(true);
  Character::Enter();
  // The old partner is forgotten before the script is asked again. Without a main driver no
  // partner is looked for.
  mMatching = nullptr;
  if (Driver()) {
    static DataArrayPtr sMatchMsg(DataNode(), Symbol("get_matching_dude"));
    // The type's script names the partner. An answer that is no object, or no composite character,
    // leaves the character without one.
    const DataNode r = HandleType(sMatchMsg.Ptr());
    CompositeCharacter* m = r.Type() == kDataObject ? dynamic_cast<CompositeCharacter*>(r.GetObj()) : nullptr;
    // A script that answers with this very character counts as giving no partner; otherwise the
    // character would be linked to itself.
    if (m == this) m = nullptr;
    mMatching = m;
    if (m) {
      // The link is set on both sides, so a partner that entered earlier learns of this character
      // without entering again.
      m->mMatching = this;
      if (m->Driver()) {
        if (CharClip* c = m->Driver()->FirstPlayingClip()) MakeMRU(this, c);
      }
    }
  }
}

void CompositeCharacter::Exit() {
  Character::Exit();
  // With the face group empty, a later Poll does not start face clips either, since it tests for
  // that.
  mGroupName = "";
  mGroupOverride = "";
  mFaceGroup = "";
}

// A frozen character skips everything but the overlay. Otherwise clips are restarted and channels
// written first, so that Character::Poll works on the values of this frame.
void CompositeCharacter::Poll() {
  if (!Frozen()) {
    // Done every frame, because whatever moved the character since the last poll may have tilted
    // it.
    if (mForceVertical) MakeVertical(DirtyLocalXfm().m);
    if (mCurDriver) {
      if (CharClip* c = mCurDriver->FirstPlayingClip()) {
        // Within 0xF0 the clip must have the bit 0x10 and no other: flags 0x110 set the mark, 0x30
        // do not.
        if ((c->PlayFlags() & 0xF0) == 0x10) mReplayPending = true;
      }
      // A starved driver has run out of clips, so the next main clip is started before the base
      // class polls.
      if (mCurDriver->Starved()) PlayMainClip(4);
    }
    // A character without a face group keeps a starved face driver as it is.
    if (mFaceDriver && !mFaceGroup.empty() && mFaceDriver->Starved()) PlayFaceClip(false);
    static const Symbol kDrum("drum");
    if (Type() == kDrum) {
      CharServoBone* servo = BoneServo();
      // FindPtr gives an untyped pointer into the servo's channels. The cast to Vector3 relies on
      // the ".pos" channel being a position.
      Vector3* hihat = servo ? static_cast<Vector3*>(servo->FindPtr(Symbol("bone_hihat_pos.pos"))) : nullptr;
      if (hihat) {
        hihat->Set(-17.972454f, 27.217228f, 36.100765f);
      } else {
        // The flag is static and so shared by all characters: the missing channel is reported once
        // per run, not every frame or for each drummer.
        static bool sNoted = false;
        if (!sNoted) {
          sNoted = true;
          TheDebug.Notify(kNoticeChar, "%s: a drum character without the channel bone_hihat_pos.pos",
                          Cvn::PathName(this));
        }
      }
    }
    // The visibility is saved and put back, so a hidden character with mForcePoll set counts as
    // showing just while the base class polls.
    const bool showing = Showing();
    if (mForcePoll) SetShowing(true);
    Character::Poll();
    SetShowing(showing);
  }
  // Outside the test for freezing, so a frozen character still reports its state.
  UpdateOverlay();
}

// Brings the character in line with a changed set of objects. The skin is synced and the script
// told first, then the shape and colours are applied, then a waiting prefab; the base class comes
// last and sees the result of all of it.
void CompositeCharacter::SyncObjects() {
  SyncSkin();
  static DataArrayPtr sConfigMsg(DataNode(), Symbol("change_char_config"));
  HandleType(sConfigMsg.Ptr());
  Deform();
  // The indices have not changed; setting them again applies the colours to the objects that are
  // present now.
  SetSkinColor(mSkinColorIndex, true);
  SetEyeColor(mEyeColorIndex);
  SetEyebrowColor(mEyebrowColorIndex);
  FixSocks();
  // A prefab is applied once per load: the flag is cleared here, so later syncs do not overwrite
  // changes made since.
  if (mPrefabDesc && mPrefabPending) {
    mPrefabDesc->ConfigureChar(this);
    mPrefabPending = false;
  }
  Character::SyncObjects();
}

// ---- Saved form ----------------------------------------------------------------------------------

static BinStream& operator<<(BinStream& s, const ObjPtr<Cvn::Object>& p) {
  // A reference is saved as the object's name, with an empty string for null.
  s << (p.Ptr() ? p.Ptr()->Name() : "");
  return s;
}

// The order here must match what PostLoad reads for the current revision. A new field needs a
// higher kRev and a matching test there, or older files will be read out of step.
void CompositeCharacter::Save(BinStream& s) {
  s << int32_t(kRev);
  Character::Save(s);
  // The mask drops the top three bits, H2HLEFT, H2HRIGHT and USEINCOOP, which are thus not saved:
  // 0x20000110 is written as 0x110.
  s << int32_t(mClipMode) << int32_t(mSkinColorIndex) << mSkinPalette << int32_t(mEyeColorIndex) << mEyePalette
    << int32_t(mEyebrowColorIndex) << int32_t(mPlayFlags & 0x1FFFFFFF) << mGender << mSkinTattooPalette
    << mSkinShader << mPrefabName << mHeight << mWeight;
}

// Reads one name as the operator above writes it. Callers must still check the class of the
// result, which they do with CompositePalette or a cast.
Cvn::Object* CompositeCharacter::ReadRef(BinStream& s) {
  char name[128];
  return ReadObjRefName(s, this, name);
}

void CompositeCharacter::PreLoad(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > uint32_t(kRev)) {
    TheDebug.Notify(kNoticeScene, "%s: revision %d is newer than %d", Cvn::PathName(this), int(rev), kRev);
  }
  // Handed to PostLoad through the global, because the revision is stored ahead of the base part
  // and is not in the stream a second time.
  gCompositeRev = int(rev);
  Character::PreLoad(s);
  // Makes room before the parts are added. A directory with 40 entries reserves 2 * (40 + 260) =
  // 600, and the string space grows by 5720 bytes.
  Reserve(2 * (HashTable().NumEntries() + 260), Strings().UsedSize() + 5720);
}

void CompositeCharacter::PostLoad(BinStream& s) {
  // A local copy, so that a load started inside Character::PostLoad cannot change the revision
  // used below.
  const int rev = gCompositeRev;
  Character::PostLoad(s);
  // Before revision 18 height and weight were type properties. They are moved into the fields and
  // the keys cleared, so that each value lives in one place.
  if (rev < 18) {
    TypeProps& props = TypeValues();
    static const Symbol kHeight("height"), kWeight("weight");
    if (DataNode* h = props.KeyValue(kHeight, false)) {
      // The value is copied out first, because h points into the entry that the next line clears.
      const float v = h->Float();
      props.ClearKeyValue(kHeight);
      SetHeight(v);
    }
    if (DataNode* w = props.KeyValue(kWeight, false)) {
      const float v = w->Float();
      props.ClearKeyValue(kWeight);
      SetWeight(v);
    }
  }
  // Files up to revision 2 hold nothing of this class after the base part.
  if (rev <= 2 || s.Fail()) return;
  if (rev >= 10) {
    // Revisions 10 to 19 stored the frozen state at this place. It must be read even though newer
    // files lack it, or everything after it would be shifted.
    if (rev < 20) {
      bool frozen = false;
      s >> frozen;
      SetFrozen(frozen);
    }
    int32_t mode = 0;
    // For a proxy loaded from disk the mode is read to keep the stream in step but dropped, so the
    // value the proxy already has stays.
    if (gLoadingProxyFromDisk) {
      if (rev >= 12) s >> mode;
    } else if (rev >= 13) {
      s >> mode;
      mClipMode = mode;
    } else if (rev == 12) {
      s >> mode;
      // Revision 12 numbered the modes without today's 2: 0 and 1 stay, 2 becomes 3 and 3 becomes
      // 4.
      mClipMode = mode > 1 ? mode + 1 : mode;
    } else {
      mClipMode = 0;
    }
  }
  // Proxies saved before revision 17 lack this whole block, so for them nothing of it may be read.
  if (!IsProxy() || rev >= 17) {
    int32_t index = 0;
    s >> index;
    mSkinColorIndex = index;
    // The name is taken from the stream in either case; an object that is not a palette is stored
    // as null.
    mSkinPalette = CompositePalette(ReadRef(s));
    if (rev >= 6) {
      s >> index;
      mEyeColorIndex = index;
      mEyePalette = CompositePalette(ReadRef(s));
    }
    if (rev >= 9) {
      s >> index;
      mEyebrowColorIndex = index;
    }
    if (rev >= 7) {
      int32_t flags = 0;
      s >> flags;
      mPlayFlags = flags;
      // Revisions 7 to 10 get the bit 0x10 added, and 0x400 as well when no attitude is set: flags
      // of 0 load as 0x410.
      if (rev < 11) {
        mPlayFlags |= 0x10;
        if (!(mPlayFlags & kAttitudeMask)) mPlayFlags |= 0x400;
      }
    } else if (rev >= 4) {
      int32_t flags = 0;
      s >> flags;
      // Revisions 4 to 6 add their bits to the flags the character already has instead of
      // replacing them.
      mPlayFlags |= flags;
    } else {
      mPlayFlags = 0x100;
    }
    if (rev >= 5) s >> mGender;
    else mGender = Symbol("male");
    if (rev >= 8) mSkinTattooPalette = CompositePalette(ReadRef(s));
    // Revision 14 alone kept the prefab name inside this block. From 15 on it follows the block,
    // so proxies that skip the block still read it.
    if (rev == 14) s >> mPrefabName;
    if (rev >= 16) mSkinShader = dynamic_cast<RndTex*>(ReadRef(s));
  }
  if (rev >= 15) {
    Symbol prefab;
    s >> prefab;
    // A proxy loaded from disk keeps its own prefab name; the stored one is read and dropped.
    if (!gLoadingProxyFromDisk) mPrefabName = prefab;
  }
  if (rev >= 18) {
    float h = 0, w = 0;
    s >> h >> w;
    // A failed read must not pass its zeros to the setters, so the shape changes only when both
    // values arrived.
    if (!gLoadingProxyFromDisk && !s.Fail()) {
      SetHeight(h);
      SetWeight(w);
    }
  }
}

// Copies the look and the settings. Drivers, the partner, the group names and the loaded prefab
// description stay those of this character.
void CompositeCharacter::Copy(const Cvn::Object* from, CopyType type) {
  Character::Copy(from, type);
  const CompositeCharacter* c = dynamic_cast<const CompositeCharacter*>(from);
  if (!c || c == this) return;
  mSkinColorIndex = c->mSkinColorIndex;
  mSkinPalette = c->mSkinPalette.Ptr();
  mSkinTattooPalette = c->mSkinTattooPalette.Ptr();
  mEyeColorIndex = c->mEyeColorIndex;
  mEyePalette = c->mEyePalette.Ptr();
  mEyebrowColorIndex = c->mEyebrowColorIndex;
  mPlayFlags = c->mPlayFlags;
  mGender = c->mGender;
  mPrefabName = c->mPrefabName;
  mSkinShader = c->mSkinShader.Ptr();
  mClipMode = c->mClipMode;
  // Weight and height go through their setters, unlike the plain fields above, so that what the
  // setters apply happens here too.
  SetWeight(c->mWeight);
  SetHeight(c->mHeight);
}

// ---- Debug ---------------------------------------------------------------------------------------

const char* CompositeCharacter::FlagString(int flags) {
  // Known bits become names, and what is left over is appended in hex: 0x110 gives "ROCK|SLOW",
  // 0x111 gives "ROCK|SLOW|0x1" and 0 gives "0x0".
  std::string out;
  uint32_t rest = uint32_t(flags);
  for (const CompositeFlagText& t : kCompositeFlagTexts) {
    if (rest & uint32_t(t.bit)) {
      out += t.text;
      rest &= ~uint32_t(t.bit);
    }
  }
  if (rest || out.empty()) {
    out += MakeString("0x%x", rest);
  } else {
    // Reached when named bits alone were found, so the last character is the bar to remove.
    out.pop_back();
  }
  // The local string dies on return, so its text is handed out through MakeString's storage.
  return MakeString("%s", out.c_str());
}

// Expects one attitude bit by itself. Two bits together, or other flags mixed in, give the empty
// string.
const char* CompositeCharacter::AttitudeString(int attitude) {
  switch (attitude) {
    case 0x100: return "rocker";
    case 0x200: return "dramatic";
    case 0x400: return "banger";
    case 0x800: return "spazz";
    default: return "";
  }
}

// 0x70 is the three tempo bits together. Two of them, such as 0x30, have no name and give the
// empty string.
const char* CompositeCharacter::TempoString(int tempo) {
  switch (tempo) {
    case 0x10: return "slow";
    case 0x20: return "medium";
    case 0x40: return "fast";
    case 0x70: return "all";
    default: return "";
  }
}

void CompositeCharacter::UpdateOverlay() {
  // Tested first, so that no text is built while the overlay is hidden.
  if (!mOverlay || !mOverlay->Showing()) return;
  const char* name = Name() ? Name() : "";
  // Cuts the first seven characters to save room: "player_drum" shows as "drum". A name of seven
  // characters or fewer shows as nothing.
  const char* shortName = strlen(name) > 7 ? name + 7 : "";
  String line(MakeString("%s %s %s", shortName, mGroupName.c_str(), FlagString(mPlayFlags & kStateMask)));
  if (Driver()) {
    if (CharClipDriver* d = Driver()->FirstPlaying()) {
      CharClip* c = d->GetClip();
      float beatInt = 0, clipInt = 0;
      // Just the fractions are shown, so the two can be compared within a beat: 12.75 against 3.75
      // prints 0.75 twice.
      const float beatFrac = std::modf(TheTaskMgr.Beat(), &beatInt);
      const float clipFrac = std::modf(d->Beat(), &clipInt);
      line += MakeString(" %s %s %s", c ? c->Name() : "", FlagString(c ? c->Flags() & kStateMask : 0),
                         BeatAlignString(d->PlayFlags()));
      line += MakeString(" %.2f %.2f", beatFrac, clipFrac);
    }
  }
  line += "\n";
  mOverlay->Print(line.c_str());
}

// ---- Configuration and prefabs ----------------------------------------------------------------

namespace {
// Returns a new array whose reference passes to the caller; CompositeAppend gives it up.
DataArray* CompositePair(Symbol key, const DataNode& value) {
  DataArray* a = new DataArray(2);
  a->Node(0) = key;
  a->Node(1) = value;
  return a;
}

// The node takes its own reference and the creator's is then released, so the array lives exactly
// as long as something holds the node. The caller must not use a as its own afterwards.
void CompositeAppend(DataArray* to, int i, DataArray* a) {
  to->Node(i) = DataNode(a, kDataArray);
  a->Release();
}

OutfitLoader* CompositeFirstLoader(ObjectDir* dir) {
  for (ObjDirItr<OutfitLoader> it(dir, true); it; ++it) return it;
  return nullptr;
}
}  // namespace

// Builds a description with keys that CharDesc also reads, such as gender, weight and outfit.
// Patches and tattoos are not written. The caller owns the result and must release it.
DataArray* CompositeCharacter::MakeConfig() {
  DataArray* cfg = new DataArray(9);
  CompositeAppend(cfg, 0, CompositePair(Symbol("gender"), mGender));
  const char* name = Name() ? Name() : "";
  const char* under = strchr(name, '_');
  // The instrument is what follows the first underscore of the name, so "player_guitar" gives
  // "guitar"; a name without one is used whole.
  CompositeAppend(cfg, 1, CompositePair(Symbol("instrument"), Symbol(under ? under + 1 : name)));
  CompositeAppend(cfg, 2, CompositePair(Symbol("attitude"), DataGetMacroByInt(GetAttitude(), "kGenre")));
  CompositeAppend(cfg, 3, CompositePair(Symbol("weight"), mWeight));
  CompositeAppend(cfg, 4, CompositePair(Symbol("height"), mHeight));
  CompositeAppend(cfg, 5, CompositePair(Symbol("skin_color_index"), mSkinColorIndex));
  CompositeAppend(cfg, 6, CompositePair(Symbol("eye_color_index"), mEyeColorIndex));
  CompositeAppend(cfg, 7, CompositePair(Symbol("eyebrow_color_index"), mEyebrowColorIndex));
  OutfitLoader* loader = CompositeFirstLoader(this);
  // Without a loader the outfit entry is still written, holding nothing but its key.
  const int cats = loader ? int(loader->Categories().size()) : 0;
  DataArray* outfit = new DataArray(1 + cats);
  outfit->Node(0) = Symbol("outfit");
  static const Symbol kDrum("drum");
  for (int i = 0; i < cats; i++) {
    OutfitLoader::Category& c = loader->Categories()[size_t(i)];
    const char* chosen = c.OutfitName(c.mSelected).Str();
    if (c.Name() == kDrum) {
      // Here the last underscore counts, unlike for the instrument above: "drum_a_b" is written as
      // "b".
      if (const char* last = strrchr(chosen, '_')) chosen = last + 1;
    }
    DataArray* colors = OutfitColorConfig(c.Name());
    // The size is fixed when the array is made, so whether there are colours must be known first.
    DataArray* entry = new DataArray(colors ? 3 : 2);
    entry->Node(0) = c.Name();
    entry->Node(1) = Symbol(chosen);
    if (colors) CompositeAppend(entry, 2, colors);
    CompositeAppend(outfit, 1 + i, entry);
  }
  CompositeAppend(cfg, 8, outfit);
  return cfg;
}

DataNode CompositeCharacter::WriteConfig(DataArray*) {
  DataArray* cfg = MakeConfig();
  // The name is fixed, so the file cannot land outside the output folder.
  const char* path = gCompositeConfigFolder.empty()
                         ? "character_config.dta"
                         : MakeString("%s/character_config.dta", gCompositeConfigFolder.c_str());
  // A failed write is just notified; the array is released either way and the answer is 0.
  if (!DataWriteFile(path, cfg, 0)) {
    TheDebug.Notify(kNoticeFile, "%s: could not write %s", Cvn::PathName(this), path);
  }
  cfg->Release();
  return DataNode(0);
}

// Null when the character has no type definition or the definition has no prefab entry. The array
// belongs to the definition, so callers do not release it.
DataArray* CompositeCharacter::GetPrefabArray() const {
  return TypeDef() ? TypeDef()->FindArray(Symbol("prefab"), false) : nullptr;
}

// The matching names are gathered in a vector first, because the result array needs its size when
// it is made. "<None>" comes first, so the list is not empty even without prefabs.
DataNode CompositeCharacter::ListPrefabs(DataArray*) {
  DataArray* prefabs = GetPrefabArray();
  std::vector<DataNode> names;
  names.push_back(DataNode("<None>"));
  static const Symbol kGender("gender");
  for (int i = 1; prefabs && i < prefabs->Size(); i++) {
    if (prefabs->Type(i) != kDataArray) continue;
    DataArray* entry = prefabs->Array(i);
    DataArray* gender = entry->Size() > 0 ? entry->FindArray(kGender, false) : nullptr;
    // An entry without a gender value cannot be matched, so it is reported and left out, and the
    // listing goes on.
    if (!gender || gender->Size() < 2) {
      TheDebug.Notify(kNoticeObjects, "%s: prefab %d has no gender", Cvn::PathName(this), i);
      continue;
    }
    if (gender->ForceSym(1) == mGender) names.push_back(entry->Node(0));
  }
  DataArray* a = new DataArray(int(names.size()));
  for (size_t i = 0; i < names.size(); i++) a->Node(int(i)) = names[i];
  // r takes its own reference, so the array survives the release on the next line and is freed
  // with the returned node.
  DataNode r(a, kDataArray);
  a->Release();
  return r;
}

DataNode CompositeCharacter::OnLoadPrefab(DataArray*) {
  delete mPrefabDesc;
  mPrefabDesc = nullptr;
  static const Symbol kNone("<None>");
  // An empty name or "<None>" drops the old description and leaves the character looking as it
  // does.
  if (!mPrefabName.Null() && mPrefabName != kNone) LoadPrefabArray(GetPrefabArray());
  return DataNode(0);
}

void CompositeCharacter::LoadPrefabArray(DataArray* prefab) {
  // The old description points at the old array, so it has to go before that array is released.
  delete mPrefabDesc;
  mPrefabDesc = nullptr;
  // The description keeps the array; a reference keeps it alive past the message it came in.
  if (prefab) prefab->AddRef();
  // The new array already has its reference by now, so loading the same array again cannot free it
  // in between.
  if (mPrefabArray) mPrefabArray->Release();
  mPrefabArray = prefab;
  if (prefab) {
    mPrefabDesc = new CharDesc(prefab);
    mPrefabDesc->ConfigureChar(this);
  }
  // The prefab has been applied once already; the flag makes the next SyncObjects apply it again
  // to the objects present then. After a null array it has no effect, as SyncObjects also tests
  // the description.
  mPrefabPending = true;
}

// The first outfit of the category that is not "none", in list order. The empty symbol means no
// loader, no such category or no real outfit; of these, just the missing category is notified.
Symbol CompositeCharacter::ValidInstrument(Symbol category) {
  OutfitLoader* loader = CompositeFirstLoader(this);
  if (!loader) return Symbol();
  OutfitLoader::Category* c = loader->FindCategory(category, false);
  if (!c) {
    TheDebug.Notify(kNoticeChar, "%s: no outfit category %s", Cvn::PathName(this), category.Str());
    return Symbol();
  }
  static const Symbol kNone("none");
  for (const OutfitLoader::Outfit& o : c->mOutfits) {
    if (o.Name() != kNone) return o.Name();
  }
  return Symbol();
}

// ---- Messages --------------------------------------------------------------------------------------

DataNode CompositeCharacter::OnSyncClipLoader(DataArray* msg) {
  // A message without an argument, or with an object that is no outfit loader, is ignored.
  if (OutfitLoader* l = msg->Size() > 2 ? dynamic_cast<OutfitLoader*>(msg->GetObj(2)) : nullptr) {
    SyncClipLoader(l);
  }
  return DataNode(0);
}

// Arguments start at index 2 of the message. The messages hit, pass and miss are answered with 0
// here so that they do not go on to Character, which receives whatever is not listed.
BEGIN_HANDLERS(CompositeCharacter)
  HANDLE_EXPR(get_play_flags, mPlayFlags)
  HANDLE_EXPR(valid_instrument, ValidInstrument(_msg->ForceSym(2)))
  HANDLE_EXPR(hit, 0)
  HANDLE_EXPR(pass, 0)
  HANDLE_EXPR(miss, 0)
  HANDLE(change_group, OnChangeGroup)
  HANDLE(change_face_group, OnChangeFaceGroup)
  HANDLE(clear_group, OnClearGroup)
  HANDLE(set_play, OnSetPlay)
  HANDLE_ACTION(set_skin_color, SetSkinColor(_msg->Int(2), true))
  HANDLE(write_character, WriteConfig)
  HANDLE(list_prefabs, ListPrefabs)
  HANDLE(load_prefab, OnLoadPrefab)
  HANDLE_ACTION(load_prefab_array, LoadPrefabArray(_msg->Array(2)))
  HANDLE_EXPR(deform_frame, DeformFrame(_msg->Int(2)))
  HANDLE(group_override, OnGroupOverride)
  HANDLE_ACTION(set_force_patch, SetForcePatch(_msg->Str(2), _msg->Int(3) != 0))
  HANDLE_ACTION(make_patches_dirty, MakePatchesDirty())
  HANDLE_ACTION(sync_waypoint, SyncWaypoint())
  HANDLE_ACTION(set_abs_regulate, SetAbsRegulate(_msg->Int(2) != 0))
  HANDLE_ACTION(clear_ram, ClearRam())
  HANDLE_ACTION(load_clips, LoadClips(_msg->Int(2) != 0))
  HANDLE_EXPR(clips_loading, ClipsLoading() ? 1 : 0)
  HANDLE(sync_clip_loader, OnSyncClipLoader)
  HANDLE_EXPR(get_dircut_file, DircutFile(_msg->Str(2)))
  HANDLE_EXPR(add_dircut, AddDircut(_msg->Str(2)) ? 1 : 0)
  HANDLE_ACTION(clear_dircuts, ClearDircuts())
  HANDLE_EXPR(flag_string, FlagString(_msg->Int(2)))
  HANDLE_ACTION(set_h2h_location, SetH2hLocation(_msg->Int(2)))
  HANDLE_ACTION(set_h2h_mode, SetH2h(_msg->Int(2) != 0))
  HANDLE_ACTION(set_guitar_flags, SetGuitarFlags(_msg->Int(2)))
  HANDLE_ACTION(deform, Deform())
  HANDLE_SUPERCLASS(Character)
END_HANDLERS

// ---- Properties ------------------------------------------------------------------------------------

bool CompositeCharacter::SyncProperty(DataNode& _val, DataArray* _prop, int _i, PropOp _op) {
  // The path ends at this object itself, so there is no key to look up and the access counts as
  // done.
  if (_i == _prop->Size()) return true;
  const Symbol key = Cvn::PathKey(_prop, _i);
  static const Symbol kAttitude("attitude"), kTempo("tempo"), kGender("gender"), kClipMode("clip_mode"),
      kSkinIndex("skin_color_index"), kSkinPal("skin_color_palette"), kTattooPal("skin_tattoo_palette"),
      kEyeIndex("eye_color_index"), kEyePal("eye_color_palette"), kBrowIndex("eyebrow_color_index"),
      kForceVertical("force_vertical"), kPrefab("prefab_name"), kForcePoll("force_poll"),
      kShader("skin_shader"), kWeight("weight"), kHeight("height");
  const bool set = _op == kPropSet;
  const bool get = _op == kPropGet;
  // Keys whose setters apply something: only set stores.
  if (key == kAttitude) {
    if (set) SetAttitude(_val.Int());
    else _val = DataNode(GetAttitude());
    return true;
  }
  if (key == kTempo) {
    if (set) SetTempo(_val.Int());
    else _val = DataNode(GetTempo());
    return true;
  }
  if (key == kSkinIndex) {
    // Goes through the setter, so a change made by property is applied just like one made by the
    // set_skin_color message.
    if (set) SetSkinColor(_val.Int(), true);
    else _val = DataNode(mSkinColorIndex);
    return true;
  }
  if (key == kEyeIndex) {
    if (set) SetEyeColor(_val.Int());
    else _val = DataNode(mEyeColorIndex);
    return true;
  }
  if (key == kBrowIndex) {
    if (set) SetEyebrowColor(_val.Int());
    else _val = DataNode(mEyebrowColorIndex);
    return true;
  }
  if (key == kWeight) {
    if (set) SetWeight(_val.Float());
    else _val = DataNode(mWeight);
    return true;
  }
  if (key == kHeight) {
    if (set) SetHeight(_val.Float());
    else _val = DataNode(mHeight);
    return true;
  }
  // The plain fields: anything but get stores.
  if (key == kGender) {
    if (get) _val = DataNode(mGender);
    else mGender = _val.ForceSym();
    return true;
  }
  if (key == kClipMode) {
    if (get) _val = DataNode(mClipMode);
    else mClipMode = _val.Int();
    return true;
  }
  // The three palettes differ only in which member they use, so one pointer picks the member and
  // the code below serves them all.
  ObjPtr<Cvn::Object>* palette = key == kSkinPal ? &mSkinPalette : key == kTattooPal ? &mSkinTattooPalette
                                 : key == kEyePal ? &mEyePalette : nullptr;
  if (palette) {
    if (get) _val = DataNode(palette->Ptr());
    else *palette = CompositePalette(_val.Type() == kDataObject ? _val.GetObj() : nullptr);
    return true;
  }
  if (key == kForceVertical) {
    if (get) _val = DataNode(mForceVertical ? 1 : 0);
    else mForceVertical = _val.Int() != 0;
    return true;
  }
  if (key == kPrefab) {
    if (get) _val = DataNode(mPrefabName);
    else mPrefabName = _val.ForceSym();
    return true;
  }
  if (key == kForcePoll) {
    if (get) _val = DataNode(mForcePoll ? 1 : 0);
    else mForcePoll = _val.Int() != 0;
    return true;
  }
  if (key == kShader) {
    // As with the palettes, a value that is not a texture stores null.
    if (get) _val = DataNode(static_cast<Cvn::Object*>(mSkinShader.Ptr()));
    else mSkinShader = _val.Type() == kDataObject ? dynamic_cast<RndTex*>(_val.GetObj()) : nullptr;
    return true;
  }
  // Keys not known here go to the base class with the same path position, so it looks up the same
  // key.
  return Character::SyncProperty(_val, _prop, _i, _op);
}
