// HostSeats: the seat and mode options read into what the song's start seats.
#include "app/HostSeats.h"

#include <cctype>
#include <iterator>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kSeatMaxPlayers = 4;
constexpr int kSeatMaxSingers = 3;
// Has four digits, which is why SeatErrorMs refuses longer numbers before converting them.
constexpr int kSeatMaxErrorMs = 1000;

// Writes `rest` only on a match, so a failed test leaves the caller's value as it was. The prefix
// alone also matches: "pad:" gives true with an empty `rest`, which callers must check for
// themselves.
bool SeatStarts(const std::string& s, const char* prefix, std::string& rest) {
  size_t n = std::strlen(prefix);
  if (s.compare(0, n, prefix) != 0) return false;
  rest = s.substr(n);
  return true;
}

// "30ms" or "30": whole milliseconds from 0 to the limit.
bool SeatErrorMs(const std::string& s, int& out) {
  // The suffix comes off only when something stands before it; "ms" alone stays whole and fails
  // the digit test below.
  std::string digits = s.size() > 2 && s.compare(s.size() - 2, 2, "ms") == 0 ? s.substr(0, s.size() - 2) : s;
  // At most four digits also keeps atoi within an int's range.
  if (digits.empty() || digits.size() > 4) return false;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  // `out` is written even when the value is over the limit: "1001" stores 1001 and returns false,
  // so callers must go by the result.
  out = std::atoi(digits.c_str());
  return out <= kSeatMaxErrorMs;
}

// An index here is stored in HostSeat::difficulty and cast straight to Difficulty, so the order
// must stay that of the enum's values.
const char* const kSeatDifficulties[] = {"easy", "medium", "hard", "expert"};

int SeatDifficultyNamed(const std::string& s) {
  for (int i = 0; i < int(std::size(kSeatDifficulties)); i++) {
    if (s == kSeatDifficulties[i]) return i;
  }
  return -1;
}
}  // namespace

Difficulty HostSeatDifficulty(const HostSeat& seat) {
  if (seat.difficulty >= 0) return Difficulty(seat.difficulty);
  return seat.who == SeatWho::kPerson && seat.device == SeatDevice::kKeyboard ? kDifficultyEasy : kDifficultyExpert;
}

// A null text reads as an empty one and fails for want of "=". On failure `out` keeps whatever was
// filled in before the bad part, so it is usable only after true.
bool HostSeatParse(const char* text, HostSeat& out, std::string& why) {
  out = HostSeat();
  out.text = text ? text : "";
  // The first "=" splits the text, so a later one stays in the player's part: "vocals=wav:a=b.wav"
  // sings "a=b.wav".
  size_t eq = out.text.find('=');
  if (eq == std::string::npos) {
    why = "a seat is INSTRUMENT=WHO, such as guitar=keyboard";
    return false;
  }
  std::string inst = out.text.substr(0, eq), who = out.text.substr(eq + 1);
  // The song's track list and the pad seating in HostSong compare against "drum", so the plural
  // must not get past here.
  if (inst == "drums") inst = "drum";
  if (inst != "guitar" && inst != "bass" && inst != "drum" && inst != "vocals") {
    why = "no instrument \"" + inst + "\" (guitar, bass, drums or vocals)";
    return false;
  }
  out.instrument = inst;
  bool sung = inst == "vocals";
  std::string rest;
  // The difficulty, when the last part names one.
  if (size_t colon = who.rfind(':'); colon != std::string::npos) {
    // "auto:30ms:hard" ends in "hard", so the difficulty becomes 3 and `who` becomes "auto:30ms".
    // In "auto:30ms" the last part is no difficulty, and `who` stays whole for the tests below.
    int d = SeatDifficultyNamed(who.substr(colon + 1));
    if (d >= 0) {
      out.difficulty = d;
      who = who.substr(0, colon);
    }
  }
  // What follows a player that takes nothing after it can only have been a difficulty.
  for (const char* plain : {"keyboard:", "keys:", "mic:", "none:"}) {
    if (SeatStarts(who, plain, rest)) {
      why = "no difficulty \"" + rest + "\" (easy, medium, hard or expert)";
      return false;
    }
  }
  // "none:hard" reaches this as "none" with difficulty 3, its last part already taken off above.
  if (who == "none" && out.difficulty >= 0) {
    why = "nobody plays, so none takes no difficulty";
    return false;
  }
  if (who == "none") {
    out.who = SeatWho::kNobody;
  } else if (who == "auto" || SeatStarts(who, "auto:", rest)) {
    out.who = SeatWho::kAuto;
    // "auto" alone keeps the error at 0, while "auto:" has an empty number and is refused.
    if (who != "auto" && !SeatErrorMs(rest, out.errorMs)) {
      why = "a timing error is whole milliseconds up to 1000, such as auto:30ms";
      return false;
    }
    if (sung && out.errorMs) {
      why = "a timing error is for guitar, bass and drums; an automatic singer sings on time";
      return false;
    }
  } else if (who == "keyboard" || who == "keys" || who == "pad" || SeatStarts(who, "pad:", rest)) {
    if (sung) {
      why = "vocals are sung: mic, auto or none";
      return false;
    }
    out.who = SeatWho::kPerson;
    out.device = who == "keyboard" || who == "keys" ? SeatDevice::kKeyboard : SeatDevice::kController;
    // Empty for the keyboard and plain "pad", since `rest` is written only by a prefix that
    // matched. SeatsReady takes an empty name as the next controller no other seat has.
    out.controller = rest;
    if (out.device == SeatDevice::kController && who != "pad" && rest.empty()) {
      why = "pad: needs a controller's place or a part of its name";
      return false;
    }
  } else if (who == "mic" || SeatStarts(who, "wav:", rest)) {
    if (!sung) {
      why = "a microphone sings the vocals only";
      return false;
    }
    out.who = SeatWho::kPerson;
    out.device = who == "mic" ? SeatDevice::kMic : SeatDevice::kWav;
    out.file = rest;
    if (out.device == SeatDevice::kWav && rest.empty()) {
      why = "wav: needs the file sung, such as wav:song.wav";
      return false;
    }
  } else {
    why = "no player \"" + who + "\" (keyboard, pad, pad:NAME, mic, wav:PATH, auto, auto:MSms or none)";
    return false;
  }
  return true;
}

bool HostModeParse(const char* text, HostMode& out, std::string& why) {
  // Short names and the game's own names both lead to the mode's own name, the one passed to
  // SetMode.
  static const struct {
    const char* name;
    const char* mode;
  } kModes[] = {{"quickplay", "quickplay"}, {"h2h", "h2h"},           {"duel", "h2h_duel"},
                {"h2h_duel", "h2h_duel"},   {"tug", "h2h_tug_of_war"}, {"h2h_tug_of_war", "h2h_tug_of_war"},
                {"drum_trainer", "drum_trainer"}};
  out = HostMode();
  std::string s = text ? text : "";
  std::string section;
  // Plain "practice" is let in with an empty section, so that it gets the message about the
  // missing section rather than the one about an unknown mode.
  if (SeatStarts(s, "practice:", section) || s == "practice") {
    // The practice menu's speeds, in percent.
    static const int kSpeeds[] = {100, 90, 80, 70};
    // For "practice:verse:80" the section is "verse:80" here; the colon at 5 splits it into speed
    // "80" and section "verse". The first colon splits, so a section's name cannot hold one.
    size_t colon = section.find(':');
    std::string speed = colon == std::string::npos ? "" : section.substr(colon + 1);
    if (colon != std::string::npos) section = section.substr(0, colon);
    if (section.empty()) {
      why = "practice needs the section played, such as practice:verse";
      return false;
    }
    if (colon != std::string::npos) {
      // Zero marks a speed not found. Speeds are compared as text, so "080", "85" and the empty
      // speed of "practice:verse:" are all refused.
      out.speedPercent = 0;
      for (int k : kSpeeds) {
        if (speed == std::to_string(k)) out.speedPercent = k;
      }
      if (out.speedPercent == 0) {
        why = "a practice speed is 100, 90, 80 or 70 (percent), such as practice:verse:80";
        return false;
      }
    }
    out.mode = "practice";
    out.section = section;
    return true;
  }
  for (const auto& m : kModes) {
    if (s == m.name) {
      out.mode = m.mode;
      return true;
    }
  }
  why = "no game mode \"" + s + "\" (quickplay, h2h, duel, tug or practice:SECTION[:SPEED])";
  return false;
}

// HostSongInit calls this before SeatTheSingers folds the vocals seats into one, so every singer
// still has a seat of its own to count.
std::string HostSeatsConflict(const std::vector<HostSeat>& seats, bool headToHead) {
  int players = 0, singers = 0;
  for (size_t i = 0; i < seats.size(); i++) {
    const HostSeat& a = seats[i];
    if (a.who == SeatWho::kNobody) continue;
    // The singers are one player, but head to head, where each sings alone.
    bool sung = a.instrument == "vocals";
    // Must run before the singer is counted below, as the first singer is the one who adds the
    // player. Guitar, bass and two vocals seats make 3 players and 2 singers; two vocals seats
    // head to head make 2 and 2.
    players += !sung || singers == 0 || headToHead;
    singers += sung;
    // Looking only at earlier seats checks each pair once and names the two in the order given.
    for (size_t j = 0; j < i; j++) {
      const HostSeat& b = seats[j];
      if (b.who != SeatWho::kPerson || a.who != SeatWho::kPerson || a.device != b.device) continue;
      // Each WAV file sings into a microphone of its own.
      bool same = a.device == SeatDevice::kKeyboard || a.device == SeatDevice::kMic ||
                  (a.device == SeatDevice::kController && !a.controller.empty() && a.controller == b.controller);
      // Controllers are compared by the text given, and two plain "pad" seats pass since each
      // takes its own. "pad:0" and a part of the same controller's name pass too; SeatsReady finds
      // that clash once the names are looked up.
      if (same) return "\"" + b.text + "\" and \"" + a.text + "\" are two people on one controller";
    }
  }
  if (players > kSeatMaxPlayers) return "more than four players";
  if (singers > kSeatMaxSingers) return "more than three singers";
  if (headToHead && players > 2) return "more than two players head to head";
  // At most two players are left by now, so this catches one singer against one instrument. A lone
  // singer counts 1 and 1 and passes.
  if (headToHead && singers > 0 && singers < players) return "a singer head to head sings against a singer";
  return "";
}
