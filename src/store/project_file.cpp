#include "store/project_file.hpp"

#include "platform/crypto/gzip.hpp"
#include "platform/fs/replace.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/json/read.hpp"
#include "platform/json/write.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "store/app_state.hpp"
#include "store/ids.hpp"
#include "store/project_named_file.hpp"
#include "store/sealed.hpp"

#include <cerrno>

namespace tallisk::store {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::optional<std::vector<std::uint8_t>> compress(std::string_view json) {
  crypto::GzipEncoder encoder;
  if (auto written = encoder.write(bytes_of(json)); !written) {
    log::err("Error compressing data: {}", written.error());
    return std::nullopt;
  }
  auto stream = encoder.finish();
  if (!stream) {
    log::err("Error finishing compression: {}", stream.error());
    return std::nullopt;
  }
  return std::move(*stream);
}

std::optional<ProjectFile> decode(const std::vector<std::uint8_t>& file) {
  if (auto plain = json::from_json<ProjectFile>(file)) return std::move(*plain);
  log::out("Not a plain JSON save format.");
  if (file.size() < nonce_size) {
    log::err("Project file too short to contain nonce");
    return std::nullopt;
  }
  auto decrypted = open_with_file_key(file);
  if (!decrypted) return std::nullopt;
  auto unpacked = crypto::gunzip(*decrypted, max_project_bytes);
  if (!unpacked)
    log::err("Decompression failed, trying to parse as raw JSON: {}", unpacked.error());
  auto project = json::from_json<ProjectFile>(unpacked ? *unpacked : *decrypted);
  if (!project) {
    log::err("Error parsing config JSON after decryption/decompression: {}",
             project.error().display());
    return std::nullopt;
  }
  return std::move(*project);
}

}  // namespace

void save_project_file(std::string_view folder, std::optional<ProjectFile> project, bool encrypt,
                       const Notices& notices) {
  if (!project) project = sample_project();
  const std::string target = project_named_file(folder, project->name, "bvp");
  const json::Written json = json::to_json(*project);
  if (!json) {
    log::err("Error serializing config: {}", json.error().message);
    return;
  }

  std::vector<std::uint8_t> bytes;
  if (encrypt) {
    auto stream = compress(*json);
    if (!stream) return;
    auto sealed = seal_with_file_key(*stream);
    if (!sealed) return;
    bytes = std::move(*sealed);
  } else {
    bytes.assign(json->begin(), json->end());
  }

  if (auto replaced = fs::replace_via_tmp(target, bytes); !replaced) {
    if (replaced.error().stage == fs::ReplaceError::Stage::write) {
      log::err("Error writing project file: {}", replaced.error().error.text);
      notices("warning", "Failed to write into temp file");
    } else {
      log::err("Error renaming temp project file: {}", replaced.error().error.text);
      notices("warning", "Failed to rename from temp file");
    }
    return;
  }
  notices("success", "Project <b>" + notice_path(target) + "</b> saved successfully");
}

void open_project_file(std::string_view path, ProjectOpenView& view) {
  log::out("Opening {}", text::escape_controls(path));
  bool opened = false;
  auto file = fs::read_regular_file(std::string(path), max_project_bytes);
  if (!file) {
    if (file.error().code == ENOENT) {
      // Nothing is written here: an empty project file at that path would hide the mistake.
      log::err("Encrypted project not found. Creating a blank one at: {}", json::debug_text(path));
    } else {
      log::err("Error reading data file: {}", file.error().text);
    }
  } else if (auto project = decode(*file)) {
    APP_PROJECT.replace(std::move(*project));
    opened = true;
  }
  // A failed open counts as no file: the workspace then starts a new project, as after CREATE,
  // rather than saving the project open before under a new reference.
  view.set_file_open(opened ? std::string(path) : std::string());
  view.navigate_to(Route::TabNew);
}

}  // namespace tallisk::store
