// HostPractice: the section chosen, the jump before it, its speed and the end after it.
#include "app/HostPractice.h"

#include <algorithm>

#include "frontend/PracticePanel.h"
#include "gameplay/Game.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GamePanel.h"
#include "gameplay/PracticeSectionProvider.h"
#include "gameplay/VocalPlayer.h"
#include "songdata/SongDB.h"
#include "songdata/VocalNoteList.h"
#include "util/MakeString.h"

namespace {
// A person sees the section's first notes coming.
constexpr float kLeadInMs = 2000;
// The last note's judging is over.
constexpr float kTailMs = 1000;

int gSection = -1;
float gSpeed = 1.0f;
bool gJumped = false;

// What the practice menu does with its speed: the song, its chart and its stems play at it (the
// song clock is the stream's), the pitch-shift ratio is its inverse, and a slowed song plays
// only the practised part, with the metronome's clicks unless a singer practises.
void ApplySpeed() {
  TheGame->SetMusicSpeed(gSpeed);
  if (!ThePracticePanel) return;
  ThePracticePanel->SetInVocalMode(dynamic_cast<VocalPlayer*>(TheGame->GetActivePlayer(0)) != nullptr);
  ThePracticePanel->SetPlayAllTracks(gSpeed == 1.0f);
  ThePracticePanel->SetPitchShiftRatio(1.0f / gSpeed);
}

// The section's bounds as the players play it: a singer's widened to whole phrases.
void Bounds(float& startMs, float& endMs) {
  TheGameConfig->GetSectionBounds(gSection, startMs, endMs);
  for (Player* p : TheGame->GetActivePlayers()) {
    if (dynamic_cast<VocalPlayer*>(p)) {
      float start = startMs, end = endMs;
      TheGame->AdjustForVocalPhrases(start, end);
      startMs = std::min(startMs, start);
      endMs = std::max(endMs, end);
      return;
    }
  }
}
}  // namespace

bool HostPracticeChoose(const char* section, int speedPercent, std::string& why) {
  gJumped = false;
  gSpeed = float(speedPercent) / 100;
  PracticeSectionProvider* provider = TheGameConfig->GetPracticeSectionProvider();
  provider->InitData(nullptr);
  std::string names;
  for (int i = 0; i < provider->NumSections(); i++) {
    const char* name = provider->GetSection(i).mName.Str();
    if (std::string(name) == section) {
      gSection = i;
      TheGameConfig->SetPracticeSection(0, i);
      TheGameConfig->SetPracticeSection(1, i);
      return true;
    }
    names += std::string(names.empty() ? "" : ", ") + name;
  }
  why = names.empty() ? "the song has no sections to practise"
                      : MakeString("the song has no section \"%s\" (%s)", section, names.c_str());
  return false;
}

void HostPracticePoll() {
  if (gSection < 0 || !TheGame || TheGamePanel->GetGameState() != GamePanel::kPlaying) return;
  float startMs, endMs;
  Bounds(startMs, endMs);
  if (!gJumped) {
    gJumped = true;
    if (startMs > kLeadInMs) TheGame->Jump(startMs - kLeadInMs, true);
    ApplySpeed();
    return;
  }
  if (TheGame->SongMs() >= endMs + kTailMs) TheGamePanel->SetGameOver(true);
}

std::string HostPracticeLine() {
  if (gSection < 0 || !TheGame) return "";
  float startMs, endMs;
  Bounds(startMs, endMs);
  return MakeString("practice of %s, %.1f s to %.1f s, at %d%%", TheGameConfig->GetPracticeSectionProvider()->GetSection(gSection).mName.Str(),
                    startMs / 1000, endMs / 1000, int(gSpeed * 100 + 0.5f));
}

int HostPracticePhrases() {
  const VocalNoteList* lead = gSection >= 0 && TheSongDB ? TheSongDB->GetVocalNoteList(0) : nullptr;
  if (!lead) return 0;
  int start, end, phrases = 0;
  TheGameConfig->GetSectionBoundsTick(gSection, start, end);
  for (const VocalPhrase& p : lead->Phrases()) {
    if (p.mFirstNote < 0 || p.mFirstNote >= p.mEndNote || p.mFirstNote >= int(lead->Notes().size())) continue;
    int tick = lead->Notes()[size_t(p.mFirstNote)].mTick;
    phrases += tick >= start && tick < end;
  }
  return phrases;
}
