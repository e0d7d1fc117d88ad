/*
 * Drives a Runtime with manual frames against a FakeDom. The runtime hands over batches through
 * send_batch, which only queues them. flush() repeats rounds of pending tasks, a frame and
 * applying the queue unless held, until a round is quiet. Each applied batch is appended to edits_
 * and confirmed to the runtime with a done message carrying the serial the fake DOM returns.
 * Events become JSON page messages followed by a flush, and a quiet, unheld flush checks the fake
 * DOM's HTML against the runtime's.
 */
#include "platform/ui/testing/test_page.hpp"

#include "platform/async/testing/run_until.hpp"
#include "platform/ui/edits.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallisk::ui::testing {
namespace {

// With automatic frames off, flush() runs each frame itself through run_frame.
RuntimeOptions manual_frames() {
  RuntimeOptions options;
  options.automatic_frames = false;
  return options;
}

// The HTML with each start tag's attributes in name order: an attribute the page adds goes
// after the others, as in a browser, while the tree keeps the order the view wrote them in.
std::string attributes_in_order(const std::string& html) {
  static const std::regex start_tag(
      R"(<([a-z][a-z0-9-]*)((?:\s+[^\s=>"]+(?:="[^"]*")?)*)(\s*/?)>)");
  static const std::regex attribute(R"(\s+[^\s=>"]+(?:="[^"]*")?)");
  std::string out;
  auto last = html.cbegin();
  // Each start tag is rebuilt with its attributes sorted as strings, each keeping its leading
  // whitespace, and text between tags is copied as is. For example, <a href="x" class="y"> becomes
  // <a class="y" href="x">.
  for (std::sregex_iterator tag(html.begin(), html.end(), start_tag), end; tag != end; ++tag) {
    out.append(last, (*tag)[0].first);
    std::vector<std::string> attributes;
    const std::string listed = (*tag)[2].str();
    for (std::sregex_iterator a(listed.begin(), listed.end(), attribute); a != end; ++a)
      attributes.push_back(a->str());
    std::sort(attributes.begin(), attributes.end());
    out += "<" + (*tag)[1].str();
    for (const std::string& a : attributes) out += a;
    out += (*tag)[3].str() + ">";
    last = (*tag)[0].second;
  }
  out.append(last, html.cend());
  return out;
}

}  // namespace

TestPage::TestPage(std::function<Element()> root) : runtime_(std::move(root), manual_frames()) {
  runtime_.connect(*this);
  // Announces the page as loaded, as a real page would, then flushes what that produces.
  runtime_.on_page_message(R"({"t":"ready"})");
  flush();
}

TestPage::~TestPage() { runtime_.disconnect(); }

void TestPage::send_batch(std::string batch_json) { unapplied_.push_back(std::move(batch_json)); }

void TestPage::flush() {
  // A task that never waits would spin forever; a test fails instead.
  for (int round = 0; round < 10000; ++round) {
    async::testing::run_pending();
    runtime_.run_frame();
    bool applied = false;
    while (!held_ && !unapplied_.empty()) {
      apply_first();
      applied = true;
    }
    // A round is quiet when it applied nothing, the runtime is idle, no batch awaits its done
    // message (unless held, where one may wait for apply_held), and the GLib default context has
    // no pending source.
    if (!applied && runtime_.idle() && (held_ || !runtime_.batch_in_flight()) &&
        g_main_context_pending(g_main_context_default()) == FALSE) {
      // Skipped while held, because queued batches leave the fake DOM behind the tree.
      if (!held_ && attributes_in_order(dom_.html()) != attributes_in_order(runtime_.html())) {
        throw std::runtime_error(
            "fake page: the page differs from the tree after the edits\npage: " + dom_.html() +
            "\ntree: " + runtime_.html());
      }
      return;
    }
  }
  throw std::runtime_error("test page: still busy after 10000 rounds");
}

void TestPage::apply_first() {
  std::string batch = std::move(unapplied_.front());
  // Batches are applied oldest first, in the order the runtime sent them.
  unapplied_.erase(unapplied_.begin());
  const PageBatch read = read_batch(batch);
  edits_.insert(edits_.end(), read.edits.begin(), read.edits.end());
  const std::uint64_t serial = dom_.apply_batch(read);
  ++batches_;
  runtime_.on_page_message(nlohmann::json{{"t", "done"}, {"n", serial}}.dump());
}

void TestPage::hold_batches(bool hold) {
  held_ = hold;
  if (!hold) flush();
}

void TestPage::apply_held() {
  if (unapplied_.empty()) throw std::runtime_error("test page: no batch is waiting");
  apply_first();
}

FakeNode& TestPage::find(std::string_view selector) {
  FakeNode* found = dom_.find(selector);
  if (found == nullptr) {
    throw std::runtime_error("test page: nothing matches \"" + std::string(selector) + "\" in " +
                             dom_.html());
  }
  return *found;
}

void TestPage::fire(std::string_view selector, std::string_view event, std::string_view value) {
  if (!send_event(find(selector), event, value)) {
    throw std::runtime_error("test page: no " + std::string(event) + " listener at or above \"" +
                             std::string(selector) + "\"");
  }
}

bool TestPage::send_event(FakeNode& target, std::string_view event, std::string_view value) {
  FakeNode* at = &target;
  // Bubbles from the target through its parents to the first node listening for this event;
  // finding none gives false.
  while (at != nullptr && at->listeners.count(std::string(event)) == 0) {
    at = at->parent;
  }
  if (at == nullptr) {
    return false;
  }
  nlohmann::json message{{"t", "event"}, {"name", event}, {"element", at->id}, {"value", value}};
  // The sequence number is taken for the target, not for the node found by bubbling.
  if (event == "input" || event == "change") message["seq"] = dom_.number_event(target);
  runtime_.on_page_message(message.dump());
  flush();
  return true;
}

void TestPage::click(std::string_view selector) { fire(selector, "click"); }

void TestPage::input(std::string_view selector, std::string_view text) {
  FakeNode& node = find(selector);
  node.value = std::string(text);
  // Typing needs no listener; the page just keeps the text.
  send_event(node, "input", text);
}

void TestPage::change(std::string_view selector, std::string_view value) {
  FakeNode& node = find(selector);
  if (node.tag == "select") {
    bool found = false;
    for (FakeNode* option : node.children) {
      const std::string* v = option->attr("value");
      // Only the first option whose value matches is selected, and every other is cleared: for
      // options a, b, b and value b, only the second is selected.
      option->selected = !found && v != nullptr && *v == value;
      found = found || option->selected;
    }
    if (!found)
      throw std::runtime_error("test page: the select has no option " + std::string(value));
    // For a select the typed value is cleared, leaving the choice to the options' selected flags.
    node.value.reset();
  } else {
    node.value = std::string(value);
  }
  send_event(node, "change", node.current_value());
}

void TestPage::submit(std::string_view selector) { fire(selector, "submit"); }

std::string TestPage::text(std::string_view selector) { return find(selector).text_content(); }

std::string TestPage::value(std::string_view selector) { return find(selector).current_value(); }

std::optional<std::string> TestPage::attr(std::string_view selector, std::string_view name) {
  const std::string* found = find(selector).attr(name);
  return found != nullptr ? std::optional<std::string>(*found) : std::nullopt;
}

std::vector<std::string> TestPage::history() const {
  auto router = runtime_.find_context<RouterContext>();
  // Without a RouterContext in the runtime, the history is empty.
  return router ? router->history.peek() : std::vector<std::string>{};
}

}  // namespace tallisk::ui::testing
