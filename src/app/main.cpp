// The game program's entry.
#include "app/App.h"

int main(int argc, char** argv) {
  App app(argc, argv);
  app.Run();
  return 0;
}
