// MetaPanel: the front end's root panel.
#pragma once

class MetaPanel {
 public:
  // Registers the front-end panel and screen classes and starts the front-end managers.
  static void Init();
};
