// The program's own start-up (as main.cpp runs it), stopped at the first paint of the login page:
// prints the time from the process's start and the memory of the whole process tree (and, on a
// second line, when start-up's preparation and the window's opening ended), then closes the
// window. Run by first_paint_bench.sh.
#include "app/main_window.hpp"
#include "app/startup.hpp"
#include "bench/first_paint_probe.hpp"
#include "platform/async/ui_executor.hpp"

#include <glib.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <cstdio>
#include <string>

namespace {

using tallisk::app::MainWindow;

struct Probe {
  MainWindow* main_window = nullptr;
  std::string expression;
  // Milliseconds from main to the end of prepare_start and of MainWindow::open.
  double prepared_ms = 0;
  double opened_ms = 0;
  bool asking = false;
  bool painted = false;
  // Taken at the paint.
  double from_start = 0;
  double from_main = 0;
  double page_ms = 0;
};

gboolean report(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  const auto usage = tallisk::bench::process_tree_usage();
  // A line of its own even after program output that did not end its line.
  const std::string lines =
      tallisk::bench::report_lines(probe->from_start, probe->from_main, usage, probe->page_ms);
  std::printf("\n%s\n", lines.c_str());
  std::printf("first_paint_phases %.1f %.1f\n", probe->prepared_ms, probe->opened_ms);
  std::fflush(stdout);
  probe->main_window->window().close();
  return G_SOURCE_REMOVE;
}

asio::awaitable<void> ask(Probe* probe) {
  auto answer = co_await probe->main_window->window().evaluate_json(probe->expression);
  probe->asking = false;
  if (probe->painted || !answer || !answer->is_number()) co_return;
  probe->painted = true;
  probe->from_start = tallisk::bench::seconds_since_process_start();
  probe->from_main = tallisk::bench::seconds_since_main();
  probe->page_ms = answer->get<double>();
  if (const int settle = tallisk::bench::settle_ms(); settle > 0) {
    g_timeout_add(static_cast<guint>(settle), report, probe);
  } else {
    report(probe);
  }
}

gboolean on_tick(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (probe->painted) return G_SOURCE_REMOVE;
  if (!probe->asking) {
    probe->asking = true;
    asio::co_spawn(tallisk::async::ui_executor(), ask(probe), asio::detached);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  tallisk::bench::seconds_since_main();
  const tallisk::app::Prepared prepared = tallisk::app::prepare_start();
  const double prepared_ms = tallisk::bench::seconds_since_main() * 1000;
  auto main_window = MainWindow::open(prepared);
  Probe probe{.main_window = main_window.get(),
              .expression = tallisk::bench::probe_expression(tallisk::bench::LOGIN_SELECTOR),
              .prepared_ms = prepared_ms,
              .opened_ms = tallisk::bench::seconds_since_main() * 1000};
  const guint ticks = g_timeout_add(tallisk::bench::PROBE_INTERVAL_MS, on_tick, &probe);
  main_window->run();
  if (!probe.painted) {
    g_source_remove(ticks);
    std::fprintf(stderr, "first_paint_ours: the window closed before the login page was painted\n");
    return 1;
  }
  return 0;
}
