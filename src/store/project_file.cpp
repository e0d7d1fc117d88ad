/*
 * Turns a ProjectFile into file bytes and back, and reports each save and open to the log and the
 * notices. encode writes pretty JSON; for an encrypted save it gzips that JSON with compress and
 * seals it with the file key. decode tries plain JSON first, then unseals, inflates and parses. If
 * inflating fails, it parses the unsealed bytes instead. The save functions share encode, and
 * reported turns a replace outcome into a notice. open_project_file replaces APP_PROJECT only on
 * success and then tells the view.
 */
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

// A view of the string's characters as bytes, with no copy; it lives only as long as the text it
// views.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gzips the JSON in one write. A failure at either step is logged and gives nothing, which stops
// encode before any file is written.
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

// Why a file read whole is no project, in the words its notice uses.
enum class Unopened { not_a_project, damaged };

// Plain JSON is tried first, so a file that parses as a project is never taken for a sealed one.
// After that, anything shorter than nonce_size is not a project and a failed unseal counts as
// damage.
Result<ProjectFile, Unopened> decode(const std::vector<std::uint8_t>& file) {
  if (auto plain = json::from_json<ProjectFile>(file)) return std::move(*plain);
  log::out("Not a plain JSON save format.");
  if (file.size() < nonce_size) {
    log::err("Project file too short to contain nonce");
    return fail(Unopened::not_a_project);
  }
  auto decrypted = open_with_file_key(file);
  if (!decrypted) return fail(Unopened::damaged);
  // Inflating is capped at max_project_bytes, so a small sealed stream cannot fill memory; past
  // the cap it fails and the raw-JSON fallback below runs.
  auto unpacked = crypto::gunzip(*decrypted, max_project_bytes);
  if (!unpacked)
    log::err("Decompression failed, trying to parse as raw JSON: {}", unpacked.error());
  // When inflating failed, the unsealed bytes are parsed as they are, so sealed JSON that was
  // never gzipped still opens.
  auto project = json::from_json<ProjectFile>(unpacked ? *unpacked : *decrypted);
  if (!project) {
    log::err("Error parsing config JSON after decryption/decompression: {}",
             project.error().display());
    return fail(Unopened::not_a_project);
  }
  return std::move(*project);
}

// The file's bytes in the form asked for; nothing, after its line, when they cannot be made.
std::optional<std::vector<std::uint8_t>> encode(const ProjectFile& project, bool encrypt) {
  const json::Written json = json::to_json(project);
  if (!json) {
    log::err("Error serializing config: {}", json.error().message);
    return std::nullopt;
  }
  // An unencrypted save is the JSON bytes exactly, with no compression.
  if (!encrypt) return std::vector<std::uint8_t>(json->begin(), json->end());
  auto stream = compress(*json);
  if (!stream) return std::nullopt;
  return seal_with_file_key(*stream);
}

// Gives whether the write succeeded. The error's stage tells a failed temporary write from a
// failed rename, and `target` is used only in the success notice.
bool reported(const std::string& target, const Result<Done, fs::ReplaceError>& written,
              const Notices& notices) {
  if (!written) {
    if (written.error().stage == fs::ReplaceError::Stage::write) {
      log::err("Error writing project file: {}", written.error().error.text);
      notices("warning", "Failed to write into temp file");
    } else {
      log::err("Error renaming temp project file: {}", written.error().error.text);
      notices("warning", "Failed to rename from temp file");
    }
    return false;
  }
  // The target goes through notice_path because a project name from outside can hold HTML markup.
  notices("success", "Project <b>" + notice_path(target) + "</b> saved successfully");
  return true;
}

// Enough for every project of one title and class a teacher could make; past it the folder is
// taken for one that refuses every name.
constexpr std::size_t kNameChoices = 10000;

}  // namespace

bool save_project_file_at(const std::string& path, const ProjectFile& project, bool encrypt,
                          const Notices& notices) {
  const auto bytes = encode(project, encrypt);
  // An encode failure returns false before any file is touched, with only its log line and no
  // notice.
  return bytes && reported(path, fs::replace_via_tmp(path, *bytes), notices);
}

std::optional<std::string> save_new_project_file(std::string_view folder,
                                                 const ProjectFile& project, bool encrypt,
                                                 const Notices& notices) {
  const auto bytes = encode(project, encrypt);
  if (!bytes) return std::nullopt;
  const auto target_of = [&](std::size_t choice) {
    return fs::join(folder, project_file_choice(project.name, project.class_name, choice, "bvp"));
  };
  auto created = fs::create_first_free_via_tmp(target_of, kNameChoices, *bytes);
  if (!created) {
    // On failure reported reads only the error's stage, so the path passed here never reaches a
    // notice.
    reported(target_of(0), fail(created.error()), notices);
    return std::nullopt;
  }
  // The success notice names the path actually taken, which can be any of the name choices.
  reported(*created, Done{}, notices);
  return std::move(*created);
}

void save_project_file(std::string_view folder, std::optional<ProjectFile> project, bool encrypt,
                       const Notices& notices) {
  if (!project) project = sample_project();
  save_project_file_at(project_named_file(folder, project->name, "bvp"), *project, encrypt,
                       notices);
}

void open_project_file(std::string_view path, ProjectOpenView& view, const Notices& notices) {
  log::out("Opening {}", text::escape_controls(path));
  std::optional<std::string> failure;
  auto file = fs::read_regular_file(std::string(path), max_project_bytes);
  if (!file) {
    if (file.error().code == ENOENT) {
      // Nothing is written here: an empty project file at that path would hide the mistake.
      log::err("Encrypted project not found. Creating a blank one at: {}", json::debug_text(path));
    } else {
      log::err("Error reading data file: {}", file.error().text);
    }
    failure = "could not be read: " + notice_text(file.error().text);
  } else if (auto project = decode(*file)) {
    APP_PROJECT.replace(std::move(*project));
  } else {
    // A failed unseal reads as damaged; every other decode failure reads as not a project file.
    failure = project.error() == Unopened::damaged ? "is damaged" : "is not a project file";
  }
  if (failure) {
    notices("danger", "<b>" + notice_path(path) + "</b> " + *failure +
                          ". The workspace shows a new project.");
  }
  // A failed open counts as no file: the workspace then starts a new project, as after CREATE,
  // rather than saving the project open before under a new reference.
  view.set_file_open(failure ? std::string() : std::string(path));
  // Navigation comes after set_file_open on both paths, so the workspace sees the file reference,
  // or its absence, first.
  view.navigate_to(Route::TabNew);
}

}  // namespace tallisk::store
