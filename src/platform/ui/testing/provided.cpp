/*
 * Gives a test a component instance of its own that is current while the object lives, and puts
 * the previous current back when it is destroyed. set() keeps one value per type in that instance,
 * the latest replacing any earlier one. around() wraps a root so that, on its first render only,
 * the rendering instance copies the contexts of this instance and of each parent, skipping any
 * type it already holds, so the nearest value of each type wins.
 */
#include "platform/ui/testing/provided.hpp"

#include "platform/ui/detail/instance.hpp"

#include <algorithm>
#include <utility>

namespace tallisk::ui::testing {
namespace {

using Contexts = std::vector<std::pair<std::type_index, std::shared_ptr<void>>>;

struct Given {
  bool given = false;
};

}  // namespace

// saved_ is captured before current() is replaced, so the destructor restores whatever was
// current, an enclosing Provided included.
Provided::Provided() : instance_(std::make_shared<detail::Instance>()), saved_(detail::current()) {
  instance_->self = instance_;
  // Nested in another one, it sees what that one provides too.
  instance_->parent = saved_.component;
  detail::current() = detail::Current{instance_.get(), nullptr, false};
}

Provided::~Provided() {
  instance_->mounted = false;
  instance_->scope.reset();
  detail::current() = saved_;
}

void Provided::set(std::type_index type, std::shared_ptr<void> value) {
  Contexts& contexts = instance_->contexts;
  // Erasing first keeps a single entry per type.
  std::erase_if(contexts, [&](const auto& entry) { return entry.first == type; });
  contexts.emplace_back(type, std::move(value));
}

std::function<Element()> Provided::around(std::function<Element()> root) const {
  std::shared_ptr<detail::Instance> outer = instance_;
  return [outer, root = std::move(root)] {
    auto& hook = detail::use_hook<Given>("Provided::around", [] { return Given{}; });
    if (!hook.given) {
      hook.given = true;
      // Copied from every Provided it is nested in, the nearest first, as a lookup would go.
      Contexts& own = detail::rendering_instance("Provided::around").contexts;
      for (const detail::Instance* at = outer.get(); at != nullptr; at = at->parent) {
        for (const auto& entry : at->contexts) {
          if (std::ranges::none_of(own,
                                   [&](const auto& mine) { return mine.first == entry.first; })) {
            own.push_back(entry);
          }
        }
      }
    }
    return component(root);
  };
}

Owner Provided::owner() const {
  detail::CurrentGuard guard(instance_.get(), nullptr, false);
  return Owner::current();
}

}  // namespace tallisk::ui::testing
