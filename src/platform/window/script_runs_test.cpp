/*
 * Exercises ScriptRuns with its ScriptRun handles. Values must reach only their own run, and
 * released or ended runs must drop later messages. A handle outliving its table must end cleanly,
 * malformed messages must be refused, and wrap must give the expected text.
 */
#include "platform/window/script_runs.hpp"

#include "platform/async/scope.hpp"
#include "platform/async/testing/run_until.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tallisk::window {
namespace {

using nlohmann::json;

// The value is spliced in as raw JSON text, so a string value must carry its own quotes.
std::string message(std::uint64_t run, const std::string& value) {
  return R"({"run":)" + std::to_string(run) + R"(,"value":)" + value + "}";
}

// Reads a run until its channel ends, as the bridge listener does.
struct Reader {
  std::vector<json> values;
  bool ended = false;
};

// Loops until next() gives no value, which comes only after the channel has ended and its earlier
// values were read.
asio::awaitable<void> read_all(ScriptRun& run, Reader& reader) {
  while (std::optional<json> value = co_await run.next()) reader.values.push_back(*value);
  reader.ended = true;
}

TEST(ScriptRuns, EachRunGetsOnlyItsOwnValues) {
  ScriptRuns runs;
  auto first = runs.open();
  auto second = runs.open();
  EXPECT_NE(first.id, second.id);
  EXPECT_TRUE(runs.deliver(message(second.id, R"("b1")")));
  EXPECT_TRUE(runs.deliver(message(first.id, R"({"x":1})")));
  EXPECT_TRUE(runs.deliver(message(second.id, "2")));
  // The channels are ended before anyone reads, showing that values already sent are still read
  // first.
  runs.end_all();

  Reader a, b;
  async::Scope scope;
  scope.spawn(read_all(first.run, a));
  scope.spawn(read_all(second.run, b));
  ASSERT_TRUE(async::testing::run_until([&] { return a.ended && b.ended; }));
  EXPECT_EQ(a.values, (std::vector<json>{json{{"x", 1}}}));
  EXPECT_EQ(b.values, (std::vector<json>{"b1", 2}));
}

TEST(ScriptRuns, AValueSentAfterTheRunWasReleasedReachesNoOne) {
  ScriptRuns runs;
  std::uint64_t id = 0;
  {
    // Leaving this scope destroys the ScriptRun, whose release erases its id from the table.
    auto opened = runs.open();
    id = opened.id;
    EXPECT_EQ(runs.open_count(), 1u);
  }
  EXPECT_EQ(runs.open_count(), 0u);
  EXPECT_FALSE(runs.deliver(message(id, "1")));
  // A fresh run never takes the old id.
  auto next = runs.open();
  EXPECT_NE(next.id, id);
  EXPECT_FALSE(runs.deliver(message(id, "1")));
}

TEST(ScriptRuns, EndingAllRunsEndsEveryChannelAfterItsValues) {
  ScriptRuns runs;
  auto opened = runs.open();
  Reader reader;
  async::Scope scope;
  scope.spawn(read_all(opened.run, reader));
  // Lets the reader start waiting first, so the value arrives at a receiver that is already
  // suspended.
  async::testing::run_pending();
  EXPECT_TRUE(runs.deliver(message(opened.id, "true")));
  runs.end_all();
  // end_all emptied the table, so this id is no longer found.
  EXPECT_FALSE(runs.deliver(message(opened.id, "false")));
  ASSERT_TRUE(async::testing::run_until([&] { return reader.ended; }));
  EXPECT_EQ(reader.values, std::vector<json>{true});
}

TEST(ScriptRuns, AHandleOutlivingItsTableJustEnds) {
  std::optional<ScriptRuns> runs(std::in_place);
  auto opened = runs->open();
  // The table goes first. The run's release then finds no state through its weak pointer and does
  // nothing, and the channel has ended along with the table's senders.
  runs.reset();
  Reader reader;
  async::Scope scope;
  scope.spawn(read_all(opened.run, reader));
  ASSERT_TRUE(async::testing::run_until([&] { return reader.ended; }));
  EXPECT_TRUE(reader.values.empty());
}

TEST(ScriptRuns, MalformedMessagesAreDropped) {
  ScriptRuns runs;
  auto opened = runs.open();
  const std::string id = std::to_string(opened.id);
  // Each case fails a different check: not JSON, not an object, no "run", a string run, a negative
  // run, a fractional run, or broken JSON.
  const std::string cases[] = {
      "",
      "not json",
      "[1,2]",
      R"("text")",
      R"({"value":1})",
      R"({"run":")" + id + R"(","value":1})",
      R"({"run":-1,"value":1})",
      R"({"run":1.5,"value":1})",
      R"({"run":)" + id + "," + R"("value":})",
  };
  for (const std::string& text : cases) EXPECT_FALSE(runs.deliver(text)) << text;
}

TEST(ScriptRuns, AnUndefinedValueArrivesAsNull) {
  ScriptRuns runs;
  auto opened = runs.open();
  // JSON.stringify({run, value: undefined}) leaves the member out.
  EXPECT_TRUE(runs.deliver(R"({"run":)" + std::to_string(opened.id) + "}"));
  runs.end_all();
  Reader reader;
  async::Scope scope;
  scope.spawn(read_all(opened.run, reader));
  ASSERT_TRUE(async::testing::run_until([&] { return reader.ended; }));
  EXPECT_EQ(reader.values, std::vector<json>{nullptr});
}

TEST(ScriptRuns, WrapBindsTheChannelAndKeepsTheScriptsDeclarationsInside) {
  // The default channel factory name and the id appear literally in the wrapped text.
  EXPECT_EQ(ScriptRuns::wrap(7, "f(); // done"),
            "(function(){ const channel = __tallisk_channel(7); f(); // done\n})();");
}

TEST(ScriptRuns, ADefaultRunHasAlreadyEnded) {
  // A default-built run holds no receiver, so next() returns empty at once.
  ScriptRun run;
  Reader reader;
  async::Scope scope;
  scope.spawn(read_all(run, reader));
  ASSERT_TRUE(async::testing::run_until([&] { return reader.ended; }));
}

}  // namespace
}  // namespace tallisk::window
