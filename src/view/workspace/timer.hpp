// The workspace timer's reset and start or stop, for tasks running under the workspace page,
// which provides both cells. UI thread only.
#pragma once

namespace tallisk::workspace {

// SigElapsed to 0, then SigTimer to true.
void start_timer();
// SigElapsed to 0, then SigTimer to false: stopping also resets the elapsed seconds.
void stop_timer();

}  // namespace tallisk::workspace
