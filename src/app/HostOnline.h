// HostOnline: "-host_online host:N[:NAME]" or "-host_online join:N[:NAME]" plays the song that
// "-host_song" names with other copies of the game, for tests and automation. NAME is the
// console's name, the account it logs in with. Once the console is logged in to the back end its
// first local player goes into a session through the session manager; the
// matchmaker opens the session to the public (host) or finds another console's and joins it
// (join). With N players in the session the song is chosen, each console gives its own players
// their parts and the band leader's console gives every player a place (OnlineSeating); once a
// console holds that seating the in-game screen of an online game is entered, whose start every
// console of the session takes together. Its lines start "host_online": the
// band gathered, the song's start on the session's clock, a player who left.
// "-host_net_emulator LATENCY:JITTER:DROP" degrades the console's session traffic both ways
// through the network emulator (ms, ms, percent); "-host_online_shot MS:PATH" writes the frame
// shown once the song has played MS (the pictures of two consoles at one song time).
// "-host_online NAME" alone, without a role, names the console's player: going online from the
// menus brings its connection up, or, with "-host_song", the run brings it up as the song plays.
#pragma once

#include <vector>

class BandUser;

// Reads the option at the program's start, and names the console's player for a name alone.
void HostOnlineStart();
// Reads the option, with the song the run names ("" for none); a text it cannot read ends the
// run with a notice.
void HostOnlineInit(const char* song);
// Once a pass while a song is named: for a name alone, the console's connection brought up.
void HostOnlinePoll();
bool HostOnlineWanted();
// Polled until the session holds the band (the song is chosen then); false meanwhile. The run
// ends (status 1) when the band has not gathered within the option's bound.
bool HostOnlineBandGathered();
// After this console's players have their parts: true once every player of the session has its
// place here. The run ends (status 1) when the band is not seated within a minute.
bool HostOnlineSeated();

// Once a pass while the song plays, at the song's time: tells when the song started on the
// session's clock.
void HostOnlinePlaying(float songMs);

// The band's places agreed across the consoles of a session. The leader's console places every
// player, once each other console has given its players their parts (they are ready to load):
// each player gets its instrument's place, or one left free when an earlier player holds it.
// Once that seating has gone out the leader's players are ready too; another console takes the
// seating it holds once it hears them ready, since the seating came before on the same link.
class OnlineSeating {
 public:
  // Once a pass; true once every player of the session holds a place of its own here.
  bool Poll();

 private:
  static bool EveryoneHasAPlace(const std::vector<BandUser*>& members);
  bool mPlaced = false;
};
