// Any text a page script could send on the view runtime's channel (window.__tallisk_send), to a
// runtime whose first batch is in flight. Whatever the text, the runtime prints at most one line
// for it, with no control character of the page's; a message it drops changes nothing; and it
// still answers the page afterwards: the batch in flight is confirmed by its "done", the next
// render goes out and is confirmed, and a click and an input reach their handlers.
#include "check.hpp"

#include "platform/log/log.hpp"
#include "platform/text/utf8.hpp"
#include "platform/ui/runtime.hpp"
#include "platform/ui/signal.hpp"
#include "platform/ui/testing/fake_dom.hpp"
#include "platform/ui/ui.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallisk {
namespace {

using fuzz::check;
using namespace ui;

class RecordingPage final : public PageConnection {
 public:
  void send_batch(std::string batch_json) override { batches.push_back(std::move(batch_json)); }
  std::vector<std::string> batches;
};

struct Handled {
  int clicks = 0;
  std::vector<std::string> inputs;
};

Element Page(Handled& handled, const Signal<int>& shown) {
  return div(input().id("field").on_input(
                 [&handled](const std::string& value) { handled.inputs.push_back(value); }),
             button("go").id("go").on_click([&handled] { ++handled.clicks; }),
             p(std::to_string(shown.read())));
}

// One line at most, ending the text, with no control character but that line end.
void check_printed(const std::string& err) {
  const auto line_ends = std::count(err.begin(), err.end(), '\n');
  check(line_ends <= 1 && (err.empty() || err.back() == '\n'), "more than one line printed");
  check(text::is_valid_utf8(err), "a line that is not UTF-8");
  const std::string_view line = std::string_view(err).substr(0, err.empty() ? 0 : err.size() - 1);
  for (std::size_t pos = 0; pos < line.size();) {
    const char32_t cp = text::next_code_point(line, pos);
    check(cp >= 0x20 && (cp < 0x7f || cp > 0x9f), "a control character printed");
  }
}

void confirm(Runtime& runtime, testing::FakeDom& dom, const std::string& batch) {
  const std::uint64_t serial = dom.apply_batch(batch);
  runtime.on_page_message(nlohmann::json{{"t", "done"}, {"n", serial}}.dump());
}

void send_event(Runtime& runtime, testing::FakeDom& dom, const char* selector, const char* name,
                const std::string& value) {
  testing::FakeNode* element = dom.find(selector);
  check(element != nullptr, "an element is gone from the page");
  nlohmann::json event{{"t", "event"}, {"name", name}, {"element", element->id}, {"value", value}};
  if (std::string_view(name) == "input") event["seq"] = dom.number_event(*element);
  runtime.on_page_message(event.dump());
}

void check_text(std::string_view text) {
  log::LogCapture log;
  Handled handled;
  Signal<int> shown(0);
  RuntimeOptions options;
  options.automatic_frames = false;
  Runtime runtime([&handled, shown] { return Page(handled, shown); }, options);
  RecordingPage page;
  runtime.connect(page);
  runtime.on_page_message(R"({"t":"ready"})");
  check(page.batches.size() == 1 && runtime.batch_in_flight(), "the first batch is not in flight");

  runtime.on_page_message(text);
  const std::string printed = log.err();
  check_printed(printed);
  check(log.out().empty(), "a page message printed to standard output");
  check(page.batches.size() <= 2, "one message sent more than one batch");
  // A line is a dropped message, but for a batch the page failed to apply, which goes again.
  if (!printed.empty() && !printed.starts_with("ui: the page failed to apply batch ")) {
    check(runtime.batch_in_flight() && page.batches.size() == 1,
          "a dropped message changed the batches");
    check(handled.clicks == 0 && handled.inputs.empty(), "a dropped message reached a handler");
  }

  // The page applies the last batch it got (a whole tree when the text asked for one again).
  testing::FakeDom dom;
  if (runtime.batch_in_flight()) {
    confirm(runtime, dom, page.batches.back());
    check(!runtime.batch_in_flight(), "the batch in flight is not confirmed by its done");
  } else {
    dom.apply_batch(page.batches.back());
  }

  shown.set(shown.peek() + 1);
  runtime.run_frame();
  check(runtime.batch_in_flight(), "a render did not reach the page");
  confirm(runtime, dom, page.batches.back());
  check(!runtime.batch_in_flight(), "the next batch is not confirmed by its done");
  check(dom.html() == runtime.html(), "the page does not show the runtime's tree");

  const int clicks = handled.clicks;
  send_event(runtime, dom, "#go", "click", "");
  check(handled.clicks == clicks + 1, "a click did not reach its handler");
  send_event(runtime, dom, "#field", "input", "typed");
  check(!handled.inputs.empty() && handled.inputs.back() == "typed",
        "an input did not reach its handler");
  check(log.err() == printed, "a well-typed message printed a line");
}

}  // namespace
}  // namespace tallisk

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tallisk::check_text(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
