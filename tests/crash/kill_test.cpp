// Kills the save loop with SIGKILL at random moments of its writes, then checks what is left on
// disk: the project and settings files open with the program's readers, and the exports read
// back whole, holding the last finished version or the one under way; a temporary file left
// behind is the write's own, recognisable, the owner's alone, and does not stop the next write.
// TALLISK_KILLS sets the number of kills over the three kinds, TALLISK_KILL_SEED repeats a run's
// sequence of kill moments.
#include "tests/crash/save_subjects.hpp"

#include "platform/fs/files.hpp"
#include "platform/fs/replace.hpp"
#include "platform/fs/testing/modes.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/json/write.hpp"
#include "platform/log/log.hpp"
#include "store/app_state.hpp"
#include "store/project_file.hpp"
#include "store/settings_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tallisk {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using crash::Subject;

constexpr auto kLineLimit = std::chrono::seconds(60);

std::uint64_t env_number(const char* name, std::uint64_t otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : otherwise;
}

std::uint64_t kills_per_kind() {
  return (env_number("TALLISK_KILLS", TALLISK_DEFAULT_KILLS) + 2) / 3;
}

std::uint64_t run_seed() {
  static const std::uint64_t seed = env_number("TALLISK_KILL_SEED", std::random_device{}());
  return seed;
}

// "begin project 12", "end csv 7", "failed settings 3"
struct Line {
  std::string event;
  std::string what;
  std::uint64_t version = 0;
  Clock::time_point seen;
};

std::string lines_text(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& line : lines)
    text += fmt::format("{} {} {}\n", line.event, line.what, line.version);
  return text;
}

// The save loop as a child process whose standard output comes back line by line; its standard
// error stays this process's.
class SaveLoop {
 public:
  SaveLoop(std::string_view kind, const std::string& folder, std::uint64_t first) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    std::string path = TALLISK_SAVE_LOOP_PATH, kind_text(kind), folder_text = folder,
                first_text = std::to_string(first);
    char* argv[] = {path.data(), kind_text.data(), folder_text.data(), first_text.data(), nullptr};
    const int spawned = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(ends[0]);
      return;
    }
    read_end_ = ends[0];
  }
  ~SaveLoop() {
    if (pid_ > 0) kill();
    if (read_end_ >= 0) ::close(read_end_);
  }
  SaveLoop(const SaveLoop&) = delete;
  SaveLoop& operator=(const SaveLoop&) = delete;

  bool started() const { return read_end_ >= 0; }

  // Reads on until that line has come; false when the output ends or stays silent too long.
  bool await(std::string_view event, std::string_view what, std::uint64_t version) {
    while (true) {
      for (; checked_ < lines_.size(); ++checked_) {
        const Line& line = lines_[checked_];
        if (line.event == event && line.what == what && line.version == version) return true;
      }
      if (!read_some(Clock::now() + kLineLimit)) return false;
    }
  }

  const Line& last_awaited() const { return lines_[checked_]; }

  // SIGKILL, then the rest of its output up to the end. The wait status of the child.
  int kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    while (read_some(Clock::now() + kLineLimit)) {
    }
    return status;
  }

  const std::vector<Line>& lines() const { return lines_; }

 private:
  bool read_some(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{.fd = read_end_, .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0)
      return false;
    char buffer[4096];
    const ssize_t got = ::read(read_end_, buffer, sizeof buffer);
    if (got <= 0) return false;
    const auto seen = Clock::now();
    pending_.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;
         pending_.erase(0, end + 1)) {
      std::istringstream fields(pending_.substr(0, end));
      Line line;
      fields >> line.event >> line.what >> line.version;
      line.seen = seen;
      lines_.push_back(std::move(line));
    }
    return true;
  }

  pid_t pid_ = -1;
  int read_end_ = -1;
  std::string pending_;
  std::vector<Line> lines_;
  std::size_t checked_ = 0;
};

class NoPage : public store::ProjectOpenView {
 public:
  void set_file_open(std::string) override {}
  void navigate_to(Route) override {}
};

// What the program's reader makes of a file, in a form to compare: the record's JSON for the
// project and settings files, the bytes themselves for exports. Nothing when it does not open.
struct Opened {
  std::optional<std::string> content;
  std::string log;  // the reader's lines, for the failure message
};

template <class R>
std::optional<std::string> record_text(const std::optional<R>& record) {
  if (!record) return std::nullopt;
  return *json::to_json(*record);
}

class Readers {
 public:
  explicit Readers(std::string scratch) : scratch_(std::move(scratch)) {
    stdfs::create_directories(scratch_);
  }

  Opened open(std::string_view what, const std::string& path) const {
    if (!stdfs::exists(path)) return {std::nullopt, "no such file"};
    log::LogCapture capture;
    Opened opened;
    if (what == "project") {
      ProjectFile nothing_opened;
      nothing_opened.name = "(nothing opened)";
      store::APP_PROJECT.replace(nothing_opened);
      NoPage page;
      store::open_project_file(path, page, store::Notices{});
      auto project = store::APP_PROJECT.copy();
      if (project != nothing_opened) opened.content = record_text(project);
    } else if (what == "settings") {
      // load_config reads "config.bvc" of a folder; a copy lets it read the temporary file too.
      stdfs::copy_file(path, fs::join(scratch_, "config.bvc"),
                       stdfs::copy_options::overwrite_existing);
      opened.content = record_text(store::load_config(scratch_, store::Notices{}));
    } else if (auto bytes = fs::read_file(path)) {
      opened.content = std::string(bytes->begin(), bytes->end());
    }
    opened.log = capture.err();
    return opened;
  }

 private:
  std::string scratch_;
};

std::string expected(std::string_view what, std::uint64_t version) {
  if (what == "project") return *json::to_json(crash::project_version(version));
  if (what == "settings") return *json::to_json(crash::settings_version(version));
  return what == "json" ? crash::export_json_version(version) : crash::export_csv_version(version);
}

std::string mode_text(const std::string& path) {
  return fmt::format("{:o}", fs::testing::mode_of(path));
}

// How many kills fell at each moment of the loop.
using Tally = std::map<std::string, int>;

std::string tally_text(const Tally& tally) {
  std::string text;
  for (const auto& [moment, count] : tally) text += fmt::format("\n  {:5}  {}", count, moment);
  return text;
}

class KillDuringSave : public ::testing::TestWithParam<std::string_view> {
 protected:
  void SetUp() override {
    root_ = temp_.string();
    folder_ = fs::join(root_, "data");
    stdfs::create_directories(folder_);
    readers_.emplace(fs::join(root_, "scratch"));
  }

  // The temporary files beside the file at `path` that are not known yet: those of its writes
  // are named after it.
  std::vector<std::string> new_tmps_of(const std::string& path) const {
    const std::string prefix = fs::file_name(path) + ".";
    std::vector<std::string> found;
    for (const auto& entry : stdfs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix) && fs::is_own_tmp_name(name) && !kill_left_.contains(name))
        found.push_back(entry.path().string());
    }
    return found;
  }

  // Nothing in the folder but the files written and the temporary files kills have left.
  void expect_nothing_stray() const {
    for (const auto& entry : stdfs::directory_iterator(folder_)) {
      const std::string path = entry.path().string();
      const bool known =
          kill_left_.contains(entry.path().filename().string()) || untouched_.contains(path) ||
          std::ranges::any_of(subjects_, [&](const Subject& s) { return s.path(folder_) == path; });
      EXPECT_TRUE(known) << "stray " << path;
    }
  }

  // Saves every file of the kind as the given version in this process and checks the result.
  void save_all(std::uint64_t version) {
    for (const Subject& subject : subjects_) {
      ASSERT_TRUE(subject.save(folder_, version)) << subject.what << " " << version;
      const std::string path = subject.path(folder_);
      const Opened opened = readers_->open(subject.what, path);
      ASSERT_TRUE(opened.content == expected(subject.what, version))
          << subject.what << " does not open as version " << version << " right after its save\n"
          << opened.log;
      EXPECT_THAT(new_tmps_of(path), ::testing::IsEmpty()) << subject.what;
    }
    expect_nothing_stray();
  }

  // Checks one file after a kill. For the file under way, tells where in its write the kill
  // fell, from what the files hold; a temporary file that the kill left stays known from then
  // on, since no later write removes a file it did not make.
  std::string check_after_kill(const Subject& subject, std::uint64_t finished,
                               std::optional<std::uint64_t> under_way) {
    const std::string path = subject.path(folder_);
    const Opened opened = readers_->open(subject.what, path);
    const std::string old_content = expected(subject.what, finished);
    const std::optional<std::string> new_content =
        under_way ? std::optional(expected(subject.what, *under_way)) : std::nullopt;
    const bool holds_old = opened.content == old_content;
    const bool holds_new = new_content && opened.content == *new_content;

    EXPECT_TRUE(opened.content.has_value()) << subject.what << " does not open:\n" << opened.log;
    EXPECT_TRUE(holds_old || holds_new)
        << subject.what << " holds neither version " << finished << " nor the one under way";
    EXPECT_EQ(mode_text(path), "600") << path;
    const std::vector<std::string> tmps = new_tmps_of(path);
    if (!under_way) {
      EXPECT_THAT(tmps, ::testing::IsEmpty()) << "a finished save left a temporary file";
      return "";
    }
    if (tmps.empty()) return holds_new ? "renamed, end not told" : "before the tmp file";
    EXPECT_EQ(tmps.size(), 1u) << "one write, one temporary file";
    const std::string& tmp = tmps.front();
    kill_left_.insert(fs::file_name(tmp));
    EXPECT_EQ(mode_text(tmp), "600") << tmp;
    EXPECT_TRUE(holds_old) << "the tmp file is still there after the rename";
    const Opened left = readers_->open(subject.what, tmp);
    return new_content && left.content == *new_content ? "tmp written, not renamed"
                                                       : "writing the tmp file";
  }

  // One child run: two whole rounds of its loop give the pace of a save, and the kill falls
  // anywhere over the next two. Returns the last version saved.
  std::uint64_t kill_once(std::uint64_t first, std::mt19937_64& random) {
    const std::string_view kind = GetParam();
    SaveLoop loop(kind, folder_, first);
    EXPECT_TRUE(loop.started());
    const std::string_view lead = subjects_.front().what;
    Clock::time_point start;
    if (loop.await("begin", lead, first)) start = loop.last_awaited().seen;
    if (!loop.await("begin", lead, first + 2)) {
      ADD_FAILURE() << "the loop stopped before its third round:\n" << lines_text(loop.lines());
      return first;
    }
    const auto pace = (loop.last_awaited().seen - start) / 2;
    // Not a wait for anything: the moment of the kill is what is under test.
    std::this_thread::sleep_for(pace * std::uniform_real_distribution<double>(0, 2)(random));
    const int status = loop.kill();
    const std::vector<Line>& lines = loop.lines();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the loop ended by itself:\n"
                                                                    << lines_text(lines);

    std::optional<Line> under_way;
    if (!lines.empty() && lines.back().event == "begin") under_way = lines.back();
    for (const Line& line : lines) {
      if (line.event == "failed")
        ADD_FAILURE() << "the loop could not save:\n" << lines_text(lines);
    }
    std::uint64_t last = first;
    std::string moment = "between saves";
    for (const Subject& subject : subjects_) {
      std::uint64_t finished = first - 1;
      for (const Line& line : lines) {
        if (line.event == "end" && line.what == subject.what) finished = line.version;
      }
      const bool this_one = under_way && under_way->what == subject.what;
      const std::string landed = check_after_kill(
          subject, finished, this_one ? std::optional(under_way->version) : std::nullopt);
      if (this_one) moment = fmt::format("{}: {}", subject.what, landed);
      last = std::max({last, finished, this_one ? under_way->version : std::uint64_t{0}});
    }
    ++tally_[moment];
    pace_ += pace;
    for (const auto& [path, bytes] : untouched_) {
      auto now = fs::read_file(path);
      EXPECT_TRUE(now && *now == bytes) << path << " changed during the exports";
    }
    expect_nothing_stray();
    save_all(last + 1);
    return last + 1;
  }

  std::span<const Subject> subjects_ = crash::subjects_of(GetParam());
  fs::testing::ScopedUmask umask_{0};  // a narrow mode can only come from the code
  fs::testing::TempFolder temp_{"tallisk-kill-"};
  std::string root_, folder_;
  std::optional<Readers> readers_;
  std::map<std::string, std::vector<std::uint8_t>> untouched_;  // files the kind must not change
  std::set<std::string> kill_left_;  // names of the temporary files kills have left
  Tally tally_;
  Clock::duration pace_{};
};

TEST_P(KillDuringSave, LeavesFilesThatOpenWithTheLastOrTheNextVersionAndTheNextSaveWorks) {
  const std::uint64_t seed = run_seed();
  std::cout << "kill seed " << seed << " (TALLISK_KILL_SEED repeats it)\n";
  std::mt19937_64 random(seed ^ std::hash<std::string_view>{}(GetParam()));

  if (GetParam() == "exports") {
    // The exports lie beside the project file and the settings file, which they must not harm.
    for (const std::string_view kind : {"project", "settings"}) {
      for (const Subject& subject : crash::subjects_of(kind)) {
        ASSERT_TRUE(subject.save(folder_, 1));
        untouched_[subject.path(folder_)] = *fs::read_file(subject.path(folder_));
      }
    }
  }
  save_all(1);
  std::uint64_t version = 1;
  std::uint64_t kills = 0;
  for (; kills < kills_per_kind() && !HasFailure(); ++kills) {
    SCOPED_TRACE(fmt::format("kill {} of seed {}", kills, seed));
    version = kill_once(version + 1, random);
  }
  const double pace_ms =
      std::chrono::duration<double, std::milli>(pace_).count() / static_cast<double>(kills);
  std::cout << fmt::format("{}: {} kills, {:.1f} ms per round of the loop", GetParam(), kills,
                           pace_ms)
            << tally_text(tally_) << "\n";
}

INSTANTIATE_TEST_SUITE_P(Kinds, KillDuringSave, ::testing::Values("project", "settings", "exports"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tallisk
