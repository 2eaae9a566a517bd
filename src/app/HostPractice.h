// HostPractice: practice of one section of the song ("host_mode practice:SECTION"), standing in
// for the practice menus: the section is chosen by its name among the song's "[section NAME]"
// events, the song jumps to a lead-in before it once the game plays, and the game ends once the
// section (widened to whole phrases when someone sings) and a moment after it are over. What
// lies outside the section is not played: the tracks show and judge its notes alone. Below
// full speed the song is slowed from the jump on, the practised part alone heard with the
// metronome's clicks.
#pragma once

#include <string>

// Once the song is selected: the game configuration's practised sections become the one named,
// played at the speed (percent). False, with the reason listing the song's sections, when it has
// none of that name.
bool HostPracticeChoose(const char* section, int speedPercent, std::string& why);
// Once a pass while the song plays: the jump to the lead-in, then the end after the section.
void HostPracticePoll();
// What was practised: "practice of NAME, S.s to E.s, at P%".
std::string HostPracticeLine();
// The lead vocal part's phrases whose singing begins in the section.
int HostPracticePhrases();
