/*
 * Tests saving and opening project files in a fresh temporary folder, with the log captured and
 * every notice recorded. Each test starts with open_before in APP_PROJECT, so a failed open shows
 * as that project staying put. FakeView records the view calls in order. Expected log lines are
 * built from the same library calls the code makes, such as gunzip and from_json errors, so they
 * follow those libraries' own messages rather than fixed wording.
 */
#include "store/project_file.hpp"

#include "platform/crypto/aes_gcm.hpp"
#include "platform/crypto/gzip.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/testing/fifo.hpp"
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
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tallisk::store {
namespace {

namespace stdfs = std::filesystem;
using testing::Bytes;
using testing::decrypt;
using testing::decryption_line;
using testing::Notice;

// The exact lines, newline included, that decode writes to out on its way to a sealed file and to
// err for a file shorter than the nonce.
constexpr std::string_view kNotPlain = "Not a plain JSON save format.\n";
constexpr std::string_view kTooShort = "Project file too short to contain nonce\n";

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A missing or unreadable file reads as empty bytes, so the comparison that uses it fails instead
// of the test aborting.
Bytes read_bytes(const std::string& path) {
  auto read = fs::read_file(path);
  return read ? *read : Bytes{};
}

// A failed ASSERT inside this void helper returns from the helper only; the calling test carries
// on.
void write_bytes(const std::string& path, const Bytes& bytes) {
  ASSERT_TRUE(fs::write_file(path, bytes, fs::Access::by_umask));
}

// A submission with every field set, including escaped quotes inside data, so a round trip shows
// each one kept.
ProjectEntries marked_submission() {
  ProjectEntries entry;
  entry.id = "ATT_0123456789abcdef0123456789abcdef";
  entry.sid = "SUB_fedcba9876543210fedcba9876543210";
  entry.is_uploaded = true;
  entry.is_marked = true;
  entry.path = "/home/t/essays/ann.docx";
  entry.name = "Ann Lee";
  entry.score = 17;
  entry.data = R"({"feedback":"Clear argument, \"well\" sourced."})";
  return entry;
}

// The project most tests save. The name is a parameter so the same content can be written under
// different file names.
ProjectFile essay(std::string name = "Essay") {
  ProjectFile project;
  project.is_ref_saved = true;
  project.name = std::move(name);
  project.class_name = "Class 3-1";
  project.id = "WORK_00112233445566778899aabbccddeeff";
  project.created_at = "1700000000";
  project.class_id = "CLS_7";
  project.submissions = {marked_submission()};
  return project;
}

// What APP_PROJECT holds before each test. It differs from essay() in name, id and submissions, so
// a failed open shows as this value staying.
ProjectFile open_before() {
  ProjectFile project;
  project.name = "Open before";
  project.id = "WORK_ffeeddccbbaa99887766554433221100";
  project.submissions = {ProjectEntries{}};
  return project;
}

// Builds the expected line from gunzip's own error on the same bytes, so the test does not hang on
// that library's wording.
std::string decompression_line(const Bytes& plain) {
  return "Decompression failed, trying to parse as raw JSON: " + crypto::gunzip(plain).error() +
         "\n";
}

// The expected parse line, built from from_json's own message for the same content.
std::string parse_line(const Bytes& content) {
  return "Error parsing config JSON after decryption/decompression: " +
         json::from_json<ProjectFile>(content).error().display() + "\n";
}

Bytes sealed(const Bytes& plain) { return *seal_with_file_key(plain); }

// Gzips text in one write, as compress does, to build sealed files whose content the test
// controls.
Bytes gzipped(std::string_view text) {
  crypto::GzipEncoder encoder;
  EXPECT_TRUE(encoder.write(bytes_of(text)));
  return *encoder.finish();
}

// The project as JSON without `key`.
std::string json_without(const ProjectFile& project, const std::string& key) {
  // The project goes through the program's own writer and reader so every other key keeps its
  // form; the dump uses a two-space indent.
  nlohmann::json value = *json::parse_value(*json::to_json(project));
  value.erase(key);
  return value.dump(2);
}

// Reads four bytes as a little-endian number: bytes 0x10 0x00 0x00 0x00 give 16.
std::uint32_t le32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Records each view call as text in call order, so a test checks which calls came and that
// navigation followed the file reference.
class FakeView : public ProjectOpenView {
 public:
  void set_file_open(std::string path) override { calls.push_back("file_open " + path); }
  void navigate_to(Route route) override {
    calls.push_back("navigate " + std::string(route_path(route)));
  }
  std::vector<std::string> calls;
};

std::vector<Notice> warning(std::string text) { return {Notice{"warning", std::move(text)}}; }

class ProjectFileTest : public ::testing::Test {
 protected:
  // Each test begins with open_before loaded, which a failed open must leave in place.
  void SetUp() override { APP_PROJECT.replace(open_before()); }

  // What the page the write runs for would show.
  Notices told() { return testing::recorded_notices(notices_); }

  std::string folder() const { return folder_.string(); }
  std::string path(std::string_view name) const { return (folder_ / name).string(); }

  // Names in the test folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    // directory_iterator gives no order, so the names are sorted before they are compared.
    for (const auto& entry : stdfs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  void open(const std::string& file) { open_project_file(file, view_, told()); }
  // The notice of a failed open of the file.
  static std::vector<Notice> not_opened(const std::string& file, const std::string& what) {
    return {{"danger", "<b>" + file + "</b> " + what + ". The workspace shows a new project."}};
  }
  // A successful open sets the file reference and then navigates to the new-project tab. An empty
  // reference marks a failed open.
  std::vector<std::string> opened_calls(const std::string& file) const {
    return {"file_open " + file, "navigate /tab_new"};
  }
  // A failed open counts as no file opened: the workspace then starts a new project.
  std::vector<std::string> failed_calls() const { return opened_calls(""); }
  static Notice saved(const std::string& target) {
    return {"success", "Project <b>" + target + "</b> saved successfully"};
  }

  // folder_ binds to temp_'s path, so temp_ must stay declared before it; members are initialised
  // in declaration order.
  fs::testing::TempFolder temp_{"tallisk_project_file_"};
  const stdfs::path& folder_ = temp_.path();
  std::vector<Notice> notices_;
  FakeView view_;
  // Captures out and err for the whole test, so each test can check the exact lines written.
  log::LogCapture log_;
};

TEST_F(ProjectFileTest, PlainSaveWritesThePrettyJsonAndOpensWithoutErrorLines) {
  const std::string target = path("Essay.bvp");

  save_project_file(folder(), essay(), false, told());

  // The plain file is the to_json text byte for byte, with no nonce or header.
  EXPECT_EQ(read_bytes(target), bytes_of(*json::to_json(essay())));
  EXPECT_EQ(entries(), std::vector<std::string>{"Essay.bvp"});
  EXPECT_EQ(notices_, std::vector{saved(target)});
  EXPECT_EQ(log_.out(), "");
  EXPECT_EQ(log_.err(), "");

  open(target);

  EXPECT_EQ(APP_PROJECT.copy(), essay());
  // A plain file parses on the first try, so the Opening line is the only log line.
  EXPECT_EQ(log_.out(), "Opening " + target + "\n");
  EXPECT_EQ(log_.err(), "");
  EXPECT_EQ(view_.calls, opened_calls(target));
}

TEST_F(ProjectFileTest, EncryptedFileIsNonceThenSealedGzipOfThePrettyJson) {
  const std::string target = path("Essay.bvp");
  const std::string plain = *json::to_json(essay());

  save_project_file(folder(), essay(), true, told());

  const Bytes file = read_bytes(target);
  // The file must hold more than the nonce and the tag before its stream can be checked.
  ASSERT_GT(file.size(), nonce_size + crypto::kGcmTagSize);
  auto stream = decrypt(file);
  ASSERT_TRUE(stream) << stream.error();
  // Ten bytes are read at the start of the stream and eight at the end, so it needs more than 18.
  ASSERT_GT(stream->size(), 18u);
  // The 28 extra bytes are the 12 nonce bytes in front and the 16 tag bytes at the end, where the
  // FlippedByte offsets place them.
  EXPECT_EQ(file.size(), 28 + stream->size());
  // The stream's first ten bytes must match this fixed start exactly.
  EXPECT_EQ(Bytes(stream->begin(), stream->begin() + 10),
            (Bytes{0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xff}));
  // The last eight bytes hold a CRC-32 of the plain JSON and then its length, each read
  // little-endian with le32.
  const auto* trailer = stream->data() + stream->size() - 8;
  EXPECT_EQ(le32(trailer), ::crc32(0, reinterpret_cast<const Bytef*>(plain.data()),
                                   static_cast<uInt>(plain.size())));
  EXPECT_EQ(le32(trailer + 4), plain.size());
  EXPECT_EQ(crypto::gunzip(*stream).value(), bytes_of(plain));
  EXPECT_EQ(notices_, std::vector{saved(target)});
  EXPECT_EQ(log_.err(), "");

  open(target);

  EXPECT_EQ(APP_PROJECT.copy(), essay());
  // The sealed file is first tried as plain JSON, which logs kNotPlain to out but nothing to err.
  EXPECT_EQ(log_.out(), "Opening " + target + "\n" + std::string(kNotPlain));
  EXPECT_EQ(log_.err(), "");
  EXPECT_EQ(view_.calls, opened_calls(target));
}

TEST_F(ProjectFileTest, TwoEncryptedSavesDifferFromTheNonceOnAndBothOpen) {
  save_project_file(folder(), essay(), true, told());
  const Bytes first = read_bytes(path("Essay.bvp"));
  save_project_file(folder(), essay(), true, told());
  const Bytes second = read_bytes(path("Essay.bvp"));

  // Each save takes a fresh nonce, so two saves of one project differ from the very first byte.
  EXPECT_NE(Bytes(first.begin(), first.begin() + nonce_size),
            Bytes(second.begin(), second.begin() + nonce_size));
  EXPECT_NE(first, second);
  for (const Bytes& file : {first, second}) {
    // APP_PROJECT is reset before each open, so a success shows as it becoming essay().
    APP_PROJECT.replace(open_before());
    write_bytes(path("copy.bvp"), file);
    open(path("copy.bvp"));
    EXPECT_EQ(APP_PROJECT.copy(), essay());
  }
  EXPECT_EQ(log_.err(), "");
}

TEST_F(ProjectFileTest, SavingWithoutAProjectWritesTheSampleProject) {
  save_project_file(folder(), std::nullopt, false, told());

  // With no project given, the file name comes from the sample project's own name.
  ASSERT_EQ(entries(), std::vector<std::string>{"Sample Assessment.bvp"});
  auto written = json::from_json<ProjectFile>(read_bytes(path("Sample Assessment.bvp")));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->name, "Sample Assessment");
  EXPECT_TRUE(written->id.starts_with("WORK_"));
}

TEST_F(ProjectFileTest, EmptyFolderTextSavesIntoTheWorkingFolder) {
  const stdfs::path before = stdfs::current_path();
  // An empty folder text gives a relative path, so the working directory moves to the temporary
  // folder and back afterwards.
  stdfs::current_path(folder_);

  save_project_file("", essay(), true, told());

  stdfs::current_path(before);
  EXPECT_EQ(entries(), std::vector<std::string>{"Essay.bvp"});
  // The notice shows the relative name as it was written, with no folder in front.
  EXPECT_EQ(notices_, std::vector{saved("Essay.bvp")});
}

TEST_F(ProjectFileTest, SuccessNoticeShowsForwardSlashesAndEscapesThePathForHtml) {
  // A backslash is an ordinary name character here, so a folder can carry a drive-style path.
  stdfs::create_directories(folder_ / "C:\\Projects");

  // The name holds an ampersand, an apostrophe and angle brackets. The file gets them raw, while
  // the notice escapes them and turns the backslashes to slashes.
  save_project_file(path("C:\\Projects"), essay("Tom & Jerry's <1>"), true, told());

  EXPECT_TRUE(stdfs::exists(folder_ / "C:\\Projects" / "Tom & Jerry's <1>.bvp"));
  EXPECT_EQ(notices_,
            std::vector{saved(folder() + "/C:/Projects/Tom &amp; Jerry&#39;s &lt;1&gt;.bvp")});
}

// ---- temporary files

class TmpName : public ProjectFileTest, public ::testing::WithParamInterface<std::string> {};

// The temporary file is the save's own: files at the names other writes use, or that a kill
// left, are neither removed nor written, nor do they stop the save.
TEST_P(TmpName, SaveGoesThroughATemporaryFileOfItsOwnOntoTheTarget) {
  const std::string target = GetParam();
  // Every parameter ends in .bvp; dropping those four characters gives the project name that maps
  // back to this file.
  const std::string stem = target.substr(0, target.size() - 4);
  // Names a temporary file might take: stem.tmp, target.tmp and a suffixed one. Each holds other
  // content that must survive the save.
  const std::string others[] = {stem + ".tmp", target + ".tmp",
                                target + ".tallisk-0123456789abcdef.tmp"};
  write_bytes(path(target), bytes_of("old"));
  for (const std::string& other : others) write_bytes(path(other), bytes_of("theirs"));
  // A folder at another suffixed temporary name must not stop the save either.
  stdfs::create_directory(folder_ / (target + ".tallisk-fedcba9876543210.tmp"));
  const std::vector<std::string> before = entries();

  save_project_file(folder(), essay(stem), false, told());

  // The folder lists the same entries before and after, so the save left no temporary file behind.
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(read_bytes(path(target)), bytes_of(*json::to_json(essay(stem))));
  for (const std::string& other : others) EXPECT_EQ(read_bytes(path(other)), bytes_of("theirs"));
  EXPECT_EQ(notices_, std::vector{saved(path(target))});
}

// The dotted case gives a stem, "Unit 1.2", with a dot of its own.
INSTANTIATE_TEST_SUITE_P(Names, TmpName, ::testing::Values("Unit 1.2.bvp", "Notes.bvp"),
                         [](const auto& info) { return info.index == 0 ? "Dotted" : "Plain"; });

// ---- a new project's file

// The first free one of the new project's names is taken; nothing that stood there changes.
TEST_F(ProjectFileTest, ANewProjectTakesTheFirstOfItsNamesThatNothingStandsAt) {
  ProjectFile letter = essay("Persuasive letter");
  letter.class_name = "9E";
  // The plain name is taken by another file and the class-qualified name by a dangling link; both
  // count as taken.
  write_bytes(path("Persuasive letter.bvp"), bytes_of("another project"));
  stdfs::create_symlink(path("nowhere"), folder_ / "Persuasive letter (9E).bvp");

  const std::optional<std::string> written = save_new_project_file(folder(), letter, true, told());

  // With the first two names standing, the save lands on the class-qualified name with 2 added.
  const std::string chosen = path("Persuasive letter (9E) 2.bvp");
  EXPECT_EQ(written, chosen);
  EXPECT_EQ(notices_, std::vector{saved(chosen)});
  EXPECT_EQ(read_bytes(path("Persuasive letter.bvp")), bytes_of("another project"));
  // The link's target never comes into being, so the link was not written through.
  EXPECT_FALSE(stdfs::exists(path("nowhere")));
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"Persuasive letter (9E) 2.bvp", "Persuasive letter (9E).bvp",
                                      "Persuasive letter.bvp"}));
  open(chosen);
  EXPECT_EQ(APP_PROJECT.copy(), letter);
}

TEST_F(ProjectFileTest, ANewProjectsFailedWriteTakesNoNameAndSaysSo) {
  // A missing folder fails at the temporary write, and no name is returned.
  EXPECT_EQ(save_new_project_file(path("missing"), essay(), false, told()), std::nullopt);
  EXPECT_EQ(log_.err(), "Error writing project file: " + fs::io_error_text(ENOENT) + "\n");
  EXPECT_EQ(notices_, warning("Failed to write into temp file"));
  EXPECT_TRUE(entries().empty());
}

// Two programs creating a project of one title and class in one folder at the same moment each
// get a file of their own.
TEST_F(ProjectFileTest, TwoNewProjectsSavedAtOnceNeverShareAFile) {
  // Each round has two threads race for the same names, and each pair must come back with two
  // distinct paths.
  for (int round = 0; round < 50; ++round) {
    std::optional<std::string> first, second;
    {
      // Each jthread joins when this block ends, so both results are set before the checks.
      std::jthread one([&] { first = save_new_project_file(folder(), essay(), false, Notices{}); });
      std::jthread two([&] { second = save_new_project_file(folder(), essay(), true, Notices{}); });
    }
    ASSERT_TRUE(first && second);
    ASSERT_NE(*first, *second);
  }
  // Fifty rounds of two files each leave 100 files, so no save replaced another.
  EXPECT_EQ(entries().size(), 100u);
}

// ---- failed saves

TEST_F(ProjectFileTest, SaveIntoAMissingFolderFailsAtTheTemporaryFileAndCreatesNothing) {
  save_project_file(path("missing"), essay(), true, told());

  // ENOENT from the missing folder is reported as the write stage.
  EXPECT_EQ(log_.err(), "Error writing project file: " + fs::io_error_text(ENOENT) + "\n");
  EXPECT_EQ(log_.out(), "");
  EXPECT_EQ(notices_, warning("Failed to write into temp file"));
  EXPECT_TRUE(entries().empty());
}

TEST_F(ProjectFileTest, FailedWriteRemovesTheTemporaryFileAndLeavesTheTarget) {
  write_bytes(path("Essay.bvp"), bytes_of("old"));
  {
    // The write fails after the temporary file exists, so only the clean-up can take it away.
    const fs::testing::ScopedFileSizeLimit limit(16);
    save_project_file(folder(), essay(), true, told());
  }

  // The 16-byte size limit makes the write fail with EFBIG. The target keeps its old content and
  // no temporary file stays.
  EXPECT_EQ(log_.err(), "Error writing project file: " + fs::io_error_text(EFBIG) + "\n");
  EXPECT_EQ(notices_, warning("Failed to write into temp file"));
  EXPECT_EQ(entries(), std::vector<std::string>{"Essay.bvp"});
  EXPECT_EQ(read_bytes(path("Essay.bvp")), bytes_of("old"));
}

// A link planted under a name temporary files once had is never written through.
TEST_F(ProjectFileTest, ALinkWhereATemporaryFileWasLeavesItsTargetUntouched) {
  // With umask 0 the victim is made 0666; that mode, like its content, must stay as it was.
  const fs::testing::ScopedUmask permissive(0);
  stdfs::create_directories(folder_ / "elsewhere");
  const std::string victim = path("elsewhere/victim");
  write_bytes(victim, bytes_of("victim"));
  stdfs::create_symlink(victim, folder_ / "Essay.tmp");

  save_project_file(folder(), essay(), true, told());

  EXPECT_EQ(read_bytes(victim), bytes_of("victim"));
  EXPECT_EQ(fs::testing::mode_of(victim), 0666);
  EXPECT_EQ(notices_, std::vector{saved(path("Essay.bvp"))});
  // The link is still in the folder: the save neither followed it nor removed it.
  EXPECT_EQ(entries(), (std::vector<std::string>{"Essay.bvp", "Essay.tmp", "elsewhere"}));
  open(path("Essay.bvp"));
  EXPECT_EQ(APP_PROJECT.copy(), essay());
}

TEST_F(ProjectFileTest, FailedRenameRemovesTheTemporaryFileAndLeavesTheTarget) {
  // A folder that holds something cannot be replaced by a file.
  stdfs::create_directories(folder_ / "Essay.bvp");
  write_bytes(path("Essay.bvp/kept"), bytes_of("kept"));

  save_project_file(folder(), essay(), true, told());

  // Renaming a file over a non-empty folder fails with EISDIR, which is the rename stage.
  EXPECT_EQ(log_.err(), "Error renaming temp project file: " + fs::io_error_text(EISDIR) + "\n");
  EXPECT_EQ(notices_, warning("Failed to rename from temp file"));
  EXPECT_EQ(entries(), std::vector<std::string>{"Essay.bvp"});
  EXPECT_EQ(read_bytes(path("Essay.bvp/kept")), bytes_of("kept"));
}

// Such a project would save, and then never open again.
TEST_F(ProjectFileTest, ProjectsThatAreNotUtf8AreNotWrittenAndTheEarlierFileStays) {
  save_project_file(folder(), essay(), true, told());
  const Bytes old = read_bytes(path("Essay.bvp"));
  // Each invalid UTF-8 text is tried in both forms, with the notices and log cleared between runs.
  for (const auto& [name, bad] : json::testing::invalid_utf8_texts()) {
    for (const bool encrypt : {false, true}) {
      SCOPED_TRACE(std::string(name) + (encrypt ? " encrypted" : " plain"));
      notices_.clear();
      log_.clear();
      ProjectFile project = essay();
      project.submissions.push_back(marked_submission());
      project.submissions.back().path = bad;

      save_project_file(folder(), project, encrypt, told());

      // Serialising fails before any file is opened, so no notice is given and the earlier file
      // stays.
      EXPECT_EQ(log_.err(), "Error serializing config: the text of `path` is not valid UTF-8\n");
      EXPECT_TRUE(notices_.empty()) << ::testing::PrintToString(notices_.front());
      EXPECT_EQ(read_bytes(path("Essay.bvp")), old);
      EXPECT_EQ(entries(), std::vector<std::string>{"Essay.bvp"});
    }
  }
  open(path("Essay.bvp"));
  EXPECT_EQ(APP_PROJECT.copy(), essay());
}

TEST_F(ProjectFileTest, FilesAreTheUsersAloneInBothForms) {
  const fs::testing::ScopedUmask permissive(0);
  save_project_file(folder(), essay("Plain"), false, told());
  save_project_file(folder(), essay("Sealed"), true, told());

  // Both forms come out 0600 even under umask 0, so the mode does not come from the umask.
  EXPECT_EQ(fs::testing::mode_of(path("Plain.bvp")), 0600);
  EXPECT_EQ(fs::testing::mode_of(path("Sealed.bvp")), 0600);
}

std::string repeated(std::string_view part, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += part;
  return text;
}

// One case: the project name given and the file name it must produce directly in the folder.
struct NamedFileCase {
  std::string test_name;
  std::string project_name;
  std::string file_name;
  friend void PrintTo(const NamedFileCase& c, std::ostream* os) { *os << c.test_name; }
};

class NamedFile : public ProjectFileTest, public ::testing::WithParamInterface<NamedFileCase> {};

// Names come from the service; whatever they hold, the file lies in the folder itself under a
// name of its own, and the project inside keeps the name as it was.
TEST_P(NamedFile, IsSavedInTheFolderItselfAndOpensWithItsName) {
  const auto& c = GetParam();
  // The sub folder exists, so a name holding a slash would have somewhere to go.
  stdfs::create_directories(folder_ / "in" / "sub");

  save_project_file(path("in"), essay(c.project_name), true, told());

  const std::string target = path("in/" + c.file_name);
  EXPECT_EQ(notices_, std::vector{saved(target)});
  EXPECT_EQ(log_.err(), "");
  std::vector<std::string> files;
  // Every file below the temporary folder is listed, so a single file at the target shows nothing
  // was written elsewhere.
  for (const auto& entry : stdfs::recursive_directory_iterator(folder_)) {
    if (!entry.is_directory()) files.push_back(entry.path().string());
  }
  EXPECT_EQ(files, std::vector{target});
  open(target);
  EXPECT_EQ(APP_PROJECT.copy(), essay(c.project_name));
}

// The slash and the NUL become hyphens, a name of only .. gives ...bvp, and the 75-letter name is
// cut to 62 letters.
INSTANTIATE_TEST_SUITE_P(
    Names, NamedFile,
    ::testing::Values(NamedFileCase{"IntoSubfolder", "sub/Essay", "sub-Essay.bvp"},
                      NamedFileCase{"IntoParent", "../Essay", "..-Essay.bvp"},
                      NamedFileCase{"Parent", "..", "...bvp"},
                      NamedFileCase{"Nul", std::string("Ess\0ay", 6), "Ess-ay.bvp"},
                      // Four-byte letters: 62 of them and ".bvp" are 252 bytes, one more is 256.
                      NamedFileCase{"TooLong", repeated("\U0001D49C", 75),
                                    repeated("\U0001D49C", 62) + ".bvp"}),
    [](const auto& info) { return info.param.test_name; });

// ---- opening

TEST_F(ProjectFileTest, MissingFileKeepsTheOpenProjectWritesNothingAndShowsTheWorkspaceNoFile) {
  // The name holds quotes and a backslash, so both the log's JSON quoting and the notice's HTML
  // escaping show.
  const std::string missing = path("no \"such\" \\ file.bvp");

  open(missing);

  EXPECT_EQ(log_.out(), "Opening " + missing + "\n");
  // debug_text quotes the whole path and escapes its quotes and backslash as JSON strings do.
  EXPECT_EQ(log_.err(), "Encrypted project not found. Creating a blank one at: \"" + folder() +
                            "/no \\\"such\\\" \\\\ file.bvp\"\n");
  EXPECT_EQ(view_.calls, failed_calls());
  EXPECT_EQ(APP_PROJECT.copy(), open_before());
  EXPECT_TRUE(entries().empty());
  // In the notice the backslash has become a slash and the quotes are HTML entities.
  EXPECT_EQ(notices_, not_opened(folder() + "/no &quot;such&quot; / file.bvp",
                                 "could not be read: " + fs::io_error_text(ENOENT)));
}

struct UnreadableCase {
  std::string name;
  // Makes the file; what it returns is kept until the open is over.
  std::function<std::shared_ptr<void>(const std::string& path)> make;
  std::string reason;
  friend void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }
};

class UnreadableFile : public ProjectFileTest,
                       public ::testing::WithParamInterface<UnreadableCase> {};

// Opening runs on the page's thread: nothing may make it wait or read without end.
TEST_P(UnreadableFile, IsRefusedAtOnceAndKeepsTheOpenProject) {
  const std::string file = path("project.bvp");
  // The returned pointer keeps helpers such as the FIFO alive until the open is done.
  const std::shared_ptr<void> kept = GetParam().make(file);

  open(file);

  EXPECT_EQ(log_.out(), "Opening " + file + "\n");
  EXPECT_EQ(log_.err(), "Error reading data file: " + GetParam().reason + "\n");
  EXPECT_EQ(view_.calls, failed_calls());
  EXPECT_EQ(APP_PROJECT.copy(), open_before());
  EXPECT_EQ(notices_, not_opened(file, "could not be read: " + GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFile,
    ::testing::Values(UnreadableCase{"Folder",
                                     [](const std::string& path) {
                                       stdfs::create_directory(path);
                                       return nullptr;
                                     },
                                     "not a regular file"},
                      UnreadableCase{"Fifo",
                                     [](const std::string& path) {
                                       return std::make_shared<fs::testing::OneShotFifo>(path);
                                     },
                                     "not a regular file"},
                      UnreadableCase{"LinkToDevZero",
                                     [](const std::string& path) {
                                       // A link to /dev/zero leads to a device with no end; it is
                                       // refused as not a regular file.
                                       stdfs::create_symlink("/dev/zero", path);
                                       return nullptr;
                                     },
                                     "not a regular file"},
                      UnreadableCase{
                          "LargerThanTheLimit",
                          [](const std::string& path) {
                            // resize_file pads the file to one byte past max_project_bytes, so the
                            // size check refuses it, not its content.
                            write_bytes(path, bytes_of("{"));
                            stdfs::resize_file(path, max_project_bytes + 1);
                            return nullptr;
                          },
                          "larger than " + std::to_string(max_project_bytes) + " bytes"}),
    [](const auto& info) { return info.param.name; });

// What a failed open says of the file.
constexpr const char* kNotAProject = "is not a project file";
constexpr const char* kDamaged = "is damaged";

struct ContentCase {
  std::string name;
  std::function<Bytes()> file;
  // file builds the bytes and err returns the exact err log expected for them.
  std::function<std::string(const Bytes& file)> err;
  const char* fault;  // the notice's words; none when it opens
  friend void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }
};

class NotPlainContent : public ProjectFileTest,
                        public ::testing::WithParamInterface<ContentCase> {};

TEST_P(NotPlainContent, IsTakenForAnEncryptedFile) {
  const auto& c = GetParam();
  const Bytes file = c.file();
  write_bytes(path("project.bvp"), file);

  open(path("project.bvp"));

  EXPECT_EQ(log_.out(), "Opening " + path("project.bvp") + "\n" + std::string(kNotPlain));
  EXPECT_EQ(log_.err(), c.err(file));
  EXPECT_EQ(APP_PROJECT.copy(), c.fault ? open_before() : essay());
  EXPECT_EQ(view_.calls, c.fault ? failed_calls() : opened_calls(path("project.bvp")));
  EXPECT_EQ(notices_, c.fault ? not_opened(path("project.bvp"), c.fault) : std::vector<Notice>{});
  // Opening never changes the file, whatever it held.
  EXPECT_EQ(read_bytes(path("project.bvp")), file);
}

// Seals an empty text: it unseals, fails to inflate, and then fails to parse.
Bytes sealed_empty() { return sealed({}); }

// A whole project, padded with blanks until it inflates past the limit.
std::string oversized_project_json() {
  // The blanks follow a complete project, so only the inflate limit makes this case fail.
  return *json::to_json(essay()) + std::string(max_project_bytes, ' ');
}

// Anything under nonce_size is not a project, and a forged seal reads as damaged. Plain JSON
// lacking a key is then tried as sealed, so it too reads as damaged. A genuine seal whose content
// will not parse is not a project, while sealed JSON without gzip still opens after the
// decompression line.
INSTANTIATE_TEST_SUITE_P(
    Files, NotPlainContent,
    ::testing::Values(
        ContentCase{"Empty", [] { return Bytes{}; },
                    [](const Bytes&) { return std::string(kTooShort); }, kNotAProject},
        ContentCase{"ElevenBytes", [] { return bytes_of("{\"name\": 1}"); },
                    [](const Bytes&) { return std::string(kTooShort); }, kNotAProject},
        ContentCase{"NonceOnly", [] { return Bytes(12, 0x5a); }, decryption_line, kDamaged},
        ContentCase{"TwentyEightForgedBytes", [] { return Bytes(28, 0x5a); }, decryption_line,
                    kDamaged},
        ContentCase{"TwentyEightGenuineBytes", sealed_empty,
                    [](const Bytes&) { return decompression_line({}) + parse_line({}); },
                    kNotAProject},
        ContentCase{"PlainJsonLackingAKey",
                    [] { return bytes_of(json_without(essay(), "class_id")); }, decryption_line,
                    kDamaged},
        ContentCase{
            "SealedJsonWithoutGzip", [] { return sealed(bytes_of(*json::to_json(essay()))); },
            [](const Bytes&) { return decompression_line(bytes_of(*json::to_json(essay()))); },
            nullptr},
        ContentCase{
            "SealedGzipOfAnIncompleteProject",
            [] { return sealed(gzipped(json_without(essay(), "submissions"))); },
            [](const Bytes&) { return parse_line(bytes_of(json_without(essay(), "submissions"))); },
            kNotAProject},
        ContentCase{"SealedGzipInflatingPastTheLimit",
                    [] { return sealed(gzipped(oversized_project_json())); },
                    [](const Bytes& file) {
                      // The capped inflate fails, so the unsealed gzip bytes are parsed raw and
                      // fail as well.
                      return "Decompression failed, trying to parse as raw JSON: inflated data "
                             "larger than " +
                             std::to_string(max_project_bytes) + " bytes\n" +
                             parse_line(*decrypt(file));
                    },
                    kNotAProject}),
    [](const auto& info) { return info.param.name; });

struct FlipCase {
  std::string name;
  std::ptrdiff_t offset;  // from the end when negative
  friend void PrintTo(const FlipCase& c, std::ostream* os) { *os << c.name; }
};

class FlippedByte : public ProjectFileTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(FlippedByte, FailsAuthenticationAndKeepsTheOpenProject) {
  save_project_file(folder(), essay(), true, told());
  Bytes file = read_bytes(path("Essay.bvp"));
  const std::ptrdiff_t offset = GetParam().offset;
  // A negative offset counts from the end: -1 is the last byte and -16 the first tag byte.
  file.at(static_cast<std::size_t>(offset < 0 ? static_cast<std::ptrdiff_t>(file.size()) + offset
                                              : offset)) ^= 0x01;
  write_bytes(path("Essay.bvp"), file);
  // The save's own log lines and notices are cleared, so only the open's are checked.
  log_.clear();
  notices_.clear();

  open(path("Essay.bvp"));

  EXPECT_EQ(log_.out(), "Opening " + path("Essay.bvp") + "\n" + std::string(kNotPlain));
  EXPECT_EQ(log_.err(), decryption_line(file));
  EXPECT_EQ(APP_PROJECT.copy(), open_before());
  EXPECT_EQ(view_.calls, failed_calls());
  EXPECT_EQ(notices_, not_opened(path("Essay.bvp"), kDamaged));
}

// The offsets cover both ends of the nonce, the ciphertext and the tag; each single-bit flip must
// make unsealing fail.
INSTANTIATE_TEST_SUITE_P(Offsets, FlippedByte,
                         ::testing::Values(FlipCase{"NonceFirst", 0}, FlipCase{"NonceLast", 11},
                                           FlipCase{"CiphertextFirst", 12},
                                           FlipCase{"CiphertextLast", -17},
                                           FlipCase{"TagFirst", -16}, FlipCase{"TagLast", -1}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tallisk::store
