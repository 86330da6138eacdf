// The drawing tests share one application object, as a program would.

#include <gtest/gtest.h>

#include "plot/offscreen_gui.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  quorlin::plot::OffscreenGuiScope gui;
  if (!gui.ok()) return 1;
  return RUN_ALL_TESTS();
}
