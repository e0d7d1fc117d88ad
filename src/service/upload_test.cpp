/*
 * Tests spawn_upload_task and UploadProgressStream from end to end. Each upload posts a file from
 * a temporary folder to a StandinService and drains the progress channel until it ends. Each test
 * then checks the pairs, the one error line on standard error and the form that the service
 * recorded. UploadTest holds the folder, the service and the log capture for a single test, so
 * requests_to counts only that test's uploads. The parameterised suites cover file sizes around
 * the 4096-byte chunk and the paths an upload must refuse. The other tests cover service faults,
 * redirects, stops, a dropped receiver and the stream alone, reading a file that changes after it
 * was measured.
 */
#include "service/upload.hpp"

#include "model/documents.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/testing/fifo.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/log/log.hpp"
#include "platform/text/testing/control_texts.hpp"
#include "tests/standin/fault_scenarios.hpp"
#include "tests/standin/standin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tallisk::service {

// This sits in tallisk::service itself, outside the unnamed namespace, so that argument-dependent
// lookup finds it and gtest prints a pair as (sent, total).
void PrintTo(const UploadProgress& pair, std::ostream* out) {
  *out << "(" << pair.sent << ", " << pair.total << ")";
}

namespace {

using async::testing::run_until;
using standin::RecordedRequest;
namespace endpoint = standin::endpoint;
using ::testing::EndsWith;
using ::testing::StartsWith;

// nlohmann::json keeps an object's keys sorted, so the recorded payload text starts with
// assessment_id even though student is written first here.
const nlohmann::json usual_payload = {{"student", "Ana"}, {"assessment_id", 7}};

asio::awaitable<void> drain(async::Receiver<UploadProgress> receiver,
                            std::vector<UploadProgress>& pairs, bool& ended) {
  // receive gives nothing once every sender is gone. The loop therefore ends only after both the
  // task and the HTTP client have released theirs.
  while (std::optional<UploadProgress> pair = co_await receiver.receive()) {
    pairs.push_back(*pair);
  }
  ended = true;
}

// Takes the first pair, then drops the receiver while the upload goes on.
asio::awaitable<void> take_first(async::Receiver<UploadProgress> receiver, bool& taken) {
  // The receiver is a by-value parameter, so it is dropped as soon as this coroutine returns after
  // the first pair.
  co_await receiver.receive();
  taken = true;
}

class UploadTest : public testing::Test {
 protected:
  void SetUp() override { root_ = temp_.string(); }

  std::string path(std::string_view name) const { return fs::join(root_, name); }

  // A file of `size` bytes that are not all alike.
  std::string make_file(std::string_view name, std::size_t size) const {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
      // The multiply varies neighbouring bytes, and the division shifts the pattern every 251
      // bytes. For example, byte 251 is (7781 + 1) mod 256 = 102, not the 101 that the plain
      // pattern would give.
      bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
    }
    const std::string file = path(name);
    EXPECT_TRUE(fs::write_file(file, bytes, fs::Access::by_umask));
    return file;
  }

  std::string upload_url() const { return service_.origin() + "/api/upload"; }

  // Every pair in order, once the channel has ended.
  std::vector<UploadProgress> upload(const std::string& file,
                                     const nlohmann::json& payload = usual_payload,
                                     std::optional<std::string> url = std::nullopt) {
    std::vector<UploadProgress> pairs;
    bool ended = false;
    async::Scope scope;
    // The scope owns the drain coroutine, and run_until waits on ended, so the pairs are complete
    // by the time they are returned.
    scope.spawn(drain(spawn_upload_task(file, url.value_or(upload_url()), "key-123", payload),
                      pairs, ended));
    EXPECT_TRUE(run_until([&] { return ended; }));
    return pairs;
  }

  fs::testing::TempFolder temp_{"tallisk-upload-"};
  std::string root_;
  standin::StandinService service_;
  // The capture lasts as long as the fixture. Tests that loop over cases call clear before each
  // case so that they see only its lines.
  log::LogCapture capture_;
};

// The pairs before the last come from chunks of at most 4096 bytes and add up to the file.
void expect_chunk_pairs(const std::vector<UploadProgress>& pairs, std::uint64_t total) {
  // Each pair before the last must carry the file's total and raise sent by 1 to 4096 bytes. The
  // last pair is left out, because it is (total, total) or (0, total). For example, 9000 bytes
  // give 4096, 8192 and 9000.
  std::uint64_t sent = 0;
  for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
    EXPECT_EQ(pairs[i].total, total) << "pair " << i;
    EXPECT_GT(pairs[i].sent, sent) << "pair " << i;
    EXPECT_LE(pairs[i].sent - sent, UploadProgressStream::chunk_capacity) << "pair " << i;
    sent = pairs[i].sent;
  }
  // Reaching total means the whole file went out before the last pair. For an empty file there are
  // no chunk pairs, and 0 equals 0.
  EXPECT_EQ(sent, total);
}

class UploadSizeTest : public UploadTest, public testing::WithParamInterface<std::size_t> {};

TEST_P(UploadSizeTest, SendsThePayloadThenTheStreamedFile) {
  const std::uint64_t total = GetParam();
  std::vector<UploadProgress> pairs = upload(make_file("report.pdf", GetParam()));

  ASSERT_FALSE(pairs.empty());
  EXPECT_EQ(pairs.back(), (UploadProgress{total, total}));
  expect_chunk_pairs(pairs, total);
  // This is one pair per started chunk plus the final pair: 0 bytes give no chunk pairs, 4096 give
  // one and 4097 give two.
  EXPECT_EQ(pairs.size() - 1, (total + 4095) / 4096);
  EXPECT_EQ(capture_.err(), "");

  std::vector<RecordedRequest> seen = service_.requests_to(endpoint::upload);
  ASSERT_EQ(seen.size(), 1u);
  const RecordedRequest& request = seen.front();
  EXPECT_EQ(request.header("x-api-key"), "key-123");
  EXPECT_THAT(request.header("Content-Type"), StartsWith("multipart/form-data; boundary="));
  // The form is produced piece by piece through body_reader and no length is given to the client,
  // so the body goes out chunked without a Content-Length.
  EXPECT_TRUE(request.chunked);
  EXPECT_FALSE(request.content_length.has_value());
  ASSERT_EQ(request.parts.size(), 2u);
  EXPECT_EQ(request.parts[0].name, "payload");
  EXPECT_EQ(request.parts[0].filename, "");
  EXPECT_EQ(request.parts[0].text, R"({"assessment_id":7,"student":"Ana"})");
  EXPECT_EQ(request.parts[1].name, "file");
  EXPECT_EQ(request.parts[1].filename, "report.pdf");
  EXPECT_EQ(request.parts[1].size, total);
}

// Empty, one byte, exactly one chunk, one past it, many chunks.
INSTANTIATE_TEST_SUITE_P(Sizes, UploadSizeTest, testing::Values(0, 1, 4096, 4097, 50'000));

TEST_F(UploadTest, NamesTheFilePartAfterThePathWhenItIsText) {
  struct Case {
    std::string file;
    std::string sent_as;
  };
  // The second name is sent as file.bin, which upload_file_task uses when fs::file_name gives an
  // empty name for the path.
  const std::array cases{Case{"Zoë Smith.docx", "Zoë Smith.docx"},
                         Case{"\xff\xfe.pdf", "file.bin"}};
  for (const Case& item : cases) {
    upload(make_file(item.file, 10));
  }
  std::vector<RecordedRequest> seen = service_.requests_to(endpoint::upload);
  ASSERT_EQ(seen.size(), cases.size());
  // The boundary appears only in Content-Type, so distinct headers show that each upload drew a
  // boundary of its own.
  std::set<std::string> content_types;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(seen[i].parts.size(), 2u);
    EXPECT_EQ(seen[i].parts[1].filename, cases[i].sent_as);
    content_types.insert(seen[i].header("Content-Type"));
  }
  EXPECT_EQ(content_types.size(), cases.size()) << "each form draws its own boundary";
}

TEST_F(UploadTest, FailuresEndWithTheirPairAndLine) {
  struct Case {
    std::string name;
    std::optional<std::size_t> file_size;  // none: no file at the path
    std::optional<int> status;
    nlohmann::json payload;
    bool refused_address;
    UploadProgress last;
    std::string line_start;
    bool chunks_sent;
  };
  // The pair is (0, 0) only when the file cannot be opened, and (0, total) for the other failures.
  // Only the 404 case reaches this service and sends chunks first. The payload fails before any
  // read, and the refused case is sent to another address.
  const std::vector<Case> cases{
      {"missing file",
       {},
       {},
       usual_payload,
       false,
       {0, 0},
       "open error: No such file or directory (os error 2)\n",
       false},
      {"status 404",
       9000,
       404,
       usual_payload,
       false,
       {0, 9000},
       "server responded: 404 Not Found\n",
       true},
      {"payload not UTF-8",
       9000,
       {},
       {{"student", "\xff"}},
       false,
       {0, 9000},
       "failed to serialize payload: ",
       false},
      {"connection refused", 9000, {}, usual_payload, true, {0, 9000}, "upload error: ", false},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    capture_.clear();
    // Clearing the scripted answers first keeps an earlier case's 404 from answering a later case.
    service_.set_answers(endpoint::upload, {});
    if (item.status) {
      service_.set_answer(endpoint::upload, {.status = item.status});
    }
    // The service keeps every request made during the fixture, so only the requests made after
    // this point count for the case.
    const std::size_t requests_before = service_.requests_to(endpoint::upload).size();
    const std::string file =
        item.file_size ? make_file("report.pdf", *item.file_size) : path("absent.pdf");
    // Nothing listens on port 1.
    const std::string url = item.refused_address ? "http://127.0.0.1:1/api/upload" : upload_url();

    std::vector<UploadProgress> pairs = upload(file, item.payload, url);

    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(pairs.back(), item.last);
    if (item.chunks_sent) {
      expect_chunk_pairs(pairs, item.last.total);
    } else {
      EXPECT_EQ(pairs.size(), 1u);
    }
    EXPECT_THAT(capture_.err(), StartsWith(item.line_start));
    // The first line break must be the last character, so the output is exactly one line.
    EXPECT_EQ(capture_.err().find('\n'), capture_.err().size() - 1) << "one line";
    EXPECT_EQ(service_.requests_to(endpoint::upload).size() - requests_before,
              item.status ? 1u : 0u);
  }
}

struct DocumentCase {
  std::string name;
  std::string file;  // the last component of the row's path
  // Makes what the path names; what it returns is kept until the upload has ended.
  std::function<std::shared_ptr<void>(const std::string& path)> make;
  std::optional<std::string> refusal;  // the line; none: the file is sent
  friend void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }
};

// This writes a single byte and then resizes, so any length, including one past
// max_document_bytes, is made without writing its content. It returns null because the file needs
// no object kept alive.
std::shared_ptr<void> sized_file(const std::string& path, std::uintmax_t size) {
  EXPECT_TRUE(fs::write_file(path, std::vector<std::uint8_t>{'%'}, fs::Access::by_umask));
  std::filesystem::resize_file(path, size);
  return nullptr;
}

class UploadedDocument : public UploadTest, public testing::WithParamInterface<DocumentCase> {};

// The upload opens only what adding would have taken: whatever the row's path names by now.
TEST_P(UploadedDocument, IsSentOnlyWhenAddingWouldTakeIt) {
  const DocumentCase& c = GetParam();
  const std::string file = path(c.file);
  const std::shared_ptr<void> kept = c.make(file);
  // symlink_status sees the link itself rather than its target. A device that could not be made
  // skips the case instead of failing it.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file)))
    GTEST_SKIP() << "cannot make " << c.name;

  const std::vector<UploadProgress> pairs = upload(file);

  ASSERT_FALSE(pairs.empty());
  const std::vector<RecordedRequest> seen = service_.requests_to(endpoint::upload);
  if (c.refusal) {
    // A refused path gives exactly one (0, 0) pair and never reaches the service.
    EXPECT_EQ(pairs, (std::vector<UploadProgress>{{0, 0}}));
    EXPECT_EQ(capture_.err(), *c.refusal + "\n");
    EXPECT_TRUE(seen.empty());
    return;
  }
  // The length is read from the file as it stands. For AtTheSizeLimit it is max_document_bytes,
  // which the open accepts, while one byte more is refused.
  const std::uint64_t total = std::filesystem::file_size(file);
  EXPECT_EQ(pairs.back(), (UploadProgress{total, total}));
  EXPECT_EQ(capture_.err(), "");
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].parts.size(), 2u);
  EXPECT_EQ(seen[0].parts[1].size, total);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UploadedDocument,
    testing::Values(
        DocumentCase{"GoodFile",
                     "essay.PDF",
                     [](const std::string& path) { return sized_file(path, 5000); },
                     {}},
        DocumentCase{"AtTheSizeLimit",
                     "essay.pdf",
                     [](const std::string& path) { return sized_file(path, max_document_bytes); },
                     {}},
        DocumentCase{"Link", "linked.pdf",
                     [](const std::string& path) {
                       // The target is a regular file, and the link's own name has an accepted
                       // extension. The refusal can therefore come only from the path being a
                       // link.
                       const std::string secret = path + ".secret.txt";
                       sized_file(secret, 100);
                       std::filesystem::create_symlink(secret, path);
                       return nullptr;
                     },
                     "open error: the path is a symbolic link"},
        DocumentCase{"Fifo", "pipe.pdf",
                     [](const std::string& path) {
                       return std::make_shared<fs::testing::OneShotFifo>(path);
                     },
                     "open error: not a regular file"},
        // A device that reads without end, as /dev/zero does; making one needs the right to.
        DocumentCase{"Device", "zero.pdf",
                     [](const std::string& path) {
                       ::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 5));
                       return nullptr;
                     },
                     "open error: not a regular file"},
        DocumentCase{
            "TooLarge", "large.pdf",
            [](const std::string& path) { return sized_file(path, max_document_bytes + 1); },
            "open error: larger than 20971520 bytes"},
        DocumentCase{"WrongExtension", "notes.doc",
                     [](const std::string& path) { return sized_file(path, 5000); },
                     "open error: not an accepted kind of document"}),
    [](const auto& info) { return info.param.name; });

// The reply's body is never read, so only its status and a lost connection count.
TEST_F(UploadTest, EachFaultOfTheServiceEndsWithItsPairAndLine) {
  // Larger than what the stand-in reads before it drops the connection.
  constexpr std::uint64_t size = 4 << 20;
  const std::string file = make_file("large.pdf", size);
  // outcomes[kind] must line up with answer_faults() entry for entry: two error statuses, one
  // fault that still ends in success because the reply body is never read, and a dropped
  // connection.
  const std::pair<UploadProgress, std::string> outcomes[] = {
      {{0, size}, "server responded: 500 Internal Server Error\n"},
      {{0, size}, "server responded: 502 Bad Gateway\n"},
      {{size, size}, ""},
      {{0, size}, "upload error: "},
  };
  const auto& kinds = standin::answer_faults();
  for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
    SCOPED_TRACE(kinds[kind].name);
    capture_.clear();
    standin::arm_fault(service_, kinds[kind].fault, {endpoint::upload});
    const std::vector<UploadProgress> pairs = upload(file);
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(pairs.back(), outcomes[kind].first);
    EXPECT_GT(pairs.size(), 1u) << "chunks went out before the fault";
    const std::string err = capture_.err();
    EXPECT_THAT(err, StartsWith(outcomes[kind].second));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), outcomes[kind].second.empty() ? 0 : 1);
  }
  // The last recorded upload belongs to the final fault kind, the dropped connection, whose file
  // part arrived short.
  const auto dropped = service_.requests_to(endpoint::upload).back();
  ASSERT_EQ(dropped.parts.size(), 2u);
  EXPECT_LT(dropped.parts[1].size, size) << "the dropped upload was cut off while it was sent";
}

// The key and the file go to the service's origin only: a redirect elsewhere is followed as a
// bare GET, and one that asks for the file again is refused, since its bytes cannot be read twice.
TEST_F(UploadTest, ARedirectElsewhereGetsNeitherTheKeyNorTheFile) {
  standin::StandinService other({.host = "127.0.0.2"});
  const std::string file = make_file("report.pdf", 9000);
  const std::string refused = "upload error: error sending request for url (" + upload_url() +
                              "): a streamed body cannot be sent again to follow a redirect\n";
  // 301, 302 and 303 are followed as a GET without a body, which the other service answers with
  // 404. 307 and 308 would need the streamed body sent again, so the request fails before reaching
  // it.
  const std::pair<int, std::string> cases[] = {
      {301, "server responded: 404 Not Found\n"},
      {302, "server responded: 404 Not Found\n"},
      {303, "server responded: 404 Not Found\n"},
      {307, refused},
      {308, refused},
  };
  for (const auto& [status, line] : cases) {
    SCOPED_TRACE(status);
    capture_.clear();
    service_.set_answer(
        endpoint::upload,
        {.status = status, .headers = {{"Location", other.origin() + "/api/upload"}}});
    const std::size_t before = other.requests().size();

    const std::vector<UploadProgress> pairs = upload(file);

    ASSERT_FALSE(pairs.empty());
    // Every case fails, the followed ones too because of the 404, so the last pair is (0, 9000).
    EXPECT_EQ(pairs.back(), (UploadProgress{0, 9000}));
    EXPECT_EQ(capture_.err(), line);
    const std::vector<RecordedRequest> landed = other.requests();
    ASSERT_EQ(landed.size() - before, status < 307 ? 1u : 0u);
    if (status < 307) {
      EXPECT_EQ(landed.back().method, "GET");
      EXPECT_FALSE(landed.back().has_header("x-api-key"));
      EXPECT_TRUE(landed.back().parts.empty());
    }
  }
}

// A Location is the service's text: the failure line that names it shows its control characters
// as escapes, so a terminal prints them instead of obeying them, and a printable one as it came.
TEST_F(UploadTest, TheFailureLineShowsARedirectsLocationAsText) {
  const std::string file = make_file("report.pdf", 100);
  for (const text::testing::ControlText& c : text::testing::control_texts) {
    // A header's value holds no line break; the rest reach the client as the service sent them.
    if (c.text.find_first_of("\r\n") != std::string_view::npos) continue;
    SCOPED_TRACE(c.what);
    capture_.clear();
    // A space in the host makes the Location one the client refuses, naming it in the line.
    const std::string location = "http://bad host/" + std::string(c.text);
    service_.set_answer(endpoint::upload, {.status = 302, .headers = {{"Location", location}}});

    EXPECT_EQ(upload(file).back(), (UploadProgress{0, 100}));
    const std::string err = capture_.err();
    EXPECT_THAT(err, StartsWith("upload error: "));
    // The line must end with the Location as it is shown after escaping, c.shown, and not with the
    // raw c.text.
    EXPECT_THAT(err, EndsWith(": http://bad host/" + std::string(c.shown) + "\n"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  }
}

// The upload is answered with 404 so that its end leaves a log line to wait for, because no
// receiver remains to report it.
TEST_F(UploadTest, DroppingTheReceiverLeavesTheUploadRunning) {
  service_.set_answer(endpoint::upload, {.status = 404});
  const std::size_t size = 1 << 20;
  bool taken = false;
  async::Scope scope;
  scope.spawn(take_first(
      spawn_upload_task(make_file("big.pdf", size), upload_url(), "key-123", usual_payload),
      taken));
  // Only one pair is taken before the receiver goes. After that, the task's sends find nobody
  // listening.
  ASSERT_TRUE(run_until([&] { return taken; }));

  EXPECT_TRUE(run_until([&] { return capture_.err() == "server responded: 404 Not Found\n"; }));
  std::vector<RecordedRequest> seen = service_.requests_to(endpoint::upload);
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].parts.size(), 2u);
  // The whole 1048576-byte file part still reached the service after the receiver was dropped.
  EXPECT_EQ(seen[0].parts[1].size, size);
}

// A stop ends the transfer wherever it stands, also while the service holds back its answer, and
// the upload ends as a failed request.
TEST_F(UploadTest, AStopEndsTheTransferInFlight) {
  struct Case {
    const char* name;
    bool asked_before_the_start;  // else once the service holds its answer to the whole form
  };
  const Case cases[] = {{"asked before the start", true},
                        {"asked while the answer is held", false}};
  const std::string file = make_file("report.pdf", 9000);
  const std::string line = "upload error: error sending request for url (" + upload_url() +
                           "): the request was stopped\n";
  // Never released: only the stop can end these uploads.
  service_.set_answer(endpoint::upload, {.held_until = "never"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_.clear();
    const std::size_t requests_before = service_.requests_to(endpoint::upload).size();
    std::stop_source stop;
    // A stop asked before the spawn ends the task before the file is read, so only the final pair
    // comes through.
    if (c.asked_before_the_start) stop.request_stop();
    std::vector<UploadProgress> pairs;
    bool ended = false;
    async::Scope scope;

    scope.spawn(
        drain(spawn_upload_task(file, upload_url(), "key-123", usual_payload, stop.get_token()),
              pairs, ended));
    if (!c.asked_before_the_start) {
      // Once the service has the request, the whole form has gone out and the answer is being
      // held. The stop then lands on a transfer in flight.
      ASSERT_TRUE(service_.wait_for_requests_to(endpoint::upload, requests_before + 1));
      stop.request_stop();
    }

    ASSERT_TRUE(run_until([&] { return ended; }));
    ASSERT_FALSE(pairs.empty());
    // Both cases end as a failed request: (0, 9000) and the stopped-request line.
    EXPECT_EQ(pairs.back(), (UploadProgress{0, 9000}));
    if (c.asked_before_the_start) {
      EXPECT_EQ(pairs.size(), 1u) << "nothing of the file was read";
    } else {
      expect_chunk_pairs(pairs, 9000);
    }
    EXPECT_EQ(capture_.err(), line);
  }
}

TEST(UploadProgressStreamTest, ReadErrorClosesTheFile) {
  // A directory opens for reading, but reading it fails, so the first chunk is an error long
  // before the total of 10 bytes is reached.
  const int fd = ::open(std::filesystem::temp_directory_path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto [sender, receiver] = async::make_channel<UploadProgress>();
  UploadProgressStream stream(fd, sender, 10);
  std::array<char, 16> buffer{};

  Result<std::size_t, std::string> failed = stream.next_chunk(buffer);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Is a directory (os error 21)");
  // After the error, close_file has set the descriptor to -1, so next_chunk gives 0 instead of
  // reading again.
  Result<std::size_t, std::string> after = stream.next_chunk(buffer);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, 0u);
}

// The stream sends what the file held when it was measured: the size check and the progress
// total hold for the body, and a body cut short never passes for the whole document.
TEST(UploadProgressStreamTest, SendsTheMeasuredLengthWhateverTheFileDoesMeanwhile) {
  struct Case {
    const char* name;
    std::uintmax_t measured;
    std::uintmax_t resized_to;  // the file's length after the measure, before the reads
    std::uintmax_t yielded;
    std::optional<std::string> error;
  };
  // grows sends only the measured 10000 bytes, and grows from empty ends at once with 0. shrinks
  // sends 6000 bytes, then read returns 0 and next_chunk fails with the count so far.
  const Case cases[] = {
      {"unchanged", 10'000, 10'000, 10'000, {}},
      {"grows", 10'000, 50'000, 10'000, {}},
      {"grows from empty", 0, 100, 0, {}},
      {"shrinks", 10'000, 6'000, 6'000,
       "the file shrank while it was sent: it ended after 6000 of 10000 bytes"},
      {"emptied", 10'000, 0, 0,
       "the file shrank while it was sent: it ended after 0 of 10000 bytes"},
  };
  fs::testing::TempFolder temp{"tallisk-upload-stream-"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = fs::join(temp.string(), std::string(c.name) + ".pdf");
    // The buffer covers the larger of the two lengths, so one pattern serves both writes and the
    // sent bytes can be compared with its front.
    std::vector<std::uint8_t> bytes(std::max(c.measured, c.resized_to));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(fs::write_file(file, std::span(bytes).first(c.measured), fs::Access::by_umask));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto [sender, receiver] = async::make_channel<UploadProgress>();
    UploadProgressStream stream(fd, sender, c.measured);
    // The file is rewritten through its path only after the stream has taken the descriptor. The
    // reads therefore see the new length, while total stays at the measured one.
    ASSERT_TRUE(fs::write_file(file, std::span(bytes).first(c.resized_to), fs::Access::by_umask));

    std::vector<std::uint8_t> sent;
    std::optional<std::string> error;
    // The buffer holds three chunks, yet each call must return at most 4096 bytes: chunk_capacity
    // limits a chunk, not the span it is given.
    std::array<char, 3 * UploadProgressStream::chunk_capacity> buffer{};
    for (;;) {
      Result<std::size_t, std::string> chunk = stream.next_chunk(buffer);
      if (!chunk) {
        error = chunk.error();
        break;
      }
      if (*chunk == 0) break;
      ASSERT_LE(*chunk, UploadProgressStream::chunk_capacity);
      sent.insert(sent.end(), buffer.begin(), buffer.begin() + *chunk);
    }
    EXPECT_EQ(sent.size(), c.yielded);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), bytes.begin()));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(stream.total(), c.measured);
  }
}

}  // namespace
}  // namespace tallisk::service
