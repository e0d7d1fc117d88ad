// The page batch: read back as the patcher reads it, the edits a recording holds, with each text
// written once per batch.
#include "platform/ui/edits.hpp"

#include "platform/ui/testing/fake_dom.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallisk::ui {
namespace {

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++found;
  return found;
}

// Rows as a table renders them, with each kind of text field and a text equal to a name.
void write_rows(EditSink& sink) {
  for (std::uint32_t row = 0; row < 3; ++row) {
    const std::uint32_t id = 1 + row * 2;
    sink.create_element(id, "tr");
    sink.set_attribute(id, "class", "btn btn-small btn-secondary");
    sink.add_listener(id, "click");
    sink.create_text(id + 1, "Row " + std::to_string(row));
    sink.set_text(id + 1, "class");
    sink.append_children(id, 1);
    sink.remove_attribute(id, "class");
    sink.remove_listener(id, "click");
  }
  sink.append_children(0, 3);
}

TEST(BatchSink, WritesEachTextOnceAndReadsBackAsTheEditsMade) {
  RecordingSink recorded;
  BatchSink batch;
  write_rows(recorded);
  write_rows(batch);
  const std::string json = batch.take(7, 2);
  EXPECT_EQ(occurrences(json, "\"btn btn-small btn-secondary\""), 1u) << json;
  EXPECT_EQ(occurrences(json, "\"class\""), 1u) << json;
  EXPECT_EQ(occurrences(json, "\"Row "), 3u) << json;

  const testing::PageBatch read = testing::read_batch(json);
  EXPECT_EQ(read.serial, 7u);
  EXPECT_EQ(read.seen, 2u);
  EXPECT_EQ(read.edits, recorded.edits);
}

TEST(BatchSink, EachBatchWritesItsTextsAnew) {
  struct Case {
    const char* name;
    bool taken;  // else cleared
  };
  for (const Case& c :
       {Case{"after a batch was taken", true}, Case{"after the edits were cleared", false}}) {
    BatchSink batch;
    batch.set_attribute(1, "class", "x");
    if (c.taken) {
      (void)batch.take(1, 0);
    } else {
      batch.clear();
    }
    batch.set_attribute(2, "class", "x");
    EXPECT_EQ(batch.take(2, 0), R"({"n":2,"e":[[2,2,"class","x"]],"seen":0})") << c.name;
  }
}

}  // namespace
}  // namespace tallisk::ui
