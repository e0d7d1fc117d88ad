// The view runtime: owns the mounted tree of one page, coalesces renders into batches of DOM
// edits for the page and routes the page's events to their handlers.
//
// Page -> program messages (one JSON text each, through __tallisk_send):
//   {"t":"ready"}                                   the page (re)loaded: send the whole tree
//   {"t":"done","n":7}                              batch 7 has been applied
//   {"t":"error","n":7,"message":"..."}             batch 7 failed: send the whole tree again
//   {"t":"event","name":"input","element":12,"value":"Ann","seq":5}
// A message that is not such an object, of another kind, or with a member missing, of another
// type or out of range is dropped with one line on standard error. "seq" may be left out.
// Input and change events are numbered by the page in the order it sends them. Each batch
// carries the number of the last one handled before its renders, so the page can tell a batch
// that answers older typing from one that answers the field as it is now.
#pragma once

#include "platform/ui/context.hpp"
#include "platform/ui/detail/tree.hpp"
#include "platform/ui/edits.hpp"
#include "platform/ui/node.hpp"
#include "platform/ui/page_connection.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace tallisk::ui {

struct RuntimeOptions {
  // Frames come from a GLib timer on the default main context; tests call run_frame() instead.
  bool automatic_frames = true;
  std::chrono::milliseconds frame_interval{16};
};

// UI thread only: create, use and destroy it there.
class Runtime final : private detail::Host {
 public:
  // Builds the root component at once; its edits reach the page when the page says it is ready.
  explicit Runtime(std::function<Element()> root, RuntimeOptions options = {});
  ~Runtime() override;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The connection must outlive the runtime or be disconnected first.
  void connect(PageConnection& page);
  void disconnect();
  // The page went away without a word (its process ended): what it held is gone, no batch
  // waits for its "done", and nothing is sent until a page says it is ready.
  void page_lost();
  void on_page_message(std::string_view text);

  // Calls the handler of the event's element, with the element's component current.
  void dispatch(const Event& event);

  // One frame: dirty components re-render (parents first), the batch goes to the page unless
  // one is in flight, then due effects run.
  void run_frame();
  // Nothing to render and no effect due.
  bool idle() const;
  bool batch_in_flight() const { return in_flight_.has_value(); }

  // The mounted tree as HTML: what the page shows once every batch is applied.
  std::string html() const { return tree_.html(); }
  const detail::MNode& tree() const { return tree_.root(); }

  // The root component.
  Owner root() const;

  // A context provided anywhere in the mounted tree: what the page shown provides (the program
  // asks it; tests read it).
  template <class T>
  std::optional<T> find_context() const {
    const std::shared_ptr<void>* found = tree_.find_context(std::type_index(typeid(T)));
    if (found == nullptr) {
      return std::nullopt;
    }
    return *static_cast<const T*>(found->get());
  }

 private:
  void instance_dirty(detail::Instance& instance) override;
  void effect_due(std::weak_ptr<detail::Effect> effect) override;
  void request_frame();
  void cancel_frame();
  void send_whole_tree();
  void send_pending();
  static int on_frame_timer(void* self);

  RuntimeOptions options_;
  NullSink discard_;
  BatchSink pending_;
  PageConnection* page_ = nullptr;
  bool page_ready_ = false;
  std::uint64_t next_serial_ = 1;
  std::optional<std::uint64_t> in_flight_;
  // The last input or change event the page sent that reached us; numbered anew by each page.
  std::uint64_t seen_event_ = 0;
  std::vector<std::weak_ptr<detail::Instance>> dirty_;
  std::vector<std::weak_ptr<detail::Effect>> effects_;
  unsigned frame_source_ = 0;
  std::chrono::steady_clock::time_point last_frame_{};
  // Last, so it goes first: the instances end while the rest still exists.
  detail::Tree tree_;
};

}  // namespace tallisk::ui
