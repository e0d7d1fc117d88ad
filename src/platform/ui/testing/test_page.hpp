// A headless page for unit tests of views: mounts a root component, applies every batch to a
// fake DOM exactly as the patcher would, injects events and reads the result.
//
//   ui::testing::TestPage page(App);
//   page.click("#login");
//   page.input("#name_x", "Ann");
//   EXPECT_THAT(page.html(), HasSubstr("Ann"));
//
// Every flush also checks that the fake DOM equals the runtime's own tree, so each view test
// is a test of the diff as well.
#pragma once

#include "platform/ui/page_connection.hpp"
#include "platform/ui/router.hpp"
#include "platform/ui/runtime.hpp"
#include "platform/ui/testing/fake_dom.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk::ui::testing {

class TestPage final : public PageConnection {
 public:
  // Mounts the root, loads the page and flushes.
  explicit TestPage(std::function<Element()> root);
  ~TestPage() override;

  // Events, each followed by flush(). A missing element throws std::runtime_error, and so does
  // a click or submit that no element listens for.
  void click(std::string_view selector);
  // Types the text into an input or textarea (its value property), then sends "input".
  void input(std::string_view selector, std::string_view text);
  // Sets the value (for a select: chooses the option with that value), then sends "change".
  void change(std::string_view selector, std::string_view value);
  void submit(std::string_view selector);
  // Sends the event from that element, bubbling to the nearest element that listens for it.
  void fire(std::string_view selector, std::string_view event, std::string_view value = {});

  // Runs pending UI-thread work (tasks, timers that are due) and frames until all is quiet.
  void flush();

  // While held, the batches wait for apply_held() instead of flush(): a page that is slow to
  // apply them while the user goes on typing. Letting go flushes.
  void hold_batches(bool hold);
  // Applies the oldest waiting batch and confirms it.
  void apply_held();

  std::string html() const { return dom_.html(); }
  bool exists(std::string_view selector) { return dom_.find(selector) != nullptr; }
  std::size_t count(std::string_view selector) { return dom_.find_all(selector).size(); }
  std::string text(std::string_view selector);
  // The value property (what the user typed or chose) of an input, textarea or select.
  std::string value(std::string_view selector);
  std::optional<std::string> attr(std::string_view selector, std::string_view name);

  // The router's history, empty without a router.
  std::vector<std::string> history() const;
  // The edits applied since the last clear_edits().
  const std::vector<Edit>& edits() const { return edits_; }
  void clear_edits() { edits_.clear(); }
  std::size_t batches() const { return batches_; }

  Runtime& runtime() { return runtime_; }
  FakeDom& dom() { return dom_; }
  FakeNode& find(std::string_view selector);

  void send_batch(std::string batch_json) override;

 private:
  bool send_event(FakeNode& target, std::string_view event, std::string_view value);
  void apply_first();

  Runtime runtime_;
  FakeDom dom_;
  std::vector<std::string> unapplied_;
  std::vector<Edit> edits_;
  std::size_t batches_ = 0;
  bool held_ = false;
};

}  // namespace tallisk::ui::testing
