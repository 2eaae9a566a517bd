// MetaPerformer: the session's set list and its results, as the front end plays it. Until song
// selection is built, the quick-play performer alone, and only what the song database and the
// score keepers ask of it.
#pragma once

class MetaPerformer {
 public:
  virtual ~MetaPerformer() {}
  // No band-wide bonus may be earned in the current song.
  virtual bool GetNoSurge() const = 0;
  // The set runs without a crowd meter; failed players cannot be saved; no-fail is on.
  virtual bool GetNoCrowdMeter() const = 0;
  virtual bool GetNoBackFromBrink() const = 0;
  virtual bool IsNoFailActive() const = 0;

  // The current performer; never null once MetaPerformerInit ran.
  static MetaPerformer* Current();
  static void SetCurrent(MetaPerformer* performer);
};

// Quick play: songs one at a time, every bonus allowed.
class QuickplayPerformer : public MetaPerformer {
 public:
  bool GetNoSurge() const override { return false; }
  bool GetNoCrowdMeter() const override { return false; }
  bool GetNoBackFromBrink() const override { return false; }
  bool IsNoFailActive() const override { return false; }
};

// Makes the quick-play performer current and hands the song database and gameplay its rules.
void MetaPerformerInit();
