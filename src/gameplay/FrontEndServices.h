// FrontEndServices: the front end's small services that gameplay calls (the instrument icons of
// its font, the user-name label, the passive messages of joining and leaving players, the story's
// mode), handed down at start-up as a table of functions. An empty entry answers as a front end
// without that service would: no icon, a plain label, no message, no story.
#pragma once

#include <vector>

#include "gameplay/GameplayTypes.h"
#include "util/CvGuid.h"

class DataArray;
class UILabel;
namespace Cvn {
class Object;
}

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
  // What other consoles' messages reach in the front end; none: the step is skipped. The
  // song-list sync panel: every console is ready for the lists, a console's lists (its users)
  // were taken in, the shared list arrived.
  void (*songSyncReadyForSongs)() = nullptr;
  void (*songSyncProcessedSongs)(const std::vector<UserGuid>& users) = nullptr;
  void (*songSyncSyncedSongs)() = nullptr;
  // The story's chapter panel (the object "story_chapter_panel") shows the chapter selected.
  void (*storyChapterSelect)(Cvn::Object* panel, int chapter) = nullptr;
  // Every participant earns the accomplishment of that name the band earned elsewhere.
  void (*earnAccomplishmentForAllParticipants)(const char* name) = nullptr;
  // The current screen, when it is a multi-focus screen, exports the message to its panels.
  void (*multiFocusExportAll)(DataArray* msg) = nullptr;
  // A transition event of the UI's event manager is under way (the synchronised start lets the
  // screen through meanwhile).
  bool (*hasActiveTransitionEvent)() = nullptr;
};

extern FrontEndServices TheFrontEndServices;
