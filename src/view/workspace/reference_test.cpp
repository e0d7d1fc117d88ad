/*
 * Drives the workspace page's reference section through the Workspace fixture, whose scripted
 * service answers can be held and released, so each test decides when, and in which order, replies
 * reach the page. After acting on the page, the tests check the overlay, the selects' options and
 * values, the notices, the log lines and the project held in store::APP_PROJECT. Table-driven
 * tests open a fresh page for each case and clear the logs, notices or host runs they compare.
 * Cases cover replies out of order, failed or refused lists, Sync Information, link escaping, and
 * control characters in the service's text.
 */
#include "view/workspace/reference.hpp"

#include "platform/text/testing/control_texts.hpp"
#include "view/workspace/testing/workspace_page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tallisk::workspace::testing {
namespace {

TEST_F(Workspace, AFreshPageWaitsForTheClassesThenOffersThem) {
  // Holding the classes answer keeps the page in its loading state, so the overlay can be checked
  // both before and after the request leaves.
  const std::string held = hold(endpoint::classes);
  auto page = open();
  EXPECT_TRUE(page.exists("#toolbar"));
  EXPECT_EQ(overlay_text(page), classes_overlay);
  // The request starts on the UI thread's loop (after the proxy lookup), so the loop runs
  // meanwhile.
  ASSERT_TRUE(run_until([&] { return service.requests_to(endpoint::classes).size() == 1; }));
  page.flush();
  EXPECT_EQ(overlay_text(page), classes_overlay);

  service.release(held);
  wait_for(page, "Classes fetched\n");
  // The overlay is gone once sync_classes_task has handled the released reply.
  EXPECT_FALSE(overlay_text(page));
  EXPECT_EQ(page.text("h3"), "Project Reference");
  EXPECT_EQ(*page.attr("h3 button", "title"), "Sync Information");
  EXPECT_EQ(*page.attr("h3 button", "aria-label"), "");
  EXPECT_THAT(option_texts(page, "#f_class"), ElementsAre("-- Select a class --", "Year 9 English",
                                                          "Year 10 History", "Year 11 Biology"));
  // Each option's value is the class id and its text the title.
  EXPECT_EQ(*page.attr("#f_class option:text(Year 10 History)", "value"), "CLS_10H");
  // No class is picked yet, so class_picked is false and the assessment select is absent.
  EXPECT_FALSE(page.exists("#f_ass"));
  EXPECT_TRUE(page.exists("button[title=Save reference]:text(SAVE)"));
  EXPECT_FALSE(page.exists("table"));

  const auto requests = service.requests_to(endpoint::classes);
  ASSERT_EQ(requests.size(), 1u);
  // The classes request carries the page's API key in the x-api-key header.
  EXPECT_EQ(requests[0].header("x-api-key"), "KEY-WS");
}

TEST_F(Workspace, SaveWarnsUntilClassAndAssessmentArePickedThenAsksAndShowsTheBadges) {
  // Titles with markup, quotes and template-like text check that the service's text reaches the
  // page, the log and the project as plain text.
  service.set_answer(endpoint::classes,
                     {.body = classes_body(R"({"id":"CLASS_7Z","title":"7Z <Maths> & 'more'"})")});
  assessment_body =
      R"({"code":0,"result":[{"id":"WORK_55","title":"Fractions `${x}` </script>"}]})";
  auto page = open();
  wait_for_classes(page);

  page.click("button:text(SAVE)");
  // No class is picked, so on_save_reference gives the first of its two warnings.
  EXPECT_THAT(notices, ElementsAre(Notice{"warning", "Pick a class and its assessment first."}));

  pick_class(page, "CLASS_7Z");
  EXPECT_THAT(log.out(), HasSubstr("Selected Class CLASS_7Z\n"));
  EXPECT_THAT(log.out(), HasSubstr("Selected Class title: 7Z <Maths> & 'more'\n"));
  // The assessment request names the chosen class in its body.
  EXPECT_EQ(service.requests_to(endpoint::assessment)[0].body, R"({"class_id":"CLASS_7Z"})");
  EXPECT_THAT(option_texts(page, "#f_ass"),
              ElementsAre("-- Select an assessment --", "Fractions `${x}` </script>"));
  EXPECT_EQ(page.text("b.mt-2.d-block"), "ASSESSMENT");
  page.click("button:text(SAVE)");
  // A class is picked but selected_ass_id is still "-1", so the second warning follows.
  EXPECT_EQ(notices.back(), (Notice{"warning", "Pick an assessment first."}));

  page.change("#f_ass", "WORK_55");
  EXPECT_THAT(log.out(),
              HasSubstr("Selected Ass WORK_55\nSelected Ass title: Fractions `${x}` </script>\n"));
  // on_class_change wrote the class fields and bind_assessment wrote the assessment id and name.
  const ProjectFile picked = *store::APP_PROJECT.copy();
  EXPECT_EQ(picked.class_id, "CLASS_7Z");
  EXPECT_EQ(picked.class_name, "7Z <Maths> & 'more'");
  EXPECT_EQ(picked.id, "WORK_55");
  EXPECT_EQ(picked.name, "Fractions `${x}` </script>");

  page.click("button:text(SAVE)");
  // The third SAVE passes both checks and adds no notice; it runs the prompt script instead.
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
  // The "CLASS_" prefix is removed before escaping: "CLASS_7Z" gives "/classes/7Z", and "WORK_55"
  // below gives "/tasks/55".
  EXPECT_EQ(*links[0]->attr("href"), service.origin() + "/classes/7Z");
  EXPECT_EQ(*links[0]->attr("target"), "_blank");
  EXPECT_EQ(links[1]->text_content(), "Fractions `${x}` </script>");
  EXPECT_EQ(*links[1]->attr("href"), service.origin() + "/tasks/55");
  EXPECT_EQ(page.text("b a.text-decoration-none span.badge.bg-dark"), "1,234,567.5");
  EXPECT_EQ(page.text(".badge.bg-primary"), folder.string());
  EXPECT_EQ(page.text(".card.card-body.text-dark"),
            "No Student submissions yet. Try adding some documents.");
  EXPECT_TRUE(store::APP_PROJECT.copy()->is_ref_saved);
}

TEST_F(Workspace, ClassChoicesShowAndHideTheAssessmentsAndKeepTheEarlierAssessment) {
  auto page = open();
  wait_for_classes(page);
  pick_class(page, "CLS_9E");
  page.change("#f_ass", "ASS_102");

  // Picking a second class after an assessment was chosen leaves selected_ass_id set; the new
  // class's list then decides whether it stays.
  pick_class(page, "CLS_10H");
  EXPECT_EQ(store::APP_PROJECT.copy()->class_name, "Year 10 History");
  EXPECT_EQ(store::APP_PROJECT.copy()->name, "Poetry comparison");
  page.click("button:text(SAVE)");
  // The earlier assessment is still chosen, so SAVE passes both checks and gives no warning.
  EXPECT_THAT(notices, IsEmpty()) << "the assessment chosen for the first class still counts";

  const std::size_t asked = service.requests_to(endpoint::assessment).size();
  // Choosing "-1" returns before any request, clears class_picked, and so removes the assessment
  // select without an overlay.
  page.change("#f_class", "-1");
  EXPECT_FALSE(page.exists("#f_ass"));
  EXPECT_FALSE(overlay_text(page));
  EXPECT_EQ(service.requests_to(endpoint::assessment).size(), asked);
  page.click("button:text(SAVE)");
  // class_picked is false again, so the class warning comes back even though an assessment was
  // chosen.
  EXPECT_THAT(notices, ElementsAre(Notice{"warning", "Pick a class and its assessment first."}));

  pick_class(page, "CLS_11B");
  EXPECT_TRUE(page.exists("#f_ass"));
  // Picking a class again sends exactly one new request and brings the select back.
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
  // find_item finds nothing, so no title is logged and the project keeps its class; the request is
  // still made and the select still appears.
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

// Example: "CLS_9E" gives one item with id "ASS_CLS_9E" and title "Test of CLS_9E", so each option
// shows which class's list it came from.
std::string assessments_of(const std::string& class_id) {
  return R"({"code":0,"result":[{"id":"ASS_)" + class_id + R"(","title":"Test of )" + class_id +
         R"("}]})";
}

TEST_F(Workspace, OnlyTheChosenClassesAssessmentsAreOfferedWhateverOrderTheRepliesComeIn) {
  const std::string none = "-- Select an assessment --";
  // Traces: when 10H answers first it is chosen, so its list is offered and the overlay hides, and
  // 9E's later reply is dropped. When 9E answers first it is dropped and the overlay waits for
  // 10H. A failing 503 reply for 10H leaves only the placeholder. With "-1" chosen last, 9E's
  // reply finds "-1" and hides the overlay, and no select exists.
  const ListRace cases[] = {
      {"the earlier class answers last",
       {{"CLS_9E"}, {"CLS_10H"}},
       {{"CLS_10H", false, {none, "Test of CLS_10H"}},
        {"CLS_9E", false, {none, "Test of CLS_10H"}}}},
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
      // "-1" sends no request, so there is nothing to hold or wait for.
      const bool asks = std::string_view(chosen.class_id) != "-1";
      const std::size_t asked = service.requests_to(endpoint::assessment).size();
      if (asks) {
        held[chosen.class_id] =
            hold(endpoint::assessment,
                 {.status = chosen.status, .body = assessments_of(chosen.class_id)});
      }
      page.change("#f_class", chosen.class_id);
      if (asks) {
        // Waiting for the request to leave before the next choice ties each held answer to its own
        // class.
        ASSERT_TRUE(run_until(
            [&] { return service.requests_to(endpoint::assessment).size() == asked + 1; }));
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
      // A dropped reply for another class leaves the overlay as it was, so it stays shown until
      // the chosen class's reply arrives.
      EXPECT_EQ(overlay_text(page).has_value(), released.overlay);
      EXPECT_THAT(option_texts(page, "#f_ass"), ::testing::ElementsAreArray(released.offered));
    }
    // Whatever the order of the replies, the class select keeps showing the last choice.
    EXPECT_EQ(page.value("#f_class"), std::string(c.chosen.back().class_id));
  }
}

// After an assessment of the first class's list is chosen, other classes in turn, each one's list
// held and let through in the order of `released`: only the chosen class's list decides whether
// the choice stays and under which title, and what the select shows is what SAVE binds. A list
// that fails takes another class's list and choice away and says so.
struct NextClass {
  const char* class_id;                   // "-1" asks for nothing
  standin::ScriptedAnswer assessments{};  // the answer to the class's list
};

struct ChoiceKept {
  const char* name;
  std::vector<NextClass> chosen;
  std::vector<const char*> released;  // class ids
  std::vector<std::string> offered;   // the assessment select's options
  const char* shown;                  // the assessment select's value
  const char* bound;                  // the title the project is bound to; none: not bound
  bool not_loaded = false;            // the page says the list could not be loaded
};

TEST_F(Workspace, AChoiceTheChosenClassesListNoLongerOffersIsClearedSoSaveAsksForOne) {
  const standin::ScriptedAnswer with_it{
      .body =
          R"({"code":0,"result":[{"id":"ASS_102","title":"Poetry"},{"id":"ASS_104","title":"Sources"}]})"};
  const standin::ScriptedAnswer without_it{
      .body = R"({"code":0,"result":[{"id":"ASS_105","title":"Tudors"}]})"};
  const standin::ScriptedAnswer renamed{
      .body = R"({"code":0,"result":[{"id":"ASS_102","title":"Poetry, revised"}]})"};
  const standin::ScriptedAnswer fails{.status = 500, .body = "Internal Server Error"};
  // A reply with a nonzero code is expected to give the same not-loaded notice as a server error.
  const standin::ScriptedAnswer refused{.body = R"({"code":3,"result":[]})"};
  const std::string none = "-- Select an assessment --";
  const std::vector<std::string> poetry{none, "Poetry", "Sources"};
  const std::vector<std::string> first_list{none, "Letter", "Poetry"};
  // Traces: a list without ASS_102 clears the choice through forget_assessment, while one with it
  // rebinds it under that list's title. "-1" leaves the choice in place for the next list. A
  // non-chosen class's reply is dropped whatever its content. A failing chosen list clears list
  // and choice, unless the list shown is that class's own, as in "no class, then the first class's
  // own list fails", where first_list, ASS_102 and Poetry stay.
  const ChoiceKept cases[] = {
      {"a list without it", {{"CLS_10H", without_it}}, {"CLS_10H"}, {none, "Tudors"}, "-1", {}},
      {"a list that still offers it",
       {{"CLS_10H", with_it}},
       {"CLS_10H"},
       poetry,
       "ASS_102",
       "Poetry"},
      {"a list that offers it under a new title",
       {{"CLS_10H", renamed}},
       {"CLS_10H"},
       {none, "Poetry, revised"},
       "ASS_102",
       "Poetry, revised"},
      {"no class, then a list without it",
       {{"-1"}, {"CLS_10H", without_it}},
       {"CLS_10H"},
       {none, "Tudors"},
       "-1",
       {}},
      {"no class, then a list that still offers it",
       {{"-1"}, {"CLS_10H", with_it}},
       {"CLS_10H"},
       poetry,
       "ASS_102",
       "Poetry"},
      {"a list without it answers last, after the chosen class's list that offers it",
       {{"CLS_10H", without_it}, {"CLS_11B", with_it}},
       {"CLS_11B", "CLS_10H"},
       poetry,
       "ASS_102",
       "Poetry"},
      {"a list without it answers first, before the chosen class's list that offers it",
       {{"CLS_10H", without_it}, {"CLS_11B", with_it}},
       {"CLS_10H", "CLS_11B"},
       poetry,
       "ASS_102",
       "Poetry"},
      {"a list that offers it answers last, after the chosen class's list without it",
       {{"CLS_10H", with_it}, {"CLS_11B", without_it}},
       {"CLS_11B", "CLS_10H"},
       {none, "Tudors"},
       "-1",
       {}},
      {"a list that offers it answers first, before the chosen class's list without it",
       {{"CLS_10H", with_it}, {"CLS_11B", without_it}},
       {"CLS_10H", "CLS_11B"},
       {none, "Tudors"},
       "-1",
       {}},
      {"the chosen class's list fails", {{"CLS_10H", fails}}, {"CLS_10H"}, {none}, "-1", {}, true},
      {"the chosen class's list is refused",
       {{"CLS_10H", refused}},
       {"CLS_10H"},
       {none},
       "-1",
       {},
       true},
      {"no class, then the first class's own list fails",
       {{"-1"}, {"CLS_9E", fails}},
       {"CLS_9E"},
       first_list,
       "ASS_102",
       "Poetry",
       true},
      {"a failing list answers last, after the chosen class's list that offers it",
       {{"CLS_10H", fails}, {"CLS_11B", with_it}},
       {"CLS_11B", "CLS_10H"},
       poetry,
       "ASS_102",
       "Poetry"},
      {"a failing list answers first, before the chosen class's list that offers it",
       {{"CLS_10H", fails}, {"CLS_11B", with_it}},
       {"CLS_10H", "CLS_11B"},
       poetry,
       "ASS_102",
       "Poetry"},
      {"the chosen class's list fails last, after a list that offers it",
       {{"CLS_10H", with_it}, {"CLS_11B", fails}},
       {"CLS_10H", "CLS_11B"},
       {none},
       "-1",
       {},
       true},
      {"the chosen class's list fails first, before a list that offers it",
       {{"CLS_10H", with_it}, {"CLS_11B", fails}},
       {"CLS_11B", "CLS_10H"},
       {none},
       "-1",
       {},
       true},
  };
  for (const ChoiceKept& c : cases) {
    SCOPED_TRACE(c.name);
    notices.clear();
    host.runs.clear();
    auto page = open();
    wait_for_classes(page);
    // The project as it stood before any choice; forget_assessment restores its id and name from
    // cells.unchosen.
    const ProjectFile unchosen = *store::APP_PROJECT.copy();
    // This body is set before the pick, so CLS_9E's list offers Letter and Poetry and ASS_102 can
    // be chosen from it.
    assessment_body =
        R"({"code":0,"result":[{"id":"ASS_101","title":"Letter"},{"id":"ASS_102","title":"Poetry"}]})";
    pick_class(page, "CLS_9E");
    page.change("#f_ass", "ASS_102");

    std::map<std::string, std::string> held;
    for (const NextClass& next : c.chosen) {
      const bool asks = std::string_view(next.class_id) != "-1";
      const std::size_t asked = service.requests_to(endpoint::assessment).size();
      // Each class's answer is held so that the release order below decides the order in which
      // replies are handled.
      if (asks) held[next.class_id] = hold(endpoint::assessment, next.assessments);
      page.change("#f_class", next.class_id);
      if (asks) {
        ASSERT_TRUE(run_until(
            [&] { return service.requests_to(endpoint::assessment).size() == asked + 1; }));
      }
    }
    for (const char* class_id : c.released) {
      log.clear();
      service.release(held.at(class_id));
      ASSERT_TRUE(run_until([&] {
        return log.out().find("Assessment fetched\n") != std::string::npos ||
               log.out().find("Failed to fetch assessment") != std::string::npos ||
               log.err().find("fetch_assessment error") != std::string::npos;
      }));
    }
    // The overlay goes only when the chosen class's reply is handled, so its absence shows the
    // outcome is settled.
    ASSERT_TRUE(run_until([&] {
      page.flush();
      return !overlay_text(page);
    }));

    EXPECT_THAT(option_texts(page, "#f_ass"), ::testing::ElementsAreArray(c.offered));
    EXPECT_EQ(page.value("#f_ass"), c.shown);
    const ProjectFile bound = *store::APP_PROJECT.copy();
    // A cleared choice means the project was restored to the snapshot rather than left on ASS_102.
    EXPECT_EQ(bound.id, c.bound != nullptr ? "ASS_102" : unchosen.id);
    EXPECT_EQ(bound.name, c.bound != nullptr ? c.bound : unchosen.name);
    std::vector<Notice> said;
    if (c.not_loaded) said.emplace_back("danger", assessments_not_loaded);
    EXPECT_THAT(notices, ::testing::ElementsAreArray(said));
    page.click("button:text(SAVE)");
    // With no bound assessment, SAVE only warns and no prompt script runs.
    if (c.bound == nullptr) {
      said.emplace_back("warning", "Pick an assessment first.");
      EXPECT_THAT(notices, ::testing::ElementsAreArray(said));
      EXPECT_THAT(host.runs, IsEmpty());
      continue;
    }
    EXPECT_THAT(notices, ::testing::ElementsAreArray(said));
    confirm(0, "do_save_project");
    ASSERT_TRUE(run_until([&] {
      page.flush();
      return page.exists(".badge.bg-primary");
    }));
    const auto links = page.dom().find_all("div.mb-2.d-flex b a.text-decoration-underline");
    ASSERT_EQ(links.size(), 2u);
    // links[1] is the assessment badge's link, whose text is selected_ass_title.
    EXPECT_EQ(links[1]->text_content(), c.bound);
    EXPECT_EQ(store::APP_PROJECT.copy()->name, c.bound);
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
  // Element ids identify DOM nodes, so a changed id means a new select element rather than new
  // options in the old one.
  const std::uint32_t first_class_select = page.dom().find("#f_class")->id;
  service.release(held_classes);
  wait_for_classes(page);
  // The fetched classes change list_key, so the class select is built anew.
  EXPECT_NE(page.dom().find("#f_class")->id, first_class_select)
      << "the classes came into the select shown before";
  const std::uint32_t class_select = page.dom().find("#f_class")->id;

  const char* poetry =
      R"({"code":0,"result":[{"id":"ASS_101","title":"Letter"},{"id":"ASS_102","title":"Poetry"}]})";
  const char* sources =
      R"({"code":0,"result":[{"id":"ASS_102","title":"Poetry"},{"id":"ASS_104","title":"Sources"}]})";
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
    // The select as it stood before the list arrived, with the previous list.
    const std::uint32_t before = page.dom().find("#f_ass")->id;
    service.release(held);
    wait_for(page, "Assessment fetched\n");
    if (c.then_chosen != nullptr) page.change("#f_ass", c.then_chosen);

    EXPECT_EQ(page.dom().find("#f_ass")->id != before, c.anew);
    EXPECT_EQ(page.value("#f_ass"), c.shown);
    // The class list is unchanged, so its key and its element stay.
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
  // Unreachable and refused syncs keep the earlier three classes; a fetched sync replaces them
  // with the new one.
  const SyncOutcome cases[] = {
      {"unreachable",
       {.status = 503},
       "fetch_classes error: Error { kind: Status(503)",
       true,
       {"-- Select a class --", "Year 9 English", "Year 10 History", "Year 11 Biology"}},
      {"refused",
       {.body = R"({"code":3,"result":[{"id":"X","title":"Hidden"}]})"},
       "Failed to fetch classes: code=3\n",
       false,
       {"-- Select a class --", "Year 9 English", "Year 10 History", "Year 11 Biology"}},
      {"fetched",
       {.body = classes_body(R"({"id":"CLS_NEW","title":"New class"})")},
       "Classes fetched\n",
       false,
       {"-- Select a class --", "New class"}},
  };
  for (const SyncOutcome& c : cases) {
    SCOPED_TRACE(c.name);
    standin::ScriptedAnswer synced = c.answer;
    synced.held_until = "sync-" + std::string(c.name);
    // The first answer serves the page's opening load; the second, held, serves the Sync
    // Information click.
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
    // The page script resets the shown class even when the options are unchanged.
    EXPECT_THAT(host.fired, Contains("$('#f_class').val('-1')"));
    page.click("button:text(SAVE)");
    EXPECT_EQ(notices.back(), (Notice{"warning", "Pick a class and its assessment first."}));
    // sync_classes_task never writes APP_PROJECT, so the class chosen before the sync stays in the
    // project.
    EXPECT_EQ(store::APP_PROJECT.copy()->class_id, "CLS_9E") << "the project keeps its reference";
    notices.clear();
  }
}

// A list that fails to load hides the overlay; asking again (Sync Information, the class chosen
// again) loads it.
TEST_F(Workspace, EachFaultOfTheClassOrAssessmentListIsOvercomeByAskingAgain) {
  for (const standin::AnswerFault& kind : standin::answer_faults()) {
    SCOPED_TRACE(kind.name);
    const std::string error(kind.error_start);
    log.clear();
    // The fault is armed on both endpoints, and the later loads in each case are expected to
    // succeed.
    standin::arm_fault(service, kind.fault, {endpoint::classes, endpoint::assessment});
    auto page = open();
    wait_for(page, "fetch_classes error: " + error, true);
    ASSERT_TRUE(run_until([&] {
      page.flush();
      return !overlay_text(page);
    }));
    // The failed load left only the placeholder, and the overlay is still hidden.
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
    // sync_classes_task gives no notice on failure, while list_not_loaded does, so only one notice
    // is present.
    EXPECT_THAT(notices, ElementsAre(Notice{"danger", assessments_not_loaded}))
        << "only the assessment list says so";
    pick_class(page, "CLS_9E");
    // Choosing the class again loads its list without adding a notice.
    EXPECT_EQ(option_texts(page, "#f_ass").size(), 4u);
    EXPECT_EQ(notices.size(), 1u);
    notices.clear();
  }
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
    // A saved project opens straight into the badges, so the links are built from these ids.
    store::APP_PROJECT.replace(project(true, c.class_id, c.assessment_id, {}));
    file_open.set({"/projects/Essay.bvp"});
    auto page = open();
    const auto links = page.dom().find_all("div.mb-2.d-flex b a.text-decoration-underline");
    ASSERT_EQ(links.size(), 2u);
    // "CLASS_7/../x" loses its prefix and becomes "7%2F..%2Fx", and "CLASS_.." becomes "%2E%2E",
    // so neither can step out of the classes path.
    EXPECT_EQ(*links[0]->attr("href"), service.origin() + c.class_page);
    EXPECT_EQ(*links[1]->attr("href"), service.origin() + c.assessment_page);
  }
}

// The service's ids and titles reach the change lines as text: a control character shows as an
// escape instead of moving the terminal's cursor or ending the line; a printable text as it is.
TEST_F(Workspace, TheChangeLinesShowTheServicesIdsAndTitlesAsText) {
  for (const text::testing::ControlText& c : text::testing::control_texts) {
    SCOPED_TRACE(c.what);
    const std::string title(c.text);
    const std::string shown(c.shown);
    const std::string class_id = "CLASS_" + title;
    const std::string assessment_id = "WORK_" + title;
    service.set_answer(
        endpoint::classes,
        {.body = nlohmann::json{{"code", 0}, {"result", {{{"id", class_id}, {"title", title}}}}}
                     .dump()});
    assessment_body =
        nlohmann::json{{"code", 0}, {"result", {{{"id", assessment_id}, {"title", title}}}}}.dump();
    log.clear();
    auto page = open();
    wait_for_classes(page);

    pick_class(page, class_id);
    page.change("#f_ass", assessment_id);

    // The change lines pass ids and titles through escape_controls, so each control character
    // shows as its escape.
    EXPECT_THAT(log.out(), HasSubstr("Selected Class CLASS_" + shown +
                                     "\nSelected Class title: " + shown + "\n"));
    EXPECT_THAT(log.out(),
                HasSubstr("Selected Ass WORK_" + shown + "\nSelected Ass title: " + shown + "\n"));
    // The project stores the title unescaped; only the log lines change it.
    EXPECT_EQ(store::APP_PROJECT.copy()->class_name, title) << "the project keeps it as it came";
    EXPECT_EQ(store::APP_PROJECT.copy()->name, title);
  }
}

}  // namespace
}  // namespace tallisk::workspace::testing
