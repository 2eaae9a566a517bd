// A text stream that collects what is printed, for tests that compare reports.
#pragma once

#include <string>

#include "util/TextStream.h"

class StringTextStream : public TextStream {
 public:
  void Print(const char* text) override { mText += text; }
  std::string mText;
};
