// Scheduling contract of the runtime, all on the UI thread:
// - A signal write marks its reading components dirty and its reading effects due; the first
//   mark since the last frame asks for a frame, at most one per frame interval.
// - A frame re-renders the dirty components by depth, parents first, so a child that the
//   parent's render removed never renders again, and one it re-rendered is not rendered twice.
// - The frame's edits join the pending batch. One batch is in flight at a time: the pending
//   one goes out only once the page has confirmed the last, so edits made meanwhile fold
//   into it. A batch leaves right after a frame's renders, so it answers every event handled
//   before it, and says so with the last event's number.
// - Then the due effects run, in the order they became due. What they write renders in the
//   next frame.
// - Tasks and event handlers run between frames, as the GLib loop dispatches them, with their
//   component current; what they write renders in the next frame.
#include "platform/ui/runtime.hpp"

#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <unordered_set>

namespace tallisk::ui {

Runtime::Runtime(std::function<Element()> root, RuntimeOptions options)
    : options_(options), tree_(*this) {
  tree_.set_sink(discard_);
  tree_.mount(component(std::move(root)));
}

Runtime::~Runtime() { cancel_frame(); }

void Runtime::connect(PageConnection& page) {
  disconnect();
  page_ = &page;
}

// Until the page says it is ready, renders keep the tree up to date and write no edits.
void Runtime::disconnect() {
  page_ = nullptr;
  page_lost();
}

void Runtime::page_lost() {
  page_ready_ = false;
  in_flight_.reset();
  pending_.clear();
  tree_.set_sink(discard_);
}

void Runtime::on_page_message(std::string_view text) {
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object() || !message.contains("t") || !message["t"].is_string()) {
    log::err("ui: unreadable page message: {}", text::escape_controls(text));
    return;
  }
  const std::string& kind = message["t"].get_ref<const std::string&>();
  if (kind == "ready") {
    page_ready_ = true;
    seen_event_ = 0;
    send_whole_tree();
  } else if (kind == "done") {
    if (in_flight_ && message.value("n", std::uint64_t{0}) == *in_flight_) {
      in_flight_.reset();
      if (!pending_.empty()) {
        request_frame();
      }
    }
  } else if (kind == "error") {
    log::err("ui: the page failed to apply batch {}: {}", message.value("n", std::uint64_t{0}),
             text::escape_controls(message.value("message", std::string())));
    send_whole_tree();
  } else if (kind == "event") {
    Event event;
    event.name = message.value("name", std::string());
    event.element = message.value("element", std::uint32_t{0});
    if (auto value = message.find("value"); value != message.end() && value->is_string()) {
      event.value = value->get<std::string>();
    }
    // Seen before it is handled: the renders it causes answer it.
    if (auto seq = message.find("seq"); seq != message.end() && seq->is_number_unsigned()) {
      seen_event_ = seq->get<std::uint64_t>();
    }
    dispatch(event);
  } else {
    log::err("ui: unknown page message: {}", text::escape_controls(text));
  }
}

void Runtime::dispatch(const Event& event) {
  detail::Instance* owner = nullptr;
  const Listener* listener = tree_.find_listener(event.element, event.name, &owner);
  if (listener == nullptr) {
    // An element removed by a batch the page has not applied yet.
    return;
  }
  Handler handler = listener->handler;
  std::shared_ptr<detail::Subscriber> keep = owner != nullptr ? owner->self.lock() : nullptr;
  detail::CurrentGuard guard(owner, nullptr, false);
  try {
    handler(event);
  } catch (const std::exception& failure) {
    log::err("ui: the {} handler failed: {}", text::escape_controls(event.name),
             text::escape_controls(failure.what()));
  }
}

void Runtime::run_frame() {
  cancel_frame();
  last_frame_ = std::chrono::steady_clock::now();

  std::vector<std::shared_ptr<detail::Instance>> dirty;
  dirty.reserve(dirty_.size());
  for (auto& weak : dirty_) {
    if (auto instance = weak.lock()) {
      dirty.push_back(std::move(instance));
    }
  }
  dirty_.clear();
  std::stable_sort(dirty.begin(), dirty.end(),
                   [](const auto& a, const auto& b) { return a->depth < b->depth; });
  for (const auto& instance : dirty) {
    if (instance->mounted && instance->dirty) {
      tree_.rerender(*instance);
    }
  }

  send_pending();

  std::vector<std::weak_ptr<detail::Effect>> due;
  due.swap(effects_);
  std::unordered_set<detail::Effect*> ran;
  for (auto& weak : due) {
    auto effect = weak.lock();
    if (!effect || !ran.insert(effect.get()).second) {
      continue;
    }
    try {
      effect->run();
    } catch (const std::exception& failure) {
      log::err("ui: an effect failed: {}", text::escape_controls(failure.what()));
    }
  }
}

bool Runtime::idle() const { return dirty_.empty() && effects_.empty(); }

Owner Runtime::root() const {
  const detail::MNode& main = tree_.root();
  if (main.children.empty() || !main.children.front()->instance) return {};
  detail::CurrentGuard guard(main.children.front()->instance.get(), nullptr, false);
  return Owner::current();
}

void Runtime::instance_dirty(detail::Instance& instance) {
  if (instance.dirty) {
    return;
  }
  instance.dirty = true;
  dirty_.push_back(std::static_pointer_cast<detail::Instance>(instance.self.lock()));
  request_frame();
}

void Runtime::effect_due(std::weak_ptr<detail::Effect> effect) {
  effects_.push_back(std::move(effect));
  request_frame();
}

int Runtime::on_frame_timer(void* self) {
  auto* runtime = static_cast<Runtime*>(self);
  runtime->frame_source_ = 0;
  runtime->run_frame();
  return G_SOURCE_REMOVE;
}

void Runtime::request_frame() {
  if (!options_.automatic_frames || frame_source_ != 0) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const auto due = last_frame_ + options_.frame_interval;
  const auto wait = due > now ? std::chrono::ceil<std::chrono::milliseconds>(due - now)
                              : std::chrono::milliseconds(0);
  frame_source_ = g_timeout_add(static_cast<guint>(wait.count()), &Runtime::on_frame_timer, this);
}

void Runtime::cancel_frame() {
  if (frame_source_ != 0) {
    g_source_remove(frame_source_);
    frame_source_ = 0;
  }
}

void Runtime::send_whole_tree() {
  pending_.clear();
  in_flight_.reset();
  tree_.set_sink(pending_);
  tree_.replay(pending_);
  send_pending();
}

void Runtime::send_pending() {
  if (page_ == nullptr || !page_ready_ || in_flight_ || pending_.empty()) {
    return;
  }
  const std::uint64_t serial = next_serial_++;
  // Marked before sending: the page may confirm from inside send_batch.
  in_flight_ = serial;
  page_->send_batch(pending_.take(serial, seen_event_));
}

}  // namespace tallisk::ui
