// The records of a project, its submissions and the saved settings, with their field tables.
#pragma once

#include "platform/json/record.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tallisk {

// One submission (one student document) of a project.
struct ProjectEntries {
  std::string id;   // "ATT_" + 32 hex digits
  std::string sid;  // "SUB_" + 32 hex digits: how the service addresses the submission
  bool is_queued = false;
  bool is_processing = false;
  bool is_new = false;
  bool is_uploaded = false;
  bool is_marked = false;
  bool is_name_saved = false;
  std::string path;
  std::string name;
  bool is_auto_name = false;
  std::int64_t score = 0;
  std::string data;  // the parsed feedback as JSON text

  static constexpr std::string_view type_name = "ProjectEntries";
  static constexpr auto fields() {
    using R = ProjectEntries;
    return std::tuple{
        json::field("id", &R::id),
        json::field("sid", &R::sid),
        json::field("is_queued", &R::is_queued),
        json::field("is_processing", &R::is_processing),
        json::field("is_new", &R::is_new),
        json::field("is_uploaded", &R::is_uploaded),
        json::field("is_marked", &R::is_marked),
        json::field("is_name_saved", &R::is_name_saved),
        json::field("path", &R::path),
        json::field("name", &R::name),
        json::field("is_auto_name", &R::is_auto_name),
        json::field("score", &R::score),
        json::field("data", &R::data),
    };
  }
  friend bool operator==(const ProjectEntries&, const ProjectEntries&) = default;
};

// One project, bound to one class and one assessment of the service.
struct ProjectFile {
  bool is_ref_saved = false;
  std::string name;  // the assessment's title; also the stem of the file names
  std::string class_name;
  std::string id;          // the assessment's identifier
  std::string created_at;  // whole seconds since the Unix epoch, in decimal
  std::string class_id;
  std::vector<ProjectEntries> submissions;

  static constexpr std::string_view type_name = "ProjectFile";
  static constexpr auto fields() {
    using R = ProjectFile;
    return std::tuple{
        json::field("is_ref_saved", &R::is_ref_saved), json::field("name", &R::name),
        json::field("class_name", &R::class_name),     json::field("id", &R::id),
        json::field("created_at", &R::created_at),     json::field("class_id", &R::class_id),
        json::field("submissions", &R::submissions),
    };
  }
  friend bool operator==(const ProjectFile&, const ProjectFile&) = default;
};

// The saved settings. The key fields never show in debug texts.
struct AppConfig {
  std::string project_folder;
  std::string api_key;
  std::string user_email;
  std::string s3_end_point;
  std::string s3_region;
  std::string s3_access_key;
  std::string s3_secret_key;

  static constexpr std::string_view type_name = "AppConfig";
  static constexpr auto fields() {
    using R = AppConfig;
    return std::tuple{
        json::field("project_folder", &R::project_folder),
        json::secret_field("api_key", &R::api_key),
        json::field("user_email", &R::user_email),
        json::field("s3_end_point", &R::s3_end_point),
        json::field("s3_region", &R::s3_region),
        json::secret_field("s3_access_key", &R::s3_access_key),
        json::secret_field("s3_secret_key", &R::s3_secret_key),
    };
  }
  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

// The progress of one submission while a batch step works on it; never written as JSON.
struct ProgressInfo {
  std::string name;
  double progress = 0;  // percent, 0 to 100

  static constexpr std::string_view type_name = "ProgressInfo";
  static constexpr auto fields() {
    return std::tuple{json::field("name", &ProgressInfo::name),
                      json::field("progress", &ProgressInfo::progress)};
  }
  friend bool operator==(const ProgressInfo&, const ProgressInfo&) = default;
};

}  // namespace tallisk
