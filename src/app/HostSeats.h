// HostSeats: the host options "host_seat INSTRUMENT=WHO" (any number of them) and "host_mode
// MODE", which say who plays a song and how, until the game's own menus can.
//
//   INSTRUMENT  guitar, bass, drums (or drum), vocals
//   WHO         keyboard (or keys)  a person on the keyboard, through its profile of that kind
//               pad                 a person on the next host controller no seat names
//               pad:NAME            a person on the host controller NAME: its place among those
//                                   plugged in (0, 1, ...) or a part of its name
//               mic                 a person singing into the microphones
//               auto, auto:30ms     an automatic player, that far off the beat at most (seeded,
//                                   so that every run plays alike)
//               none                nobody
//   MODE        quickplay, h2h, duel, tug, practice:SECTION (or the game modes' own names)
#pragma once

#include <string>
#include <vector>

enum class SeatWho { kNobody, kAuto, kPerson };
enum class SeatDevice { kNone, kKeyboard, kController, kMic };

struct HostSeat {
  std::string text;        // the option as given, for notices
  std::string instrument;  // guitar, bass, drum or vocals
  SeatWho who = SeatWho::kNobody;
  SeatDevice device = SeatDevice::kNone;
  std::string controller;  // a controller's place or a part of its name; empty for the next one
  int errorMs = 0;
};

// One seat's text; false with the reason in `why`.
bool HostSeatParse(const char* text, HostSeat& out, std::string& why);

struct HostMode {
  std::string mode = "quickplay";  // a mode of "config/modes.dta"
  std::string section;             // practice: the section played
};

// The mode's text; false with the reason in `why`.
bool HostModeParse(const char* text, HostMode& out, std::string& why);

// Seats that cannot go together: two people on one controller, more than four players, more than
// one singer's seat. Empty when they can.
std::string HostSeatsConflict(const std::vector<HostSeat>& seats);
