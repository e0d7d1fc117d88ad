#include "view/workspace/page.hpp"

#include "bridge/bridge_script.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/fake_script_host.hpp"
#include "bridge/listener.hpp"
#include "model/signals.hpp"
#include "platform/async/testing/fake_clock.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"
#include "store/notices.hpp"
#include "store/project_file.hpp"
#include "store/testing/recorded_notices.hpp"
#include "platform/json/read.hpp"
#include "platform/json/write.hpp"
#include "tests/service/fault_scenarios.hpp"
#include "tests/service/standin.hpp"
#include "view/workspace/timer_display.hpp"

#include "generated/asset_names.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallisk::workspace {
namespace {

using async::testing::run_until;
using standin::StandinService;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using store::testing::Notice;
namespace endpoint = standin::endpoint;

constexpr const char* classes_overlay = "Fetching classes information from your account";

// The loading overlay's message, when it is shown.
std::optional<std::string> overlay_text(ui::testing::TestPage& page) {
  ui::testing::FakeNode* image = page.dom().find("img[src=" + assets::asset_url(assets::loading_svg) + "]");
  if (image == nullptr) return std::nullopt;
  for (ui::testing::FakeNode* sibling : image->parent->children) {
    if (sibling->tag == "h3") return sibling->text_content();
  }
  return std::nullopt;
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string classes_body(const std::string& items) { return R"({"code":0,"result":[)" + items + "]}"; }

ProjectEntries row(std::string id, std::string sid, std::string path) {
  ProjectEntries entry;
  entry.id = std::move(id);
  entry.sid = std::move(sid);
  entry.is_new = true;
  entry.path = std::move(path);
  return entry;
}

// A project bound to the class and assessment, with the rows.
ProjectFile project(bool ref_saved, std::string class_id, std::string assessment_id, std::vector<ProjectEntries> rows) {
  ProjectFile file;
  file.is_ref_saved = ref_saved;
  file.name = "Essay";
  file.class_name = "Year 8";
  file.class_id = std::move(class_id);
  file.id = std::move(assessment_id);
  file.submissions = std::move(rows);
  return file;
}

class Workspace : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes.provide(service::Addresses(service.origin(), service.origin() + "/api"));
    fakes.provide<window::ScriptHost*>(&host);
    fakes.provide<bridge::IpcHandler>(bridge::handle_ipc_message);
    AppConfig settings;
    settings.project_folder = folder.string();
    settings.api_key = "KEY-WS";
    store::APP_CONFIG.replace(settings);
    store::APP_PROJECT.replace(project(false, "CLASS_0", "WORK_0", {}));
  }

  ui::testing::TestPage open() {
    return ui::testing::TestPage(fakes.around([this] {
      ui::provide_context(store::testing::recorded_notices(notices));
      ui::provide_context(credits);
      ui::provide_context(file_open);
      return ui::component(TabNew);
    }));
  }

  void wait_for(ui::testing::TestPage& page, std::string_view line, bool on_err = false) {
    ASSERT_TRUE(run_until([&] { return (on_err ? log.err() : log.out()).find(line) != std::string::npos; })) << line;
    page.flush();
  }

  // Until the page has its class list.
  void wait_for_classes(ui::testing::TestPage& page) { wait_for(page, "Classes fetched\n"); }

  // An answer held under a name of its own until the test has seen what the page shows meanwhile;
  // the answer's body stays the scripted one.
  std::string hold(const standin::Endpoint& to, standin::ScriptedAnswer answer = {}) {
    answer.held_until = "hold-" + std::to_string(++holds);
    service.set_answer(to, answer);
    return answer.held_until;
  }

  // The overlay shows while the class's assessments are on their way, and goes with them.
  void pick_class(ui::testing::TestPage& page, std::string_view id) {
    const std::size_t before = service.requests_to(endpoint::assessment).size();
    const std::string held = hold(endpoint::assessment, {.body = assessment_body});
    page.change("#f_class", id);
    EXPECT_EQ(overlay_text(page), "Fetching assessments information for the selected class");
    ASSERT_TRUE(run_until([&] { return service.requests_to(endpoint::assessment).size() == before + 1; }));
    page.flush();
    EXPECT_EQ(overlay_text(page), "Fetching assessments information for the selected class");
    service.release(held);
    wait_for(page, "Assessment fetched\n");
    ASSERT_TRUE(run_until([&] {
      page.flush();
      return !overlay_text(page);
    }));
  }

  // The class and the assessment chosen, SAVE and its confirmation; until the reference shows.
  void save_reference(ui::testing::TestPage& page, std::string_view class_id, std::string_view assessment_id) {
    pick_class(page, class_id);
    page.change("#f_ass", assessment_id);
    const std::size_t prompt = host.runs.size();
    page.click("button:text(SAVE)");
    confirm(prompt, "do_save_project");
    ASSERT_TRUE(run_until([&] {
      page.flush();
      return page.exists(".badge.bg-primary");
    }));
  }

  // What the page's confirmation would send back on the run's channel.
  void confirm(std::size_t run, std::string_view method) {
    ASSERT_TRUE(run_until([&] { return host.runs.size() > run; }));
    host.runs[run]->send(std::string(R"({"method_name":")") + std::string(method) + R"(","payload":{}})");
  }

  std::vector<std::string> option_texts(ui::testing::TestPage& page, std::string_view select) {
    std::vector<std::string> texts;
    for (auto* option : page.dom().find_all(std::string(select) + " option")) texts.push_back(option->text_content());
    return texts;
  }

  ui::testing::Provided fakes;
  StandinService service;
  log::LogCapture log;
  bridge::testing::FakeScriptHost host;
  ::tallisk::fs::testing::TempFolder temp{"workspace_page_test-"};
  const std::filesystem::path& folder = temp.path();
  ui::Signal<SigCredits> credits{SigCredits{1234567.5f}};
  ui::Signal<SigFileOpen> file_open{SigFileOpen{}};
  std::vector<Notice> notices;
  // The assessments pick_class() has answered; none: the stand-in's usual list.
  std::optional<std::string> assessment_body;
  int holds = 0;
};

TEST_F(Workspace, AFreshPageWaitsForTheClassesThenOffersThem) {
  const std::string held = hold(endpoint::classes);
  auto page = open();
  EXPECT_TRUE(page.exists("#toolbar"));
  EXPECT_EQ(overlay_text(page), classes_overlay);
  // The request starts on the UI thread's loop (after the proxy lookup), so the loop runs meanwhile.
  ASSERT_TRUE(run_until([&] { return service.requests_to(endpoint::classes).size() == 1; }));
  page.flush();
  EXPECT_EQ(overlay_text(page), classes_overlay);

  service.release(held);
  wait_for(page, "Classes fetched\n");
  EXPECT_FALSE(overlay_text(page));
  EXPECT_EQ(page.text("h3"), "Project Reference");
  EXPECT_EQ(*page.attr("h3 button", "title"), "Sync Information");
  EXPECT_EQ(*page.attr("h3 button", "aria-label"), "");
  EXPECT_THAT(option_texts(page, "#f_class"),
              ElementsAre("-- Select a class --", "Year 9 English", "Year 10 History", "Year 11 Biology"));
  EXPECT_EQ(*page.attr("#f_class option:text(Year 10 History)", "value"), "CLS_10H");
  EXPECT_FALSE(page.exists("#f_ass"));
  EXPECT_TRUE(page.exists("button[title=Save reference]:text(SAVE)"));
  EXPECT_FALSE(page.exists("table"));

  const auto requests = service.requests_to(endpoint::classes);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("x-api-key"), "KEY-WS");
}

TEST_F(Workspace, SaveWarnsUntilClassAndAssessmentArePickedThenAsksAndShowsTheBadges) {
  service.set_answer(endpoint::classes, {.body = classes_body(R"({"id":"CLASS_7Z","title":"7Z <Maths> & 'more'"})")});
  assessment_body = R"({"code":0,"result":[{"id":"WORK_55","title":"Fractions `${x}` </script>"}]})";
  auto page = open();
  wait_for_classes(page);

  page.click("button:text(SAVE)");
  EXPECT_THAT(notices, ElementsAre(Notice{"warning", "Pick a class and its assessment first."}));

  pick_class(page, "CLASS_7Z");
  EXPECT_THAT(log.out(), HasSubstr("Selected Class CLASS_7Z\n"));
  EXPECT_THAT(log.out(), HasSubstr("Selected Class title: 7Z <Maths> & 'more'\n"));
  EXPECT_EQ(service.requests_to(endpoint::assessment)[0].body, R"({"class_id":"CLASS_7Z"})");
  EXPECT_THAT(option_texts(page, "#f_ass"), ElementsAre("-- Select an assessment --", "Fractions `${x}` </script>"));
  EXPECT_EQ(page.text("b.mt-2.d-block"), "ASSESSMENT");
  page.click("button:text(SAVE)");
  EXPECT_EQ(notices.back(), (Notice{"warning", "Pick an assessment first."}));

  page.change("#f_ass", "WORK_55");
  EXPECT_THAT(log.out(), HasSubstr("Selected Ass WORK_55\nSelected Ass title: Fractions `${x}` </script>\n"));
  const ProjectFile picked = *store::APP_PROJECT.copy();
  EXPECT_EQ(picked.class_id, "CLASS_7Z");
  EXPECT_EQ(picked.class_name, "7Z <Maths> & 'more'");
  EXPECT_EQ(picked.id, "WORK_55");
  EXPECT_EQ(picked.name, "Fractions `${x}` </script>");

  page.click("button:text(SAVE)");
  EXPECT_EQ(notices.size(), 2u);
  confirm(0, "do_save_project");
  EXPECT_EQ(host.runs[0]->script, bridge::build_bridge_script() + " askProjectNew(); ");
  ASSERT_TRUE(run_until([&] {
    page.flush();
    return page.exists(".badge.bg-primary");
  }));

  EXPECT_FALSE(page.exists("#f_class"));
  EXPECT_FALSE(page.exists("h3 button"));
  const auto links = page.dom().find_all("div.mb-2.d-flex b a.text-decoration-underline");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0]->text_content(), "7Z <Maths> & 'more'");
  EXPECT_EQ(*links[0]->attr("href"), service.origin() + "/classes/7Z");
  EXPECT_EQ(*links[0]->attr("target"), "_blank");
  EXPECT_EQ(links[1]->text_content(), "Fractions `${x}` </script>");
  EXPECT_EQ(*links[1]->attr("href"), service.origin() + "/tasks/55");
  EXPECT_EQ(page.text("b a.text-decoration-none span.badge.bg-dark"), "1,234,567.5");
  EXPECT_EQ(page.text(".badge.bg-primary"), folder.string());
  EXPECT_EQ(page.text(".card.card-body.text-dark"), "No Student submissions yet. Try adding some documents.");
  EXPECT_TRUE(store::APP_PROJECT.copy()->is_ref_saved);
}

TEST_F(Workspace, ClassChoicesShowAndHideTheAssessmentsAndKeepTheEarlierAssessment) {
  auto page = open();
  wait_for_classes(page);
  pick_class(page, "CLS_9E");
  page.change("#f_ass", "ASS_102");

  pick_class(page, "CLS_10H");
  EXPECT_EQ(store::APP_PROJECT.copy()->class_name, "Year 10 History");
  EXPECT_EQ(store::APP_PROJECT.copy()->name, "Poetry comparison");
  page.click("button:text(SAVE)");
  EXPECT_THAT(notices, IsEmpty()) << "the assessment chosen for the first class still counts";

  const std::size_t asked = service.requests_to(endpoint::assessment).size();
  page.change("#f_class", "-1");
  EXPECT_FALSE(page.exists("#f_ass"));
  EXPECT_FALSE(overlay_text(page));
  EXPECT_EQ(service.requests_to(endpoint::assessment).size(), asked);
  page.click("button:text(SAVE)");
  EXPECT_THAT(notices, ElementsAre(Notice{"warning", "Pick a class and its assessment first."}));

  pick_class(page, "CLS_11B");
  EXPECT_TRUE(page.exists("#f_ass"));
  EXPECT_EQ(service.requests_to(endpoint::assessment).size(), asked + 1);
}

TEST_F(Workspace, AnUnknownClassStillLoadsItsAssessmentsButNamesNothing) {
  auto page = open();
  wait_for_classes(page);
  const std::string class_before = store::APP_PROJECT.copy()->class_id;
  // An option the list no longer has, as a list replaced under the open select would leave.
  page.fire("#f_class", "change", "CLS_GONE");
  wait_for(page, "Assessment fetched\n");
  EXPECT_THAT(log.out(), Not(HasSubstr("Selected Class title")));
  EXPECT_EQ(store::APP_PROJECT.copy()->class_id, class_before);
  EXPECT_TRUE(page.exists("#f_ass"));
}

// Classes chosen in turn, each one's assessment list held: the replies come in the order of
// `released`, and each class has a list of its own, so the page shows whose list it offers.
struct ChosenClass {
  const char* class_id;         // "-1" asks for nothing
  std::optional<int> status{};  // the list's request fails with it
};

struct Released {
  const char* class_id;
  bool overlay;                      // shown once that reply is in
  std::vector<std::string> offered;  // the assessment select's options then; empty: no select
};

struct ListRace {
  const char* name;
  std::vector<ChosenClass> chosen;
  std::vector<Released> released;
};

std::string assessments_of(const std::string& class_id) {
  return R"({"code":0,"result":[{"id":"ASS_)" + class_id + R"(","title":"Test of )" + class_id + R"("}]})";
}

TEST_F(Workspace, OnlyTheChosenClassesAssessmentsAreOfferedWhateverOrderTheRepliesComeIn) {
  const std::string none = "-- Select an assessment --";
  const ListRace cases[] = {
      {"the earlier class answers last",
       {{"CLS_9E"}, {"CLS_10H"}},
       {{"CLS_10H", false, {none, "Test of CLS_10H"}}, {"CLS_9E", false, {none, "Test of CLS_10H"}}}},
      {"the earlier class answers first",
       {{"CLS_9E"}, {"CLS_10H"}},
       {{"CLS_9E", true, {none}}, {"CLS_10H", false, {none, "Test of CLS_10H"}}}},
      {"the chosen class's list fails",
       {{"CLS_9E"}, {"CLS_10H", 503}},
       {{"CLS_9E", true, {none}}, {"CLS_10H", false, {none}}}},
      {"no class is chosen any more", {{"CLS_9E"}, {"-1"}}, {{"CLS_9E", false, {}}}},
  };
  for (const ListRace& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    auto page = open();
    wait_for_classes(page);
    // Each request in before the next class is chosen, so each takes its class's answer.
    std::map<std::string, std::string> held;
    for (const ChosenClass& chosen : c.chosen) {
      const bool asks = std::string_view(chosen.class_id) != "-1";
      const std::size_t asked = service.requests_to(endpoint::assessment).size();
      if (asks) {
        held[chosen.class_id] =
            hold(endpoint::assessment, {.status = chosen.status, .body = assessments_of(chosen.class_id)});
      }
      page.change("#f_class", chosen.class_id);
      if (asks) {
        ASSERT_TRUE(run_until([&] { return service.requests_to(endpoint::assessment).size() == asked + 1; }));
      }
    }

    for (const Released& released : c.released) {
      SCOPED_TRACE(released.class_id);
      log.clear();
      service.release(held.at(released.class_id));
      ASSERT_TRUE(run_until([&] {
        return log.out().find("Assessment fetched\n") != std::string::npos ||
               log.err().find("fetch_assessment error") != std::string::npos;
      }));
      page.flush();
      EXPECT_EQ(overlay_text(page).has_value(), released.overlay);
      EXPECT_THAT(option_texts(page, "#f_ass"), ::testing::ElementsAreArray(released.offered));
    }
    EXPECT_EQ(page.value("#f_class"), std::string(c.chosen.back().class_id));
  }
}

// A select's options are read by a screen reader only as the element had them when first shown,
// so each list comes in a select made for it; the option chosen stays chosen while it is offered.
struct ListOffered {
  const char* name;
  const char* class_id;
  const char* assessments;  // the class's list
  const char* then_chosen;  // the assessment chosen once it is in, if any
  bool anew;                // the list came in another select element
  const char* shown;        // the assessment the select shows
};

TEST_F(Workspace, EachListComesInASelectMadeForItThatKeepsTheChoiceItStillOffers) {
  const std::string held_classes = hold(endpoint::classes);
  auto page = open();
  const std::uint32_t first_class_select = page.dom().find("#f_class")->id;
  service.release(held_classes);
  wait_for_classes(page);
  EXPECT_NE(page.dom().find("#f_class")->id, first_class_select) << "the classes came into the select shown before";
  const std::uint32_t class_select = page.dom().find("#f_class")->id;

  const char* poetry = R"({"code":0,"result":[{"id":"ASS_101","title":"Letter"},{"id":"ASS_102","title":"Poetry"}]})";
  const char* sources = R"({"code":0,"result":[{"id":"ASS_102","title":"Poetry"},{"id":"ASS_104","title":"Sources"}]})";
  const char* tudors = R"({"code":0,"result":[{"id":"ASS_105","title":"Tudors"}]})";
  const ListOffered cases[] = {
      {"a first list", "CLS_9E", poetry, "ASS_102", true, "ASS_102"},
      {"a list that still offers the chosen one", "CLS_10H", sources, nullptr, true, "ASS_102"},
      {"the same list again", "CLS_11B", sources, nullptr, false, "ASS_102"},
      {"a list without the chosen one", "CLS_9E", tudors, nullptr, true, "-1"},
  };
  for (const ListOffered& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const std::string held = hold(endpoint::assessment, {.body = c.assessments});
    page.change("#f_class", c.class_id);
    const std::uint32_t before = page.dom().find("#f_ass")->id;
    service.release(held);
    wait_for(page, "Assessment fetched\n");
    if (c.then_chosen != nullptr) page.change("#f_ass", c.then_chosen);

    EXPECT_EQ(page.dom().find("#f_ass")->id != before, c.anew);
    EXPECT_EQ(page.value("#f_ass"), c.shown);
    EXPECT_EQ(page.dom().find("#f_class")->id, class_select) << "the class list has not changed";
    EXPECT_EQ(page.value("#f_class"), c.class_id);
  }
}

struct SyncOutcome {
  const char* name;
  standin::ScriptedAnswer answer;
  const char* line;
  bool on_err;
  std::vector<std::string> classes;
};

TEST_F(Workspace, SyncInformationStartsTheReferenceOverWhateverTheOutcome) {
  const SyncOutcome cases[] = {
      {"unreachable", {.status = 503}, "fetch_classes error: Error { kind: Status(503)", true,
       {"-- Select a class --", "Year 9 English", "Year 10 History", "Year 11 Biology"}},
      {"refused", {.body = R"({"code":3,"result":[{"id":"X","title":"Hidden"}]})"}, "Failed to fetch classes: code=3\n",
       false, {"-- Select a class --", "Year 9 English", "Year 10 History", "Year 11 Biology"}},
      {"fetched", {.body = classes_body(R"({"id":"CLS_NEW","title":"New class"})")}, "Classes fetched\n", false,
       {"-- Select a class --", "New class"}},
  };
  for (const SyncOutcome& c : cases) {
    SCOPED_TRACE(c.name);
    standin::ScriptedAnswer synced = c.answer;
    synced.held_until = "sync-" + std::string(c.name);
    service.set_answers(endpoint::classes, {{}, synced});
    host.fired.clear();
    auto page = open();
    wait_for_classes(page);
    pick_class(page, "CLS_9E");
    log.clear();

    page.click("button[title=Sync Information]");
    EXPECT_EQ(overlay_text(page), classes_overlay);
    service.release(synced.held_until);
    wait_for(page, c.line, c.on_err);
    EXPECT_FALSE(overlay_text(page));
    EXPECT_THAT(option_texts(page, "#f_class"), ::testing::ElementsAreArray(c.classes));
    EXPECT_FALSE(page.exists("#f_ass"));
    EXPECT_THAT(host.fired, Contains("$('#f_class').val('-1')"));
    page.click("button:text(SAVE)");
    EXPECT_EQ(notices.back(), (Notice{"warning", "Pick a class and its assessment first."}));
    EXPECT_EQ(store::APP_PROJECT.copy()->class_id, "CLS_9E") << "the project keeps its reference";
    notices.clear();
  }
}

// A list that fails to load leaves the select as it was and hides the overlay; asking again
// (Sync Information, the class chosen again) loads it.
TEST_F(Workspace, EachFaultOfTheClassOrAssessmentListIsOvercomeByAskingAgain) {
  for (const standin::AnswerFault& kind : standin::answer_faults()) {
    SCOPED_TRACE(kind.name);
    const std::string error(kind.error_start);
    log.clear();
    standin::arm_fault(service, kind.fault, {endpoint::classes, endpoint::assessment});
    auto page = open();
    wait_for(page, "fetch_classes error: " + error, true);
    ASSERT_TRUE(run_until([&] {
      page.flush();
      return !overlay_text(page);
    }));
    EXPECT_THAT(option_texts(page, "#f_class"), ElementsAre("-- Select a class --"));
    page.click("button[title=Sync Information]");
    wait_for_classes(page);
    EXPECT_FALSE(overlay_text(page));
    EXPECT_EQ(option_texts(page, "#f_class").size(), 4u);

    page.change("#f_class", "CLS_9E");
    wait_for(page, "fetch_assessment error: " + error, true);
    ASSERT_TRUE(run_until([&] {
      page.flush();
      return !overlay_text(page);
    }));
    EXPECT_THAT(option_texts(page, "#f_ass"), ElementsAre("-- Select an assessment --"));
    pick_class(page, "CLS_9E");
    EXPECT_EQ(option_texts(page, "#f_ass").size(), 4u);
    EXPECT_THAT(notices, IsEmpty()) << "a failed list shows no notice";
  }
}

TEST_F(Workspace, AProjectOpenedWithItsReferenceSavedShowsItAtOnce) {
  store::APP_PROJECT.replace(project(true, "CLS_8", "WORK_WORK_9",
                              {row("ATT_1", "SUB_1", "/docs/a.pdf"), row("ATT_2", "SUB_2", "/docs/b.pdf")}));
  file_open.set({"/projects/Essay.bvp"});
  auto page = open();

  EXPECT_THAT(log.out(), HasSubstr("Loading Project and setting up signals\n"));
  EXPECT_EQ(file_open.peek().value, "");
  const auto links = page.dom().find_all("div.mb-2.d-flex b a.text-decoration-underline");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0]->text_content(), "Year 8");
  EXPECT_EQ(*links[0]->attr("href"), service.origin() + "/classes/CLS_8") << "no CLASS_ prefix to take off";
  EXPECT_EQ(*links[1]->attr("href"), service.origin() + "/tasks/WORK_9") << "only one WORK_ comes off";
  EXPECT_EQ(page.text(".badge.bg-primary"), folder.string());
  EXPECT_EQ(page.count("tbody tr"), 2u);
  EXPECT_FALSE(page.exists("#f_class"));
}

TEST_F(Workspace, TheReferenceLinksHoldEachIdAsOneSegmentOfTheirPath) {
  struct Case {
    std::string class_id, assessment_id, class_page, assessment_page;
  } cases[] = {
      {"CLASS_7/../x", "WORK_a?b#c", "/classes/7%2F..%2Fx", "/tasks/a%3Fb%23c"},
      {"CLASS_..", "WORK_9 &'", "/classes/%2E%2E", "/tasks/9%20%26%27"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_id);
    store::APP_PROJECT.replace(project(true, c.class_id, c.assessment_id, {}));
    file_open.set({"/projects/Essay.bvp"});
    auto page = open();
    const auto links = page.dom().find_all("div.mb-2.d-flex b a.text-decoration-underline");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(*links[0]->attr("href"), service.origin() + c.class_page);
    EXPECT_EQ(*links[1]->attr("href"), service.origin() + c.assessment_page);
  }
}

TEST_F(Workspace, AProjectOpenedBeforeItsReferenceWasSavedGetsItsRowsWhenItIsSaved) {
  store::APP_PROJECT.replace(project(false, "CLASS_0", "WORK_0", {row("ATT_1", "SUB_1", "/docs/a.pdf")}));
  file_open.set({"/projects/Essay.bvp"});
  auto page = open();
  wait_for_classes(page);
  EXPECT_TRUE(page.exists("#f_class"));
  EXPECT_THAT(log.out(), Not(HasSubstr("Loading Project")));

  save_reference(page, "CLS_9E", "ASS_101");
  EXPECT_EQ(page.count("tbody tr"), 1u);
  EXPECT_EQ(page.text("div.mb-2.d-flex b a"), "Year 9 English");
}

// A write of the rows that lands after Save has written the project and before the page's next
// frame (a loop's pass taking its next row, a deletion the page confirmed) is not undone by
// the copy of the project's rows into the table.
TEST_F(Workspace, ASaveNeverUndoesAWriteThatLandsBeforeTheNextFrame) {
  struct Writer {
    const char* name;
    bool uploaded;  // the rows' state when the project is opened
    // Readies the write so that it runs in the frame of the next event.
    std::function<void(ui::testing::TestPage&, async::testing::FakeClock&)> ready;
    std::function<void(const std::vector<ProjectEntries>&)> check;
  };
  const Writer writers[] = {
      {"the identify loop takes its next row", true,
       [this](ui::testing::TestPage& page, async::testing::FakeClock& clock) {
         // The second row's name stays on its way, so the loop is still at work on it.
         service.set_answers(endpoint::identify_name, {{}, {.held_until = "second name"}});
         page.click("button[title='Identify students']");
         // The first row's pass is done and waits: the next row is taken when the wait ends.
         ASSERT_TRUE(run_until([&] {
           page.flush();
           return page.count("img[title='Name Identified File']") == 1;
         }));
         clock.advance(std::chrono::seconds(2));
       },
       [](const std::vector<ProjectEntries>& rows) {
         ASSERT_EQ(rows.size(), 2u);
         EXPECT_TRUE(rows[0].is_name_saved);
         EXPECT_TRUE(rows[1].is_processing) << "the row the loop works on";
       }},
      // Of a row the service does not know yet: no request, the row goes at once.
      {"a confirmed deletion", false,
       [this](ui::testing::TestPage& page, async::testing::FakeClock&) {
         // Any row's prompt carries the page's answer; this one is for the second row.
         page.click("button[title='Remove this Entry']");
         ASSERT_TRUE(run_until([&] { return !host.runs.empty(); }));
         host.runs.back()->send(R"({"method_name":"do_delete_local","payload":{"sid":"SUB_2"}})");
       },
       [](const std::vector<ProjectEntries>& rows) {
         ASSERT_EQ(rows.size(), 1u);
         EXPECT_EQ(rows[0].sid, "SUB_1");
       }},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    host.runs.clear();
    async::testing::FakeClock clock;
    ProjectEntries first = row("ATT_1", "SUB_1", "/docs/a.pdf");
    ProjectEntries second = row("ATT_2", "SUB_2", "/docs/b.pdf");
    first.is_uploaded = second.is_uploaded = writer.uploaded;
    store::APP_PROJECT.replace(project(true, "CLS_9E", "ASS_101", {first, second}));
    file_open.set({"/projects/Essay.bvp"});
    auto page = open();
    ASSERT_EQ(page.count("tbody tr"), 2u);
    writer.ready(page, clock);
    page.click("button[title='Save project']");
    // What the table holds now is what the next Save stores.
    page.click("button[title='Save project']");
    writer.check(store::APP_PROJECT.copy()->submissions);
  }
}

// CREATE after another project was open: both saves of the new project write a new project,
// with none of the other one's rows or creation time; the other one's file stays as it was.
TEST_F(Workspace, APageReachedWithoutAFileWorksOnANewProject) {
  ProjectFile other = project(false, "CLS_8", "WORK_8", {row("ATT_1", "SUB_1", "/docs/a.pdf")});
  other.created_at = "1600000000";
  store::save_project_file(folder.string(), other, true, store::Notices{});
  const std::string other_file = read_bytes(folder / "Essay.bvp");
  store::APP_PROJECT.replace(other);
  const auto before = std::chrono::system_clock::now();

  auto page = open();
  wait_for_classes(page);
  EXPECT_THAT(log.out(), Not(HasSubstr("Loading Project")));
  save_reference(page, "CLS_9E", "ASS_101");
  EXPECT_EQ(page.text(".card.card-body.text-dark"), "No Student submissions yet. Try adding some documents.");

  const std::filesystem::path created = folder / "Persuasive letter.bvp";
  auto check_new = [&](const ProjectFile& saved) {
    EXPECT_THAT(saved.submissions, IsEmpty());
    EXPECT_GE(std::stoll(saved.created_at),
              std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count() - 1);
    EXPECT_EQ(saved.class_id, "CLS_9E");
    EXPECT_EQ(saved.id, "ASS_101");
  };
  auto plain = json::from_json<ProjectFile>(read_bytes(created));
  ASSERT_TRUE(plain) << "the reference's save writes plain JSON";
  check_new(*plain);

  page.click("button[title='Save project']");
  check_new(*store::APP_PROJECT.copy());
  EXPECT_NE(read_bytes(created), *json::to_json(*plain)) << "the toolbar's save seals it";
  EXPECT_EQ(read_bytes(folder / "Essay.bvp"), other_file);
}

TEST(TimerDisplay, ShowsWholeMinutesAndTwoDigitSeconds) {
  const std::pair<std::uint64_t, const char*> cases[] = {{0, "0:00"}, {65, "1:05"}, {3600, "60:00"}, {3725, "62:05"}};
  for (const auto& [seconds, shown] : cases) {
    ui::testing::TestPage page([seconds] { return ui::component(workspace::TimerDisplay, seconds); });
    EXPECT_EQ(page.text("span#timer"), shown) << seconds;
    EXPECT_EQ(*page.attr("img", "src"), assets::asset_url(assets::time_gif));
  }
}

TEST(TimerTick, CountsOnlyWhileTheTimerRunsFirstAtOnce) {
  async::testing::FakeClock clock;
  ui::Signal<SigTimer> timer{SigTimer{true}};
  ui::Signal<SigElapsed> elapsed{SigElapsed{}};
  ui::testing::TestPage page([&] {
    ui::use_effect([&] { ui::spawn(workspace::timer_tick_task(timer, elapsed)); });
    return ui::div();
  });
  EXPECT_EQ(elapsed.peek().value, 1u);
  clock.advance(std::chrono::seconds(1));
  page.flush();
  EXPECT_EQ(elapsed.peek().value, 2u);
  timer.set({false});
  clock.advance(std::chrono::seconds(3));
  page.flush();
  EXPECT_EQ(elapsed.peek().value, 2u);
}

}  // namespace
}  // namespace tallisk::workspace
