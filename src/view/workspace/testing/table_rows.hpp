// Rows of the submissions table for tests: a row's flags, the row, the table on a test page and
// what its rows show.
#pragma once

#include "model/records.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "view/workspace/entry_table.hpp"

#include <string>
#include <utility>
#include <vector>

namespace tallisk::workspace::testing {

using ui::testing::FakeNode;
using ui::testing::TestPage;

// Script text that no quoting, template or HTML context may let out.
inline const std::string hostile = "a'b\"c`d${e}\\f</script><b>g";

struct Flags {
  bool is_processing = false;
  bool is_new = false;
  bool is_uploaded = false;
  bool is_marked = false;
  bool is_name_saved = false;
  bool is_auto_name = false;
};

inline ProjectEntries entry(std::string id, std::string sid, Flags flags = {},
                            std::string path = "/docs/ann.pdf", std::string name = "Ann Lee") {
  ProjectEntries e;
  e.id = std::move(id);
  e.sid = std::move(sid);
  e.is_processing = flags.is_processing;
  e.is_new = flags.is_new;
  e.is_uploaded = flags.is_uploaded;
  e.is_marked = flags.is_marked;
  e.is_name_saved = flags.is_name_saved;
  e.is_auto_name = flags.is_auto_name;
  e.path = std::move(path);
  e.name = std::move(name);
  return e;
}

inline TestPage table_page(EntriesCell entries) {
  return TestPage([entries] { return entry_table(entries); });
}

inline std::vector<std::string> image_titles(FakeNode& row) {
  std::vector<std::string> titles;
  for (FakeNode* cell : row.children) {
    for (FakeNode* child : cell->children) {
      if (child->tag == "img") titles.push_back(*child->attr("title"));
    }
  }
  return titles;
}

inline std::vector<bool> disabled_buttons(TestPage& page) {
  std::vector<bool> disabled;
  for (FakeNode* button : page.dom().find_all("tbody tr .btn-group button")) {
    disabled.push_back(button->attr("disabled") != nullptr);
  }
  return disabled;
}

}  // namespace tallisk::workspace::testing
