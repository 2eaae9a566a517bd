// MetaPanel: the front end's root panel, whose class carries the front end's start-up.
#pragma once

#include <vector>

#include "script/Object.h"

// One of the front end's classes by name; a class not built yet has no factory and keeps its
// place.
struct MetaPanelClass {
  const char* mName;
  Cvn::Object::NewObjectFunc* mFactory;
};

class MetaPanel {
 public:
  // Registers the front-end panel and screen classes and starts the front-end managers.
  static void Init();
  // The classes Init registers, in their fixed order.
  static const std::vector<MetaPanelClass>& Classes();
};
