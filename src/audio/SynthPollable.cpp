// SynthPollable: joining and leaving the global poll list, and the walk over it.
#include "audio/SynthPollable.h"

std::list<SynthPollable*>& SynthPollable::sPollables = *new std::list<SynthPollable*>;

namespace {
// The entry PollAll polls next, while it walks: a sound that leaves the list from inside another
// sound's poll (its owner deleted there) moves it on rather than leaving it dangling.
bool gWalking = false;
std::list<SynthPollable*>::iterator gNext;
}  // namespace

SynthPollable::~SynthPollable() { CancelPolling(); }

void SynthPollable::StartPolling() {
  if (mPolling) return;
  sPollables.push_front(this);
  mItr = sPollables.begin();
  mPolling = true;
}

void SynthPollable::CancelPolling() {
  if (!mPolling) return;
  if (gWalking && gNext == mItr) ++gNext;
  sPollables.erase(mItr);
  mPolling = false;
}

// A poll started from inside a sound's poll does nothing: the outer walk goes on.
void SynthPollable::PollAll() {
  if (gWalking) return;
  gWalking = true;
  for (gNext = sPollables.begin(); gNext != sPollables.end();) {
    SynthPollable* p = *gNext;
    ++gNext;
    p->SynthPoll();
  }
  gWalking = false;
}
