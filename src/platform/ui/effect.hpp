// Effects: code that runs after the render is sent to the page, and again after every write of
// a signal it read in its latest run.
#pragma once

#include <functional>

namespace tallisk::ui {

// Registered on the first render; the closure of that render is kept for the component's life.
// It runs with the component current, so it may look up context and spawn tasks.
void use_effect(std::function<void()> effect);

}  // namespace tallisk::ui
