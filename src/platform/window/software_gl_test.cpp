/*
 * Builds a DRI folder in a fresh temporary folder for each case and compares the two-argument
 * gl_is_software_only with the expected answer.
 */
#include "platform/window/software_gl.hpp"

#include "platform/fs/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tallisk::window {
namespace {

struct GlCase {
  std::string what;
  const char* always_software;
  std::vector<std::string> dri_entries;  // none at all: no DRI folder
  bool software_only;
};

TEST(SoftwareGl, OnlyARenderNodeOffersHardwareAndTheVariableOverridesIt) {
  const GlCase cases[] = {
      {"no DRI folder", nullptr, {}, true},
      {"a display node only", nullptr, {"card0"}, true},
      {"a render node", nullptr, {"card0", "renderD128"}, false},
      {"a render node, software asked for", "1", {"renderD128"}, true},
      {"a render node, the variable empty", "", {"renderD128"}, false},
      {"a render node, the variable 0", "0", {"renderD128"}, false},
      {"a render node, the variable false", "false", {"renderD128"}, false},
      {"a render node, the variable true", "true", {"renderD128"}, true},
  };
  for (const GlCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::testing::TempFolder folder("software-gl-");
    const std::filesystem::path dri = folder.path() / "dri";
    // An empty entry list leaves the DRI folder uncreated, which gives the missing-folder case.
    if (!c.dri_entries.empty()) std::filesystem::create_directory(dri);
    // The entries are empty regular files; only their names are checked.
    for (const std::string& entry : c.dri_entries) std::ofstream(dri / entry) << "";
    EXPECT_EQ(gl_is_software_only(c.always_software, dri), c.software_only);
  }
}

}  // namespace
}  // namespace tallisk::window
