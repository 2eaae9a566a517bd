// ExportLog: a sink that keeps the messages a source exports, each as its selector followed by
// its arguments.
#pragma once

#include <string>
#include <vector>

#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/Object.h"
#include "util/String.h"

// The messages exported, as their selectors and arguments.
class ExportLog : public virtual Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    std::string line = Cvn::MsgSelector(msg).Str();
    for (int i = 2; i < msg->Size(); i++) {
      String s;
      msg->Evaluate(i).Print(s, true);
      line += " " + std::string(s.c_str());
    }
    mLines.push_back(line);
    return DataNode(0);
  }
  int Count(const std::string& selector) const {
    int n = 0;
    for (const std::string& l : mLines) n += l.compare(0, selector.size(), selector) == 0 &&
                                             (l.size() == selector.size() || l[selector.size()] == ' ');
    return n;
  }
  std::vector<std::string> mLines;
};
