// MetaPerformer: the session's set list and its results, as the front end plays it. Until song
// selection is built, the quick-play performer alone, and only what the song database asks of it.
#pragma once

class MetaPerformer {
 public:
  virtual ~MetaPerformer() {}
  // No band-wide bonus may be earned in the current song.
  virtual bool GetNoSurge() const = 0;

  // The current performer; never null once MetaPerformerInit ran.
  static MetaPerformer* Current();
  static void SetCurrent(MetaPerformer* performer);
};

// Quick play: songs one at a time, every bonus allowed.
class QuickplayPerformer : public MetaPerformer {
 public:
  bool GetNoSurge() const override { return false; }
};

// Makes the quick-play performer current and hands the song database its bonus rule.
void MetaPerformerInit();
