// TqDirector: directing the four band members (body messages, singing, attention, look-at and
// face keys), the points of interest cached per world, the members' spotlights, the crowd
// extras' rotation, the lists an editor is offered and the singing keys written from lip sync.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqDirector.h"
#include "character/CharClip.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharInterest.h"
#include "character/CharLipSync.h"
#include "character/CharLipSyncDriver.h"
#include "math/Rand.h"
#include "platform/Debug.h"
#include "render/Lit.h"
#include "render/PropAnim.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "util/MakeString.h"
#include "world/WorldDir.h"

namespace {
bool DirectorMember(int member) { return member >= 0 && member < TqDirector::kNumMembers; }

// The member index a message names at element 2, -1 when it names none.
int DirectorMemberArg(DataArray* msg) {
  // Element 2 is evaluated first, so a variable or expression may name the member. A value that is
  // not an int, or is out of range, also gives -1.
  if (msg->Size() < 3) return -1;
  const DataNode& n = msg->Node(2).Evaluate();
  return n.Type() == kDataInt && DirectorMember(n.LiteralInt()) ? n.LiteralInt() : -1;
}

bool DirectorPrefixed(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The argument-less messages a song's body keys may send a member: its stance and instrument
// changes. Anything else a downloaded song names must be a handler of the member's script type.
bool DirectorShowMessage(Symbol msg) {
  static const Symbol kMessages[] = {Symbol("step_in"), Symbol("step_out"), Symbol("inst0"),    Symbol("inst1"),
                                     Symbol("inst2"),   Symbol("inst3"),    Symbol("inst_mic"), Symbol("hide_on"),
                                     Symbol("hide_off"), Symbol("clear_group")};
  return std::find(std::begin(kMessages), std::end(kMessages), msg) != std::end(kMessages);
}

// Entry 0 is an empty symbol, so three entries plus a last one make an array of five. The last one
// is added after the sort and so stays at the end whatever its name.
DataNode DirectorSymbolArray(std::vector<Symbol>& entries, bool sort, const char* last) {
  if (sort) std::sort(entries.begin(), entries.end());
  DataArrayPtr out;
  out->Resize(int(entries.size()) + 1 + (last ? 1 : 0));
  out->Node(0) = DataNode(Symbol());
  int i = 1;
  for (Symbol s : entries) out->Node(i++) = DataNode(s);
  if (last) out->Node(i) = DataNode(Symbol(last));
  return DataNode(out);
}

ObjectDir* DirectorObjectProperty(Cvn::Object* o, const char* name) {
  const DataNode* v = o->Property(Symbol(name), false);
  return v && v->Type() == kDataObject ? dynamic_cast<ObjectDir*>(v->GetObj()) : nullptr;
}
}  // namespace

// ---- The keys of one member

void TqDirector::SendMessage(Symbol msg, int member) {
  if (!DirectorMember(member)) return;
  // Recorded before the character is looked up, so the key is remembered even when the member is
  // absent.
  mBodyClips[size_t(member)] = msg;
  // Kept for a member that enters after the key: entering takes up the first instrument.
  if (DirectorShowMessage(msg) && std::strncmp(msg.Str(), "inst", 4) == 0) mInstrumentKeys[size_t(member)] = msg;
  TqCharacter* c = GetCharacter(member);
  if (!c) return;
  static Message& sMsg = *new Message(Symbol());
  sMsg.SetType(msg);
  // Two routes: a listed message such as "step_in" goes through the character's full handler,
  // while any other name is offered only to its script type. That keeps a song's keys from
  // reaching the character's other built-in handlers.
  if (DirectorShowMessage(msg)) {
    c->Handle(sMsg, true);
  } else if (c->HandleType(sMsg).Type() == kDataUnhandled) {
    TheDebug.Notify(kNoticeWorld, "%s: the body key \"%s\" for %s is no message a member takes from the show",
                    Cvn::PathName(this), msg.Str(), c->Name());
  }
}

void TqDirector::SetSing(float weight, int member) {
  if (!DirectorMember(member)) return;
  // The weight is kept even when the member has no character at the moment.
  mSing[member] = weight;
  if (TqCharacter* c = GetCharacter(member)) c->SetSinging(weight);
}

// The prefix picks the mode and is cut off: "ADD_smile" sets clip "smile" additively,
// "BLEND_smile" sets "smile" without adding. A name with neither prefix is passed whole and
// treated as a blend.
void TqDirector::SetFaceOverrideClip(Symbol clip, int member) {
  TqCharacter* c = GetCharacter(member);
  if (!c) return;
  const char* name = clip.Str();
  bool additive = false;
  if (DirectorPrefixed(name, "ADD_")) {
    name += 4;
    additive = true;
  } else if (DirectorPrefixed(name, "BLEND_")) {
    name += 6;
  }
  c->SetFaceOverrideClip(Symbol(name), additive, true);
}

// Puts back the prefix that SetFaceOverrideClip removed, so a clip set without one reads back with
// "BLEND_". When no clip is set the result is an empty symbol, not a bare prefix.
Symbol TqDirector::GetFaceOverrideClip(int member) const {
  TqCharacter* c = GetCharacter(member);
  if (!c) return Symbol();
  bool additive = false;
  Symbol clip = c->GetFaceOverrideClip(additive);
  if (clip.Null()) return Symbol();
  return Symbol(MakeString("%s%s", additive ? "ADD_" : "BLEND_", clip.Str()));
}

// The weight lives in the character alone. Set while the member is absent it is lost, and the
// getter then reads 0.
void TqDirector::SetFaceOverrideWeight(float weight, int member) {
  if (TqCharacter* c = GetCharacter(member)) c->SetFaceOverrideWeight(weight);
}

float TqDirector::GetFaceOverrideWeight(int member) const {
  TqCharacter* c = GetCharacter(member);
  return c ? c->GetFaceOverrideWeight() : 0.0f;
}

void TqDirector::SetLookAt(float weight, int member) {
  if (TqCharacter* c = GetCharacter(member)) c->SetHeadLookatWeight(weight);
}

float TqDirector::GetLookAt(int member) const {
  TqCharacter* c = GetCharacter(member);
  return c ? c->GetHeadLookAtWeight() : 0.0f;
}

// The text chooses the action: empty clears both focus and filter, "FOCUS_" plus a name focuses
// that interest, "FILTER_" plus an alias sets filter bits, and any other text is tried as an
// interest name. A name that is not found leaves the character as it was, though mAttention has
// already taken the new value.
void TqDirector::SetForceAttention(Symbol attention, int member) {
  if (mVenue == Symbol("blank") || !DirectorMember(member)) return;
  mAttention[member] = attention;
  TqCharacter* c = GetCharacter(member);
  if (!c) return;
  const char* text = attention.Str();
  if (!*text) {
    c->SetFocusInterest(nullptr, 2);
    c->ClearInterestFilterFlags();
  } else if (DirectorPrefixed(text, "FOCUS_")) {
    if (CharInterest* i = FindCachedInterestByName(text + 6)) c->SetFocusInterest(i, 2);
  } else if (std::strcmp(text, "FILTER_NO_AUTHORED_INTERESTS") == 0) {
    // This exact name is tested ahead of the "FILTER_" prefix it also carries; otherwise it would
    // be looked up as an alias.
    c->SetInterestFilterFlags(0);
  } else if (DirectorPrefixed(text, "FILTER_")) {
    const int bits = FindInterestFilterCategoryByName(text + 7);
    // The member's own filter bits are always added: category bits 4 with own bits 8 give 12. An
    // unknown category comes back as -1 and is ignored here.
    if (bits > 0) c->SetInterestFilterFlags(bits | TqCharacter::sCharInterestFilter[member]);
  } else if (CharInterest* i = FindCachedInterestByName(text)) {
    c->SetFocusInterest(i, 2);
  }
}

// ---- Points of interest

CharInterest* TqDirector::FindCachedInterestByName(const char* name) const {
  // With no world cached nothing is found, not even among the characters' own interests.
  if (mWorldInterests.empty()) return nullptr;
  // Without a current world the first cached one is used. World interests are searched before the
  // characters' own, so on equal names the world's wins.
  const Cvn::Object* world = mCurWorld ? static_cast<Cvn::Object*>(mCurWorld.Ptr()) : mWorldInterests.begin()->first;
  auto found = mWorldInterests.find(world);
  if (found != mWorldInterests.end()) {
    for (CharInterest* i : *found->second) {
      if (i->Name() && std::strcmp(i->Name(), name) == 0) return i;
    }
  }
  for (CharInterest* i : mCharInterests) {
    if (i->Name() && std::strcmp(i->Name(), name) == 0) return i;
  }
  return nullptr;
}

// Each table entry is an array whose first node starts with "BIT_" and which holds an alias. For
// an entry BIT_FOO with alias "foo", the name "foo" returns the first value of the macro FOO.
// Entries of another shape are skipped, and -1 means no match or no integer value.
int TqDirector::FindInterestFilterCategoryByName(const char* name) {
  DataArray* cats = DataGetMacro(Symbol("INTEREST_CATEGORY_BITFIELD"));
  for (int i = 0; cats && i < cats->Size(); i++) {
    if (cats->Type(i) != kDataArray) continue;
    DataArray* entry = cats->Array(i);
    const char* bit = entry->Size() > 0 ? entry->Node(0).TextOrNull() : nullptr;
    if (!bit || !DirectorPrefixed(bit, "BIT_")) continue;
    DataArray* alias = entry->FindArray(Symbol("alias"), false);
    const char* aliasText = alias && alias->Size() > 1 ? alias->Node(1).TextOrNull() : nullptr;
    if (!aliasText || std::strcmp(aliasText, name) != 0) continue;
    DataArray* macro = DataGetMacro(Symbol(bit + 4));
    if (!macro || macro->Size() < 1 || macro->Type(0) != kDataInt) {
      TheDebug.Notify(kNoticeWorld, "INTEREST_CATEGORY_BITFIELD: %s names no macro with a value", bit);
      return -1;
    }
    return macro->Int(0);
  }
  return -1;
}

void TqDirector::ClearInterestCache() {
  // The map owns its lists through plain pointers, so each must be deleted before the map is
  // cleared. The interests themselves belong to their worlds and characters.
  for (auto& [world, list] : mWorldInterests) delete list;
  mWorldInterests.clear();
  mCharInterests.clear();
}

// Rebuilds the list from the members present now, so it has to run again after a character is
// swapped or loaded.
void TqDirector::CacheCharacterInterestObjects() {
  mCharInterests.clear();
  for (int i = 0; i < kNumMembers; i++) {
    TqCharacter* c = GetCharacter(i);
    if (!c) continue;
    for (ObjDirItr<CharInterest> it(c, true); it; ++it) mCharInterests.push_back(it);
  }
}

void TqDirector::CacheInterestObjectsForWorld(WorldDir* world) {
  if (!world) return;
  auto* list = new ObjPtrList<CharInterest>(this);
  for (ObjDirItr<CharInterest> it(world, true); it; ++it) list->push_back(it);
  // The map holds one list per world. On a repeated call the old list is freed before its pointer
  // is overwritten, since nothing else would delete it.
  auto old = mWorldInterests.find(world);
  if (old != mWorldInterests.end()) {
    delete old->second;
    old->second = list;
  } else {
    mWorldInterests[world] = list;
  }
}

void TqDirector::SetUpWorldInterests(TqCharacter* c, WorldDir* world) {
  auto found = mWorldInterests.find(world);
  if (found == mWorldInterests.end()) return;
  // The world's interests are set first and the characters' are added to them. A world that has
  // not been through CacheInterestObjectsForWorld leaves the character unchanged.
  c->SetInterestObjects(*found->second, world);
  c->AddInterestObjects(mCharInterests, world);
}

// ---- Spotlights

void TqDirector::FindCharLights() {
  // Emptied before the world is checked, so lights of an earlier world do not linger and a second
  // call adds no duplicates.
  for (CharSpots& s : mCharSpots) s.lights->clear();
  if (!mCurWorld) return;
  for (ObjDirItr<RndLight> light(mCurWorld, true); light; ++light) {
    const char* name = light->Name();
    if (!name) continue;
    for (int i = 0; i < kNumMembers; i++) {
      // The match may sit anywhere in the light's name, so prefixes and numbered suffixes are
      // allowed. The loop does not stop at a match, so one light can serve several members.
      if (std::strstr(name, MakeString("fake_spot_%s", TqCharacter::sCharNames[i]))) {
        mCharSpots[i].lights->push_back(light);
      }
    }
  }
}

void TqDirector::ShowCharLights() {
  if (!IsHistorical()) return;
  for (CharSpots& s : mCharSpots) {
    // Only the show flag stored per member is applied here; the lights must have been gathered by
    // FindCharLights beforehand.
    for (RndLight* light : *s.lights) light->SetShowing(s.show);
  }
}

// ---- Crowd extras

Symbol TqDirector::PickExtra(const OutfitLoader::Category& category) {
  for (auto it = mExtras.begin(); it != mExtras.end(); ++it) {
    // Copied out of the list because erasing the entry ends the life of the iterator; the loop is
    // left right after.
    Symbol extra = *it;
    bool inCategory = false;
    for (const OutfitLoader::Outfit& o : category.mOutfits) inCategory = inCategory || o.Name() == extra;
    if (!inCategory) continue;
    // The extra goes to the back: least recently used first.
    mExtras.erase(it);
    mExtras.push_back(extra);
    return extra;
  }
  return Symbol();
}

DataNode TqDirector::OnSelectExtras(DataArray* msg) {
  OutfitLoader* loader = msg->Size() > 2 ? msg->Node(2).Obj<OutfitLoader>() : nullptr;
  if (!loader) return DataNode(0);
  // The rotation is built and shuffled only for a new loader. Later calls with the same one carry
  // on where the last left off, so the crowd varies between selections.
  if (loader != mExtrasLoader) {
    mExtrasLoader = loader;
    std::vector<Symbol> all;
    for (const OutfitLoader::Category& c : loader->Categories()) {
      for (const OutfitLoader::Outfit& o : c.mOutfits) all.push_back(o.Name());
    }
    std::sort(all.begin(), all.end());
    // unique removes only neighbouring duplicates, hence the sort before it. An outfit offered by
    // several categories then has a single place in the rotation.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (size_t i = 0; i < all.size(); i++) {
      // Each position is swapped with itself or a later one. This relies on RandomInt leaving out
      // its upper bound: with 5 names and i = 2 the offset is 0 to 2, reaching at most all[4].
      const int k = RandomInt(0, int(all.size() - i));
      std::swap(all[i], all[i + size_t(k)]);
    }
    mExtras.assign(all.begin(), all.end());
  }
  for (OutfitLoader::Category& c : loader->Categories()) loader->Select(c.Name(), PickExtra(c), 1);
  // Loading starts once, after every category has its selection.
  loader->SortLoad();
  return DataNode(0);
}

// ---- Lists for an editor

DataNode TqDirector::OnGetSongClips(DataArray* msg) {
  std::vector<Symbol> groups;
  TqCharacter* c = GetCharacter(DirectorMemberArg(msg));
  CharClipSet* clips = c && c->Driver() ? c->Driver()->GetClips() : nullptr;
  for (ObjDirItr<CharClipGroup> g(clips, true); clips && g; ++g) {
    // Only groups named for songs or keys are offered. Without a member, driver or clip set the
    // list is just the empty entry.
    if (DirectorPrefixed(g->Name(), "song_") || DirectorPrefixed(g->Name(), "keys_")) groups.push_back(g->Name());
  }
  return DirectorSymbolArray(groups, true, nullptr);
}

DataNode TqDirector::OnGetFaceOverrideClips(DataArray* msg) {
  std::vector<Symbol> clips;
  TqCharacter* c = GetCharacter(DirectorMemberArg(msg));
  CharLipSyncDriver* d = c ? c->GetLipSyncDriver() : nullptr;
  // The driver's "override_options" directory, when it has one, takes the place of its full clip
  // set.
  ObjectDir* set = d ? DirectorObjectProperty(d, "override_options") : nullptr;
  if (d && !set) set = d->Clips();
  for (ObjDirItr<CharClip> clip(set, true); set && clip; ++clip) {
    // Each clip is offered in both forms that SetFaceOverrideClip reads. The list is left unsorted
    // so that the two stay side by side.
    clips.push_back(Symbol(MakeString("BLEND_%s", clip->Name())));
    clips.push_back(Symbol(MakeString("ADD_%s", clip->Name())));
  }
  return DirectorSymbolArray(clips, false, nullptr);
}

DataNode TqDirector::OnGetInterestTargets(DataArray* msg) {
  std::vector<Symbol> targets;
  if (GetCharacter(DirectorMemberArg(msg))) {
    // Only the current world's interests are listed, with no fallback to another cached world. The
    // prefixes built here are the ones SetForceAttention takes apart.
    auto found = mCurWorld ? mWorldInterests.find(mCurWorld.Ptr()) : mWorldInterests.end();
    if (found != mWorldInterests.end()) {
      for (CharInterest* i : *found->second) targets.push_back(Symbol(MakeString("FOCUS_%s", i->Name())));
    }
    for (CharInterest* i : mCharInterests) targets.push_back(Symbol(MakeString("FOCUS_%s", i->Name())));
    DataArray* cats = DataGetMacro(Symbol("INTEREST_CATEGORY_BITFIELD"));
    for (int i = 0; cats && i < cats->Size(); i++) {
      if (cats->Type(i) != kDataArray) continue;
      DataArray* alias = cats->Array(i)->FindArray(Symbol("alias"), false);
      const char* text = alias && alias->Size() > 1 ? alias->Node(1).TextOrNull() : nullptr;
      if (text) targets.push_back(Symbol(MakeString("FILTER_%s", text)));
    }
  }
  return DirectorSymbolArray(targets, true, "FILTER_NO_AUTHORED_INTERESTS");
}

// ---- Scripts and authoring

DataNode TqDirector::OnIterateChars(DataArray* msg) {
  DataNode* var = msg->Size() > 2 && msg->Type(2) == kDataVar ? msg->Var(2) : nullptr;
  if (!var) return DataNode(0);
  // The script's variable is borrowed as the loop variable, so its value is saved here and put
  // back after the last member.
  const DataNode saved = *var;
  for (int i = 0; i < kNumMembers; i++) {
    TqCharacter* c = GetCharacter(i);
    if (!c) continue;
    *var = DataNode(static_cast<Cvn::Object*>(c));
    // The body starts at element 3, and only command nodes are run; absent members are skipped
    // altogether.
    for (int j = 3; j < msg->Size(); j++) {
      if (msg->Type(j) == kDataCommand) msg->Command(j)->Execute();
    }
  }
  *var = saved;
  return DataNode(0);
}

// Replays the member's lip sync frame by frame, collects the intervals in which the jaw is open,
// and writes them as 0-to-1 weight keys on the director's "sing_" property for that member.
DataNode TqDirector::OnDetectSinging(DataArray* msg) {
  TqCharacter* c = GetCharacter(DirectorMemberArg(msg));
  CharLipSyncDriver* d = c ? c->GetLipSyncDriver() : nullptr;
  CharLipSync* lipsync = d ? d->LipSync() : nullptr;
  CharClipSet* clips = d ? d->Clips() : nullptr;
  if (!lipsync || !clips || !mSongAnim) return DataNode(0);
  CharLipSync::PlayBack playback;
  playback.Set(lipsync, clips);
  // Found before any key is touched, so a lip sync without this clip leaves the earlier singing
  // keys in place.
  const int jaw = playback.FindClipIndex(clips->Find<CharClip>("jaw_open", false));
  if (jaw < 0) {
    TheDebug.Notify(kNoticeWorld, "%s: %s's lip sync has no \"jaw_open\"; its singing keys are unchanged",
                    Cvn::PathName(this), c->Name());
    return DataNode(0);
  }
  // Singing is the jaw opening past 0.15 until it closes below 0.07, in lip-sync frames.
  struct SingEl {
    int start, end;
  };
  std::vector<SingEl> sung;
  bool open = false;
  int start = 0;
  for (int i = 0; i < lipsync->Frames() - 1; i++) {
    playback.Poll(float(i) / CharLipSync::kFramesPerSec);
    const float w = playback.Weights()[size_t(jaw)].weight;
    // The gap between the two thresholds stops flicker: weights 0.2, 0.1, 0.12, 0.05 make one
    // interval, from the frame of 0.2 to the frame of 0.05.
    if (!open && w > 0.15f) {
      open = true;
      start = i;
    } else if (open && w < 0.07f) {
      sung.push_back({start, i});
      open = false;
    }
  }
  DataArrayPtr path;
  path->Resize(1);
  path->Node(0) = DataNode(Symbol(MakeString("sing_%s", c->Name())));
  PropKeys* keys = mSongAnim->AddKeys(this, path.Ptr(), PropKeys::kFloat);
  FloatKeys* floats = keys ? keys->AsFloatKeys() : nullptr;
  if (!floats) return DataNode(0);
  // The new keys replace the old ones entirely, so running this again does not pile them up.
  floats->clear();
  // Intervals less than 35 frames apart are sung as one run, faded in over 15 frames, out over 20.
  for (size_t i = 0; i < sung.size();) {
    size_t last = i;
    while (last + 1 < sung.size() && sung[last + 1].start - sung[last].end < 35) last++;
    // Intervals 100-120 and 150-170 are 30 frames apart and merge, giving keys 0 at 85, 1 at 100,
    // 1 at 170 and 0 at 190. The limit of 35 is the two fades together, 20 + 15, so one run's fade
    // out ends no later than the next one's fade in begins and the keys stay in order.
    const float from = float(sung[i].start), to = float(sung[last].end);
    for (const Key<float>& k : {Key<float>{0, from - 15}, Key<float>{1, from}, Key<float>{1, to}, Key<float>{0, to + 20}}) {
      floats->push_back(k);
    }
    i = last + 1;
  }
  return DataNode(0);
}
