// CntSdModule: the SD-card content backup module, reached through one pointer per exported
// function. Until the module is linked (and after it is unlinked) every pointer leads to a
// stand-by that prints a line to the debug output and answers a failure.
#pragma once

#include "sdk/cntsd/CNTSD.h"

#define CNTSD_MODULE_FUNCS(X)                                                                       \
  X(CNTSDInitRSO) X(CNTSDIsInsertedRSO) X(CNTSDListFirstRSO) X(CNTSDListNextRSO)                    \
  X(CNTSDRestoreGetBlocksRSO) X(CNTSDInitThreadRSO) X(CNTSDSetThreadRestoreRSO) X(CNTSDStartThreadRSO) \
  X(CNTSDCardGetAvailableBlocksRSO) X(CNTSDBackupRSO) X(CNTSDSetThreadBackupRSO)                    \
  X(CNTSDFinishThreadRSO) X(CNTSDFinishRSO) X(CNTSDDeleteBackupRSO) X(CNTSDNANDCheckRSO)              \
  X(CNTSDGetAvailableAreaRSO) X(CNTSDGetTmpDirUsageRSO) X(CNTSDGetUserAvailableAreaRSO)             \
  X(CNTSDCacheClearRSO) X(CNTSDCacheInUseRSO) X(CNTSDCachePushDeleteContentVRSO) X(CNTSDCachePopRSO) \
  X(CNTSDSetEventCallbackRSO)

struct CntSdModule {
#define CNTSD_MODULE_POINTER(name) decltype(&::name) name;
  CNTSD_MODULE_FUNCS(CNTSD_MODULE_POINTER)
#undef CNTSD_MODULE_POINTER
};

extern CntSdModule gCntSd;

struct RSOObjectHeader;
// Links "cntsdrso_s.rso": each of the 23 names is looked up among the module's exports, in
// order. The argument is not used. False when a name is missing (its pointer stays on stand-by).
bool CntSdRsoInit(RSOObjectHeader* header);
// Unlinks the module: every pointer back on stand-by.
void CntSdRsoTerminate();
