// TqWaypointConfiguration: viewing, storing and releasing an arrangement, the band members'
// entries, reference replacement, the saved form back to its first revision, and the properties.
#include "bandobjects/TqWaypointConfiguration.h"

#include <cstring>

#include "bandobjects/TqCharacter.h"
#include "character/Waypoint.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
constexpr int kWaypointConfigRev = 11;
// Stored bits above this one's are taken as this one.
constexpr int kWaypointConfigTopBit = 1 << (TqWaypointConfiguration::kNumConfigs - 1);

// A stand flag as revisions 7 to 10 store it: a symbol that says "stand" or something else.
bool WaypointConfigReadOldStand(BinStream& s) {
  // Any symbol containing "stand" counts as standing; every other one, the empty symbol included,
  // means sitting.
  Symbol sym;
  s >> sym;
  return std::strstr(sym.Str(), "stand") != nullptr;
}
}  // namespace

// ---- Entries -----------------------------------------------------------------------------------

TqWaypointConfiguration::ObjTransforms::ObjTransforms(Cvn::Object* owner) : mTrans(owner) {
  for (int c = 0; c < kNumConfigs; c++) {
    mXfms[c].Reset();
    mStand[c] = true;
  }
}

TqWaypointConfiguration::ObjTransforms::ObjTransforms(const ObjTransforms& o) : mTrans(o.mTrans) {
  for (int c = 0; c < kNumConfigs; c++) {
    mXfms[c] = o.mXfms[c];
    mStand[c] = o.mStand[c];
  }
}

TqWaypointConfiguration::ObjTransforms& TqWaypointConfiguration::ObjTransforms::operator=(const ObjTransforms& o) {
  if (this == &o) return *this;
  // Only the object pointed to is taken over. The entry keeps its own owner, which matters when
  // Copy assigns entries from another configuration.
  mTrans = o.mTrans.Ptr();
  for (int c = 0; c < kNumConfigs; c++) {
    mXfms[c] = o.mXfms[c];
    mStand[c] = o.mStand[c];
  }
  return *this;
}

// Choosing an object overwrites all eleven stored transforms with its present place; a null leaves
// them as they were. SyncObjects and Load assign mTrans directly instead, so that binding an
// object does not wipe the stored arrangements.
void TqWaypointConfiguration::ObjTransforms::SetTrans(RndTransformable* t) {
  mTrans = t;
  if (!t) return;
  for (Transform& x : mXfms) x = t->LocalXfm();
}

// ---- Construction --------------------------------------------------------------------------------

TqWaypointConfiguration::TqWaypointConfiguration()
    : mObjects(this),
      mTriggers(this),
      mWaypoints(),
      mBand(this),
      mBandSlot(),
      mConfiguration(1),
      mTrigger(this),
      mLastTrigger(this) {
  // This has to run before the loop, which indexes entries 0 to 3: even without a directory it
  // creates them.
  SyncObjects();
  for (int k = 0; k < kNumMembers; k++) {
    // Oskel sits at the keys; the others stand.
    const bool stand = k != 3;
    mMemberStand[k] = stand;
    for (bool& flag : mObjects[size_t(k)].mStand) flag = stand;
    // The configuration owns these waypoints and deletes them in its destructor. A slot stays null
    // if the object could not be made, so users of mWaypoints test for that.
    Waypoint* w = dynamic_cast<Waypoint*>(Cvn::Object::NewObject(Waypoint::StaticClassName()));
    if (w) {
      w->SetProperty(Symbol("radius"), DataNode(0.0f));
      w->SetProperty(Symbol("strict_radius_delta"), DataNode(6.0f));
    }
    mWaypoints[k] = w;
  }
}

TqWaypointConfiguration::~TqWaypointConfiguration() {
  for (Waypoint*& w : mWaypoints) {
    delete w;
    w = nullptr;
  }
}

int TqWaypointConfiguration::LowestBitIndex(int bits) {
  // Zero has to be caught here, since the loop below would never find a set bit. The answer 1 is
  // an index, so it names the second arrangement, whereas the constructor's value 1 is a bit and
  // names the first.
  if (bits == 0) {
    TheDebug.Notify(kNoticeWorld, "waypoint configuration: no configuration bit set; configuration 1 is used");
    return 1;
  }
  // As an unsigned value the number shifts in zeros, so even the top bit alone ends the loop, with
  // 31. For example, 12 is binary 1100 and gives index 2.
  unsigned u = unsigned(bits);
  int index = 0;
  while (!(u & 1u)) {
    u >>= 1;
    index++;
  }
  return index;
}

// An index outside the list answers null, which lets Save ask for all eleven whatever the list's
// size.
EventTrigger* TqWaypointConfiguration::ConfigTrigger(int config) const {
  return config >= 0 && size_t(config) < mTriggers.size() ? mTriggers[size_t(config)].Ptr() : nullptr;
}

int TqWaypointConfiguration::SelectedIndex() {
  const int index = LowestBitIndex(mConfiguration);
  // Callers use the index on both the transforms and mTriggers, so it is checked against both
  // sizes. They do nothing further when they get -1.
  if (index >= kNumConfigs || size_t(index) >= mTriggers.size()) {
    // The bits come from song data; they may name no stored arrangement.
    TheDebug.Notify(kNoticeWorld, "%s: configuration bits 0x%x select configuration %d, beyond the %d there are",
                    Cvn::PathName(this), unsigned(mConfiguration), index, int(kNumConfigs));
    return -1;
  }
  return index;
}

void TqWaypointConfiguration::SyncObjects() {
  while (mObjects.size() < size_t(kNumMembers)) mObjects.push_back(mObjects.MakeElem());
  if (mTriggers.size() != size_t(kNumConfigs)) mTriggers.resize(kNumConfigs);
  ObjectDir* dir = Dir();
  // With nowhere to search, the objects already bound stay. The lists above have their sizes by
  // then, which the constructor depends on.
  if (!dir && !mBand) return;
  for (int k = 0; k < kNumMembers; k++) {
    const char* name = TqCharacter::sCharNames[k];
    Character* c = dir ? dynamic_cast<Character*>(dir->FindObject(name, false)) : nullptr;
    // The configuration's own directory wins; the band is searched only for a member missing
    // there.
    Character* inBand = !c && mBand ? dynamic_cast<Character*>(mBand->FindObject(name, false)) : nullptr;
    // A member found in neither place leaves the entry null, but its stored transforms and flags
    // remain for when it turns up.
    mObjects[size_t(k)].mTrans = c ? c : inBand;
    // A slot waiting for the band keeps waiting until a member is found.
    mBandSlot[k] = inBand != nullptr || (!c && mBandSlot[k]);
  }
}

// A null band is allowed. If the configuration has a directory of its own, members that came from
// the old band become null, yet their slots go on waiting for the next one.
void TqWaypointConfiguration::SetBand(ObjectDir* band) {
  mBand = band;
  SyncObjects();
}

// ---- Viewing and storing -------------------------------------------------------------------------

void TqWaypointConfiguration::ViewConfiguration() {
  const int index = SelectedIndex();
  if (index < 0) return;
  for (size_t k = 0; k < mObjects.size(); k++) {
    ObjTransforms& e = mObjects[k];
    const Transform& xfm = e.mXfms[index];
    if (k < size_t(kNumMembers)) {
      Waypoint* w = mWaypoints[k];
      if (w) {
        // The waypoint is placed before the teleport, because the member takes its position from
        // it. It is moved even when no character is bound yet.
        w->SetLocalXfm(xfm);
        w->SetDirty();
      }
      if (TqCharacter* c = dynamic_cast<TqCharacter*>(e.mTrans.Ptr())) {
        c->Teleport(w);
        // The flag is kept here as well as passed to the character, since storing reads it back
        // from mMemberStand.
        mMemberStand[k] = e.mStand[index];
        c->SetStand(mMemberStand[k]);
      }
    } else if (e.mTrans) {
      e.mTrans->SetLocalXfm(xfm);
      e.mTrans->SetDirty();
    }
  }
  mTrigger = mTriggers[size_t(index)].Ptr();
  // The trigger fires only on a change, so viewing the same arrangement again, or another that
  // shares its trigger, does not restart it. An arrangement without a trigger still resets the
  // last one.
  if (mTrigger.Ptr() != mLastTrigger.Ptr()) {
    if (mLastTrigger) mLastTrigger->BasicReset();
    if (mTrigger) mTrigger->Trigger();
    mLastTrigger = mTrigger.Ptr();
  }
}

// Only the member entries stand on waypoints, so the other objects stay where they were put.
// mLastTrigger is kept too: viewing the same arrangement after a release places the members again
// but does not fire its trigger again.
void TqWaypointConfiguration::ReleaseConfiguration() {
  for (size_t k = 0; k < mObjects.size() && k < size_t(kNumMembers); k++) {
    if (Character* c = dynamic_cast<Character*>(mObjects[k].mTrans.Ptr())) c->Teleport(nullptr);
  }
}

DataNode TqWaypointConfiguration::OnStoreConfiguration(DataArray*) {
  const int index = SelectedIndex();
  if (index < 0) return DataNode(0);
  for (size_t k = 0; k < mObjects.size(); k++) {
    ObjTransforms& e = mObjects[k];
    // An entry without an object, such as a member still awaited from the band, keeps what was
    // stored for it.
    if (!e.mTrans) continue;
    e.mXfms[index] = e.mTrans->LocalXfm();
    // The flag comes from mMemberStand, which the stand properties set, and not from the
    // character.
    if (k < size_t(kNumMembers)) e.mStand[index] = mMemberStand[k];
  }
  // This must come before the view, which reloads mTrigger from this slot and would otherwise lose
  // a newly set trigger.
  mTriggers[size_t(index)] = mTrigger.Ptr();
  ViewConfiguration();
  return DataNode(0);
}

// ---- References ----------------------------------------------------------------------------------

void TqWaypointConfiguration::RemoveEmptyEntries() {
  // k advances only past an entry that stays, because after an erase the next entry sits at the
  // same index.
  for (size_t k = 0; k < mObjects.size();) {
    if (!mObjects[k].mTrans && !(k < size_t(kNumMembers) && mBandSlot[k])) {
      mObjects.erase(mObjects.begin() + long(k));
      // The entries after it move down out of their members' slots: those waiting for the band go too.
      for (size_t m = k; m < size_t(kNumMembers); m++) mBandSlot[m] = false;
    } else {
      k++;
    }
  }
}

void TqWaypointConfiguration::Replace(Cvn::Object* from, Cvn::Object* to) {
  Cvn::Object::Replace(from, to);
  bool emptied = false;
  for (ObjTransforms& e : mObjects) {
    // Every entry that refers to the old object is switched, not just the first.
    if (e.mTrans.TargetObj() != from) continue;
    // A replacement that is null or not transformable leaves the entry empty.
    e.mTrans = dynamic_cast<RndTransformable*>(to);
    emptied = emptied || !e.mTrans;
  }
  // Removal waits until the loop is over, since erasing inside it would upset the iteration.
  if (emptied) RemoveEmptyEntries();
}

void TqWaypointConfiguration::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const TqWaypointConfiguration* c = dynamic_cast<const TqWaypointConfiguration*>(from);
  if (!c || c == this) return;
  // Only entries present on both sides are copied and the list keeps its length: from six entries
  // into four, the last two are left out.
  for (size_t k = 0; k < mObjects.size() && k < c->mObjects.size(); k++) mObjects[k] = c->mObjects[k];
  mConfiguration = c->mConfiguration;
}

// ---- Saved form ----------------------------------------------------------------------------------

void TqWaypointConfiguration::Save(BinStream& s) {
  s << int32_t(kWaypointConfigRev);
  Cvn::Object::Save(s);
  s << int32_t(mConfiguration) << int32_t(kNumConfigs) << int32_t(mObjects.size());
  for (size_t k = 0; k < mObjects.size(); k++) {
    const ObjTransforms& e = mObjects[k];
    // A member slot waiting for its band keeps its member's name.
    if (!e.mTrans && k < size_t(kNumMembers) && mBandSlot[k]) {
      // Written by name although the pointer is null, so that Load can recognise the member and
      // mark its slot as waiting again.
      s << TqCharacter::sCharNames[k];
    } else {
      s << e.mTrans;
    }
    // Each transform is followed directly by its stand flag, the order in which Load reads them.
    for (int c = 0; c < kNumConfigs; c++) s << e.mXfms[c] << e.mStand[c];
  }
  for (int c = 0; c < kNumConfigs; c++) {
    EventTrigger* t = ConfigTrigger(c);
    // Eleven names are always written, empty ones for missing triggers, because Load reads as many
    // as the arrangement count stored above.
    s << (t ? t->Name() : "");
  }
}

void TqWaypointConfiguration::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (s.Fail()) return;
  // An unknown revision is refused before anything else is read, so the object stays as it was.
  if (rev < 0 || rev > kWaypointConfigRev) {
    SceneDamage(s, MakeString("%s: TqWaypointConfiguration revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), int(rev), kWaypointConfigRev));
    return;
  }
  Cvn::Object::Load(s);
  if (s.Fail()) return;
  // The stream says anew which member slots wait for the band.
  for (bool& b : mBandSlot) b = false;
  // Arrangements a revision stores; those from it on are filled from the first one.
  int32_t count = kNumConfigs;
  if (rev >= 5) {
    int32_t bits = 0, entries = 0;
    s >> bits >> count >> entries;
    if (s.Fail()) return;
    if (count < 0 || entries < 0) {
      SceneDamage(s, MakeString("%s: %d configurations of %d objects", Cvn::PathName(this), int(count), int(entries)));
      return;
    }
    mConfiguration = bits;
    if (count > kNumConfigs) {
      TheDebug.Notify(kNoticeWorld, "%s: %d configurations stored; those beyond %d are dropped", Cvn::PathName(this),
                      int(count), int(kNumConfigs));
    }
    // Entries are added as they are read, so a damaged count reserves nothing.
    if (mObjects.size() > size_t(entries)) mObjects.resize(size_t(entries));
    for (int32_t k = 0; k < entries && !s.Fail(); k++) {
      if (size_t(k) == mObjects.size()) mObjects.push_back(mObjects.MakeElem());
      ObjTransforms& e = mObjects[size_t(k)];
      // Revision 5 stores no names; its member entries are bound by SyncObjects further down.
      if (rev >= 6) {
        char name[128];
        Cvn::Object* o = ReadObjRefName(s, this, name);
        RndTransformable* t = dynamic_cast<RndTransformable*>(o);
        // A member the venue lacks is the band's, which the director hands over.
        const bool member = k < kNumMembers && std::strcmp(name, TqCharacter::sCharNames[k]) == 0;
        // The slot waits only if the stored name is the member belonging to this very index and
        // was not found by the ordinary lookup.
        if (k < kNumMembers) mBandSlot[k] = !t && member;
        if (!t && member) {
          // If the band has not been handed over yet, the entry stays null and SetBand fills it
          // later.
          if (mBand) t = dynamic_cast<Character*>(mBand->FindObject(name, false));
        } else if (!t && name[0]) {
          ReportObjRefMiss(this, name);
        }
        e.mTrans = t;
      }
      // Arrangements past the eleventh are still read, though not kept, so that the next entry
      // starts at the right place.
      for (int32_t c = 0; c < count && !s.Fail(); c++) {
        Transform xfm;
        s >> xfm;
        // Revisions 5 and 6 store no flag, so the entry's present one stays.
        bool stand = c < kNumConfigs ? e.mStand[c] : true;
        if (rev >= 11) {
          uint8_t b = 0;
          s >> b;
          stand = b != 0;
        } else if (rev >= 7) {
          stand = WaypointConfigReadOldStand(s);
        }
        // Transform and flag are taken together, after both were read, so a stream that ends
        // between them changes neither.
        if (c < kNumConfigs && !s.Fail()) {
          e.mXfms[c] = xfm;
          e.mStand[c] = stand;
        }
      }
    }
  } else if (rev >= 3) {
    // Revision 3 stores no bits, so it selects the first arrangement, and it holds five
    // arrangements without saying so.
    int32_t bits = 1;
    if (rev == 4) {
      s >> bits >> count;
    } else {
      count = 5;
    }
    if (s.Fail()) return;
    if (count < 0) {
      SceneDamage(s, MakeString("%s: %d configurations", Cvn::PathName(this), int(count)));
      return;
    }
    mConfiguration = bits;
    while (mObjects.size() < size_t(kNumMembers)) mObjects.push_back(mObjects.MakeElem());
    // These revisions nest the other way round, with all four members inside each arrangement, and
    // they store no stand flags.
    for (int32_t c = 0; c < count && !s.Fail(); c++) {
      for (int k = 0; k < kNumMembers; k++) {
        Transform xfm;
        s >> xfm;
        if (c < kNumConfigs && !s.Fail()) mObjects[size_t(k)].mXfms[c] = xfm;
      }
    }
    if (rev == 3) {
      Symbol dropped;
      s >> dropped;
    }
  } else if (rev == 2) {
    mConfiguration = 1;
    Symbol dropped;
    s >> dropped;
  }
  // Forms before revision 6 name no objects, so the members are found by their own names. Without
  // this step, RemoveEmptyEntries below could drop entries that were merely unbound.
  if (rev < 6) SyncObjects();
  if (count < kNumConfigs) {
    for (ObjTransforms& e : mObjects) {
      // With five arrangements stored, indexes 5 to 10 get the transform of index 0. The stand
      // flags are not filled in this way.
      for (int c = count; c < kNumConfigs; c++) e.mXfms[c] = e.mXfms[0];
    }
  }
  // There is one trigger per stored arrangement, read after all the entries. Those past the
  // eleventh are read and dropped, like the transforms.
  if (rev >= 9) {
    if (mTriggers.size() != size_t(kNumConfigs)) mTriggers.resize(kNumConfigs);
    for (int32_t c = 0; c < count && !s.Fail(); c++) {
      EventTrigger* t = ReadObjRef<EventTrigger>(s, this);
      if (c < kNumConfigs && !s.Fail()) mTriggers[size_t(c)] = t;
    }
  }
  // Stored bits of 2048 would give index 11, one past the last; they become 1024, which gives
  // index 10.
  if (mConfiguration > kWaypointConfigTopBit) mConfiguration = kWaypointConfigTopBit;
  // This comes last, when every entry has had its chance to be bound and the waiting slots are
  // known.
  RemoveEmptyEntries();
}

// ---- Messages and properties ---------------------------------------------------------------------

BEGIN_HANDLERS(TqWaypointConfiguration)
  HANDLE(store_configuration, OnStoreConfiguration)
  HANDLE_ACTION(view_configuration, ViewConfiguration())
  HANDLE_ACTION(release_configuration, ReleaseConfiguration())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

bool PropSync(TqWaypointConfiguration::ObjTransforms& o, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  // "trans" has to be the last key of the path, and only operations on a single value are taken.
  if (i + 1 != path->Size() || !ScalarOp(op)) return false;
  static const Symbol kTrans("trans");
  if (Cvn::PathKey(path, i) != kTrans) return false;
  if (op == kPropGet) {
    val = DataNode(static_cast<Cvn::Object*>(o.mTrans.Ptr()));
  } else {
    // Setting the object through SetTrans also resets all its arrangements to the place where it
    // stands now.
    o.SetTrans(PropSyncObj<RndTransformable>(val));
  }
  return true;
}

// Changing objects runs SyncObjects, which restores the four member entries and binds them again.
// The other properties only set values: configuration takes effect at the next view, while the
// stand flags and the trigger reach an arrangement through store_configuration and are overwritten
// if another view comes first.
BEGIN_PROPSYNCS(TqWaypointConfiguration)
  SYNC_PROP(configuration, mConfiguration)
  SYNC_PROP_MODIFY(objects, mObjects, SyncObjects())
  SYNC_PROP(dorvil_stand, mMemberStand[0])
  SYNC_PROP(dunmo_stand, mMemberStand[1])
  SYNC_PROP(fenwy_stand, mMemberStand[2])
  SYNC_PROP(oskel_stand, mMemberStand[3])
  SYNC_PROP(trigger, mTrigger)
END_PROPSYNCS
