// RndPostProc: the selected settings.
#include "render/PostProc.h"

#include "render/Rnd.h"
#include "platform/Debug.h"
#include "math/Mtx.h"
#include "script/Msg.h"
#include "util/BinStream.h"

RndPostProc* RndPostProc::sCurrent = nullptr;
DOFOverrideParams RndPostProc::sDOFOverride;

RndPostProc::~RndPostProc() {
  if (sCurrent == this) Reset();
}

void RndPostProc::Reset() {
  RndPostProc* current = sCurrent;
  if (!current) return;
  if (TheRnd) TheRnd->UnregisterPostProcessor(current);
  sCurrent = nullptr;
  static Message& sUnselected = *new Message(Symbol("unselected"));
  current->Handle(sUnselected, false);
}

namespace {
void SkipWords(BinStream& s, int n) {
  for (int i = 0; i < n; i++) {
    uint32_t unused = 0;
    s >> unused;
  }
}
}  // namespace

// Revisions 5 to 7: the old bloom block (three tints, a threshold, an ignored word, the
// intensity, an ignored word); from 6 the luminance map's name; from 7 the colour matrix as 12
// floats, flicker intensity and range, noise scale, factor and intensity, then the five colour
// adjustments.
void RndPostProc::LoadRev(BinStream& s, int rev) {
  if (rev > 7) {
    TheDebug.Notify(kNoticeRnd, "%s: post-processing settings of revision %d are not read yet", Cvn::PathName(this),
                    rev);
    return;
  }
  if (rev < 5) return;
  SkipWords(s, 7);
  if (rev >= 6) {
    char name[128];
    s.ReadString(name, sizeof(name));
  }
  if (rev >= 7) {
    Transform matrix;
    s >> matrix;
    SkipWords(s, 4 + 4 + 5);
  }
}

BEGIN_HANDLERS(RndPostProc)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndPostProc)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
