// The mounted side of the view: component instances with their hooks, contexts and tasks, the
// mounted node tree, and what is current on the UI thread (the component, the reader).
#pragma once

#include "platform/async/scope.hpp"
#include "platform/ui/node.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace tallisk::ui::detail {

// Something that reads signals and must hear of their writes: a component or an effect. The
// generation grows with every run, so reads of an earlier run no longer count.
struct Subscriber {
  virtual ~Subscriber() = default;
  virtual void notify() = 0;
  std::uint64_t generation = 0;
  std::weak_ptr<Subscriber> self;
};

struct Effect : Subscriber {
  virtual void run() = 0;
};

struct Instance;

// What the tree reports to its runtime.
class Host {
 public:
  virtual ~Host() = default;
  virtual void instance_dirty(Instance& instance) = 0;
  virtual void effect_due(std::weak_ptr<Effect> effect) = 0;
};

struct HookBase {
  virtual ~HookBase() = default;
};

template <class T>
struct Hook final : HookBase {
  explicit Hook(T v) : value(std::move(v)) {}
  T value;
};

struct MNode {
  Node::Kind kind = Node::Kind::fragment;
  MNode* parent = nullptr;
  Instance* owner = nullptr;  // the component whose render made this node
  std::uint32_t id = 0;       // elements and texts
  const char* tag = nullptr;
  std::string key;
  std::string text;
  std::vector<Attribute> attrs;
  std::vector<Listener> listeners;
  std::vector<std::unique_ptr<MNode>> children;
  std::shared_ptr<Instance> instance;  // components
};

struct Instance final : Subscriber {
  Host* host = nullptr;
  Instance* parent = nullptr;
  MNode* node = nullptr;  // the component node that holds this instance
  int depth = 0;
  std::shared_ptr<const ComponentDef> def;
  std::vector<std::unique_ptr<HookBase>> hooks;
  std::size_t cursor = 0;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> contexts;
  std::unique_ptr<MNode> root;  // the last render's output
  std::unique_ptr<async::Scope> scope;
  bool mounted = true;
  bool dirty = false;

  void notify() override;
  // The scope of the component's tasks, made on first use; its tasks run with this component
  // current, so they can look up context and navigate.
  async::Scope& tasks();
  const std::shared_ptr<void>* find_context(std::type_index type) const;
};

// What is current on this thread. Set around each render, effect run, event handler and
// resumption of a component's task.
struct Current {
  Instance* component = nullptr;
  Subscriber* reader = nullptr;
  bool rendering = false;
};
Current& current();

class CurrentGuard {
 public:
  CurrentGuard(Instance* component, Subscriber* reader, bool rendering) : saved_(current()) {
    current() = Current{component, reader, rendering};
  }
  ~CurrentGuard() { current() = saved_; }
  CurrentGuard(const CurrentGuard&) = delete;
  CurrentGuard& operator=(const CurrentGuard&) = delete;

 private:
  Current saved_;
};

// The component being rendered; a fatal stop naming `what` outside a render.
Instance& rendering_instance(const char* what);
// The component current for render, handler, effect or task; a fatal stop naming `what` if none.
Instance& current_instance(const char* what);

[[noreturn]] void hook_order_changed(const char* what);

// The hook at the current call position: made by make() on the first render.
template <class T, class Make>
T& use_hook(const char* what, Make&& make) {
  Instance& instance = rendering_instance(what);
  if (instance.cursor == instance.hooks.size()) {
    instance.hooks.push_back(std::make_unique<Hook<T>>(make()));
  }
  auto* hook = dynamic_cast<Hook<T>*>(instance.hooks[instance.cursor++].get());
  if (hook == nullptr) {
    hook_order_changed(what);
  }
  return hook->value;
}

}  // namespace tallisk::ui::detail
