/*
 * Tests the upload, identify and mark loops through the toolbar that starts and stops them,
 * against a scripted marking service. Each case sets that service's answers, delays, held replies
 * or faults per endpoint. It then fills host.entries, opens the page and presses a loop's button.
 * Afterwards it checks the recorded requests, the rows' flags, the notices, the log lines and the
 * progress panel. Many tests loop over a table of cases and clear notices, logs and scripted
 * answers between them, so each case starts alike.
 */
#include "view/workspace/batch_loops.hpp"

#include "platform/text/escape.hpp"
#include "store/exports.hpp"
#include "tests/standin/fault_scenarios.hpp"
#include "view/workspace/testing/toolbar_host.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tallisk::workspace {
namespace {

using standin::ScriptedAnswer;
using store::testing::Notice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LoopsTest;
using ::testing::Not;
using testing::row;
using ::testing::StartsWith;
namespace endpoint = standin::endpoint;

// Gives the first row with that id, or nullptr when no row has it, so a test can look rows up by
// id whatever their order.
const ProjectEntries* find_row(const Entries& rows, std::string_view id) {
  for (const ProjectEntries& r : rows) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

// Each case pairs a stored path with the name shown_file_name must give: the last component as
// written, spaces kept, or Unknown File for the last two cases.
TEST(DisplayName, TheFilesNameOrUnknownFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"/scans/class 9/Ann Lee.pdf", "Ann Lee.pdf"},
      {"essay.pdf", "essay.pdf"},
      {"/scans/\xff\xfe.pdf", "Unknown File"},
      {"", "Unknown File"},
  };
  for (const auto& [path, name] : cases) {
    ProjectEntries shown;
    shown.path = path;
    EXPECT_EQ(shown_file_name(shown), name) << path;
  }
}

// --- Upload -----------------------------------------------------------------------------------

class UploadLoop : public LoopsTest {
 protected:
  // True once either closing notice of the upload loop, done or stopped, has been shown; the tests
  // pass it to drive as the end condition.
  bool ended() const {
    return has_notice("All recent files have been uploaded") || has_notice("Upload stopped");
  }
};

TEST_F(UploadLoop, SendsEachDocumentTheServiceLacksInTableOrder) {
  ProjectEntries uploaded = row("ATT_0", file);
  uploaded.is_uploaded = true;
  ProjectEntries named = row("ATT_1", file);
  named.is_auto_name = true;
  ProjectEntries busy = row("ATT_2", file);
  busy.is_processing = true;
  ProjectEntries first = row("ATT_3", make_file("first.pdf", 9000));
  first.is_new = true;
  ProjectEntries second = row("ATT_4", file);
  // Of the five rows only ATT_3 and ATT_4 qualify: ATT_0 is already uploaded, ATT_1 has an
  // automatic name and ATT_2 is in work. is_new does not keep ATT_3 out.
  host.entries.set({uploaded, named, busy, first, second});
  auto page = host.open();
  page.click("button[title='Batch upload files']");
  ASSERT_TRUE(drive(page, [&] { return ended(); }));

  const auto uploads = service.requests_to(endpoint::upload);
  ASSERT_EQ(uploads.size(), 2u);
  // The payload field holds the assignment, attachment, class and submission ids as one JSON
  // string. The file part comes last, with the file's own name and its 9000 bytes.
  EXPECT_EQ(uploads[0].field("payload"),
            R"({"ass_id":"ASS_1","att_id":"ATT_3","class_id":"CLS_1","sid":"SUB_ATT_3"})");
  EXPECT_EQ(uploads[0].parts.back().filename, "first.pdf");
  EXPECT_EQ(uploads[0].parts.back().size, 9000u);
  EXPECT_EQ(uploads[0].header("x-api-key"), "KEY-LOOPS");
  EXPECT_EQ(uploads[1].field("payload"),
            R"({"ass_id":"ASS_1","att_id":"ATT_4","class_id":"CLS_1","sid":"SUB_ATT_4"})");
  // Each upload is followed by one existence check for the same submission, in the same table
  // order.
  const auto checks = service.requests_to(endpoint::exist);
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_THAT(checks[0].body, HasSubstr("SUB_ATT_3"));
  EXPECT_THAT(checks[1].body, HasSubstr("SUB_ATT_4"));

  const Entries& rows = host.entries.peek();
  for (const char* id : {"ATT_3", "ATT_4"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(find_row(rows, id)->is_uploaded);
    EXPECT_FALSE(find_row(rows, id)->is_new);
  }
  EXPECT_FALSE(find_row(rows, "ATT_1")->is_uploaded);
  // The end clears every row's mark, also one that was set before the loop.
  for (const ProjectEntries& r : rows) EXPECT_FALSE(r.is_processing) << r.id;
  EXPECT_THAT(
      host.notices,
      ElementsAre(Notice{"success", "Will upload recent files added. Tap again to stop uploading."},
                  Notice{"success", "All recent files have been uploaded"}));
  const std::string out = log.out();
  // Two different positions of the same line show the three-second pause was logged at least
  // twice, for the two documents.
  EXPECT_NE(out.find("Waiting for 3 secs\n"), out.rfind("Waiting for 3 secs\n"));
  // Once the loop ends the progress panel is gone and the button is back to its idle class.
  EXPECT_FALSE(page.exists("#progress_total"));
  EXPECT_EQ(*page.attr("button[title='Batch upload files']", "class"),
            "btn btn-outline-dark text-warning");
}

TEST_F(UploadLoop, AFailedCheckWarnsAndTheSameDocumentIsSentAgain) {
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    Notice warning;
    const char* err;
  };
  // Each case fails the first existence check in its own way. A call error logs the error and
  // shows a fixed warning. A code with a message shows that message HTML-escaped. A code without a
  // message shows an empty warning.
  const Case cases[] = {
      {"call error",
       {.status = 500},
       {"warning", "Unexpected issue arise while uploading"},
       "Error { kind: Status(500)"},
      {"code with message",
       {.body = R"({"code":3,"message":"No <b>file</b>"})"},
       {"warning", "No &lt;b&gt;file&lt;/b&gt;"},
       ""},
      {"code without message", {.body = R"({"code":3})"}, {"warning", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.notices.clear();
    log.clear();
    // Only the first check is scripted to fail; the second, default answer lets the check of the
    // resent document pass.
    service.set_answers(endpoint::exist, {c.answer, ScriptedAnswer{}});
    host.entries.set({row("ATT_F", file), row("ATT_G", file)});
    auto page = host.open();
    page.click("button[title='Batch upload files']");
    // After the failed check the row waits, not uploaded and free, for the next pass.
    ASSERT_TRUE(until_paused(page));
    EXPECT_FALSE(host.entries.peek()[0].is_uploaded);
    EXPECT_FALSE(host.entries.peek()[0].is_processing);
    EXPECT_EQ(host.notices.back(), c.warning);
    EXPECT_THAT(log.err(), StartsWith(c.err));

    ASSERT_TRUE(drive(page, [&] { return ended(); }));
    EXPECT_TRUE(host.entries.peek()[0].is_uploaded);
    EXPECT_TRUE(host.entries.peek()[1].is_uploaded);
    const auto uploads = service.requests_to(endpoint::upload);
    ASSERT_GE(uploads.size(), 3u);
    // The last three uploads are ATT_F, ATT_F again after its failed check, then ATT_G, so the
    // failed document is resent before the next row is taken.
    EXPECT_THAT(uploads[uploads.size() - 3].field("payload").value_or(""), HasSubstr("ATT_F"));
    EXPECT_THAT(uploads[uploads.size() - 2].field("payload").value_or(""), HasSubstr("ATT_F"));
    EXPECT_THAT(uploads[uploads.size() - 1].field("payload").value_or(""), HasSubstr("ATT_G"));
    // Clears the script so the next case starts with default answers.
    service.set_answers(endpoint::exist, {});
  }
}

// The existence check alone decides: a failed transfer leaves only its line, a failed check
// warns and the document is sent again.
TEST_F(UploadLoop, EachFaultOfTheTransferOrTheCheck) {
  // Larger than what the stand-in reads before it drops an upload's connection.
  const std::filesystem::path large = make_file("large.pdf", 4 << 20);
  // What a failed transfer leaves on standard error, by kind of fault.
  const std::map<standin::Fault, std::string> transfer_lines = {
      {standin::Fault::server_error, "server responded: 500 Internal Server Error\n"},
      {standin::Fault::html_error_page, "server responded: 502 Bad Gateway\n"},
      {standin::Fault::truncated_json, ""},
      {standin::Fault::dropped_connection, "upload error: "},
  };
  // Runs every kind of answer fault, first on the upload and then on the existence check, each
  // time with a fresh pair of rows.
  for (const standin::AnswerFault& kind : standin::answer_faults()) {
    // map::at throws for a fault kind without an entry, so a new kind fails the test until its
    // expected line is added to the table.
    const std::string& transfer_line = transfer_lines.at(kind.fault);
    for (const standin::Endpoint* faulted : {&endpoint::upload, &endpoint::exist}) {
      SCOPED_TRACE(std::string(kind.name) + " on " + faulted->path);
      host.notices.clear();
      log.clear();
      standin::arm_fault(service, kind.fault, {*faulted});
      host.entries.set({row("ATT_F", large), row("ATT_G", file)});
      const std::size_t uploads_before = service.requests_to(endpoint::upload).size();
      auto page = host.open();
      page.click("button[title='Batch upload files']");
      ASSERT_TRUE(drive(page, [&] { return ended(); }));

      EXPECT_TRUE(host.entries.peek()[0].is_uploaded);
      EXPECT_TRUE(host.entries.peek()[1].is_uploaded);
      EXPECT_FALSE(host.entries.peek()[0].is_processing);
      // A faulted transfer still ends with the document uploaded, since the check after it answers
      // normally. A faulted check sends the document once more: three uploads for two rows instead
      // of two.
      const bool check_failed = faulted == &endpoint::exist;
      EXPECT_EQ(has_notice("Unexpected issue arise while uploading"), check_failed);
      EXPECT_EQ(host.notices.back(), (Notice{"success", "All recent files have been uploaded"}));
      EXPECT_EQ(service.requests_to(endpoint::upload).size() - uploads_before,
                check_failed ? 3u : 2u)
          << "only a failed check sends the document again";
      if (check_failed) {
        EXPECT_THAT(log.err(), HasSubstr(std::string(kind.error_start)));
      } else {
        const std::string err = log.err();
        EXPECT_THAT(err, StartsWith(transfer_line));
        // A failed transfer writes at most one line to standard error, and none for the
        // truncated_json fault.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), transfer_line.empty() ? 0 : 1);
      }
      service.set_answers(*faulted, {});
    }
  }
}

// A stop ends the loop at once wherever it waits: the transfer in flight, also while the service
// holds back its answer to the whole document; the existence check while its answer is held; the
// pause after a document. Identify and Mark can be pressed again.
TEST_F(UploadLoop, AStopEndsTheLoopWhereverItWaits) {
  // Held names the wait the stop lands on. The case without a wait uses 8 << 20 bytes, which is 8
  // MiB, against 10,000 bytes in the other cases.
  enum class Held { nothing, upload, check, pause };
  struct Case {
    const char* name;
    std::size_t file_size;
    Held held;  // what the stop lands on; nothing: the stop comes at once
  };
  const Case cases[] = {{"before the first pair", 8 << 20, Held::nothing},
                        {"while the upload's answer is held", 10'000, Held::upload},
                        {"while the check's answer is held", 10'000, Held::check},
                        {"during the pause after the check", 10'000, Held::pause}};
  const std::string stopped_line = "upload error: error sending request for url (" +
                                   service.origin() + "/api/upload): the request was stopped\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.notices.clear();
    log.clear();
    // Never released: only the stop can end the wait.
    const std::vector<ScriptedAnswer> held{{.held_until = "never"}};
    service.set_answers(endpoint::upload,
                        c.held == Held::upload ? held : std::vector<ScriptedAnswer>{});
    service.set_answers(endpoint::exist,
                        c.held == Held::check ? held : std::vector<ScriptedAnswer>{});
    const std::size_t uploads_before = service.requests_to(endpoint::upload).size();
    const std::size_t checks_before = service.requests_to(endpoint::exist).size();
    host.entries.set({row("ATT_S", make_file("big.pdf", c.file_size)), row("ATT_T", file)});
    auto page = host.open();
    page.click("button[title='Batch upload files']");
    // Before the stop, each case waits until the loop stands at its wait: the upload received and
    // its bar drawn, the check received, or the pause after the check.
    switch (c.held) {
      case Held::nothing: break;
      case Held::upload:
        ASSERT_TRUE(service.wait_for_requests_to(endpoint::upload, uploads_before + 1));
        ASSERT_TRUE(async::testing::run_until([&] {
          page.flush();
          return page.exists("#progress_total div");
        }));
        break;
      case Held::check:
        ASSERT_TRUE(async::testing::run_until([&] {
          page.flush();
          return service.requests_to(endpoint::exist).size() > checks_before;
        }));
        break;
      case Held::pause: ASSERT_TRUE(until_paused(page)); break;
    }
    page.click("button[title='Stop Batch upload']");
    // The clock stands still: a stop that waited for the pause to pass would never be heard.
    bool bar_seen = false;
    ASSERT_TRUE(async::testing::run_until([&] {
      page.flush();
      bar_seen = bar_seen || page.exists("#progress_total div");
      return ended();
    }));
    page.flush();

    // A stop pressed at once lands before any progress bar was drawn.
    if (c.held == Held::nothing) {
      EXPECT_FALSE(bar_seen);
    }
    EXPECT_EQ(host.notices.back(), (Notice{"success", "Upload stopped"}));
    // A check is sent only in the check and pause cases. Of those, only the pause case had its
    // check answered, which is why only it leaves the first row uploaded.
    const bool checked = c.held == Held::check || c.held == Held::pause;
    EXPECT_EQ(service.requests_to(endpoint::exist).size() - checks_before, checked ? 1u : 0u);
    // The stop at once may end the first transfer before the service has read it.
    EXPECT_LE(service.requests_to(endpoint::upload).size() - uploads_before, 1u)
        << "no further document was sent";
    // Only a check that answered counts the document as uploaded.
    EXPECT_EQ(host.entries.peek()[0].is_uploaded, c.held == Held::pause);
    EXPECT_FALSE(host.entries.peek()[1].is_uploaded);
    for (const ProjectEntries& r : host.entries.peek()) EXPECT_FALSE(r.is_processing) << r.id;
    EXPECT_FALSE(page.exists("#progress_total"));
    // Both other loops' buttons have no disabled attribute after the stop.
    EXPECT_FALSE(page.attr("button[title='Identify students']", "disabled"));
    EXPECT_FALSE(page.attr("button[title='Process queued entries']", "disabled"));
    if (checked) {
      EXPECT_EQ(log.err(), "");
    } else {
      // The transfer itself ends too, with its line.
      EXPECT_TRUE(async::testing::run_until([&] { return log.err() == stopped_line; }))
          << log.err();
    }
  }
  service.set_answers(endpoint::exist, {});
}

// Each start makes a stop of its own: the run after a stopped one uploads as usual.
TEST_F(UploadLoop, ARunAfterAStoppedOneUploadsAgain) {
  host.entries.set({row("ATT_R", file)});
  // The first upload's answer is held forever and the second is answered, so only the second run
  // can finish.
  service.set_answers(endpoint::upload, {{.held_until = "never"}, {}});
  auto page = host.open();
  page.click("button[title='Batch upload files']");
  ASSERT_TRUE(service.wait_for_requests_to(endpoint::upload, 1));
  page.click("button[title='Stop Batch upload']");
  ASSERT_TRUE(drive(page, [&] { return has_notice("Upload stopped"); }));

  page.click("button[title='Batch upload files']");
  ASSERT_TRUE(drive(page, [&] { return has_notice("All recent files have been uploaded"); }));
  EXPECT_TRUE(host.entries.peek()[0].is_uploaded);
  EXPECT_EQ(service.requests_to(endpoint::upload).size(), 2u);
  // Only the stopped transfer of the first run writes to standard error; the second run adds
  // nothing.
  EXPECT_EQ(log.err(), "upload error: error sending request for url (" + service.origin() +
                           "/api/upload): the request was stopped\n");
}

// The identify loop holds the panel open; the upload waits for its answer.
TEST_F(UploadLoop, TwoLoopsShareThePanelAndAStoppedUploadLeavesIt) {
  ProjectEntries to_identify = row("ATT_I", make_file("named.pdf", 10));
  to_identify.is_uploaded = true;
  host.entries.set({to_identify, row("ATT_U", file)});
  // A 1.5-second delay on the upload's answer keeps the upload in flight while both bars are
  // checked.
  service.set_answer(endpoint::upload, {.delay = std::chrono::milliseconds(1500)});
  auto page = host.open();
  page.click("button[title='Identify students']");
  ASSERT_TRUE(until_paused(page));
  page.click("button[title='Batch upload files']");
  ASSERT_TRUE(service.wait_for_requests_to(endpoint::upload, 1));
  ASSERT_TRUE(async::testing::run_until([&] {
    page.flush();
    return page.count("#progress_total div.progress-bar") == 2;
  }));
  // The message concatenates both names in panel order, the identify row first; both rows' files
  // are named essay.pdf and named.pdf here.
  EXPECT_EQ(page.text("#progress_message"), "named.pdfessay.pdf");
  const auto bars = page.dom().find_all("#progress_total div.progress-bar");
  // The identify row's bar is at 99%, the upload's bar at 100% with 100 as its text.
  EXPECT_EQ(*bars[0]->attr("style"), "width: 99%");
  EXPECT_EQ(*bars[1]->attr("style"), "width: 100%");
  EXPECT_EQ(bars[1]->text_content(), "100");

  page.click("button[title='Stop Batch upload']");
  ASSERT_TRUE(async::testing::run_until([&] {
    page.flush();
    return has_notice("Upload stopped");
  }));
  // After the stop, only the identify row's entry is left in the panel.
  EXPECT_EQ(page.text("#progress_message"), "named.pdf");
  EXPECT_EQ(page.count("#progress_total div.progress-bar"), 1u);
  // No existence check was sent, and the interrupted row is neither uploaded nor left in work.
  EXPECT_EQ(service.requests_to(endpoint::exist).size(), 0u);
  EXPECT_FALSE(find_row(host.entries.peek(), "ATT_U")->is_uploaded);
  EXPECT_FALSE(find_row(host.entries.peek(), "ATT_U")->is_processing);
}

// --- Identify ---------------------------------------------------------------------------------

class IdentifyLoop : public LoopsTest {
 protected:
  bool ended() const {
    return has_notice("All recent uploaded files have been identified") ||
           has_notice("Identification stopped");
  }
  // Rows ready for identify, each with a typed name that a failed or unfound identification must
  // leave in place.
  static ProjectEntries uploaded(std::string id, const std::filesystem::path& path) {
    ProjectEntries r = row(std::move(id), path);
    r.is_uploaded = true;
    r.name = "Typed Name";
    return r;
  }
};

TEST_F(IdentifyLoop, NamesEachUploadedRowInTableOrder) {
  ProjectEntries waiting = row("ATT_0", file);
  ProjectEntries busy = uploaded("ATT_1", file);
  busy.is_processing = true;
  // ATT_0 is not uploaded and ATT_1 is in work, so only ATT_2 and ATT_3 are asked, in that order,
  // each getting one of the two scripted answers.
  host.entries.set({waiting, busy, uploaded("ATT_2", file), uploaded("ATT_3", file)});
  service.set_answers(endpoint::identify_name,
                      {{.body = R"({"code":0,"result":"Ann Lee","is_found":true})"},
                       {.body = R"({"code":0,"result":"Bo Kim","is_found":false})"}});
  auto page = host.open();
  page.click("button[title='Identify students']");
  ASSERT_TRUE(drive(page, [&] { return ended(); }));

  const Entries& rows = host.entries.peek();
  EXPECT_EQ(find_row(rows, "ATT_2")->name, "Ann Lee");
  // The answer's is_found becomes is_auto_name, while its result is stored as the name either way.
  EXPECT_TRUE(find_row(rows, "ATT_2")->is_auto_name);
  EXPECT_EQ(find_row(rows, "ATT_3")->name, "Bo Kim");
  EXPECT_FALSE(find_row(rows, "ATT_3")->is_auto_name);
  for (const char* id : {"ATT_2", "ATT_3"}) {
    EXPECT_TRUE(find_row(rows, id)->is_name_saved) << id;
    // A named row leaves the upload stage: is_uploaded is cleared and is_name_saved is set.
    EXPECT_FALSE(find_row(rows, id)->is_uploaded) << id;
    EXPECT_FALSE(find_row(rows, id)->is_processing) << id;
  }
  // A row already in work before the run stays in work, unlike at the end of the upload loop.
  EXPECT_TRUE(find_row(rows, "ATT_1")->is_processing);
  EXPECT_FALSE(find_row(rows, "ATT_0")->is_name_saved);
  const auto asked = service.requests_to(endpoint::identify_name);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_THAT(asked[0].body, HasSubstr("SUB_ATT_2"));
  EXPECT_EQ(asked[0].header("x-api-key"), "KEY-LOOPS");
  const std::string path = file.string();
  // The row's progress entry is set to 99 and logged together with its path and file name.
  EXPECT_THAT(log.out(), HasSubstr("Selecting " + path +
                                   " essay.pdf\nProgress set {\"ATT_2\": ProgressInfo { name: "
                                   "\"essay.pdf\", progress: 99.0 }}\n"));
  EXPECT_THAT(log.out(), HasSubstr("Progress renoved\n"));
  EXPECT_EQ(host.notices.back(),
            (Notice{"success", "All recent uploaded files have been identified"}));
}

TEST_F(IdentifyLoop, AnswersWithoutANameAndCallErrors) {
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    bool goes_on;
    const char* err;
  };
  // A nonzero code, or a missing result, keeps the typed name yet passes the row on as named and
  // clears its automatic-name flag. A call error stops the loop and leaves the row uploaded with
  // its flags as before.
  const Case cases[] = {
      {"code not 0", {.body = R"({"code":2,"result":"Ignored","is_found":true})"}, true, ""},
      {"no result", {.body = R"({"code":0,"is_found":true})"}, true, ""},
      {"call error", {.status = 503}, false, "fetch_ident error: Error { kind: Status(503)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.notices.clear();
    log.clear();
    ProjectEntries first = uploaded("ATT_A", file);
    first.is_auto_name = true;
    host.entries.set({first, uploaded("ATT_B", file)});
    service.set_answers(endpoint::identify_name,
                        {c.answer, {.body = R"({"code":0,"result":"Cy","is_found":true})"}});
    auto page = host.open();
    page.click("button[title='Identify students']");
    ASSERT_TRUE(drive(page, [&] { return ended(); }));

    const ProjectEntries& a = host.entries.peek()[0];
    const ProjectEntries& b = host.entries.peek()[1];
    // The typed name survives in every case, since no answer here carries a usable result for the
    // first row.
    EXPECT_EQ(a.name, "Typed Name");
    EXPECT_FALSE(a.is_processing);
    EXPECT_EQ(a.is_name_saved, c.goes_on);
    EXPECT_EQ(a.is_uploaded, !c.goes_on);
    EXPECT_EQ(a.is_auto_name, !c.goes_on);
    EXPECT_EQ(b.name, c.goes_on ? "Cy" : "Typed Name");
    EXPECT_THAT(log.err(), StartsWith(c.err));
    if (c.goes_on) {
      EXPECT_THAT(
          host.notices,
          ElementsAre(Notice{"success", "Will identify recent uploaded files. Tap again to stop."},
                      Notice{"success", "All recent uploaded files have been identified"}));
    } else {
      EXPECT_THAT(
          host.notices,
          ElementsAre(Notice{"success", "Will identify recent uploaded files. Tap again to stop."},
                      Notice{"warning", "Unexpected issue arise while identifying"},
                      Notice{"success", "Identification stopped"}));
    }
  }
}

// Every fault kind on the identify call stops the loop at the first row. Both rows stay uploaded
// with their typed names, and a warning comes before the stopped notice.
TEST_F(IdentifyLoop, EachFaultOfTheCallStopsTheLoopAndLeavesTheRowUploaded) {
  for (const standin::AnswerFault& kind : standin::answer_faults()) {
    SCOPED_TRACE(kind.name);
    host.notices.clear();
    log.clear();
    standin::arm_fault(service, kind.fault, {endpoint::identify_name});
    host.entries.set({uploaded("ATT_A", file), uploaded("ATT_B", file)});
    auto page = host.open();
    page.click("button[title='Identify students']");
    ASSERT_TRUE(drive(page, [&] { return ended(); }));

    for (const ProjectEntries& r : host.entries.peek()) {
      EXPECT_TRUE(r.is_uploaded) << r.id;
      EXPECT_FALSE(r.is_name_saved) << r.id;
      EXPECT_FALSE(r.is_processing) << r.id;
      EXPECT_EQ(r.name, "Typed Name") << r.id;
    }
    EXPECT_THAT(log.err(), StartsWith("fetch_ident error: " + std::string(kind.error_start)));
    EXPECT_THAT(
        host.notices,
        ElementsAre(Notice{"success", "Will identify recent uploaded files. Tap again to stop."},
                    Notice{"warning", "Unexpected issue arise while identifying"},
                    Notice{"success", "Identification stopped"}));
    service.set_answers(endpoint::identify_name, {});
  }
}

TEST_F(IdentifyLoop, AStopLetsThePassEndAndTakesNoFurtherRow) {
  host.entries.set({uploaded("ATT_A", file), uploaded("ATT_B", file)});
  auto page = host.open();
  page.click("button[title='Identify students']");
  ASSERT_TRUE(until_paused(page));
  page.click("button[title='Stop Identify']");
  ASSERT_TRUE(drive(page, [&] { return ended(); }));
  EXPECT_EQ(host.notices.back(), (Notice{"success", "Identification stopped"}));
  // The pass under way when the stop came still completes: ATT_A is named, and ATT_B is never
  // asked about.
  EXPECT_TRUE(host.entries.peek()[0].is_name_saved);
  EXPECT_FALSE(host.entries.peek()[1].is_name_saved);
  EXPECT_EQ(service.requests_to(endpoint::identify_name).size(), 1u);
  EXPECT_EQ(*page.attr("button[title='Identify students']", "class"),
            "btn btn-outline-dark text-warning");
}

TEST_F(IdentifyLoop, LeavingThePageDropsTheLoopWhereItWaits) {
  host.entries.set({uploaded("ATT_A", file), uploaded("ATT_B", file)});
  auto page = host.open();
  page.click("button[title='Identify students']");
  ASSERT_TRUE(until_paused(page));
  // Hiding the page drops the loop at its pause. No timer remains, and advancing the clock by 10
  // seconds sends no further request.
  host.shown.set(false);
  page.flush();
  EXPECT_EQ(clock.pending_timers(), 0u);
  clock.advance(std::chrono::seconds(10));
  page.flush();
  EXPECT_EQ(service.requests_to(endpoint::identify_name).size(), 1u);
  // Nor does the end step run: no progress removal is logged, and only the start notice was shown.
  EXPECT_THAT(log.out(), Not(HasSubstr("Progress renoved")));
  EXPECT_EQ(host.notices.size(), 1u);
}

// --- Mark -------------------------------------------------------------------------------------

const std::string mark_start = "Will mark recent identified files. Tap again to stop.";
// The warning the run's end gives when the first row, whose file is essay.pdf, was marked but its
// feedback never arrived.
const std::string marked_all = "All recent identified files have been marked";
const Notice missing_feedback_of_essay{
    "warning",
    "The feedback of 1 marked row has not arrived: essay.pdf. Use Sync on it to fetch it."};

class MarkLoop : public LoopsTest {
 protected:
  // Every test of this fixture starts with the marking scripted as done_at_poll(1);
  // ARowRemovedDuringItsPassStaysRemoved switches it to 2.
  void SetUp() override {
    LoopsTest::SetUp();
    service.set_marking(standin::MarkingScenario::done_at_poll(1));
  }
  bool ended() const {
    return has_notice("All recent identified files have been marked") ||
           has_notice("Marking process stopped");
  }
  // Rows ready for marking: uploaded, named, and holding earlier data "old", which a pass that
  // fails before the feedback must leave as it was.
  static ProjectEntries named(std::string id, const std::filesystem::path& path) {
    ProjectEntries r = row(std::move(id), path);
    r.is_name_saved = true;
    r.is_uploaded = true;
    r.data = "old";
    return r;
  }
};

TEST_F(MarkLoop, MarksEachNamedRowAndStoresItsFeedback) {
  ProjectEntries marked = named("ATT_0", file);
  marked.is_marked = true;
  ProjectEntries busy = named("ATT_1", file);
  busy.is_processing = true;
  // Only ATT_2 qualifies, since ATT_0 is already marked and ATT_1 is in work, so a single mark
  // request is sent.
  host.entries.set({marked, busy, named("ATT_2", file)});
  auto page = host.open();
  page.click("button[title='Process queued entries']");
  ASSERT_TRUE(async::testing::run_until([&] {
    page.flush();
    // The timer flag is raised during the pass; the test waits for that, then drives to the end,
    // which lowers it again.
    return host.timer.peek().value;
  }));
  ASSERT_TRUE(drive(page, [&] { return ended(); }));

  const ProjectEntries& done = host.entries.peek()[2];
  EXPECT_TRUE(done.is_marked);
  EXPECT_TRUE(done.is_name_saved);
  // A marked row leaves the uploaded state and holds the parsed feedback, whose id field is the
  // row's id.
  EXPECT_FALSE(done.is_uploaded);
  EXPECT_FALSE(done.is_processing);
  EXPECT_EQ(nlohmann::json::parse(done.data)["id"], "ATT_2");
  EXPECT_TRUE(host.entries.peek()[1].is_processing);
  EXPECT_FALSE(host.timer.peek().value);
  EXPECT_EQ(service.requests_to(endpoint::mark).size(), 1u);
  // The poll carries the queued submission id, the row's submission id with a QUEUE_ prefix.
  EXPECT_THAT(service.requests_to(endpoint::check)[0].body, HasSubstr("QUEUE_SUB_ATT_2"));
  // Exactly one notify_close script ran, for the single pass.
  EXPECT_EQ(scripts_with(" notify_close(); "), 1);
  const std::string path = file.string();
  EXPECT_THAT(log.out(), HasSubstr("Selecting " + path +
                                   " essay.pdf\nProgress set {\"ATT_2\": ProgressInfo { name: "
                                   "\"essay.pdf\", progress: 30.0 }}\n"));
  EXPECT_THAT(log.out(), HasSubstr("Fetching Feedback now for SUB_ATT_2\n"));
  EXPECT_THAT(log.out(), HasSubstr("Feedback set. All is completed\n"));
  EXPECT_THAT(log.out(), HasSubstr("Progress removed\n"));
  EXPECT_EQ(host.notices.back(),
            (Notice{"success", "All recent identified files have been marked"}));
}

TEST_F(MarkLoop, EveryFailureOfTheMarkingEndsTheLoopAfterItsPass) {
  struct Case {
    const char* name;
    const standin::Endpoint* endpoint;
    ScriptedAnswer answer;
    std::optional<Notice> notice;
    const char* err;
    bool marked;
  };
  const standin::Endpoint feedback = endpoint::feedback("ATT_A");
  // Mark and poll failures stop the loop after the first row, with their notice second in the
  // list. Feedback failures leave the row marked with its old data. The loop then goes on to
  // ATT_B, and the end names the row that lacks its feedback.
  const Case cases[] = {
      {"mark: call error",
       &endpoint::mark,
       {.status = 500},
       Notice{"warning", "Network Error occured. Marking stopped."},
       "fetch_mark error: Error { kind: Status(500)",
       false},
      {"mark: code with message",
       &endpoint::mark,
       {.body = R"({"code":4,"message":"No <credits>"})"},
       Notice{"warning", "No &lt;credits&gt;"},
       "",
       false},
      {"mark: code without message",
       &endpoint::mark,
       {.body = R"({"code":4})"},
       Notice{"warning", "An unknown error occurred."},
       "",
       false},
      {"poll: call error",
       &endpoint::check,
       {.status = 502},
       Notice{"error", "Network error during polling: Error { kind: Status(502)"},
       "fetch_poll error: Error { kind: Status(502)",
       false},
      {"poll: code with message",
       &endpoint::check,
       {.body = R"({"code":9,"message":"Unreadable scan"})"},
       Notice{"warning", "Unreadable scan"},
       "",
       false},
      {"poll: code without message",
       &endpoint::check,
       {.body = R"({"code":9})"},
       Notice{"warning", "Polling failed with an unknown error"},
       "",
       false},
      {"feedback: call error",
       &feedback,
       {.body = "0123456789", .drop_mid_body = true},
       std::nullopt,
       "fetch_feedback error: ",
       true},
      {"mark: endless reply",
       &endpoint::mark,
       {.endless_body = true},
       Notice{"warning", "Network Error occured. Marking stopped."},
       "fetch_mark error: Error { kind: Body",
       false},
      {"feedback: endless reply",
       &feedback,
       {.endless_body = true},
       std::nullopt,
       "fetch_feedback error: Error { kind: Body",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.notices.clear();
    log.clear();
    script_host.runs.clear();
    host.entries.set({named("ATT_A", file), named("ATT_B", file)});
    service.set_answer(*c.endpoint, c.answer);
    auto page = host.open();
    page.click("button[title='Process queued entries']");
    ASSERT_TRUE(drive(page, [&] { return ended(); }));
    service.set_answers(*c.endpoint, {});

    const ProjectEntries& a = host.entries.peek()[0];
    const ProjectEntries& b = host.entries.peek()[1];
    EXPECT_FALSE(a.is_processing);
    EXPECT_EQ(a.is_marked, c.marked);
    // data stays "old" in every case, including the feedback failures.
    EXPECT_EQ(a.data, "old");
    EXPECT_TRUE(a.is_name_saved);
    EXPECT_THAT(log.err(), StartsWith(c.err));
    EXPECT_FALSE(host.timer.peek().value);
    if (c.notice) {
      ASSERT_EQ(host.notices.size(), 3u);
      EXPECT_EQ(host.notices[1].first, c.notice->first);
      // Only the start of the message is compared, since an error's text continues after the
      // status.
      EXPECT_THAT(host.notices[1].second, StartsWith(c.notice->second));
      EXPECT_EQ(host.notices[2], (Notice{"success", "Marking process stopped"}));
      EXPECT_FALSE(b.is_marked);
      EXPECT_EQ(scripts_with(" notify_close(); "), 0);
    } else {
      // The row is marked but not shown as done: the end of the run names it.
      EXPECT_THAT(host.notices,
                  ElementsAre(Notice{"success", mark_start}, Notice{"success", marked_all},
                              missing_feedback_of_essay));
      EXPECT_TRUE(b.is_marked);
      // Two notify_close scripts ran, one for each of the two marked rows.
      EXPECT_EQ(scripts_with(" notify_close(); "), 2);
    }
  }
}

// A fault of the mark request or of the polling ends the loop; the feedback's status is not
// looked at, so only a dropped connection keeps the row's earlier feedback.
TEST_F(MarkLoop, EachFaultOfEachCallOfAPass) {
  const standin::Endpoint feedback = endpoint::feedback("ATT_A");
  for (const standin::AnswerFault& kind : standin::answer_faults()) {
    for (const standin::Endpoint* faulted : {&endpoint::mark, &endpoint::check, &feedback}) {
      SCOPED_TRACE(std::string(kind.name) + " on " + faulted->path);
      host.notices.clear();
      log.clear();
      standin::arm_fault(service, kind.fault, {*faulted});
      host.entries.set({named("ATT_A", file), named("ATT_B", file)});
      auto page = host.open();
      page.click("button[title='Process queued entries']");
      ASSERT_TRUE(drive(page, [&] { return ended(); }));
      service.set_answers(*faulted, {});

      const ProjectEntries& a = host.entries.peek()[0];
      EXPECT_FALSE(a.is_processing);
      EXPECT_TRUE(a.is_name_saved);
      EXPECT_FALSE(host.timer.peek().value);
      // A faulted feedback call still leaves the row marked. Except after a dropped connection,
      // the reply body replaces data even though it holds no feedback.
      if (faulted == &feedback) {
        EXPECT_TRUE(a.is_marked);
        const bool dropped = kind.fault == standin::Fault::dropped_connection;
        EXPECT_EQ(a.data, dropped ? "old" : *standin::fault_answer(kind.fault, feedback).body);
        if (dropped) {
          EXPECT_THAT(log.err(),
                      StartsWith("fetch_feedback error: " + std::string(kind.error_start)));
        } else {
          EXPECT_EQ(log.err(), "");
        }
        // Row A's data holds no feedback while row B's does, so the warning names one row; both
        // files are essay.pdf.
        EXPECT_FALSE(store::holds_feedback(a.data));
        EXPECT_TRUE(store::holds_feedback(host.entries.peek()[1].data));
        EXPECT_THAT(host.notices,
                    ElementsAre(Notice{"success", mark_start}, Notice{"success", marked_all},
                                missing_feedback_of_essay));
        continue;
      }
      EXPECT_FALSE(a.is_marked);
      EXPECT_EQ(a.data, "old");
      EXPECT_FALSE(host.entries.peek()[1].is_marked) << "the loop ended after the failed pass";
      ASSERT_EQ(host.notices.size(), 3u);
      // Mark faults give a fixed warning, while poll faults show an error notice that begins with
      // the call's error text.
      if (faulted == &endpoint::mark) {
        EXPECT_EQ(host.notices[1], (Notice{"warning", "Network Error occured. Marking stopped."}));
        EXPECT_THAT(log.err(), StartsWith("fetch_mark error: " + std::string(kind.error_start)));
      } else {
        EXPECT_EQ(host.notices[1].first, "error");
        EXPECT_THAT(host.notices[1].second,
                    StartsWith("Network error during polling: " + std::string(kind.error_start)));
        EXPECT_THAT(log.err(), StartsWith("fetch_poll error: " + std::string(kind.error_start)));
      }
      EXPECT_EQ(host.notices[2], (Notice{"success", "Marking process stopped"}));
    }
  }
}

// The end of the run names the rows that still lack their feedback: one synced meanwhile is left
// out, one whose name would make HTML is escaped, and a long list ends with how many more.
TEST_F(MarkLoop, TheRunsEndNamesTheRowsStillWithoutFeedback) {
  struct Case {
    const char* name;
    int rows;
    bool synced_meanwhile;  // the first row's feedback arrives through a sync during the run
    std::optional<std::string> warning;
  };
  // Each file name starts with <b>, which the warning escapes. With 12 rows the first ten are
  // named and "and 2 more" counts the rest, with rows and them in the plural.
  const Case cases[] = {
      {"one row", 1, false,
       "The feedback of 1 marked row has not arrived: &lt;b&gt;0.pdf. Use Sync on it to fetch "
       "it."},
      {"synced during the run", 2, true,
       "The feedback of 1 marked row has not arrived: &lt;b&gt;1.pdf. Use Sync on it to fetch "
       "it."},
      {"more than ten", 12, false,
       "The feedback of 12 marked rows has not arrived: &lt;b&gt;0.pdf, &lt;b&gt;1.pdf, "
       "&lt;b&gt;2.pdf, &lt;b&gt;3.pdf, &lt;b&gt;4.pdf, &lt;b&gt;5.pdf, &lt;b&gt;6.pdf, "
       "&lt;b&gt;7.pdf, &lt;b&gt;8.pdf, &lt;b&gt;9.pdf and 2 more. Use Sync on them to fetch it."},
      {"every feedback synced", 1, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.notices.clear();
    Entries rows;
    for (int n = 0; n < c.rows; ++n) {
      const std::string id = "ATT_" + std::to_string(n);
      rows.push_back(named(id, make_file("<b>" + std::to_string(n) + ".pdf", 10)));
      // Every feedback reply is cut off mid-body, so no row gets its feedback unless the test
      // writes it.
      service.set_answer(endpoint::feedback(id), {.body = "x", .drop_mid_body = true});
    }
    host.entries.set(rows);
    auto page = host.open();
    page.click("button[title='Process queued entries']");
    if (c.synced_meanwhile) {
      // As a sync writes a row: between the first row's pass and the end of the run.
      ASSERT_TRUE(drive(page, [&] { return host.entries.peek()[0].is_marked; }));
      change_rows_with_id(host.entries, "ATT_0",
                          [](ProjectEntries& r) { r.data = R"({"questions":[]})"; });
    }
    ASSERT_TRUE(drive(page, [&] { return ended(); }));
    // The done notice always comes before the warning.
    EXPECT_EQ(host.notices[1], (Notice{"success", marked_all}));
    if (c.warning) {
      EXPECT_THAT(host.notices,
                  ElementsAre(Notice{"success", mark_start}, Notice{"success", marked_all},
                              Notice{"warning", *c.warning}));
    } else {
      EXPECT_EQ(host.notices.size(), 2u);
    }
    for (int n = 0; n < c.rows; ++n)
      service.set_answers(endpoint::feedback("ATT_" + std::to_string(n)), {});
  }
}

TEST_F(MarkLoop, ARowRemovedDuringItsPassStaysRemoved) {
  // Marking done only at the second poll keeps ATT_A's pass waiting long enough for the row to be
  // removed during it.
  service.set_marking(standin::MarkingScenario::done_at_poll(2));
  host.entries.set({named("ATT_A", file), named("ATT_B", file)});
  auto page = host.open();
  page.click("button[title='Process queued entries']");
  ASSERT_TRUE(until_paused(page));
  // Replaces the rows with ATT_B alone while ATT_A's pass is paused; the rest of that pass must
  // not bring ATT_A back.
  host.entries.set({host.entries.peek()[1]});
  ASSERT_TRUE(drive(page, [&] { return ended(); }));
  ASSERT_EQ(host.entries.peek().size(), 1u);
  EXPECT_EQ(host.entries.peek()[0].id, "ATT_B");
  EXPECT_TRUE(host.entries.peek()[0].is_marked);
  // Both rows were sent to mark: ATT_A before its removal, then ATT_B.
  EXPECT_EQ(service.requests_to(endpoint::mark).size(), 2u);
}

}  // namespace
}  // namespace tallisk::workspace
