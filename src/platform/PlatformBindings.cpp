// PlatformBindings: the script functions of the system, the file layer and the timers,
// registered as one table.
#include "platform/PlatformBindings.h"

#include "platform/AppChild.h"
#include "platform/AutoTimer.h"
#include "platform/File.h"
#include "platform/Joypad.h"
#include "platform/JoypadWii.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "script/DataFunc.h"
#include "util/FilePath.h"

namespace {

// Gives scripts access to the system, file, timer, tool link and joypad layers through small
// handlers. Each handler receives the whole call as a DataArray, with the first argument at index
// 1, converts what it needs and hands it to the layer that does the work. Two tables pair the
// handlers with their script names, and each has its own registration function. The handlers that
// take a pad pass it through PadArg first, so they share one rule for missing and invalid pads.
DataNode OnSystemLanguage(DataArray*) { return SystemLanguage(); }
DataNode OnSystemExec(DataArray* a) { return SystemExec(a->Str(1)); }
DataNode OnUsingCD(DataArray*) { return int(UsingCD()); }
DataNode OnSupportedLanguages(DataArray*) {
  // The list may be null; the node is then built from a default DataArrayPtr instead of wrapping a
  // null array.
  DataArray* langs = SupportedLanguages(false);
  return langs ? DataNode(langs, kDataArray) : DataNode(DataArrayPtr());
}

DataNode OnFileRoot(DataArray*) { return DataNode(FileRoot()); }
DataNode OnFileExecRoot(DataArray*) { return DataNode(FileExecRoot()); }
DataNode OnFileGetDrive(DataArray* a) { return DataNode(FileGetDrive(a->Str(1))); }
DataNode OnFileGetPath(DataArray* a) { return DataNode(FileGetPath(a->Str(1))); }
DataNode OnFileGetBase(DataArray* a) { return DataNode(FileGetBase(a->Str(1))); }
DataNode OnFileGetExt(DataArray* a) { return DataNode(FileGetExt(a->Str(1))); }
DataNode OnSynchProc(DataArray*) { return DataNode(""); }

// Runs the commands with the path as the root names resolve against, then gives the last
// element's value.
DataNode OnWithFilePathRoot(DataArray* a) {
  FilePath saved;
  // The qualified call assigns through String, so the root's text is copied as it stands, without
  // FilePath's own assignment. The restore below does the same.
  saved.String::operator=(FilePath::sRoot);
  // The path is set against FileRoot(), not against the current root, so a nested call does not
  // build on the outer call's path.
  FilePath::sRoot.Set(FileRoot(), a->Str(1));
  // For {with_file_path_root "x" a b c} the size is 5 and last is 4: elements 2 and 3 run as
  // commands and element 4 gives the value. With the path alone, last is 1, nothing runs and the
  // result is 0.
  int last = a->Size() - 1;
  for (int i = 2; i < last; i++) {
    if (DataArray* cmd = a->Command(i)) cmd->Execute();
  }
  // Evaluated before the root is put back, so that the last element also sees the temporary root.
  DataNode result = last >= 2 ? a->Evaluate(last) : DataNode(0);
  FilePath::sRoot.String::operator=(saved);
  return result;
}

DataNode OnSetTimerMs(DataArray* a) {
  // An unknown timer name leaves everything unchanged; the answer is 0 either way.
  if (Timer* t = AutoTimer::GetTimer(a->ForceSym(1))) t->SetLastMs(a->Float(2));
  return 0;
}
DataNode OnTimerMs(DataArray* a) {
  Timer* t = AutoTimer::GetTimer(a->ForceSym(1));
  // An unknown timer reads as 0.0, the same as a timer whose last time is zero.
  return t ? t->GetLastMs() : 0.0f;
}
DataNode OnPrintTimers(DataArray* a) {
  AutoTimer::PrintTimers(a->Int(1) != 0);
  return 0;
}

// The tool link's switches; each does nothing while there is no link.
DataNode OnEnableAppChild(DataArray*) {
  if (TheAppChild) TheAppChild->SetEnabled(true);
  return 0;
}
DataNode OnDisableAppChild(DataArray*) {
  if (TheAppChild) TheAppChild->SetEnabled(false);
  return 0;
}
DataNode OnSyncAppChild(DataArray*) {
  if (TheAppChild) TheAppChild->Sync();
  return 0;
}

const DataFuncEntry kPlatformFuncs[] = {
    {"system_language", OnSystemLanguage},
    {"system_exec", OnSystemExec},
    {"using_cd", OnUsingCD},
    {"supported_languages", OnSupportedLanguages},
    {"file_root", OnFileRoot},
    {"file_exec_root", OnFileExecRoot},
    {"file_get_drive", OnFileGetDrive},
    {"file_get_path", OnFileGetPath},
    {"file_get_base", OnFileGetBase},
    {"file_get_ext", OnFileGetExt},
    {"with_file_path_root", OnWithFilePathRoot},
    {"synch_proc", OnSynchProc},
    {"set_timer_ms", OnSetTimerMs},
    {"timer_ms", OnTimerMs},
    {"print_timers", OnPrintTimers},
    {"enable_app_child", OnEnableAppChild},
    {"disable_app_child", OnDisableAppChild},
    {"sync_app_child", OnSyncAppChild},
};

// The pad argument, or -1 when it is not one of the eight: -1 itself is a user without a pad,
// anything else out of range gets a notice.
int PadArg(DataArray* a, const char* name) {
  if (!DataHasArgs(a, 1)) return -1;
  int pad = a->Int(1);
  // The test for -1 comes first, so a user without a pad never reaches the check that gives the
  // notice.
  return pad == -1 || !JoypadValidPad(pad, name) ? -1 : pad;
}

DataNode OnJoypadReset(DataArray*) {
  JoypadReset();
  return 0;
}
DataNode OnJoypadVibrate(DataArray* a) {
  int pad = PadArg(a, "joypad_vibrate");
  return pad < 0 ? 0 : int(JoypadVibrate(pad));
}
DataNode OnJoypadSetVibrate(DataArray* a) {
  int pad = PadArg(a, "joypad_set_vibrate");
  // A missing on/off argument changes no setting and gives 0; 1 means the setting was passed on.
  if (pad < 0 || !DataHasArgs(a, 2)) return 0;
  JoypadSetVibrate(pad, a->Int(2) != 0);
  return 1;
}
DataNode OnJoypadControllerTypePadnum(DataArray* a) {
  // Here -1 is passed on, so the joypad layer chooses the answer for no pad.
  return JoypadControllerTypePadNum(PadArg(a, "joypad_controller_type_padnum"));
}
DataNode OnJoypadIsConnectedPadnum(DataArray* a) {
  return int(JoypadIsConnectedPadNum(PadArg(a, "joypad_is_connected_padnum")));
}
DataNode OnJoypadIsButtonDown(DataArray* a) {
  int pad = PadArg(a, "joypad_is_button_down");
  if (pad < 0 || !DataHasArgs(a, 2)) return 0;
  int button = a->Int(2);
  // The range test must come before the shift, because shifting a 32-bit value by 32 or more is
  // undefined. Button 3 tests mask 8; button 32 gives 0.
  return button >= 0 && button < 32 && (JoypadGetPadData(pad)->mButtons & (1u << button)) ? 1 : 0;
}
DataNode OnJoypadIsQuorvinGuitar(DataArray* a) {
  int pad = PadArg(a, "joypad_is_quorvin_guitar");
  return pad < 0 ? 0 : int(JoypadIsQuorvinGuitar(pad));
}

const DataFuncEntry kJoypadFuncs[] = {
    {"joypad_reset", OnJoypadReset},
    {"joypad_vibrate", OnJoypadVibrate},
    {"joypad_set_vibrate", OnJoypadSetVibrate},
    {"joypad_controller_type_padnum", OnJoypadControllerTypePadnum},
    {"joypad_is_connected_padnum", OnJoypadIsConnectedPadnum},
    {"joypad_is_button_down", OnJoypadIsButtonDown},
    {"joypad_is_quorvin_guitar", OnJoypadIsQuorvinGuitar},
};

}  // namespace

void PlatformBindingsInit() { DataRegisterFuncs(kPlatformFuncs); }

void JoypadBindingsInit() { DataRegisterFuncs(kJoypadFuncs); }
