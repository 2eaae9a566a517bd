// HostSeats: the host options "host_seat INSTRUMENT=WHO" (any number of them) and "host_mode
// MODE", which say who plays a song and how, until the game's own menus can.
//
//   INSTRUMENT  guitar, bass, drums (or drum), vocals
//   WHO         keyboard (or keys)  a person on the keyboard, through its profile of that kind
//               pad                 a person on the next host controller no seat names
//               pad:NAME            a person on the host controller NAME: its place among those
//                                   plugged in (0, 1, ...) or a part of its name
//               mic                 a person singing into the microphones
//               wav:PATH            a WAV file (mono, 16-bit PCM) sung into a microphone of its own
//               auto, auto:30ms     an automatic player, that far off the beat at most (seeded,
//                                   so that every run plays alike)
//               none                nobody
//   MODE        quickplay, h2h, duel, tug, practice:SECTION[:SPEED] (or the game modes' own names)
//
// Any WHO but none may end in the difficulty played, ":easy", ":medium", ":hard" or ":expert"
// (guitar=keyboard:medium, drums=auto:30ms:hard). Without one a person on the keyboard plays easy,
// where a newcomer can keep up (and the crowd never gives up); everyone else plays expert.
//
// Up to three vocals seats are the singers of the one vocal player: people and automatic singers
// may share it (the people sing on the first singers).
#pragma once

#include <string>
#include <vector>

#include "gameplay/GameplayTypes.h"

enum class SeatWho { kNobody, kAuto, kPerson };
enum class SeatDevice { kNone, kKeyboard, kController, kMic, kWav };

struct HostSeat {
  std::string text;        // the option as given, for notices
  std::string instrument;  // guitar, bass, drum or vocals
  SeatWho who = SeatWho::kNobody;
  SeatDevice device = SeatDevice::kNone;
  std::string controller;  // a controller's place or a part of its name; empty for the next one
  std::string file;        // the WAV file sung (wav:PATH)
  int errorMs = 0;
  int difficulty = -1;     // a Difficulty, or -1 when the seat names none
};

// The difficulty the seat plays: its own, else easy for a person on the keyboard, expert otherwise.
Difficulty HostSeatDifficulty(const HostSeat& seat);

// One seat's text; false with the reason in `why`.
bool HostSeatParse(const char* text, HostSeat& out, std::string& why);

struct HostMode {
  std::string mode = "quickplay";  // a mode of "config/modes.dta"
  std::string section;             // practice: the section played
  int speedPercent = 100;          // practice: the song's speed
};

// The mode's text; false with the reason in `why`.
bool HostModeParse(const char* text, HostMode& out, std::string& why);

// Seats that cannot go together: two people on one controller, more than four players (the
// singers count as one; head to head each singer is a player who sings alone), more than three
// singers, or head to head more than two players or a singer against a player of another
// instrument. Empty when they can.
std::string HostSeatsConflict(const std::vector<HostSeat>& seats, bool headToHead = false);
