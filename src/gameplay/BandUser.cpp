// BandUser: settings, the synchronised form, the script messages and properties.
#include "gameplay/BandUser.h"

#include "gameplay/BandUserMgr.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/NetSession.h"
#include "gameplay/Player.h"
#include "gameplay/ProfileMgr.h"
#include "platform/ContentMgr.h"
#include "platform/Debug.h"
#include "platform/Joypad.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "songdata/SongDB.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Keeps a band member's choices and carries them between machines. A setter stores its value and
// calls UpdateData with the mask of the group it belongs to; SyncSave writes the groups in the
// mask, and RemoteBandUser::SyncLoad reads them in the same order and checks them before taking
// any. A local user works out career score and icon level from the profile on request, while a
// remote one stores what the stream brought. Scripts reach the same setters through the handlers.
const Symbol& NoAward() {
  static const Symbol sNone("none");
  return sNone;
}
}  // namespace

BandUser::BandUser() : mDifficulty(DefaultDifficulty()), mPreviousAward(NoAward()) {}

BandUser::~BandUser() {}

LocalBandUser* BandUser::NewLocalBandUser() { return new LocalBandUser; }
RemoteBandUser* BandUser::NewRemoteBandUser() { return new RemoteBandUser; }

bool BandUser::IsParticipating() const { return TheBandUserMgr && TheBandUserMgr->IsParticipating(mUserGuid); }

int BandUser::GetSlot() const { return TheBandUserMgr ? TheBandUserMgr->GetSlot(mUserGuid) : -1; }

bool BandUser::IsSittingOutFromMissingPart() const {
  // The manager is tested first because GetSlot also answers -1 without one, which would pass for
  // a lost slot. Original slot 2 and current slot -1 give true.
  return TheBandUserMgr && GetSlot() == -1 && mOriginalSlot != -1;
}

// Writes the fields directly rather than through the setters, so a reset sends no UpdateData of
// its own for each field.
void BandUser::Reset() {
  User::Reset();
  mReadyToLoad = false;
  mDifficulty = DefaultDifficulty();
  mTrackType = kTrackNone;
  mControllerType = kControllerNone;
  mAutoplay = false;
  mPreviousAward = NoAward();
  mNetUIState = kDefaultNetUIState;
  // The manager finds the slot by mUserGuid, so this has to run before RemoteBandUser::Reset
  // generates a new one.
  if (TheBandUserMgr) TheBandUserMgr->SetSlot(mUserGuid, -1);
  mOriginalSlot = -1;
}

Cvn::Object* BandUser::GetPlayerObj() const { return mPlayer; }

void BandUser::SetDifficulty(Difficulty d) {
  mDifficulty = d;
  // The whole settings group is sent, whichever of its values changed, and also when the new value
  // equals the old.
  UpdateData(kSettingsMask);
}

void BandUser::SetTrackType(TrackType t) {
  mTrackType = t;
  UpdateData(kSettingsMask);
}

void BandUser::SetControllerType(ControllerType c) {
  mControllerType = c;
  UpdateData(kSettingsMask);
}

void BandUser::SetPreferredScoreType(ScoreType s) {
  mPreferredScoreType = s;
  UpdateData(kSettingsMask);
}

void BandUser::SetNetUIState(int state) {
  // Unlike the setters above, an unchanged state sends nothing. The state travels as one unsigned
  // byte, so it has to stay within 0 to 255.
  if (state == mNetUIState) return;
  mNetUIState = state;
  UpdateData(kSettingsMask);
}

void BandUser::SetReadyToLoad(bool ready) {
  mReadyToLoad = ready;
  UpdateData(kReadyMask);
}

void BandUser::SetOriginalSlot(int slot) {
  mOriginalSlot = slot;
  // Just the local user announces its slot; setting a remote user's slot here stays on this
  // machine.
  if (IsLocal()) UpdateData(kSlotMask);
}

void BandUser::UpdateData(unsigned int mask) {
  // Outside a session, or before the user has joined it, nothing is sent, but the setter has
  // already stored the value.
  if (TheNetSession && TheNetSession->HasUser(this)) TheNetSession->UpdateUserData(this, mask);
}

// Never null: the profile's options come first, then the user's own. The answer can change between
// calls as profiles come and go, so ask again instead of keeping the pointer.
GameplayOptions* BandUser::GetGameplayOptions() {
  if (LocalBandUser* local = GetLocalBandUser(); local && TheProfileMgr) {
    if (GameplayOptions* options = TheProfileMgr->GetGameplayOptionsFromUser(local)) return options;
  }
  return &mGameplayOptions;
}

String BandUser::GetTrackIcon() const {
  const FrontEndServices& fe = TheFrontEndServices;
  int level = GetCurrentHardcoreIconLevel();
  const char* icon = nullptr;
  int vocalParts = TheSongDB ? TheSongDB->GetVocalNoteListCount() : 0;
  if (mTrackType == kTrackNone) {
    // Each front-end hook may be unset, which leaves icon null and the result an empty string.
    if (fe.fontCharFromControllerType) icon = fe.fontCharFromControllerType(mControllerType, level);
  } else if (mTrackType == kTrackVocals && mPlayer && vocalParts > 1) {
    if (fe.fontCharForHarmonyMics) icon = fe.fontCharForHarmonyMics(vocalParts, level);
  } else if (fe.fontCharFromTrackType) {
    icon = fe.fontCharFromTrackType(mTrackType, level);
  }
  return String(icon ? icon : "");
}

// The order and widths here are the wire format, so a change has to be made in
// RemoteBandUser::SyncLoad too. Settings hold seven values, all single bytes but the 32-bit career
// score; slot and ready add one byte each. Career score and icon level are worked out at the time
// of sending.
void BandUser::SyncSave(BinStream& s, unsigned int mask) const {
  User::SyncSave(s, mask);
  if (mask & kSettingsMask) {
    s << uint8_t(mDifficulty) << uint8_t(mTrackType) << uint8_t(mPreferredScoreType) << uint8_t(mControllerType)
      << uint8_t(mNetUIState) << int32_t(GetCurrentInstrumentCareerScore())
      << uint8_t(GetCurrentHardcoreIconLevel());
  }
  // Signed, so that -1 for no slot survives the trip.
  if (mask & kSlotMask) s << int8_t(mOriginalSlot);
  if (mask & kReadyMask) s << uint8_t(mReadyToLoad ? 1 : 0);
}

namespace {
// The first argument of a set message: an integer for the typed setter, a symbol or string for
// the symbol setter; anything else sets nothing.
template <class Enum, class User>
void SetFromArg(DataArray* msg, User* user, void (User::*byValue)(Enum), void (User::*bySym)(Symbol)) {
  const DataNode& n = msg->Evaluate(2);
  if (n.Type() == kDataInt) {
    (user->*byValue)(Enum(n.LiteralInt()));
  } else if (n.Type() == kDataSymbol || n.Type() == kDataString) {
    (user->*bySym)(Symbol(n.LiteralStr()));
  }
}
}  // namespace

BEGIN_HANDLERS(BandUser)
  HANDLE_EXPR(get_difficulty, int(GetDifficulty()))
  HANDLE_EXPR(get_difficulty_sym, GetDifficultySym())
  {
    OBJ_NAME_MATCHES(set_difficulty) {
      // The setter's name is given twice, and the parameter types pick the overload: by value
      // first, by symbol second. The explicit template arguments are required, because with two
      // fitting overloads the compiler cannot deduce Enum.
      SetFromArg<Difficulty, BandUser>(_msg, this, &BandUser::SetDifficulty, &BandUser::SetDifficulty);
      return DataNode(1);
    }
  }
  HANDLE_EXPR(intro_name, IntroName())
  HANDLE_EXPR(get_user_name, UserName())
  HANDLE_EXPR(get_slot_num, GetSlot())
  HANDLE_EXPR(get_track_type, int(GetTrackType()))
  HANDLE_EXPR(get_track_sym, GetTrackSym())
  HANDLE_EXPR(get_track_icon, GetTrackIcon())
  {
    OBJ_NAME_MATCHES(set_track_type) {
      SetFromArg<TrackType, BandUser>(_msg, this, &BandUser::SetTrackType, &BandUser::SetTrackType);
      return DataNode(1);
    }
  }
  HANDLE_EXPR(get_preferred_score_type, int(GetPreferredScoreType()))
  {
    OBJ_NAME_MATCHES(set_preferred_score_type) {
      const DataNode& n = _msg->Evaluate(2);
      // Accepts integers alone; a symbol changes nothing, yet the message still counts as handled
      // and answers 1.
      if (n.Type() == kDataInt) SetPreferredScoreType(ScoreType(n.LiteralInt()));
      return DataNode(1);
    }
  }
  HANDLE_EXPR(get_controller_type, int(GetControllerType()))
  HANDLE_EXPR(get_controller_sym, GetControllerSym())
  {
    OBJ_NAME_MATCHES(set_controller_type) {
      SetFromArg<ControllerType, BandUser>(_msg, this, &BandUser::SetControllerType,
                                           &BandUser::SetControllerType);
      return DataNode(1);
    }
  }
  HANDLE_EXPR(is_ready_to_load, IsReadyToLoad() ? 1 : 0)
  HANDLE_ACTION(set_ready_to_load, SetReadyToLoad(_msg->Int(2) != 0))
  HANDLE_EXPR(get_gameplay_options, static_cast<Cvn::Object*>(GetGameplayOptions()))
  HANDLE_EXPR(is_participating, IsParticipating() ? 1 : 0)
  HANDLE_EXPR(is_sitting_out_from_missing_part, IsSittingOutFromMissingPart() ? 1 : 0)
  HANDLE_EXPR(player, GetPlayerObj())
  HANDLE_EXPR(get_player, GetPlayerObj())
  HANDLE_EXPR(get_net_ui_state, GetNetUIState())
  HANDLE_EXPR(get_hardcore_icon_level, GetCurrentHardcoreIconLevel())
  HANDLE_SUPERCLASS(User)
END_HANDLERS

BEGIN_PROPSYNCS(BandUser)
  SYNC_PROP(autoplay, mAutoplay)
  SYNC_PROP(previous_award, mPreviousAward)
  SYNC_SUPERCLASS(User)
END_PROPSYNCS

// ---- LocalBandUser ------------------------------------------------------------------------------

ControllerType LocalBandUser::ConnectedControllerType() const {
  // Asks the pad that is plugged in now, not mControllerType, which holds the value last set.
  if (!IsJoypadConnected()) return kControllerNone;
  return PadTypeToControllerType(JoypadControllerTypePadNum(GetPadNum()));
}

ControllerType PadTypeToControllerType(Symbol type) {
  static const Symbol kJoypad("joypad"), kInstrumentMapping("instrument_mapping");
  DataArray* entry = RequiredSystemConfig(kJoypad, kInstrumentMapping, type);
  if (!entry) return kControllerNone;
  // Element 0 is the type's key and element 1 its number. A missing or non-integer number becomes
  // -1 and so takes the same path as one out of range; without the cap the cast could make a
  // controller type that does not exist.
  int value = entry->Size() > 1 && entry->Type(1) == kDataInt ? entry->LiteralInt(1) : -1;
  if (value < 0 || value >= kNumControllerTypes) {
    TheDebug.Notify(kNoticeGame, "joypad instrument_mapping gives %s no instrument (0 to 3); none counts",
                    type.Str());
    return kControllerNone;
  }
  return ControllerType(value);
}

int LocalBandUser::GetCurrentInstrumentCareerScore() const {
  // Answers 0 until the content refresh is done, so a settings group sent before then carries 0 as
  // the career score.
  if (!TheContentMgr || !TheContentMgr->RefreshDone() || !TheProfileMgr) return 0;
  Profile* profile = TheProfileMgr->GetSaveData(const_cast<LocalBandUser*>(this));
  SongStatusMgr* status = profile ? profile->GetSongStatusMgr() : nullptr;
  if (!status) return 0;
  // Follows the connected instrument: with no pad connected the type is none and the score 0,
  // whatever track was chosen.
  switch (ConnectedControllerType()) {
    case kControllerDrum:
      return status->GetTotalScore(kScoreDrum, 0);
    case kControllerGuitar:
      return status->GetTotalScore(kScoreGuitar, 0);
    case kControllerVocals:
      return status->GetTotalScore(kScoreHarmony, 0);
    default:
      return 0;
  }
}

int LocalBandUser::GetCurrentHardcoreIconLevel() const {
  Profile* profile = TheProfileMgr ? TheProfileMgr->GetSaveData(const_cast<LocalBandUser*>(this)) : nullptr;
  // Needs just the profile, so unlike the career score it does not wait for the content refresh.
  return profile ? profile->GetHardcoreIconLevel() : 0;
}

bool LocalBandUser::CanSaveData(bool allowSoleUser) const {
  if (ThePlatformMgr.IsUserSignedIn(this) && !ThePlatformMgr.IsUserAGuest(this)) return true;
  // The exception for a lone player needs exactly one signed-in user and exactly one participant.
  // Script cannot ask for it, since can_save_data passes false.
  return allowSoleUser && TheBandUserMgr && TheBandUserMgr->GetNumSignedInUsers() == 1 &&
         TheBandUserMgr->GetNumParticipants() == 1;
}

BEGIN_HANDLERS(LocalBandUser)
  HANDLE_EXPR(can_save_data, CanSaveData(false) ? 1 : 0)
  HANDLE_EXPR(can_get_achievements, CanGetAchievements() ? 1 : 0)
  HANDLE_EXPR(connected_controller_type, int(ConnectedControllerType()))
  HANDLE_EXPR(connected_controller_sym, ControllerTypeToSym(ConnectedControllerType()))
  HANDLE_EXPR(has_as_friend, 1)
  HANDLE_SUPERCLASS(LocalUser)
  HANDLE_SUPERCLASS(BandUser)
END_HANDLERS

BEGIN_PROPSYNCS(LocalBandUser)
  SYNC_SUPERCLASS(BandUser)
END_PROPSYNCS

// ---- RemoteBandUser -----------------------------------------------------------------------------

void RemoteBandUser::Reset() {
  // The base reset gives up the slot under the old GUID; only then may the GUID change.
  BandUser::Reset();
  mUserGuid.Generate();
}

// Reads into locals, checks them all and then assigns, so a refused form leaves every band field
// as it was. What RemoteUser::SyncLoad has read by then stays.
void RemoteBandUser::SyncLoad(BinStream& s, unsigned int mask) {
  RemoteUser::SyncLoad(s, mask);
  // The locals start from the current values, so the single checks below can run whichever groups
  // the mask selects.
  uint8_t difficulty = mDifficulty, track = mTrackType, scoreType = mPreferredScoreType,
          controller = mControllerType, uiState = uint8_t(mNetUIState), icon = 0, ready = 0;
  int32_t career = mCareerScore;
  int8_t slot = int8_t(mOriginalSlot);
  if (mask & kSettingsMask) s >> difficulty >> track >> scoreType >> controller >> uiState >> career >> icon;
  if (mask & kSlotMask) s >> slot;
  if (mask & kReadyMask) s >> ready;
  // Comes before the range checks, because values from a stream that ended early mean nothing even
  // if they happen to be in range.
  if (s.Fail()) {
    TheDebug.Notify(kNoticeUser, "%s: a remote user's form ended early; its band data is refused", PathName(this));
    return;
  }
  if (mask & kSettingsMask) {
    // Unsigned bytes need no lower bound: a -1 arrives as 255 and is refused. The score type alone
    // may equal its count, so kNumScoreTypes itself is accepted.
    if (difficulty >= kNumDifficulties || track >= kNumTrackTypes || scoreType > kNumScoreTypes ||
        controller >= kNumControllerTypes) {
      TheDebug.Notify(kNoticeUser,
                      "%s: a remote user's form holds difficulty %d, track %d, score type %d, controller %d "
                      "outside their ranges; its band data is refused",
                      PathName(this), int(difficulty), int(track), int(scoreType), int(controller));
      return;
    }
  }
  // -1 means no slot and 0 to 3 are the places, so 4 is refused.
  if ((mask & kSlotMask) && (slot < -1 || slot > 3)) {
    TheDebug.Notify(kNoticeUser, "%s: a remote user's form holds slot %d; its band data is refused", PathName(this),
                    int(slot));
    return;
  }
  if (mask & kSettingsMask) {
    // Assigned directly, since the setters would call UpdateData and send the received values out
    // again.
    mDifficulty = Difficulty(difficulty);
    mTrackType = TrackType(track);
    mPreferredScoreType = ScoreType(scoreType);
    mControllerType = ControllerType(controller);
    mNetUIState = uiState;
    mCareerScore = career;
    mHardcoreIconLevel = icon;
  }
  if (mask & kSlotMask) mOriginalSlot = slot;
  if (mask & kReadyMask) mReadyToLoad = ready != 0;
}

BEGIN_HANDLERS(RemoteBandUser)
  HANDLE_SUPERCLASS(BandUser)
END_HANDLERS

BEGIN_PROPSYNCS(RemoteBandUser)
  SYNC_SUPERCLASS(BandUser)
END_PROPSYNCS
