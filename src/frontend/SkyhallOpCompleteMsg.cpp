// SkyhallOpCompleteMsg: its type and arguments.
#include "frontend/SkyhallOpCompleteMsg.h"

namespace {
// The constructor and Type() share this string, so a message built here matches a comparison with
// Type().
const char* const kOpCompleteType = "sky_hall_op_complete_msg";
}  // namespace

SkyhallOpCompleteMsg::SkyhallOpCompleteMsg(bool success, int error, DataNode data)
    : Message(kOpCompleteType, success ? 1 : 0, error, data) {}

Symbol SkyhallOpCompleteMsg::Type() { return kOpCompleteType; }
