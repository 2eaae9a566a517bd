// TqDirector: the scriptable face: the properties a song animation keys (looked up in one table,
// since every keyed track writes one each frame), the script messages, and the per-frame effect
// of the post-processing and historical light-preset values.
#include <cstring>
#include <limits>
#include <unordered_map>

#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqDirector.h"
#include "bandobjects/TqSongPref.h"
#include "character/OutfitLoader.h"
#include "render/PostProc.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "util/MakeString.h"
#include "world/CamShot.h"
#include "world/LightPreset.h"
#include "world/LightPresetManager.h"
#include "world/WorldDir.h"

namespace {
// Each value picks one case in SyncDirectorKey's switch, and DirectorFindKey's table maps property
// names onto the values. Several names can share a kind, told apart by their index. A new key
// needs a value here, an add in the table and a case in the switch; without the case, the key
// would still be reported as handled while nothing is read or written.
enum DirectorKeyKind {
  kDirectorKeyShot,
  kDirectorKeyPostProc,
  kDirectorKeyConfiguration,
  kDirectorKeySceneTrigger,
  kDirectorKeyDreamOutfit,
  kDirectorKeyHistLightPreset,
  kDirectorKeyHistClip,
  kDirectorKeyVenue,
  kDirectorKeyOutfit,
  kDirectorKeyDisablePicking,
  kDirectorKeyForcePostProc,
  kDirectorKeyForcePostProcBlend,
  kDirectorKeyForcePostProcBlendRate,
  kDirectorKeyDisabled,
  kDirectorKeyHistSpot,
  kDirectorKeyCamPostProc,
  kDirectorKeyCurShot,
  kDirectorKeyBody,
  kDirectorKeySing,
  kDirectorKeyAttention,
  kDirectorKeyLookAt,
  kDirectorKeyFaceClip,
  kDirectorKeyFaceWeight,
  kDirectorKeyLyricTransition,
  kDirectorKeyLyricLeadTime,
  kDirectorKeyForceConfiguration,
  // Older scenes and scripts set these as properties too.
  kDirectorKeyForceMiniVenue,
  kDirectorKeyForceScene,
  kDirectorKeyForceOutfits,
};

// The index is -1 for keys that address no member or spotlight, so only the member and spotlight
// cases may use it as a subscript.
struct DirectorKey {
  DirectorKeyKind kind;
  // The member a member key addresses; the slot of a spotlight key.
  int index;
};

// The table is built on the first call and never freed or changed afterwards, so the returned
// pointer stays good. It hashes the address of the text, not its letters: this works because both
// the stored names and the looked-up key come from Symbol, which gives equal names one shared
// string. A raw char pointer would not be found.
const DirectorKey* DirectorFindKey(Symbol key) {
  static const auto& sKeys = *[] {
    auto* keys = new std::unordered_map<const char*, DirectorKey>;
    // Going through Symbol gives the entry a lasting address. The member names below come out of
    // MakeString, whose text must not itself become the key.
    auto add = [keys](const char* name, DirectorKeyKind kind, int index) { (*keys)[Symbol(name).Str()] = {kind, index}; };
    add("shot", kDirectorKeyShot, -1);
    add("postproc", kDirectorKeyPostProc, -1);
    add("configuration", kDirectorKeyConfiguration, -1);
    add("scenetrigger", kDirectorKeySceneTrigger, -1);
    add("dream_outfit", kDirectorKeyDreamOutfit, -1);
    add("hist_lightpreset", kDirectorKeyHistLightPreset, -1);
    add("venue", kDirectorKeyVenue, -1);
    add("outfit", kDirectorKeyOutfit, -1);
    add("disable_picking", kDirectorKeyDisablePicking, -1);
    add("force_postproc", kDirectorKeyForcePostProc, -1);
    add("force_postproc_blend", kDirectorKeyForcePostProcBlend, -1);
    add("force_postproc_blend_rate", kDirectorKeyForcePostProcBlendRate, -1);
    add("disabled", kDirectorKeyDisabled, -1);
    // The keys of dorvil and fenwy drive each other's lights; songs are keyed that way.
    add("hist_spotfenwy", kDirectorKeyHistSpot, 0);
    add("hist_spotdunmo", kDirectorKeyHistSpot, 1);
    add("hist_spotdorvil", kDirectorKeyHistSpot, 2);
    add("hist_spotoskel", kDirectorKeyHistSpot, 3);
    add("cam_postproc", kDirectorKeyCamPostProc, -1);
    add("cur_shot", kDirectorKeyCurShot, -1);
    add("lyric_transition", kDirectorKeyLyricTransition, -1);
    add("lyric_lead_time", kDirectorKeyLyricLeadTime, -1);
    add("force_configuration", kDirectorKeyForceConfiguration, -1);
    add("force_minivenue", kDirectorKeyForceMiniVenue, -1);
    add("force_scene", kDirectorKeyForceScene, -1);
    add("force_outfits", kDirectorKeyForceOutfits, -1);
    const struct {
      const char* prefix;
      DirectorKeyKind kind;
    } kMemberKeys[] = {{"hist_clip_", kDirectorKeyHistClip}, {"body_", kDirectorKeyBody},
                       {"sing_", kDirectorKeySing},          {"attention_", kDirectorKeyAttention},
                       {"lookat_", kDirectorKeyLookAt},      {"face_clip_", kDirectorKeyFaceClip},
                       {"face_weight_", kDirectorKeyFaceWeight}};
    // Joins each prefix to each member's name, so "body_" and the name at position 2 give
    // {kDirectorKeyBody, 2}. The position is the one GetCharacter takes, which ties these keys to
    // the order of sCharNames.
    for (const auto& k : kMemberKeys) {
      for (int i = 0; i < TqDirector::kNumMembers; i++) {
        add(MakeString("%s%s", k.prefix, TqCharacter::sCharNames[i]), k.kind, i);
      }
    }
    return keys;
  }();
  auto found = sKeys.find(key.Str());
  return found == sKeys.end() ? nullptr : &found->second;
}

// A keyed integer: an integer node, or a float one truncated (held to the integers; NaN is 0).
int DirectorKeyInt(const DataNode& val) {
  // Evaluated first, so the type tested is that of the resulting value and not of an expression
  // that yields it.
  const DataNode& n = val.Evaluate();
  if (n.Type() != kDataFloat) return n.LiteralInt();
  const float f = n.LiteralFloat();
  // NaN is the one value unequal to itself. It must be caught before the range tests, since it
  // would fail both and reach the cast.
  if (!(f == f)) return 0;
  // Casting a float outside the int range is undefined, so the ends are held: 3e9 gives the
  // largest int, while 2.9 gives 2 and -2.9 gives -2. The upper test uses 2147483648 because a
  // float cannot hold 2147483647 exactly.
  return f <= -2147483648.0f ? std::numeric_limits<int>::min()
         : f >= 2147483648.0f ? std::numeric_limits<int>::max()
                              : int(f);
}

// A reference key: get yields the object; set takes the node's object when it is a T.
template <class T>
void DirectorKeyRef(ObjPtr<T>& ref, DataNode& val, PropOp op) {
  // Only a get reads; every other operation assigns, the rule of the "value" keys.
  if (op == kPropGet) {
    val = DataNode(static_cast<Cvn::Object*>(ref.Ptr()));
  } else {
    // A name finds the object; 0 or any other value clears the reference.
    const DataNode& n = val.Evaluate();
    const bool named = n.Type() == kDataObject || n.Type() == kDataSymbol || n.Type() == kDataString;
    // An object of another class fails the cast and clears the reference too, just as a number
    // does.
    ref = named ? dynamic_cast<T*>(n.GetObj()) : nullptr;
  }
}
}  // namespace

// "Custom" keys call their setter on set and answer the value on any other operation; "value"
// keys answer on get and assign on any other.
bool TqDirector::SyncDirectorKey(DataNode& val, DataArray* path, int i, PropOp op) {
  const DirectorKey* key = DirectorFindKey(Cvn::PathKey(path, i));
  // False tells SyncProperty that the name is not one of the director's own, so the base class
  // gets its turn.
  if (!key) return false;
  const bool set = op == kPropSet;
  const bool get = op == kPropGet;
  // This is -1 for keys without a member; only the member and spotlight cases below may subscript
  // with it.
  const int m = key->index;
  switch (key->kind) {
    case kDirectorKeyShot:
      if (set) SetShot(val.ForceSym()); else val = DataNode(mShot);
      break;
    case kDirectorKeyPostProc:
      // Setting this key changes nothing and reading it answers a null object. The pair to blend
      // and its weight arrive through OnPostProcInterp instead.
      if (!set) val = DataNode(static_cast<Cvn::Object*>(nullptr));
      break;
    case kDirectorKeyConfiguration:
      if (set) SetConfiguration(DirectorKeyInt(val)); else val = DataNode(mConfiguration);
      break;
    case kDirectorKeySceneTrigger:
      if (set) SetSceneTrigger(val.ForceSym()); else val = DataNode(mSceneTrigger);
      break;
    case kDirectorKeyDreamOutfit:
      if (set) SetDreamOutfit(val.ForceSym()); else val = DataNode(mDreamOutfit);
      break;
    case kDirectorKeyHistLightPreset:
      // As with the post-processing key, a set is accepted without effect; the presets and their
      // weight come through OnHistLightPresetInterp. A read gives a fixed symbol, not the current
      // preset.
      if (!set) val = DataNode(Symbol("BRIGHT"));
      break;
    case kDirectorKeyHistClip:
      if (set) {
        // A value that is not text becomes the empty string, so SetSyncMove is never handed a null
        // pointer.
        const char* group = val.Evaluate().TextOrNull();
        SetSyncMove(group ? group : "", m);
      } else {
        val = DataNode(Symbol());
      }
      break;
    case kDirectorKeyVenue:
      // A plain assignment that loads nothing by itself. SetUpSong replaces the value with the
      // answer of "pick_venue" when a song arrives.
      if (get) val = DataNode(mVenue); else mVenue = val.ForceSym();
      break;
    case kDirectorKeyOutfit:
      DirectorKeyRef(mOutfitLoader, val, op);
      break;
    case kDirectorKeyDisablePicking:
      // The value is truncated before the test against zero, so a keyed 0.5 counts as off and 1.0
      // as on. The other on/off keys follow the same rule.
      if (get) val = DataNode(mDisablePicking ? 1 : 0); else mDisablePicking = DirectorKeyInt(val) != 0;
      break;
    case kDirectorKeyForcePostProc:
      DirectorKeyRef(mForcePostProc, val, op);
      break;
    case kDirectorKeyForcePostProcBlend:
      // A value below 1 restarts the fade from that point, as PollPostProc goes on adding to it
      // each frame; 1 or more shows the forced look in full.
      if (get) val = DataNode(mForcePostProcBlend); else mForcePostProcBlend = val.Float();
      break;
    case kDirectorKeyForcePostProcBlendRate:
      if (get) val = DataNode(mForcePostProcBlendRate); else mForcePostProcBlendRate = val.Float();
      break;
    case kDirectorKeyDisabled:
      if (get) val = DataNode(mDisabled ? 1 : 0); else mDisabled = DirectorKeyInt(val) != 0;
      break;
    case kDirectorKeyHistSpot:
      if (get) val = DataNode(mCharSpots[m].show ? 1 : 0); else mCharSpots[m].show = DirectorKeyInt(val) != 0;
      break;
    case kDirectorKeyCamPostProc:
      DirectorKeyRef(mCamPostProc, val, op);
      break;
    case kDirectorKeyCurShot:
      // The current shot can be read but not set here; a set is accepted and ignored.
      if (!set) val = DataNode(static_cast<Cvn::Object*>(mCurShot.Ptr()));
      break;
    case kDirectorKeyBody:
      // What is set and what is read differ: a set sends the symbol to the member through
      // SendMessage, while a read answers the entry in mBodyClips.
      if (set) SendMessage(val.ForceSym(), m); else val = DataNode(mBodyClips[size_t(m)]);
      break;
    case kDirectorKeySing:
      if (set) SetSing(val.Float(), m); else val = DataNode(mSing[m]);
      break;
    case kDirectorKeyAttention:
      if (set) SetForceAttention(val.ForceSym(), m); else val = DataNode(mAttention[m]);
      break;
    case kDirectorKeyLookAt:
      if (set) SetLookAt(val.Float(), m); else val = DataNode(GetLookAt(m));
      break;
    case kDirectorKeyFaceClip:
      if (set) SetFaceOverrideClip(val.ForceSym(), m); else val = DataNode(GetFaceOverrideClip(m));
      break;
    case kDirectorKeyFaceWeight:
      if (set) SetFaceOverrideWeight(val.Float(), m); else val = DataNode(GetFaceOverrideWeight(m));
      break;
    case kDirectorKeyLyricTransition:
      if (get) val = DataNode(mLyricTransition); else mLyricTransition = val.ForceSym();
      break;
    case kDirectorKeyLyricLeadTime:
      if (get) val = DataNode(mLyricLeadTime); else mLyricLeadTime = val.Float();
      break;
    case kDirectorKeyForceConfiguration:
      if (set) SetForceConfiguration(DirectorKeyInt(val)); else val = DataNode(mForceConfiguration);
      break;
    case kDirectorKeyForceMiniVenue:
      if (get) val = DataNode(mForceMiniVenue); else mForceMiniVenue = val.ForceSym();
      break;
    case kDirectorKeyForceScene:
      // Unlike the force_scene message, this leaves mForceMiniVenue alone, and SetNewVenue prefers
      // a forced mini-venue when both are set.
      if (get) val = DataNode(mForceScene); else mForceScene = val.ForceSym();
      break;
    case kDirectorKeyForceOutfits:
      // Stores the evaluated value. It is read in SetUpMembers, so a change shows when the next
      // song is set up.
      if (get) val = mForceOutfits; else mForceOutfits = val.Evaluate();
      break;
  }
  // Every known key counts as handled, even where the operation had no effect, so the base class
  // never sees it.
  return true;
}

bool TqDirector::SyncProperty(DataNode& val, DataArray* path, int i, PropOp op) {
  // The path is used up, so it names this object itself and there is no property left to look for.
  if (i == path->Size()) return true;
  // The director's keys come first and so hide any base property of the same name.
  if (SyncDirectorKey(val, path, i, op)) return true;
  return RndDrawable::SyncProperty(val, path, i, op);
}

// ---- Per frame

void TqDirector::PollPostProc() {
  // Picks the frame's base look in order: a forced look that has fully arrived, then the camera's,
  // then the song's blend of A and B. The inequality tests keep the world's object from being
  // copied onto itself.
  if (mForcePostProc && mForcePostProcBlend >= 1) {
    if (mForcePostProc != mWorldPostProc) mWorldPostProc->Copy(mForcePostProc, kCopyFull);
  } else if (mCamPostProc) {
    if (mCamPostProc != mWorldPostProc) mWorldPostProc->Copy(mCamPostProc, kCopyFull);
  } else {
    mWorldPostProc->Interp(mPostProcA, mPostProcB, mPostProcInterp);
  }
  // A forced look fades in over 1 / rate seconds, then holds.
  if (mForcePostProc && mForcePostProcBlend < 1) {
    // The base look was written afresh above, so blending the result with itself as the start does
    // not build up from frame to frame. The weight is used before it is advanced: at rate 2 and
    // frames of 0.25 seconds, the weights are 0 and 0.5, and the third frame finds 1 and takes the
    // copy branch.
    mWorldPostProc->Interp(mWorldPostProc, mForcePostProc, mForcePostProcBlend);
    mForcePostProcBlend += mForcePostProcBlendRate * TheTaskMgr.DeltaSeconds();
  }
}

// ---- Messages

DataNode TqDirector::OnPostProcInterp(DataArray* msg) {
  // Nodes 0 and 1 are the receiver and the message name, so three arguments make five nodes. A
  // shorter message leaves the current blend as it is.
  if (msg->Size() < 5) return DataNode(0);
  mPostProcA = msg->Node(2).Obj<RndPostProc>();
  mPostProcB = msg->Node(3).Obj<RndPostProc>();
  mPostProcInterp = msg->Float(4);
  return DataNode(0);
}

// Takes effect in a historical venue only. Both presets must be symbols, and both are checked
// before either is stored, so a bad message cannot leave a new preset paired with an old one.
DataNode TqDirector::OnHistLightPresetInterp(DataArray* msg) {
  if (msg->Size() < 5 || !IsHistorical()) return DataNode(0);
  const DataNode& a = msg->Node(2).Evaluate();
  const DataNode& b = msg->Node(3).Evaluate();
  if (a.Type() != kDataSymbol || b.Type() != kDataSymbol) return DataNode(0);
  mHistPresetA = a.LiteralSym();
  mHistPresetB = b.LiteralSym();
  mHistPresetInterp = msg->Float(4);
  return DataNode(0);
}

namespace {
// Gives null when the argument is absent, is not text, is empty or names no preset in that world.
// An empty name never reaches the lookup.
LightPreset* DirectorPreset(WorldDir* world, const DataArray* msg, int i) {
  const char* name = msg->Size() > i ? msg->Node(i).Evaluate().TextOrNull() : nullptr;
  return name && *name ? world->Find<LightPreset>(name, false) : nullptr;
}
}  // namespace

// The second argument is optional and counts as 0 when left out. Without a light preset manager
// the message does nothing.
DataNode TqDirector::OnForcePreset(DataArray* msg) {
  if (LightPresetManager* lpm = LightPresetMgr()) {
    lpm->ForcePreset(DirectorPreset(mCurWorld, msg, 2), msg->Size() > 3 ? msg->Float(3) : 0.0f);
  }
  return DataNode(0);
}

// Hands over two presets at once, each looked up separately, so one may be null while the other is
// found.
DataNode TqDirector::OnForcePresetBlend(DataArray* msg) {
  if (LightPresetManager* lpm = LightPresetMgr()) {
    lpm->ForcePreset(DirectorPreset(mCurWorld, msg, 2), DirectorPreset(mCurWorld, msg, 3));
  }
  return DataNode(0);
}

// Matches any mini-venue whose name contains the text, in the song's own order. With no song
// preferences or no match the answer is the empty symbol.
DataNode TqDirector::OnFindFirstMarrowgate(DataArray*) {
  if (mSongPref) {
    for (Symbol v : mSongPref->GetMiniVenues()) {
      if (std::strstr(v.Str(), "marrowgate")) return DataNode(v);
    }
  }
  return DataNode(Symbol());
}

// Answers through the caller's variables: the first receives look A, the second look B, the third
// the weight. Arguments that are missing or are not variables are skipped, so a caller may ask for
// just the first one or two.
DataNode TqDirector::OnCurPostProcs(DataArray* msg) {
  const DataNode values[] = {DataNode(static_cast<Cvn::Object*>(mPostProcA.Ptr())),
                             DataNode(static_cast<Cvn::Object*>(mPostProcB.Ptr())), DataNode(mPostProcInterp)};
  for (int i = 0; i < 3; i++) {
    if (msg->Size() > i + 2 && msg->Type(i + 2) == kDataVar) *msg->Var(i + 2) = values[i];
  }
  return DataNode(0);
}

// A missing argument becomes -1, which GetCharacter answers with null. An argument that is not an
// integer gives null as well.
DataNode TqDirector::OnGetCharacter(DataArray* msg) {
  const DataNode& n = msg->Size() > 2 ? msg->Node(2).Evaluate() : DataNode(-1);
  return DataNode(static_cast<Cvn::Object*>(n.Type() == kDataInt ? GetCharacter(n.LiteralInt()) : nullptr));
}

// Sent without an argument, this stores 0 and so drops the forced outfits, because SetUpMembers
// heeds nothing but an array.
DataNode TqDirector::OnForceOutfits(DataArray* msg) {
  mForceOutfits = msg->Size() > 2 ? msg->Node(2).Evaluate() : DataNode(0);
  return DataNode(0);
}

// Handlers are tried from the top, so the director's own names win over the light presets and the
// base classes. The force_scene action also clears the forced mini-venue, which would otherwise
// take precedence over the scene in SetNewVenue.
BEGIN_HANDLERS(TqDirector)
  HANDLE(postproc_interp, OnPostProcInterp)
  HANDLE(load_song, OnLoadSong)
  HANDLE(save_song, OnSaveSong)
  HANDLE(load_next_song, OnLoadNextSong)
  HANDLE(on_outfit_loaded, OnOutfitLoaded)
  HANDLE(on_outfit_load_started, OnOutfitLoadStarted)
  HANDLE(venue_path, OnVenuePath)
  HANDLE(get_scene_triggers, OnGetSceneTriggers)
  HANDLE(list_lyric_transitions, OnListLyricTransitions)
  HANDLE_ACTION(pick_new_shot, mPickNewShot = true)
  HANDLE(select_camera, OnSelectCamera)
  HANDLE(display_lyrics_start, OnDisplayLyricsStart)
  HANDLE(display_lyrics_stop, OnDisplayLyricsStop)
  HANDLE(clear_lyrics, OnClearLyrics)
  HANDLE(add_lyrics, OnAddLyrics)
  HANDLE_EXPR(is_dreamscape, IsDreamscape() ? 1 : 0)
  HANDLE_EXPR(is_historical, IsHistorical() ? 1 : 0)
  HANDLE_EXPR(chars_dir, static_cast<Cvn::Object*>(mCharsDir.Ptr()))
  HANDLE(hist_lightpreset_interp, OnHistLightPresetInterp)
  HANDLE(cycle_shot, OnCycleShot)
  HANDLE(force_shot, OnForceShot)
  HANDLE_EXPR(camera_source, static_cast<Cvn::Object*>(CameraSource()))
  HANDLE_ACTION(force_scene, (mForceScene = _msg->ForceSym(2), mForceMiniVenue = Symbol()))
  HANDLE_ACTION(force_minivenue, mForceMiniVenue = _msg->ForceSym(2))
  HANDLE(force_outfits, OnForceOutfits)
  HANDLE_ACTION(force_trigger, ForceTrigger(_msg->ForceSym(2)))
  HANDLE(force_preset, OnForcePreset)
  HANDLE(force_preset_blend, OnForcePresetBlend)
  HANDLE(get_song_clips, OnGetSongClips)
  HANDLE_EXPR(get_songpref, static_cast<Cvn::Object*>(mSongPref.Ptr()))
  HANDLE(select_extras, OnSelectExtras)
  HANDLE(find_first_marrowgate, OnFindFirstMarrowgate)
  HANDLE_ACTION(record_lyric_config, RecordLyricConfig())
  HANDLE(iterate_chars, OnIterateChars)
  HANDLE(detect_singing, OnDetectSinging)
  HANDLE(get_interest_targets, OnGetInterestTargets)
  HANDLE(get_face_overrides, OnGetFaceOverrideClips)
  HANDLE_EXPR(facing_camera, FacingCamera(_msg->ForceSym(2)) ? 1 : 0)
  HANDLE(get_character, OnGetCharacter)
  HANDLE(cur_postprocs, OnCurPostProcs)
  HANDLE_EXPR(valid_lyric_part, ValidLyricPart(_msg->ForceSym(2)) ? 1 : 0)
  HANDLE_EXPR(get_curworld, static_cast<Cvn::Object*>(mCurWorld.Ptr()))
  // Then the shown world's light presets (a historical venue only) and the roles.
  if (LightPresetManager* lpm = LightPresetMgr()) {
    // An unhandled answer must fall through here, or messages meant for the base classes below
    // would stop at the light presets.
    DataNode r = lpm->Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
