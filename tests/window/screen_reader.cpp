/*
 * Runs a helper program with this process's id and the element id, which writes what a screen
 * reader hears to a per-process temporary JSON file, then reads its options and chosen lists back.
 */
#include "tests/window/screen_reader.hpp"

#include "tests/window/window_harness.hpp"

#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace tallisk::window::testing {

std::optional<HeardSelect> hear_select(const std::string& element_id) {
  const std::filesystem::path heard_file =
      std::filesystem::temp_directory_path() /
      ("tallisk-heard-" + std::to_string(::getpid()) + ".json");
  // Clears any file left by an earlier call, so a helper that writes nothing is never read as old
  // results.
  std::filesystem::remove(heard_file);
  if (!run_command({TALLISK_HEAR_SELECT_PATH, std::to_string(::getpid()), element_id,
                    heard_file.string()})) {
    return std::nullopt;
  }
  const nlohmann::json heard = nlohmann::json::parse(std::ifstream(heard_file));
  std::filesystem::remove(heard_file);
  return HeardSelect{heard.at("options"), heard.at("chosen")};
}

}  // namespace tallisk::window::testing
