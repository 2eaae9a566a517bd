// The seat and mode options as a user types them: what each seats, and a clear reason for those
// that cannot be read or cannot go together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/HostSeats.h"

// Checks the seat and mode parsers, and the check on seats used together, against tables of option
// texts. Each row is parsed into a fresh HostSeat or HostMode with a string for the reason: an
// accepted row has its fields compared, a refused one must give a reason. Seats that parse are
// then gathered in lists for HostSeatsConflict, which answers with an empty string when they can
// play together and with the notice otherwise. The tests share no fixture or variables, so a row
// can be added to one table without touching the others.
TEST(HostSeats, EachSeatReadsAsItsPlayerAndController) {
  const struct {
    const char* text;
    const char* instrument;
    SeatWho who;
    SeatDevice device;
    const char* controller;
    int errorMs;
    // Defaults to empty, so only the WAV row spells it out. That row's path holds a second "=",
    // which must stay in the path: only the first one parts the instrument from the player.
    const char* file = "";
  } kCases[] = {
      {"guitar=keyboard", "guitar", SeatWho::kPerson, SeatDevice::kKeyboard, "", 0},
      {"bass=keys", "bass", SeatWho::kPerson, SeatDevice::kKeyboard, "", 0},
      {"drums=pad", "drum", SeatWho::kPerson, SeatDevice::kController, "", 0},
      {"drum=pad:1", "drum", SeatWho::kPerson, SeatDevice::kController, "1", 0},
      {"guitar=pad:Test Gamepad", "guitar", SeatWho::kPerson, SeatDevice::kController, "Test Gamepad", 0},
      {"vocals=mic", "vocals", SeatWho::kPerson, SeatDevice::kMic, "", 0},
      {"vocals=wav:/tmp/a=b.wav", "vocals", SeatWho::kPerson, SeatDevice::kWav, "", 0, "/tmp/a=b.wav"},
      {"drums=auto", "drum", SeatWho::kAuto, SeatDevice::kNone, "", 0},
      {"guitar=auto:30ms", "guitar", SeatWho::kAuto, SeatDevice::kNone, "", 30},
      {"bass=auto:1000", "bass", SeatWho::kAuto, SeatDevice::kNone, "", 1000},
      {"vocals=auto", "vocals", SeatWho::kAuto, SeatDevice::kNone, "", 0},
      {"bass=none", "bass", SeatWho::kNobody, SeatDevice::kNone, "", 0},
  };
  for (const auto& c : kCases) {
    HostSeat seat;
    std::string why;
    // An ASSERT, as the fields of a seat that did not parse are not worth comparing; the test
    // stops at that row and prints the parser's reason.
    ASSERT_TRUE(HostSeatParse(c.text, seat, why)) << c.text << ": " << why;
    EXPECT_EQ(seat.instrument, c.instrument) << c.text;
    EXPECT_EQ(seat.who, c.who) << c.text;
    EXPECT_EQ(seat.device, c.device) << c.text;
    EXPECT_EQ(seat.controller, c.controller) << c.text;
    EXPECT_EQ(seat.errorMs, c.errorMs) << c.text;
    EXPECT_EQ(seat.file, c.file) << c.text;
    // The seat keeps its text as typed, "drums=keys" rather than "drum=keyboard", and the conflict
    // notice expected further down quotes seats in that form.
    EXPECT_EQ(seat.text, c.text);
  }
}

// A seat may end in its difficulty; without one a person on the keyboard plays the newcomer's easy,
// everyone else expert.
TEST(HostSeats, ASeatPlaysTheDifficultyItNamesOrItsPlayersOwn) {
  // The difficulty is the last word, and what stands before it keeps its meaning:
  // "bass=pad:1:easy" is controller "1" on easy, "guitar=auto:30ms:medium" an error of 30 ms on
  // medium.
  const struct {
    const char* text;
    Difficulty difficulty;
    const char* controller = "";
    int errorMs = 0;
  } kCases[] = {
      {"guitar=keyboard", kDifficultyEasy},
      {"guitar=keyboard:expert", kDifficultyExpert},
      {"drums=keys:medium", kDifficultyMedium},
      {"guitar=pad", kDifficultyExpert},
      {"guitar=pad:hard", kDifficultyHard},
      {"bass=pad:1:easy", kDifficultyEasy, "1"},
      {"guitar=pad:Test Gamepad:medium", kDifficultyMedium, "Test Gamepad"},
      {"vocals=mic:easy", kDifficultyEasy},
      {"drums=auto", kDifficultyExpert},
      {"drums=auto:hard", kDifficultyHard},
      {"guitar=auto:30ms:medium", kDifficultyMedium, "", 30},
  };
  for (const auto& c : kCases) {
    HostSeat seat;
    std::string why;
    ASSERT_TRUE(HostSeatParse(c.text, seat, why)) << c.text << ": " << why;
    EXPECT_EQ(HostSeatDifficulty(seat), c.difficulty) << c.text;
    EXPECT_EQ(seat.controller, c.controller) << c.text;
    EXPECT_EQ(seat.errorMs, c.errorMs) << c.text;
  }
}

TEST(HostSeats, AnUnknownInstrumentPlayerOrControllerIsRefusedWithItsReason) {
  const struct {
    const char* text;
    // A fragment of the reason, so the words around it may change freely. The limits of the error
    // show here: 1001 ms and -5 ms are refused, while 1000 is accepted in the first table.
    const char* why;
  } kCases[] = {
      {"guitar", "INSTRUMENT=WHO"},
      {"", "INSTRUMENT=WHO"},
      {"banjo=keyboard", "no instrument \"banjo\""},
      {"guitar=joystick", "no player \"joystick\""},
      {"guitar=", "no player \"\""},
      {"drums=pad:", "pad: needs a controller"},
      {"guitar=mic", "a microphone sings the vocals only"},
      {"bass=wav:a.wav", "a microphone sings the vocals only"},
      {"vocals=wav:", "wav: needs the file sung"},
      {"vocals=keyboard", "vocals are sung"},
      {"vocals=pad:0", "vocals are sung"},
      {"guitar=auto:fast", "whole milliseconds"},
      {"guitar=auto:1001ms", "whole milliseconds"},
      {"guitar=auto:-5ms", "whole milliseconds"},
      {"vocals=auto:20ms", "an automatic singer sings on time"},
      {"guitar=keyboard:insane", "no difficulty \"insane\" (easy, medium, hard or expert)"},
      {"vocals=mic:loud", "no difficulty \"loud\""},
      {"bass=none:easy", "nobody plays, so none takes no difficulty"},
      {"guitar=auto:30ms:insane", "whole milliseconds"},
  };
  for (const auto& c : kCases) {
    HostSeat seat;
    std::string why;
    EXPECT_FALSE(HostSeatParse(c.text, seat, why)) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
  }
}

TEST(HostSeats, SeatsThatCannotGoTogetherAreNamed) {
  auto seats = [](std::vector<const char*> texts) {
    std::vector<HostSeat> out;
    for (const char* t : texts) {
      HostSeat s;
      std::string why;
      // An EXPECT, since a fatal ASSERT returns nothing and cannot stand in a lambda that returns
      // a string.
      EXPECT_TRUE(HostSeatParse(t, s, why)) << t;
      out.push_back(s);
    }
    return HostSeatsConflict(out);
  };
  EXPECT_EQ(seats({"guitar=keyboard", "drums=pad", "bass=auto", "vocals=mic"}), "");
  EXPECT_EQ(seats({"guitar=pad", "bass=pad"}), "");  // each takes the next controller
  // Two seats may share an instrument: the automatic one needs no controller, so it does not
  // compete with the person on the keyboard.
  EXPECT_EQ(seats({"guitar=keyboard", "guitar=auto", "guitar=none", "guitar=none"}), "");
  EXPECT_EQ(seats({"guitar=keyboard", "drums=keys"}), "\"guitar=keyboard\" and \"drums=keys\" are two people on one controller");
  EXPECT_NE(seats({"guitar=pad:1", "bass=pad:1"}).find("two people on one controller"), std::string::npos);
  // Five seats on three instruments: the limit counts players, not different instruments.
  EXPECT_NE(seats({"guitar=auto", "bass=auto", "drums=auto", "guitar=auto", "bass=auto"}).find("more than four"),
            std::string::npos);
  // Up to three singers, people and automatic ones, are one player; each WAV file has a
  // microphone of its own, the host's microphones are one.
  EXPECT_EQ(seats({"guitar=auto", "bass=auto", "drums=auto", "vocals=mic", "vocals=auto", "vocals=wav:a.wav"}), "");
  // The same file twice is still two microphones, unlike the two "mic" seats below, which clash.
  EXPECT_EQ(seats({"vocals=wav:a.wav", "vocals=wav:a.wav"}), "");
  EXPECT_NE(seats({"vocals=mic", "vocals=mic"}).find("two people on one controller"), std::string::npos);
  EXPECT_EQ(seats({"vocals=auto", "vocals=auto", "vocals=auto", "vocals=auto"}), "more than three singers");
  EXPECT_EQ(seats({"vocals=auto"}), "");
}

// Head to head two players play against each other, each singer on their own.
TEST(HostSeats, HeadToHeadIsTwoPlayersOfOneKind) {
  // An empty conflict means the pair may play. In the last row "guitar=none" is not counted as a
  // third player, so the notice is about the singer and not about more than two players.
  const struct {
    std::vector<const char*> seats;
    const char* conflict;
  } cases[] = {
      {{"guitar=auto", "guitar=auto:150ms"}, ""},
      {{"vocals=auto", "vocals=auto"}, ""},
      {{"vocals=mic", "vocals=wav:a.wav"}, ""},
      {{"guitar=auto", "bass=auto", "drums=auto"}, "more than two players head to head"},
      {{"vocals=auto", "vocals=auto", "vocals=auto"}, "more than two players head to head"},
      {{"vocals=auto", "guitar=auto"}, "a singer head to head sings against a singer"},
      {{"drums=auto", "vocals=auto", "guitar=none"}, "a singer head to head sings against a singer"},
  };
  for (const auto& c : cases) {
    std::vector<HostSeat> seats;
    for (const char* t : c.seats) {
      HostSeat s;
      std::string why;
      EXPECT_TRUE(HostSeatParse(t, s, why)) << t;
      seats.push_back(s);
    }
    // The true selects the head to head rules. Three automatic singers, within a band's limit, are
    // three players here and refused. The message reads the first seat, so a row needs at least
    // one.
    EXPECT_EQ(HostSeatsConflict(seats, true), c.conflict) << c.seats.front();
  }
}

TEST(HostSeats, ModesReadByTheirShortAndTheirOwnNames) {
  const struct {
    const char* text;
    const char* mode;
    const char* section;
    // The speed expected when the text gives none, for practice and the other modes alike.
    int speed = 100;
  } kCases[] = {
      {"quickplay", "quickplay", ""},      {"h2h", "h2h", ""},
      {"duel", "h2h_duel", ""},            {"h2h_duel", "h2h_duel", ""},
      {"tug", "h2h_tug_of_war", ""},       {"h2h_tug_of_war", "h2h_tug_of_war", ""},
      {"practice:verse", "practice", "verse"},
      {"practice:verse:70", "practice", "verse", 70},
      {"practice:chorus:100", "practice", "chorus", 100},
  };
  for (const auto& c : kCases) {
    HostMode m;
    std::string why;
    ASSERT_TRUE(HostModeParse(c.text, m, why)) << c.text << ": " << why;
    EXPECT_EQ(m.mode, c.mode);
    EXPECT_EQ(m.section, c.section);
    EXPECT_EQ(m.speedPercent, c.speed) << c.text;
  }
  // The menu's speeds only, in whole percent.
  for (const char* bad : {"practice", "practice:", "practice::80", "practice:verse:", "practice:verse:85",
                          "practice:verse:0.8", "practice:verse:80:1", "career", ""}) {
    HostMode m;
    std::string why;
    // Each text breaks one rule: "practice::80" has no section, "practice:verse:" a colon with no
    // speed after it, and 85 is a whole percent but not a speed on offer.
    EXPECT_FALSE(HostModeParse(bad, m, why)) << bad;
    // Any reason will do; the wording is not checked for modes.
    EXPECT_FALSE(why.empty());
  }
}
