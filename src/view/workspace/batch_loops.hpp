// The three batch loops the toolbar's toggles start: each takes one row at a time through the
// marking service until no row is left for it or a stop is asked for. UI thread; they belong
// to the toolbar, so leaving the page drops them at the await where they stand.
#pragma once

#include "model/records.hpp"
#include "model/signals.hpp"
#include "platform/ui/signal.hpp"
#include "view/workspace/batch_frame.hpp"
#include "view/workspace/workspace_cells.hpp"

#include <asio/awaitable.hpp>

namespace tallisk::workspace {

// Sends each document the service lacks, then asks whether it arrived.
asio::awaitable<void> upload_task(EntriesCell entries, ProgressCell progress,
                                  LoopFlags<SigToolUpload, SigToolCancelUpload> flags);
// Asks the service for the student's name of each uploaded submission.
asio::awaitable<void> identify_task(EntriesCell entries, ProgressCell progress,
                                    LoopFlags<SigToolIdentify, SigToolCancelIdentify> flags);
// Has each named submission marked, waits for the marking and stores its parsed feedback.
asio::awaitable<void> mark_task(EntriesCell entries, ProgressCell progress,
                                LoopFlags<SigToolMark, SigToolCancelMark> flags);

}  // namespace tallisk::workspace
