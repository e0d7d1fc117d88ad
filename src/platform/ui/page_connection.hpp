// How the runtime reaches the page: the window glue evaluates __tallisk_apply(<batch_json>)
// there. Called on the UI thread.
#pragma once

#include <string>

namespace tallisk::ui {

class PageConnection {
 public:
  virtual ~PageConnection() = default;
  virtual void send_batch(std::string batch_json) = 0;
};

}  // namespace tallisk::ui
