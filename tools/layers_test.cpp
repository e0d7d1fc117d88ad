/*
 * Tests the include check by writing small src trees into fresh temporary folders and comparing
 * the fault lines that include_faults returns. A parameterised suite writes one file per case and
 * expects either no fault or exactly one given line. Separate tests cover the platform module
 * graph and the allowed-include list. Each Tree removes its folder when it goes out of scope, so
 * no case sees another case's files.
 */
#include "layers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallisk::layers {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A file to write into the tree: its path relative to src and its whole text.
struct File {
  std::string path;
  std::string text;
};

// A src/ tree of the given files in a folder of its own.
class Tree {
 public:
  // mkdtemp fills in the XXXXXX with a unique suffix and creates the folder, so each Tree gets its
  // own root. Each file's parent folders are created before the file is written.
  explicit Tree(const std::vector<File>& files) {
    std::string pattern = (fs::temp_directory_path() / "tallisk-layers-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    root_ = pattern;
    for (const File& file : files) {
      fs::create_directories((root_ / file.path).parent_path());
      std::ofstream(root_ / file.path) << file.text;
    }
  }
  // Copying is deleted so that only one object removes the folder.
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() { fs::remove_all(root_); }

  std::vector<std::string> faults(std::span<const AllowedInclude> allowed = {}) const {
    return include_faults(root_, allowed);
  }

 private:
  fs::path root_;
};

std::string includes(std::initializer_list<const char*> targets) {
  std::string text = "// a file\n#include <vector>\n";
  for (const char* target : targets) text += "#include \"" + std::string(target) + "\"\n";
  return text;
}

struct Case {
  std::string name;
  // PrintTo lets gtest show a failing case by its name rather than by its bytes.
  friend void PrintTo(const Case& item, std::ostream* out) { *out << item.name; }
  File file;
  // The one fault the file gives; empty when it keeps to the layers.
  std::string fault;
};

class OneInclude : public ::testing::TestWithParam<Case> {};

TEST_P(OneInclude, FollowsTheRanks) {
  const Tree tree({GetParam().file});
  // An empty expected fault means the file must pass with no fault at all.
  if (GetParam().fault.empty()) {
    EXPECT_THAT(tree.faults(), IsEmpty());
  } else {
    EXPECT_THAT(tree.faults(), ElementsAre(GetParam().fault));
  }
}

// The trailing lambda names each test after its case. MainIncludesEverything passes because
// main.cpp holds the top rank, 6. In DownTheLayers, bridge includes its own folder and lower ranks
// only. The last three cases pass because generated targets are skipped and test files are never
// read.
INSTANTIATE_TEST_SUITE_P(
    Includes, OneInclude,
    ::testing::Values(
        Case{"PlatformReachesIntoModel",
             {"platform/ui/router.hpp", includes({"platform/ui/node.hpp", "model/route.hpp"})},
             "platform/ui/router.hpp:4: platform includes \"model/route.hpp\" from model, a layer "
             "above it"},
        Case{"PlatformRootFileReachesIntoStore",
             {"platform/result.hpp", includes({"store/ids.hpp"})},
             "platform/result.hpp:3: platform includes \"store/ids.hpp\" from store, a layer above "
             "it"},
        Case{"StoreReachesIntoBridge",
             {"store/project_file.cpp", includes({"bridge/notify.hpp"})},
             "store/project_file.cpp:3: store includes \"bridge/notify.hpp\" from bridge, a layer "
             "above it"},
        Case{"ServiceReachesIntoStore",
             {"service/calls.cpp", includes({"store/ids.hpp"})},
             "service/calls.cpp:3: service includes \"store/ids.hpp\" from store, a layer beside "
             "it"},
        Case{"StoreReachesIntoService",
             {"store/ids.cpp", includes({"model/records.hpp", "service/calls.hpp"})},
             "store/ids.cpp:4: store includes \"service/calls.hpp\" from service, a layer beside "
             "it"},
        Case{"ViewReachesIntoApp",
             {"view/menu.cpp", includes({"app/routes.hpp"})},
             "view/menu.cpp:3: view includes \"app/routes.hpp\" from app, a layer above it"},
        Case{"AppReachesIntoTests",
             {"app/startup.cpp", includes({"tests/standin/standin.hpp"})},
             "app/startup.cpp:3: \"tests/standin/standin.hpp\" lies in no layer"},
        Case{"AFolderWithoutARank",
             {"extra/x.cpp", includes({"model/records.hpp"})},
             "extra/x.cpp:3: the folder of extra/x.cpp has no layer"},
        Case{"MainIncludesEverything",
             {"main.cpp", includes({"app/startup.hpp", "view/menu.hpp", "platform/log/log.hpp"})},
             ""},
        Case{"DownTheLayers",
             {"bridge/dispatcher.cpp",
              includes({"bridge/submission_tasks.hpp", "store/ids.hpp", "service/calls.hpp",
                        "model/records.hpp", "platform/json/read.hpp"})},
             ""},
        Case{"GeneratedHeaders", {"view/login.cpp", includes({"generated/login_texts.hpp"})}, ""},
        Case{"TestsIncludeAnything",
             {"platform/ui/router_test.cpp", includes({"app/routes.hpp"})},
             ""},
        Case{"TestSupportIncludesAnything",
             {"platform/ui/testing/page.hpp", includes({"view/menu.hpp"})},
             ""}),
    [](const auto& info) { return info.param.name; });

// The edges here are http to async, http to platform/result.hpp, async to log, and ui to async.
// ui/detail/tree.hpp lies in the ui module itself and adds no edge, so the graph has no circle and
// nothing breaks the layers.
TEST(PlatformModules, MayIncludeEachOtherWithoutACircle) {
  const Tree tree(
      {{"platform/http/client.cpp", includes({"platform/async/scope.hpp", "platform/result.hpp"})},
       {"platform/async/scope.hpp", includes({"platform/log/log.hpp"})},
       {"platform/ui/node.hpp",
        includes({"platform/ui/detail/tree.hpp", "platform/async/scope.hpp"})}});
  EXPECT_THAT(tree.faults(), IsEmpty());
}

// The edges form async to log to text to async. The search starts at platform/async, the first key
// in order, so the circle is written from there.
TEST(PlatformModules, ACircleIsAFault) {
  const Tree tree({{"platform/async/scope.cpp", includes({"platform/log/log.hpp"})},
                   {"platform/log/log.cpp", includes({"platform/text/escape.hpp"})},
                   {"platform/text/escape.cpp", includes({"platform/async/scope.hpp"})}});
  EXPECT_THAT(
      tree.faults(),
      ElementsAre(
          "platform modules include each other in a circle: platform/async -> platform/log -> "
          "platform/text -> platform/async"));
}

// project_file's include is excused by its entry. settings_file has the same include but no entry,
// so it is reported. exports.cpp includes from platform, below store, so it breaks nothing and
// leaves its entry unused. Layer faults come before unused entries.
TEST(AllowedIncludes, PassOnlyWhereListedAndWhileTheyBreakTheLayers) {
  const Tree tree({{"store/project_file.cpp", includes({"bridge/notify.hpp"})},
                   {"store/settings_file.cpp", includes({"bridge/notify.hpp"})},
                   {"store/exports.cpp", includes({"platform/fs/files.hpp"})}});
  const AllowedInclude allowed[] = {{"store/project_file.cpp", "bridge/notify.hpp"},
                                    {"store/exports.cpp", "platform/fs/files.hpp"}};
  EXPECT_THAT(
      tree.faults(allowed),
      ElementsAre(
          "store/settings_file.cpp:3: store includes \"bridge/notify.hpp\" from bridge, a layer "
          "above "
          "it",
          "store/exports.cpp: the allowed include \"platform/fs/files.hpp\" no longer breaks the "
          "layers: take it off the list"));
}

}  // namespace
}  // namespace tallisk::layers
