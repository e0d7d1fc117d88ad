#include "tests/standin/web_fonts.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk::standin {
namespace {

namespace fs = std::filesystem;

// The page loads its fonts from another origin, which font loads must be allowed from.
const httplib::Headers cross_origin{{"Access-Control-Allow-Origin", "*"}};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("stand-in service: cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path package_folder(const fs::path& web_libraries, const char* name) {
  fs::path folder = web_libraries / name;
  if (!fs::is_directory(folder))
    throw std::runtime_error("stand-in service: " + folder.string() +
                             " is missing: run `npm ci` (scripts/setup does)");
  return folder;
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool is_weight(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The stylesheet for a font service family text such as "Montserrat:400,700,200" (no weights:
// 400), joined from the package's stylesheet of each weight; nothing for another family or a
// weight the package lacks.
std::optional<std::string> montserrat_stylesheet(const fs::path& folder, std::string_view family) {
  const std::size_t colon = family.find(':');
  if (family.substr(0, colon) != "Montserrat") return std::nullopt;
  const std::vector<std::string> weights = colon == std::string_view::npos
                                               ? std::vector<std::string>{"400"}
                                               : split(family.substr(colon + 1), ',');
  std::string stylesheet;
  for (const std::string& weight : weights) {
    const fs::path file = folder / (weight + ".css");
    if (!is_weight(weight) || !fs::is_regular_file(file)) return std::nullopt;
    stylesheet += read_file(file);
  }
  return stylesheet;
}

}  // namespace

std::filesystem::path repository_web_libraries() { return TALLISK_WEB_LIBRARIES; }

void serve_web_fonts(httplib::Server& server, const std::filesystem::path& web_libraries) {
  const fs::path montserrat = package_folder(web_libraries, "@fontsource/montserrat");
  const fs::path font_awesome = package_folder(web_libraries, "@fortawesome/fontawesome-free");

  server.Get("/css", [montserrat](const httplib::Request& request, httplib::Response& response) {
    for (const auto& [name, value] : cross_origin) response.set_header(name, value);
    const auto stylesheet = montserrat_stylesheet(montserrat, request.get_param_value("family"));
    if (!stylesheet) {
      response.status = 400;
      response.set_content("No such font family or weight", "text/plain");
      return;
    }
    response.set_content(*stylesheet, "text/css; charset=utf-8");
  });
  // The package's stylesheets name their fonts "./files/...", which from "/css" is "/files/...".
  server.set_mount_point("/files", (montserrat / "files").string(), cross_origin);

  // The network's path holds the version; the package's stylesheet names its fonts
  // "../webfonts/...", which lie beside "css/" there as here.
  const std::string version =
      nlohmann::json::parse(read_file(font_awesome / "package.json")).at("version");
  server.set_mount_point("/ajax/libs/font-awesome/" + version, font_awesome.string(), cross_origin);
}

}  // namespace tallisk::standin
