// Vorlane Tallisk: everything the window needs is prepared first, then the window runs the root
// view until it is closed.
#include "app/main_window.hpp"
#include "app/startup.hpp"

int main() {
  const tallisk::app::Prepared prepared = tallisk::app::prepare_start();
  auto main_window = tallisk::app::MainWindow::open(prepared);
  main_window->run();
  return 0;
}
