// BandUser: a person who can take a seat in the band: one for every controller of this console
// (LocalBandUser) and one for every player of another console (RemoteBandUser). Until the band's
// users are built, what the song library asks of them: the instrument the user plays (track
// type) and the kind of controller the user plays on.
#pragma once

#include "gameplay/GameplayTypes.h"
#include "platform/User.h"

class BandUser : public virtual User {
  OBJ_ABSTRACT_CLASS(BandUser)
  BandUser() {}

  TrackType GetTrackType() const { return mTrackType; }
  void SetTrackType(TrackType t) { mTrackType = t; }
  void SetTrackType(Symbol s) { mTrackType = SymToTrackType(s); }
  Symbol GetTrackSym() const { return TrackTypeToSym(mTrackType); }
  ControllerType GetControllerType() const { return mControllerType; }
  void SetControllerType(ControllerType c) { mControllerType = c; }
  void SetControllerType(Symbol s) { mControllerType = SymToControllerType(s); }
  Symbol GetControllerSym() const { return ControllerTypeToSym(mControllerType); }

 private:
  TrackType mTrackType = kTrackNone;
  ControllerType mControllerType = kControllerNone;
};

class LocalBandUser : public virtual BandUser, public virtual LocalUser {
  OBJ_CLASS(LocalBandUser)
  LocalBandUser() {}
};

class RemoteBandUser : public virtual BandUser, public virtual RemoteUser {
  OBJ_CLASS(RemoteBandUser)
  RemoteBandUser() {}
};
