/*
 * Tests the settings file end to end in a real temporary folder. The first start writes blank
 * settings and the next start loads them. Bad content, flipped bits, missing keys, folders that
 * cannot be created, failed writes or renames and non-UTF-8 text each leave the file as it was and
 * print an exact line on standard error. Files are read through testing::decrypt, apart from the
 * code under test. Each test starts from blank APP_CONFIG, while APP_DATA is set once for the
 * process.
 */
#include "store/settings_file.hpp"

#include "platform/crypto/aes_gcm.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/testing/modes.hpp"
#include "platform/fs/testing/size_limit.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/json/read.hpp"
#include "platform/json/testing/invalid_utf8.hpp"
#include "platform/json/write.hpp"
#include "platform/log/log.hpp"
#include "store/app_state.hpp"
#include "store/file_key.hpp"
#include "store/notices.hpp"
#include "store/sealed.hpp"
#include "store/sealed_file_testing.hpp"
#include "store/testing/recorded_notices.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallisk::store {
namespace {

namespace stdfs = std::filesystem;
using testing::Bytes;
using testing::decrypt;
using testing::decryption_line;
using testing::Notice;

// Only its text matters: the tests save into folders of their own.
const std::string& data_folder() {
  // Built once per process; the pid keeps test processes running at the same time from sharing a
  // name.
  static const std::string folder =
      (stdfs::temp_directory_path() / ("tallisk_settings_data_" + std::to_string(::getpid())))
          .string();
  return folder;
}

// The data folder can be set once per process, as at start-up.
class DataFolderEnvironment : public ::testing::Environment {
 public:
  // APP_DATA can be set only once, so it is set here before any test, and every fill-in of an
  // empty project folder then yields data_folder().
  void SetUp() override { ASSERT_TRUE(APP_DATA.set(data_folder())); }
};
// Registering at static initialisation makes gtest run SetUp before the first test.
[[maybe_unused]] const auto* const kDataFolderEnvironment =
    ::testing::AddGlobalTestEnvironment(new DataFolderEnvironment);

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes read_bytes(const std::string& path) {
  auto read = fs::read_file(path);
  // A failed read gives empty bytes, so a file that is missing reads as empty.
  return read ? *read : Bytes{};
}

void write_bytes(const std::string& path, const Bytes& bytes) {
  ASSERT_TRUE(fs::write_file(path, bytes, fs::Access::by_umask));
}

// Sets only the three text fields; the rest keep AppConfig's defaults.
AppConfig settings(std::string project_folder, std::string api_key = {},
                   std::string user_email = {}) {
  AppConfig config;
  config.project_folder = std::move(project_folder);
  config.api_key = std::move(api_key);
  config.user_email = std::move(user_email);
  return config;
}

// Every text field is set, so a round trip through the file checks each one.
AppConfig filled() {
  AppConfig config = settings("/srv/projects", "key-123", "t@school.example");
  config.s3_end_point = "https://s3.example";
  config.s3_region = "eu-west-1";
  config.s3_access_key = "AKIA0000";
  config.s3_secret_key = "secret/+=";
  return config;
}

// Errors come back in angle brackets, so a failed decryption never equals expected JSON.
std::string decrypted_text(const Bytes& file) {
  auto plain = decrypt(file);
  return plain ? std::string(plain->begin(), plain->end()) : "<" + plain.error() + ">";
}

// The expected line is built with the same parser, so the tests check which text reached it, not
// the parser's wording.
std::string parse_line(std::string_view text) {
  return "Error parsing decrypted config JSON: " +
         json::from_json<AppConfig>(text).error().display() + "\n";
}

// Seals with the code under test, and assumes the seal succeeds.
Bytes sealed(std::string_view text) { return *seal_with_file_key(bytes_of(text)); }

// Round-trips the settings through JSON to drop one key, then prints them with a two-space indent.
std::string json_without(const AppConfig& settings, std::string_view key) {
  nlohmann::json value = *json::parse_value(*json::to_json(settings));
  value.erase(std::string(key));
  return value.dump(2);
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the root view leaves it before the file is read.
    APP_CONFIG.replace(AppConfig{});
  }

  // What the page the write runs for would show.
  Notices told() { return testing::recorded_notices(notices_); }

  std::string folder() const { return base_.string(); }
  std::string path(std::string_view name) const { return (base_ / name).string(); }
  std::string config() const { return path("config.bvc"); }

  // Sorted entries of the test folder, used to show that no temporary file is left behind.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(base_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A settings file written before the test acts; its notice and lines are not the test's.
  Bytes saved_before(const AppConfig& settings) {
    // Clearing both after the save keeps this setup's success notice and log lines out of the
    // test's expectations.
    save_config(folder(), settings, told());
    notices_.clear();
    log_.clear();
    return read_bytes(config());
  }

  static Notice saved(const std::string& file) {
    return {"success", "Configuration <b>" + file + "</b> saved successfully"};
  }

  // temp_ is declared before base_, which refers into it, so it is built first.
  fs::testing::TempFolder temp_{"tallisk_settings_file_"};
  const stdfs::path& base_ = temp_.path();
  std::vector<Notice> notices_;
  log::LogCapture log_;
};

TEST_F(SettingsFileTest, FirstStartWritesBlankSettingsWithTheDataFolderAndTheNextStartLoadsThem) {
  // A nested folder that does not exist yet, so the first load must create both levels.
  const std::string nested = path("local/app");
  const std::string file = nested + "/config.bvc";
  const AppConfig blank = settings(data_folder());

  // The blank settings are written here but only returned by the next load.
  EXPECT_EQ(load_config(nested, told()), std::nullopt);

  EXPECT_EQ(log_.err(), "Encrypted config not found. Creating a blank one at: \"" + file + "\"\n");
  EXPECT_EQ(log_.out(), "");
  EXPECT_EQ(notices_, std::vector{saved(file)});
  const Bytes written = read_bytes(file);
  const std::string json = *json::to_json(blank);
  EXPECT_EQ(decrypted_text(written), json);
  // The size is exactly nonce, plus ciphertext as long as the JSON, plus tag: no padding and no
  // compression.
  EXPECT_EQ(written.size(), nonce_size + json.size() + crypto::kGcmTagSize);
  // Only config.bvc is left, so the temporary file was renamed away.
  EXPECT_EQ(std::vector<stdfs::path>(stdfs::directory_iterator(nested), {}),
            std::vector<stdfs::path>{file});
  // The blank settings' empty project folder was filled from APP_DATA and copied into APP_CONFIG.
  EXPECT_EQ(APP_CONFIG.copy(), blank);

  log_.clear();
  notices_.clear();
  EXPECT_EQ(load_config(nested, told()), blank);
  EXPECT_EQ(log_.err(), "");
  EXPECT_TRUE(notices_.empty());
  // Loading an existing file does not rewrite it.
  EXPECT_EQ(read_bytes(file), written);
}

TEST_F(SettingsFileTest, EmptyProjectFolderBecomesTheDataFolderInTheFileAndInAppConfig) {
  // APP_CONFIG holds an API key the saved settings lack, to show that only project_folder is
  // copied across.
  APP_CONFIG.replace(settings("", "shared-key"));

  save_config(folder(), settings("", "", "t@school.example"), told());

  // The shared key stays, and only project_folder changed in APP_CONFIG.
  EXPECT_EQ(APP_CONFIG.copy(), settings(data_folder(), "shared-key"));
  EXPECT_EQ(load_config(folder(), told()), settings(data_folder(), "", "t@school.example"));
  EXPECT_EQ(notices_, std::vector{saved(config())});
  EXPECT_EQ(log_.err(), "");
}

TEST_F(SettingsFileTest, SettingsWithAProjectFolderAreWrittenUnchangedAndAppConfigIsLeftAlone) {
  APP_CONFIG.replace(settings("", "shared-key"));

  save_config(folder(), filled(), told());

  // With a project folder given, APP_CONFIG is left as it was, even its empty project folder.
  EXPECT_EQ(APP_CONFIG.copy(), settings("", "shared-key"));
  EXPECT_EQ(decrypted_text(read_bytes(config())), *json::to_json(filled()));
  EXPECT_EQ(load_config(folder(), told()), filled());
  EXPECT_EQ(entries(), std::vector<std::string>{"config.bvc"});
  EXPECT_EQ(log_.err(), "");
}

TEST_F(SettingsFileTest, TwoSavesOfTheSameSettingsDifferFromTheNonceOnAndBothLoad) {
  const Bytes first = saved_before(filled());
  const Bytes second = saved_before(filled());

  // The first nonce_size bytes are the nonce, drawn afresh for each save.
  EXPECT_NE(Bytes(first.begin(), first.begin() + nonce_size),
            Bytes(second.begin(), second.begin() + nonce_size));
  EXPECT_NE(first, second);
  // Each file is written back in turn to show that both open to the same settings.
  for (const Bytes& file : {first, second}) {
    write_bytes(config(), file);
    EXPECT_EQ(load_config(folder(), told()), filled());
  }
  EXPECT_EQ(log_.err(), "");
}

// ---- failed loads

TEST_F(SettingsFileTest, UnreadableFileLoadsNothingAndIsNotReplaced) {
  // A folder named config.bvc makes the read fail with EISDIR rather than ENOENT, so no blank file
  // replaces it.
  stdfs::create_directory(config());

  EXPECT_EQ(load_config(folder(), told()), std::nullopt);

  EXPECT_EQ(log_.err(), "Error reading config file: " + fs::io_error_text(EISDIR) + "\n");
  EXPECT_TRUE(stdfs::is_directory(config()));
  EXPECT_TRUE(notices_.empty());
}

// name labels the case in gtest output, file builds the bytes to store, and err builds the
// expected log from those bytes.
struct ContentCase {
  std::string name;
  std::function<Bytes()> file;
  std::function<std::string(const Bytes& file)> err;
  friend void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }
};

class BadContent : public SettingsFileTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(BadContent, LoadsNothingAndLeavesTheFileAsItWas) {
  const Bytes file = GetParam().file();
  write_bytes(config(), file);

  EXPECT_EQ(load_config(folder(), told()), std::nullopt);

  EXPECT_EQ(log_.err(), GetParam().err(file));
  EXPECT_EQ(log_.out(), "");
  // A failed load never rewrites the file, never removes it and never adds a temporary file.
  EXPECT_EQ(read_bytes(config()), file);
  EXPECT_EQ(entries(), std::vector<std::string>{"config.bvc"});
  EXPECT_TRUE(notices_.empty());
}

std::string too_short(const Bytes&) { return "Config file too short to contain nonce\n"; }

// 11 bytes is one short of the nonce. 12 bytes passes the length check but holds no tag. 28 bytes
// is a nonce plus a 16-byte tag that fails authentication, while sealing "" also gives 28 bytes,
// which open and then fail to parse.
INSTANTIATE_TEST_SUITE_P(
    Files, BadContent,
    ::testing::Values(ContentCase{"Empty", [] { return Bytes{}; }, too_short},
                      ContentCase{"ElevenBytes", [] { return Bytes(11, 0x5a); }, too_short},
                      ContentCase{"NonceOnly", [] { return Bytes(12, 0x5a); }, decryption_line},
                      ContentCase{"TwentyEightForgedBytes", [] { return Bytes(28, 0x5a); },
                                  decryption_line},
                      ContentCase{"TwentyEightGenuineBytes", [] { return sealed(""); },
                                  [](const Bytes&) { return parse_line(""); }},
                      // The settings file has no plain form.
                      ContentCase{"PlainJson", [] { return bytes_of(*json::to_json(filled())); },
                                  decryption_line},
                      ContentCase{"SealedNonSettings", [] { return sealed("[1, 2]"); },
                                  [](const Bytes&) { return parse_line("[1, 2]"); }}),
    [](const auto& info) { return info.param.name; });

class MissingKey : public SettingsFileTest,
                   public ::testing::WithParamInterface<std::string_view> {};

// The line must also name the key, as in missing field `api_key`.
TEST_P(MissingKey, FailsParsingAndNamesTheKey) {
  const std::string text = json_without(filled(), GetParam());
  write_bytes(config(), sealed(text));

  EXPECT_EQ(load_config(folder(), told()), std::nullopt);

  EXPECT_EQ(log_.err(), parse_line(text));
  EXPECT_NE(log_.err().find("missing field `" + std::string(GetParam()) + "`"), std::string::npos)
      << log_.err();
}

// One case for each name json::field_names gives for AppConfig.
INSTANTIATE_TEST_SUITE_P(Keys, MissingKey, ::testing::ValuesIn(json::field_names<AppConfig>()),
                         [](const auto& info) { return std::string(info.param); });

struct FlipCase {
  std::string name;
  std::ptrdiff_t offset;  // from the end when negative
  friend void PrintTo(const FlipCase& c, std::ostream* os) { *os << c.name; }
};

class FlippedByte : public SettingsFileTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(FlippedByte, FailsAuthenticationAndTheLoadDoesNotRewriteTheFile) {
  // The file starts genuine, so the single flipped bit is its only fault.
  Bytes file = saved_before(filled());
  const std::ptrdiff_t offset = GetParam().offset;
  // A negative offset counts from the end: for a file of n bytes, -1 is index n - 1.
  file.at(static_cast<std::size_t>(offset < 0 ? static_cast<std::ptrdiff_t>(file.size()) + offset
                                              : offset)) ^= 0x80;
  write_bytes(config(), file);

  EXPECT_EQ(load_config(folder(), told()), std::nullopt);

  EXPECT_EQ(log_.err(), decryption_line(file));
  EXPECT_EQ(read_bytes(config()), file);
  EXPECT_TRUE(notices_.empty());
}

// Offsets 0 and 11 bound the 12-byte nonce, 12 is the first ciphertext byte, -17 is the last byte
// before the 16-byte tag, and -16 and -1 bound the tag.
INSTANTIATE_TEST_SUITE_P(Offsets, FlippedByte,
                         ::testing::Values(FlipCase{"NonceFirst", 0}, FlipCase{"NonceLast", 11},
                                           FlipCase{"CiphertextFirst", 12},
                                           FlipCase{"CiphertextLast", -17},
                                           FlipCase{"TagFirst", -16}, FlipCase{"TagLast", -1}),
                         [](const auto& info) { return info.param.name; });

// ---- failed saves

TEST_F(SettingsFileTest, FolderThatCannotBeCreatedStopsTheSaveBeforeAppConfigIsTouched) {
  // A plain file where a folder is needed makes create_directories fail.
  write_bytes(path("plain-file"), bytes_of("x"));

  save_config(path("plain-file/data"), AppConfig{}, told());

  // The expected text comes from the same failing call, so the test does not rely on which error
  // the platform gives.
  EXPECT_EQ(log_.err(),
            "Error creating config directory: " +
                fs::create_directories(path("plain-file/data"), fs::Access::by_umask).error().text +
                "\n");
  EXPECT_EQ(notices_, (std::vector<Notice>{{"warning", "Error creating config directory"}}));
  // The save stops before the project folder is filled, so APP_CONFIG stays blank.
  EXPECT_EQ(APP_CONFIG.copy(), AppConfig{});
  EXPECT_EQ(entries(), std::vector<std::string>{"plain-file"});
}

TEST_F(SettingsFileTest, FailedWriteShowsNoNoticeAndLeavesTheOldFileAndNoTemporaryFile) {
  const Bytes old = saved_before(filled());
  {
    // The write fails after the temporary file exists, so only the clean-up can take it away.
    const fs::testing::ScopedFileSizeLimit limit(16);
    // A limit of 16 bytes is below any sealed file's 28-byte minimum, so the write fails with
    // EFBIG; the limit ends at the block's close.
    save_config(folder(), AppConfig{}, told());
  }

  EXPECT_EQ(log_.err(), "Error writing encrypted config file: " + fs::io_error_text(EFBIG) + "\n");
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(read_bytes(config()), old);
  EXPECT_EQ(entries(), std::vector<std::string>{"config.bvc"});
  // The project folder was filled in before the write failed, and stays.
  EXPECT_EQ(APP_CONFIG.copy(), settings(data_folder()));
}

// A link planted under the name temporary files once had stays, never written through.
TEST_F(SettingsFileTest, ALinkWhereATemporaryFileWasLeavesItsTargetUntouched) {
  // With umask 0 the victim is created with mode 0666, so any change made through the link would
  // show in its mode or bytes.
  const fs::testing::ScopedUmask permissive(0);
  stdfs::create_directories(base_ / "elsewhere");
  const std::string victim = path("elsewhere/victim");
  write_bytes(victim, bytes_of("victim"));
  stdfs::create_symlink(victim, base_ / "config.tmp");

  save_config(folder(), filled(), told());

  EXPECT_EQ(read_bytes(victim), bytes_of("victim"));
  EXPECT_EQ(fs::testing::mode_of(victim), 0666);
  EXPECT_EQ(notices_, std::vector{saved(config())});
  // The link stays beside the new config.bvc, never followed.
  EXPECT_EQ(entries(), (std::vector<std::string>{"config.bvc", "config.tmp", "elsewhere"}));
  EXPECT_EQ(load_config(folder(), told()), filled());
}

// A text that is not UTF-8 could be written, but the next start could not read the file back.
TEST_F(SettingsFileTest, SettingsThatAreNotUtf8AreNotWrittenAndTheEarlierFileStays) {
  // Each text field is paired with its member pointer, so every invalid text is tried in each
  // field.
  const std::pair<std::string_view, std::string AppConfig::*> fields[] = {
      {"project_folder", &AppConfig::project_folder},
      {"api_key", &AppConfig::api_key},
      {"user_email", &AppConfig::user_email},
  };
  for (const auto& [name, bad] : json::testing::invalid_utf8_texts()) {
    for (const auto& [field, member] : fields) {
      SCOPED_TRACE(std::string(name) + " in " + std::string(field));
      // A fresh valid file each round, so any write of the bad settings would show as a change.
      const Bytes old = saved_before(filled());
      AppConfig changed = filled();
      changed.*member = bad;

      save_config(folder(), changed, told());

      EXPECT_EQ(log_.err(), "Error serializing config: the text of `" + std::string(field) +
                                "` is not valid UTF-8\n");
      // The streamed front() is evaluated only when the expectation fails, and notices_ is not
      // empty then.
      EXPECT_TRUE(notices_.empty()) << ::testing::PrintToString(notices_.front());
      EXPECT_EQ(read_bytes(config()), old);
      EXPECT_EQ(entries(), std::vector<std::string>{"config.bvc"});
      EXPECT_EQ(load_config(folder(), told()), filled());
    }
  }
}

TEST_F(SettingsFileTest, FileAndNewFoldersAreTheUsersAloneAnExistingFolderKeepsItsMode) {
  // With umask 0, every mode checked below comes from the code, not from the mask.
  const fs::testing::ScopedUmask permissive(0);
  // A folder that already exists with mode 0755 must keep that mode.
  ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
  save_config(folder(), filled(), told());
  save_config(path("new/data"), filled(), told());

  EXPECT_EQ(fs::testing::mode_of(config()), 0600);
  EXPECT_EQ(fs::testing::mode_of(folder()), 0755);
  // Both new levels of the path are created owner-only.
  EXPECT_EQ(fs::testing::mode_of(path("new")), 0700);
  EXPECT_EQ(fs::testing::mode_of(path("new/data")), 0700);
  EXPECT_EQ(fs::testing::mode_of(path("new/data/config.bvc")), 0600);
}

TEST_F(SettingsFileTest, FailedRenameShowsNoNoticeAndLeavesNoTemporaryFile) {
  // A folder that holds something cannot be replaced by a file.
  stdfs::create_directory(config());
  // The non-empty folder lets the temporary file be written and makes only the rename fail, with
  // EISDIR.
  write_bytes(config() + "/kept", bytes_of("kept"));

  save_config(folder(), filled(), told());

  EXPECT_EQ(log_.err(), "Error renaming temp config file: " + fs::io_error_text(EISDIR) + "\n");
  EXPECT_TRUE(notices_.empty());
  // The temporary file is removed after the failed rename, and the folder's content is kept.
  EXPECT_EQ(entries(), std::vector<std::string>{"config.bvc"});
  EXPECT_EQ(read_bytes(config() + "/kept"), bytes_of("kept"));
}

}  // namespace
}  // namespace tallisk::store
