/*
 * Walks every non-test source file under src in sorted path order, pulls out its quoted includes
 * with their line numbers, and checks each one against the rank table. The including file's top
 * folder must have a rank, the target's rank must be no higher, and two folders of equal rank must
 * be the same folder. While reading, it records which platform modules include which other
 * modules, and it searches that graph for a circle once every file is read. Faults come out as
 * layer faults in file and line order, then any circle, then allowed includes that were never
 * needed.
 */
#include "layers.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>

namespace tallisk::layers {
namespace {

namespace fs = std::filesystem;

// Ties a top folder under src, or the root file main.cpp, to its rank; a file may include from its
// own rank or any lower one.
struct Rank {
  std::string_view folder;
  int rank;
};

// platform <- model <- store, service <- bridge <- view <- app <- main.cpp. Folders of one rank
// do not include each other.
constexpr std::array<Rank, 8> ranks{{
    {"platform", 0},
    {"model", 1},
    {"store", 2},
    {"service", 2},
    {"bridge", 3},
    {"view", 4},
    {"app", 5},
    {"main.cpp", 6},
}};

// Headers the build writes beside each library.
constexpr std::string_view generated_folder = "generated";

// Where a path falls: its top folder, that folder's rank, and for platform paths a module taken
// from the second component.
struct Layer {
  std::string folder;
  int rank;
  // For the platform: its module ("platform/ui", "platform/result.hpp"); empty elsewhere.
  std::string module;
};

// Splits a path into its components, e.g. "platform/ui/node.hpp" gives platform, ui and node.hpp.
std::vector<std::string> parts_of(std::string_view path) {
  std::vector<std::string> parts;
  for (const fs::path& part : fs::path(path)) parts.push_back(part.generic_string());
  return parts;
}

// Only the first component is looked up, so a rank holds for everything below that folder.
// "platform/ui/router.hpp" gives module "platform/ui", while "platform/result.hpp" gives module
// "platform/result.hpp", so a file directly in platform is a module of its own. An empty path or
// an unknown first folder has no layer.
std::optional<Layer> layer_of(std::string_view path) {
  const std::vector<std::string> parts = parts_of(path);
  if (parts.empty()) return std::nullopt;
  const auto found = std::ranges::find(ranks, parts[0], &Rank::folder);
  if (found == ranks.end()) return std::nullopt;
  Layer layer{parts[0], found->rank, {}};
  if (layer.folder == "platform" && parts.size() > 1) layer.module = "platform/" + parts[1];
  return layer;
}

// A stem ending in _test, or any component named testing, marks a test, and tests are left out of
// the check.
bool is_test(const fs::path& relative) {
  if (relative.stem().string().ends_with("_test")) return true;
  return std::ranges::any_of(relative, [](const fs::path& part) { return part == "testing"; });
}

bool is_source(const fs::path& file) {
  const std::string extension = file.extension().string();
  return extension == ".cpp" || extension == ".hpp" || extension == ".h" || extension == ".inc";
}

struct Include {
  std::string file;
  int line;
  std::string target;
};

// Only quoted includes match; angle-bracket includes are skipped. Lines count from 1, and a file
// that cannot be opened yields nothing.
std::vector<Include> includes_of(const fs::path& src, const std::string& file) {
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Include> found;
  std::ifstream in(src / file);
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    std::smatch match;
    if (std::regex_search(text, match, include_line)) found.push_back({file, line, match[1].str()});
  }
  return found;
}

std::string where(const Include& include) {
  return include.file + ":" + std::to_string(include.line);
}

// Why the include breaks the layers; empty when it does not.
std::string layer_fault(const Include& include) {
  // The including file is checked first, so a file outside every layer is reported whatever it
  // includes.
  const std::optional<Layer> from = layer_of(include.file);
  if (!from) return "the folder of " + include.file + " has no layer";
  // Headers under generated/ pass from any layer, without a rank of their own.
  if (include.target.starts_with(std::string(generated_folder) + "/")) return {};
  const std::optional<Layer> to = layer_of(include.target);
  if (!to) return "\"" + include.target + "\" lies in no layer";
  if (to->rank > from->rank) {
    return from->folder + " includes \"" + include.target + "\" from " + to->folder +
           ", a layer above it";
  }
  // Only store and service share a rank (2), so each may include itself but not the other.
  if (to->rank == from->rank && to->folder != from->folder) {
    return from->folder + " includes \"" + include.target + "\" from " + to->folder +
           ", a layer beside it";
  }
  return {};
}

using ModuleGraph = std::map<std::string, std::set<std::string>>;

// One circle through the platform's modules, as "a -> b -> a"; empty when there is none.
std::string module_circle(const ModuleGraph& graph) {
  // Depth-first search with three marks, where reaching a module that is still open closes a
  // circle. marks[] gives unseen for any module not yet visited, including modules that appear
  // only as targets and have no entry in graph.
  enum class Mark { unseen, open, done };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::string circle;
  auto visit = [&](auto& self, const std::string& module) -> void {
    marks[module] = Mark::open;
    path.push_back(module);
    if (const auto edges = graph.find(module); edges != graph.end()) {
      for (const std::string& next : edges->second) {
        // Once a circle is found the search stops, so at most one circle is reported.
        if (!circle.empty()) break;
        if (marks[next] == Mark::open) {
          // Worked example: with path async, log, text and next async, this builds "platform/async
          // -> platform/log -> platform/text -> platform/async".
          for (auto at = std::ranges::find(path, next); at != path.end(); ++at)
            circle += *at + " -> ";
          circle += next;
        } else if (marks[next] == Mark::unseen) {
          self(self, next);
        }
      }
    }
    path.pop_back();
    marks[module] = Mark::done;
  };
  // Map and set order fix the starting module and the reported circle, so both are the same on
  // every run.
  for (const auto& [module, edges] : graph) {
    if (circle.empty() && marks[module] == Mark::unseen) visit(visit, module);
  }
  return circle;
}

}  // namespace

std::vector<std::string> include_faults(const fs::path& src,
                                        std::span<const AllowedInclude> allowed) {
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    const fs::path relative = fs::relative(entry.path(), src);
    if (entry.is_regular_file() && is_source(relative) && !is_test(relative))
      files.push_back(relative.generic_string());
  }
  // Sorting the relative paths gives the fault list its path order, whatever order the directory
  // walk yields.
  std::ranges::sort(files);

  std::vector<std::string> faults;
  // Each allowed pair excuses one fault and is erased when it does so; a second matching include
  // in the same file is reported, and pairs still left here were never needed.
  std::set<std::pair<std::string, std::string>> unused;
  for (const AllowedInclude& item : allowed) unused.emplace(item.file, item.include);
  ModuleGraph modules;
  for (const std::string& file : files) {
    for (const Include& include : includes_of(src, file)) {
      const std::string fault = layer_fault(include);
      if (!fault.empty() && unused.erase({include.file, include.target}) == 0) {
        faults.push_back(where(include) + ": " + fault);
      }
      const std::optional<Layer> from = layer_of(include.file);
      const std::optional<Layer> to = layer_of(include.target);
      // Edges are recorded whether or not the include is a layer fault, and only between two
      // distinct platform modules, so includes within platform/ui add no edge.
      if (from && to && !from->module.empty() && !to->module.empty() &&
          from->module != to->module) {
        modules[from->module].insert(to->module);
      }
    }
  }
  if (const std::string circle = module_circle(modules); !circle.empty()) {
    faults.push_back("platform modules include each other in a circle: " + circle);
  }
  // Unused allowed pairs come last, in the set's order by file and then by include.
  for (const auto& [file, include] : unused) {
    faults.push_back(file + ": the allowed include \"" + include +
                     "\" no longer breaks the layers: take it off the list");
  }
  return faults;
}

}  // namespace tallisk::layers
