// Quitting while the workspace shows a project whose reference is saved: the page asks first,
// as Back does ("Want to quit? You will lose any unsaved progress."), and only a confirmation
// ends the program. UI thread only.
#pragma once

#include "model/signals.hpp"
#include "platform/ui/context.hpp"
#include "platform/ui/signal.hpp"

#include <functional>
#include <memory>

namespace tallisk::workspace {

// How the program ends: the app closes its window. Provided as context by the root view.
struct EndProgram {
  std::function<void()> end;
};

enum class QuitStep {
  quit_now,     // nothing to lose, or no page that could ask
  ask,          // show the question
  keep_asking,  // the question is out and unanswered: a second one would only replace it
};

// A page that cannot show the question (its document is not loaded, its process ended) must not
// keep the user in a window that will not close: then it quits at once.
QuitStep next_quit_step(bool ref_saved, bool page_can_ask, bool asking);

// What the workspace page provides, for the app to ask when the user wants the window gone.
struct QuitQuestion {
  ui::Owner page;
  ui::Signal<SigRefSaved> ref_saved;
  // The question's run is out and neither answer has come, nor has its run ended.
  std::shared_ptr<bool> asking = std::make_shared<bool>(false);
};

// The close request as the workspace answers it: true quits now; false keeps the window, with
// the question shown by a task of the page (once, however often it is asked meanwhile).
bool close_now(const QuitQuestion& question, bool page_can_ask);

// The answers, as the page's message methods run them: a confirmation ends the program, a
// cancellation changes nothing but lets the next request ask again.
void quit_confirmed(const QuitQuestion& question);
void quit_cancelled(const QuitQuestion& question);

}  // namespace tallisk::workspace
