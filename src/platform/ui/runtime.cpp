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

#include <fmt/format.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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

namespace {

// Reads the members of one page message by their types. The first member that is missing, of
// another type or out of range is kept as the reason to drop the whole message; later reads
// then give placeholders that nothing uses.
class MemberReader {
 public:
  explicit MemberReader(const nlohmann::json& message) : message_(message) {}

  std::string text(const char* name) {
    const nlohmann::json* member = find(name);
    if (member == nullptr) return {};
    if (!member->is_string()) {
      refuse(name, "is not a text");
      return {};
    }
    return member->get<std::string>();
  }

  std::uint64_t whole(const char* name, std::uint64_t max) {
    const nlohmann::json* member = find(name);
    return member == nullptr ? 0 : whole_number(name, *member, max);
  }

  // Absent is fine; present, it must be a whole number up to `max`.
  std::optional<std::uint64_t> optional_whole(const char* name, std::uint64_t max) {
    const auto member = message_.find(name);
    if (member == message_.end()) return std::nullopt;
    return whole_number(name, *member, max);
  }

  // Writes the one line that drops the message, if a member was refused.
  bool dropped(std::string_view kind, std::string_view text) const {
    if (fault_.empty()) return false;
    log::err("ui: dropped a page \"{}\" message: {}: {}", kind, fault_,
             text::escape_controls(text));
    return true;
  }

 private:
  const nlohmann::json* find(const char* name) {
    const auto member = message_.find(name);
    if (member == message_.end()) {
      refuse(name, "is missing");
      return nullptr;
    }
    return &*member;
  }

  std::uint64_t whole_number(const char* name, const nlohmann::json& member, std::uint64_t max) {
    if (!member.is_number()) {
      refuse(name, "is not a number");
      return 0;
    }
    if (const std::optional<std::uint64_t> number = whole_value(member); number && *number <= max) {
      return *number;
    }
    refuse(name, fmt::format("is not an integer from 0 to {}", max));
    return 0;
  }

  // A JSON number is read by its value: -0 reads as a signed integer, and 1.0, 1e2 or numbers
  // past 64 bits as floating point.
  static std::optional<std::uint64_t> whole_value(const nlohmann::json& number) {
    if (number.is_number_unsigned()) return number.get<std::uint64_t>();
    if (number.is_number_integer()) {
      return number.get<std::int64_t>() == 0 ? std::optional<std::uint64_t>(0) : std::nullopt;
    }
    const double value = number.get<double>();
    // 2^64 exactly, the first double past the largest 64-bit integer.
    constexpr double past_u64 = 18446744073709551616.0;
    if (value < 0 || value >= past_u64 || value != std::floor(value)) return std::nullopt;
    return static_cast<std::uint64_t>(value);
  }

  void refuse(const char* name, std::string_view why) {
    if (fault_.empty()) fault_ = fmt::format("\"{}\" {}", name, why);
  }

  const nlohmann::json& message_;
  std::string fault_;
};

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();

}  // namespace

void Runtime::on_page_message(std::string_view text) {
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object() || !message.contains("t") || !message["t"].is_string()) {
    log::err("ui: unreadable page message: {}", text::escape_controls(text));
    return;
  }
  const std::string& kind = message["t"].get_ref<const std::string&>();
  MemberReader read(message);
  if (kind == "ready") {
    page_ready_ = true;
    seen_event_ = 0;
    send_whole_tree();
  } else if (kind == "done") {
    const std::uint64_t serial = read.whole("n", u64_max);
    if (read.dropped(kind, text)) return;
    if (in_flight_ && serial == *in_flight_) {
      in_flight_.reset();
      if (!pending_.empty()) {
        request_frame();
      }
    }
  } else if (kind == "error") {
    const std::uint64_t serial = read.whole("n", u64_max);
    const std::string failure = read.text("message");
    if (read.dropped(kind, text)) return;
    log::err("ui: the page failed to apply batch {}: {}", serial, text::escape_controls(failure));
    send_whole_tree();
  } else if (kind == "event") {
    Event event;
    event.name = read.text("name");
    event.element = static_cast<std::uint32_t>(read.whole("element", u32_max));
    event.value = read.text("value");
    const std::optional<std::uint64_t> seq = read.optional_whole("seq", u64_max);
    if (read.dropped(kind, text)) return;
    // Seen before it is handled: the renders it causes answer it.
    if (seq) {
      seen_event_ = *seq;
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
