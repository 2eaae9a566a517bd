// ECHost: what tests and the host control of the shop: where it keeps its files, and the faults
// and results they inject.
#pragma once

#include <cstdint>

#include "sdk/ec/EC.h"

enum ECHostOp {
  kECHostConnect,
  kECHostListContentSets,
  kECHostListTitleContents,
  kECHostPurchase,
  kECHostDownloadContents,
  kECHostDownloadTitle,
  kECHostCancel,
  kECHostNumOps,
};

// Where the shop sells from: its catalogue (catalogue.txt) and the folders its sets name;
// <flash>/shop unless another folder is set. The account (account.txt) is always in
// <flash>/shop.
const char* ECHostShopFolder();
// Empty or null: <flash>/shop again.
void ECHostSetShopFolder(const char* folder);

// The next operation of the kind ends with `result` (a failure, or a success code).
void ECHostInjectResult(ECHostOp op, ECResult result);
// The next operation of the kind does not start.
void ECHostInjectStartFailure(ECHostOp op);
// The next operation of the kind stays in progress and never moves.
void ECHostInjectStall(ECHostOp op);
// The next EC_Init answers `result` (it still starts).
void ECHostInjectInitResult(ECResult result);
void ECHostSetSyncNeeded(bool needed);
// The console's parental pin, when its restriction is on (SCCheckPCShoppingRestriction).
void ECHostSetParentalPin(const char* pin);
void ECHostClearFaults();

// Whether the parameter was given a value (values are never shown).
bool ECHostParameterSet(const char* name);
