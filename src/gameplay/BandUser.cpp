// BandUser: the user's settings and its script messages.
#include "gameplay/BandUser.h"

#include "gameplay/BandUserMgr.h"
#include "gameplay/Player.h"
#include "script/DataArray.h"

BandUser::BandUser() : mDifficulty(DefaultDifficulty()) {}

BandUser::~BandUser() {}

LocalBandUser* BandUser::NewLocalBandUser() { return new LocalBandUser; }
RemoteBandUser* BandUser::NewRemoteBandUser() { return new RemoteBandUser; }

void BandUser::Reset() {
  User::Reset();
  mDifficulty = DefaultDifficulty();
  mTrackType = kTrackNone;
  mAutoplay = false;
  if (TheBandUserMgr) TheBandUserMgr->SetSlot(GetUserGuid(), -1);
}

int BandUser::GetSlot() const { return TheBandUserMgr ? TheBandUserMgr->GetSlot(GetUserGuid()) : -1; }

BEGIN_HANDLERS(BandUser)
  HANDLE_EXPR(get_difficulty, int(mDifficulty))
  HANDLE_EXPR(get_difficulty_sym, GetDifficultySym())
  HANDLE_EXPR(get_slot_num, GetSlot())
  HANDLE_EXPR(get_track_type, int(mTrackType))
  HANDLE_EXPR(get_track_sym, GetTrackSym())
  HANDLE_EXPR(is_participating, int(IsParticipating()))
  HANDLE_EXPR(player, static_cast<Cvn::Object*>(mPlayer))
  HANDLE_EXPR(get_player, static_cast<Cvn::Object*>(mPlayer))
  HANDLE_SUPERCLASS(User)
END_HANDLERS

BEGIN_PROPSYNCS(BandUser)
  SYNC_PROP_SET(autoplay, int(mAutoplay), mAutoplay = _val.Int() != 0)
  SYNC_SUPERCLASS(User)
END_PROPSYNCS

BEGIN_HANDLERS(LocalBandUser)
  HANDLE_SUPERCLASS(LocalUser)
  HANDLE_SUPERCLASS(BandUser)
END_HANDLERS

BEGIN_PROPSYNCS(LocalBandUser)
  SYNC_SUPERCLASS(BandUser)
END_PROPSYNCS

BEGIN_HANDLERS(RemoteBandUser)
  HANDLE_SUPERCLASS(BandUser)
END_HANDLERS

BEGIN_PROPSYNCS(RemoteBandUser)
  SYNC_SUPERCLASS(BandUser)
END_PROPSYNCS
