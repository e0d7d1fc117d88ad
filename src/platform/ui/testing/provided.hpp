// What a test provides as context in place of the root view: its fakes of the program's parts.
// While a Provided lives it is the current component of code the test runs outside any page (a
// call, an async::Scope task, block_on), and around() puts its values above a page under test:
//
//   ui::testing::Provided fakes;
//   fakes.provide<window::ScriptHost*>(&host);
//   notify("info", "x");                       // reaches host
//   ui::testing::TestPage page(fakes.around(App));
//
// Declare it before the page and the code under test, so it outlives them.
#pragma once

#include "platform/ui/context.hpp"
#include "platform/ui/detail/instance.hpp"
#include "platform/ui/node.hpp"

#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>

namespace tallisk::ui::testing {

class Provided {
 public:
  Provided();
  ~Provided();
  Provided(const Provided&) = delete;
  Provided& operator=(const Provided&) = delete;

  // Replaces the value of that type, if one was provided; pages made afterwards see the new one.
  template <class T>
  Provided& provide(T value) {
    set(std::type_index(typeid(T)), std::make_shared<T>(std::move(value)));
    return *this;
  }

  // The root with these values provided above it (nearer ones, such as the root view's, win).
  std::function<Element()> around(std::function<Element()> root) const;

  Owner owner() const;

 private:
  void set(std::type_index type, std::shared_ptr<void> value);

  std::shared_ptr<detail::Instance> instance_;
  detail::Current saved_;
};

}  // namespace tallisk::ui::testing
