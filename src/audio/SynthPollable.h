// SynthPollable: the role of every sound that needs a poll each frame; the active ones sit in one
// global list that the synth's poll walks, the most recently started first.
#pragma once

#include <list>

class SynthPollable {
 public:
  SynthPollable() : mPolling(false) {}
  virtual ~SynthPollable();
  SynthPollable(const SynthPollable&) = delete;
  SynthPollable& operator=(const SynthPollable&) = delete;

  // Shown by the synth's debug overlay; empty for sounds that are not listed there.
  virtual const char* GetSoundDisplayName() { return ""; }
  virtual void SynthPoll() = 0;

  // Joins the front of the list, once.
  void StartPolling();
  void CancelPolling();
  bool IsPolling() const { return mPolling; }

  // Polls every sound from front to back. The next entry is taken before each poll, so a sound
  // may leave the list inside its own poll.
  static void PollAll();

  // Never destroyed: sounds that outlive the static objects still leave it.
  static std::list<SynthPollable*>& sPollables;

 private:
  std::list<SynthPollable*>::iterator mItr;
  bool mPolling;
};
