/*
 * Signals record who reads them and notify those readers on a write; effects are readers tied to a
 * component instance. Each recorded read holds the reader's generation at that time, so a reader
 * that has run again ignores notifications for its older reads. A notified effect is queued on its
 * instance's host while the instance is mounted, and later runs with that component current.
 * use_effect creates the effect once for its hook slot and queues its first run.
 */
#include "platform/ui/context.hpp"
#include "platform/ui/effect.hpp"
#include "platform/ui/signal.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tallisk::ui {
namespace detail {

// Skips when no reader is current, and when the last entry is already this reader in its current
// generation. Once the list reaches prune_at_, dead or stale entries are dropped and the next
// prune point becomes max(64, twice the remainder): 50 left gives 100.
void SignalCore::track() {
  Subscriber* reader = current().reader;
  if (reader == nullptr) {
    return;
  }
  if (!readers_.empty() && readers_.back().raw == reader &&
      readers_.back().generation == reader->generation) {
    return;
  }
  if (readers_.size() >= prune_at_) {
    std::erase_if(readers_, [](const Reader& r) {
      auto alive = r.who.lock();
      return !alive || alive->generation != r.generation;
    });
    prune_at_ = std::max<std::size_t>(64, readers_.size() * 2);
  }
  readers_.push_back({reader->self, reader, reader->generation});
}

// The list is swapped out first, so a reader that reads again while notified registers anew; each
// registration is notified at most once per write.
void SignalCore::notify_readers() {
  std::vector<Reader> readers;
  readers.swap(readers_);
  for (const Reader& r : readers) {
    if (auto alive = r.who.lock(); alive && alive->generation == r.generation) {
      alive->notify();
    }
  }
}

void missing_context(const std::type_info& type) {
  if (current().component == nullptr) {
    fatal(fmt::format("ui: the context {} was looked up outside a component", type_name(type)));
  }
  fatal(fmt::format("ui: no context of type {} is provided above this component", type_name(type)));
}

namespace {

class EffectOf final : public Effect {
 public:
  EffectOf(std::function<void()> body, Instance& owner) : body_(std::move(body)), owner_(owner) {}

  void notify() override {
    if (owner_.mounted) {
      owner_.host->effect_due(std::static_pointer_cast<Effect>(self.lock()));
    }
  }

  // Bumping generation makes the reads of the last run stale before the body reads again.
  void run() override {
    if (!owner_.mounted) {
      return;
    }
    ++generation;
    CurrentGuard guard(&owner_, this, false);
    body_();
  }

 private:
  std::function<void()> body_;
  Instance& owner_;
};

}  // namespace
}  // namespace detail

void use_effect(std::function<void()> effect) {
  detail::use_hook<std::shared_ptr<detail::EffectOf>>("use_effect", [&] {
    detail::Instance& owner = detail::rendering_instance("use_effect");
    auto made = std::make_shared<detail::EffectOf>(std::move(effect), owner);
    // self must be set before notify, which locks it to queue this effect.
    made->self = made;
    // Its first run comes after this render has been sent.
    made->notify();
    return made;
  });
}

}  // namespace tallisk::ui
