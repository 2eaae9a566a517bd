// App: the program's start-up order, its main loop and its drawing.
#pragma once

class App {
 public:
  // Brings the whole system up in its fixed order.
  App(int argc, char** argv);
  // Reached only if Run returns: ends through the exit callbacks.
  ~App();

  void Run();
  // The main loop; never returns (the host option "host_frames N" leaves after N passes).
  void RunWithoutDebugging();
  void Draw();
  void DrawRegular();
};

// Steps the logo splasher between start-up steps so the screen keeps moving while loading.
void Pulse();
