// FrontEndServices: the front end's small services that gameplay calls (the instrument icons of
// its font, the user-name label, the passive messages of joining and leaving players, the story's
// mode), handed down at start-up as a table of functions. An empty entry answers as a front end
// without that service would: no icon, a plain label, no message, no story.
#pragma once

#include "gameplay/GameplayTypes.h"

class DataArray;
class UILabel;

struct FrontEndServices {
  // The font character (as text) of an instrument's icon at an icon level.
  const char* (*fontCharFromTrackType)(TrackType track, int iconLevel) = nullptr;
  const char* (*fontCharFromControllerType)(ControllerType controller, int iconLevel) = nullptr;
  const char* (*fontCharForHarmonyMics)(int vocalParts, int iconLevel) = nullptr;
  // When the label is the front end's user-name label, it shows the name of the pad's user and
  // the answer is true.
  bool (*showUserName)(UILabel* label, int pad) = nullptr;
  // The session's "new_remote_user" and "remote_user_left" messages, queued as passive messages.
  void (*newRemoteUser)(DataArray* msg) = nullptr;
  void (*remoteUserLeft)(DataArray* msg) = nullptr;
  // The story's mode on this console; none gives 0.
  int (*storyMode)() = nullptr;
  // The drum trainer lets its player freestyle now; none: no.
  bool (*drumTrainerCanFreestyle)() = nullptr;
  // Practice plays every track, not only the practised part; none: only the part.
  bool (*practicePlayAllTracks)() = nullptr;
  // The practice panel's inverse playback speed (2 plays at half speed); none: 1.
  float (*practiceInvSpeed)() = nullptr;
};

extern FrontEndServices TheFrontEndServices;
