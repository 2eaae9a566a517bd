// CntSdModule: binding by exported name. The host links the module's code into the program, so
// its exports are a table of the stand-in's functions.
#include "platform/CntSdModule.h"

#include <cstring>
#include <type_traits>

#include "platform/Debug.h"

namespace {

// Calls through gCntSd reach either a module export or a typed stand-by that prints a line and
// fails. StandbyModule and CntSdRsoInit expand the same name list, so each pointer, its stand-by
// and its lookup string stay in step.
void Unlinked() { TheDebug.Print("\nError: call cntsdModule unlinked function.\n"); }

template <class F>
struct Standby;
template <class R, class... A>
struct Standby<R (*)(A...)> {
  static R Call(A...) {
    Unlinked();
    // Handled apart because a nonzero result code converted to bool would read as true.
    if constexpr (std::is_same_v<R, bool>) return false;
    else return R(CNTSD_RESULT_FAILED);
  }
};

CntSdModule StandbyModule() {
  CntSdModule m;
#define CNTSD_MODULE_STANDBY(name) m.name = &Standby<decltype(&::name)>::Call;
  CNTSD_MODULE_FUNCS(CNTSD_MODULE_STANDBY)
#undef CNTSD_MODULE_STANDBY
  return m;
}

void (*FindExport(const char* name))() {
  int count = 0;
  const CNTSDExport* exports = CNTSDModuleExports(&count);
  for (int i = 0; i < count; i++) {
    if (std::strcmp(exports[i].mName, name) == 0) return exports[i].mFunc;
  }
  return nullptr;
}

}  // namespace

CntSdModule gCntSd = StandbyModule();

bool CntSdRsoInit(RSOObjectHeader*) {
  bool all = true;
// A missing name does not stop the pass: later names are still bound, and only the answer turns
// false.
#define CNTSD_MODULE_RESOLVE(name)                                          \
  if (void (*f)() = FindExport(#name)) gCntSd.name = reinterpret_cast<decltype(&::name)>(f); \
  else all = false;
  CNTSD_MODULE_FUNCS(CNTSD_MODULE_RESOLVE)
#undef CNTSD_MODULE_RESOLVE
  return all;
}

// Replacing the whole table also resets pointers bound by an incomplete CntSdRsoInit.
void CntSdRsoTerminate() { gCntSd = StandbyModule(); }
