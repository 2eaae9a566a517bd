// RecordingBandTrack: a track's HUD that writes every call it gets as a line of a log the tests
// read.
#pragma once

#include <string>
#include <vector>

#include "bandobjects/BandTrack.h"
#include "util/MakeString.h"

// Every call a display object gets, as a line.
struct DisplayLog {
  std::vector<std::string> mLines;
  void Add(const std::string& s) { mLines.push_back(s); }
  int Count(const std::string& s) const {
    int n = 0;
    for (const std::string& l : mLines) n += l == s;
    return n;
  }
  void Clear() { mLines.clear(); }
};

class RecordingBandTrack : public BandTrack {
 public:
  explicit RecordingBandTrack(DisplayLog* log) : BandTrack(this), mLog(log) {}
  void SoloStart() override { mLog->Add("solo start"); }
  void SoloHit(int percent) override { mLog->Add(MakeString("solo hit %d", percent)); }
  void SoloHide() override { mLog->Add("solo hide"); }
  void FillReset() override { mLog->Add("fill reset"); }
  void CodaFail(bool mine) override { mLog->Add(mine ? "coda fail mine" : "coda fail"); }
  void CodaSuccess() override { mLog->Add("coda success"); }
  void DisablePlayer(int n) override { mLog->Add(MakeString("disable player %d", n)); }
  void SavePlayer() override { mLog->Add("save player"); }
  void EnablePlayer() override { mLog->Add("enable player"); }
  void PlayerDisabled() override { mLog->Add("player disabled"); }
  void PlayerSaved() override { mLog->Add("player saved"); }
  DisplayLog* mLog;
};
