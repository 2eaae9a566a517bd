// UtilBindings: the script functions of memory, symbols, loading, locale and options, registered
// as one table.
#include "util/UtilBindings.h"

#include "platform/System.h"
#include "script/DataFunc.h"
#include "util/KeyCheats.h"
#include "util/LoadMgr.h"
#include "util/Locale.h"
#include "util/MemTrack.h"
#include "util/Option.h"

namespace {

// The memory functions act only when the configuration turned tracking on.
DataNode OnHeapReport(DataArray*) {
  MemTrackReport(1000);
  return DataNode(0);
}
DataNode OnHeapDump(DataArray*) {
  if (MemTracking()) MemTrackHeapDump(false);
  return DataNode(0);
}
DataNode OnMemLog(DataArray* a) {
  // Only an argument of 1 starts the log; a call without arguments, or with another number, stops
  // it. The size is tested first so that element 1 is read only when it is there.
  if (a->Size() > 1 && a->Int(1) == 1) MemTrackStartLog();
  else MemTrackStopLog();
  return DataNode(0);
}

DataNode OnPrintSymbolTable(DataArray*) { return DataNode(0); }

DataNode OnSetEditMode(DataArray* a) {
  TheLoadMgr.SetEditMode(a->Int(1) != 0);
  return DataNode(0);
}
DataNode OnSetLoaderPeriod(DataArray* a) { return DataNode(TheLoadMgr.SetPeriod(a->Float(1))); }
DataNode OnSysplatformSym(DataArray*) { return DataNode(PlatformSymbol(ConsolePlatform())); }

DataNode OnSetLocaleVerboseNotify(DataArray* a) {
  Locale::sVerboseNotify = a->Int(1) != 0;
  return 0;
}

DataNode OnOptionBool(DataArray* a) { return int(OptionBool(a->Str(1), false)); }
DataNode OnOptionStr(DataArray* a) {
  // A null value returns 0 and leaves the script's variable as it was; an empty text is still
  // stored and returns 1.
  const char* value = OptionStr(a->Str(1), nullptr);
  if (!value) return 0;
  *a->Var(2) = DataNode(value);
  return 1;
}
DataNode OnOptionSym(DataArray* a) {
  const char* value = OptionStr(a->Str(1), nullptr);
  // Unlike in option_str, an empty value counts as missing here, so the variable never receives an
  // empty symbol.
  if (!value || !*value) return 0;
  *a->Var(2) = DataNode(Symbol(value));
  return 1;
}

// Script names with their handlers, registered together by UtilBindingsInit: a new function needs
// its handler and a row here.
const DataFuncEntry kUtilFuncs[] = {
    {"heap_report", OnHeapReport},
    {"heap_dump", OnHeapDump},
    {"mem_log", OnMemLog},
    {"print_symbol_table", OnPrintSymbolTable},
    {"set_edit_mode", OnSetEditMode},
    {"set_loader_period", OnSetLoaderPeriod},
    {"sysplatform_sym", OnSysplatformSym},
    {"set_locale_verbose_notify", OnSetLocaleVerboseNotify},
    {"option_bool", OnOptionBool},
    {"option_str", OnOptionStr},
    {"option_sym", OnOptionSym},
};

// Any value whose integer is non-zero turns keyboard cheats on.
DataNode OnSetKeyCheatsEnabled(DataArray* a) {
  // A call without an argument leaves the cheats as they are.
  if (DataHasArgs(a, 1)) EnableKeyCheats(a->Int(1) != 0);
  return DataNode(0);
}

// A table of its own, so that this function can be registered apart from the others.
const DataFuncEntry kKeyCheatsFuncs[] = {
    {"set_key_cheats_enabled", OnSetKeyCheatsEnabled},
};

}  // namespace

void UtilBindingsInit() { DataRegisterFuncs(kUtilFuncs); }

void KeyCheatsBindingsInit() { DataRegisterFuncs(kKeyCheatsFuncs); }
