/*
 * Tests the page helpers against a fake script host provided through the view context: each call
 * must give exactly one run, whose script is the bridge script followed by the expected snippet,
 * and must release it. Further cases check that calls made with no host leave nothing for a later
 * host, and that a Notices provided in the view tree takes notify calls made inside that tree
 * while calls outside still reach the page.
 */
#include "bridge/page_helpers.hpp"

#include "bridge/bridge_script.hpp"
#include "bridge/notify.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "platform/window/testing/fake_script_host.hpp"
#include "service/addresses.hpp"
#include "store/testing/recorded_notices.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tallisk {
namespace {

using window::testing::FakeScriptHost;

// What a helper put behind the bridge script, checking that the bridge script is in front.
std::string snippet_of(const FakeScriptHost::Run& run) {
  // EXPECT rather than ASSERT, so a wrong prefix is reported and the tail after the bridge
  // script's length is still returned for comparison.
  const std::string bridge = bridge::build_bridge_script();
  EXPECT_TRUE(run.script.starts_with(bridge));
  return run.script.substr(bridge.size());
}

struct Case {
  const char* what;
  std::function<void()> call;
  std::string snippet;
};

TEST(PageHelpers, EachRunsTheBridgeScriptWithItsSnippetAndLetsTheRunGo) {
  // The expected snippets trace the escaping: a single quote in the kind becomes \', a double
  // quote and backslash in the message become \" and \\, line breaks and U+2028/2029 become
  // escapes, and show_info's backtick string also escapes ` and ${.
  const Case cases[] = {
      {"notify", [] { bridge::notify("success", "Saved"); },
       " notify('success','top','right', \"Saved\"); "},
      {"notify with quotes", [] { bridge::notify("info", R"(it's "done")"); },
       R"( notify('info','top','right', "it's \"done\""); )"},
      {"notify with backslashes", [] { bridge::notify("warning", R"(C:\dir\file)"); },
       R"( notify('warning','top','right', "C:\\dir\\file"); )"},
      {"notify with line breaks", [] { bridge::notify("danger", "one\ntwo\r\nthree"); },
       R"( notify('danger','top','right', "one\ntwo\r\nthree"); )"},
      {"notify with separators", [] { bridge::notify("error", "a\u2028b\u2029c"); },
       R"( notify('error','top','right', "a\u2028b\u2029c"); )"},
      {"notify with markup", [] { bridge::notify("success", "Project <b>a</b> saved"); },
       " notify('success','top','right', \"Project <b>a</b> saved\"); "},
      {"notify with a script end", [] { bridge::notify("info", "</script><script>x()</script>"); },
       " notify('info','top','right', \"</script><script>x()</script>\"); "},
      // What the service says goes in as text: its markup can never run in the page.
      {"notify with a service text",
       [] {
         // notice_text turns the service's markup into entities, so < " and ' arrive as &lt;
         // &quot; &#39; and nothing is left for the script escaping to change.
         bridge::notify(
             "warning",
             store::notice_text(R"html(<img src=x onerror="call_native('do_logout',{})">)html"));
       },
       R"js( notify('warning','top','right', "&lt;img src=x onerror=&quot;call_native(&#39;do_logout&#39;,{}))js"
       R"js(&quot;&gt;"); )js"},
      {"notify with a path",
       [] {
         // notice_path gives C:\a&b\<c>.bvp as C:/a&amp;b/&lt;c&gt;.bvp, fit to sit inside the
         // caller's own <b> markup.
         bridge::notify("success", "Saved <b>" + store::notice_path(R"(C:\a&b\<c>.bvp)") + "</b>");
       },
       R"( notify('success','top','right', "Saved <b>C:/a&amp;b/&lt;c&gt;.bvp</b>"); )"},
      {"notify with a kind that breaks out", [] { bridge::notify("x');alert(1);('", "m"); },
       R"( notify('x\');alert(1);(\'','top','right', "m"); )"},
      {"notify_perm", [] { bridge::notify_perm("warning", "Stay \"here\""); },
       R"( notify_perm('warning','top','right', "Stay \"here\""); )"},
      {"notify_close", [] { bridge::notify_close(); }, " notify_close(); "},
      {"show_info", [] { bridge::show_info("<ul class=\"list-group\"><li>a</li></ul>"); },
       R"( Swal.fire({title: '<i style="font-size: 20px" class="fa-solid fa-info"></i> Information', )"
       R"(html: `<div class="mb-3 text-start"><ul class="list-group"><li>a</li></ul></div>`, )"
       R"(showCancelButton: false, confirmButtonText: 'Ok', )"
       R"(customClass: {confirmButton: 'btn btn-success'}, heightAuto: true}); )"},
      {"show_info with substitutions and backticks",
       [] { bridge::show_info("${x} `y` \\ it's\nnext"); },
       R"( Swal.fire({title: '<i style="font-size: 20px" class="fa-solid fa-info"></i> Information', )"
       R"(html: `<div class="mb-3 text-start">\${x} \`y\` \\ it's\nnext</div>`, )"
       R"(showCancelButton: false, confirmButtonText: 'Ok', )"
       R"(customClass: {confirmButton: 'btn btn-success'}, heightAuto: true}); )"},
  };
  // A fresh host and providers per case, so no run from one case counts in the next.
  for (const Case& c : cases) {
    FakeScriptHost page;
    ui::testing::Provided fakes;
    fakes.provide<window::ScriptHost*>(&page);
    fakes.provide(service::Addresses("http://127.0.0.1:9", "http://127.0.0.1:9/api"));
    c.call();
    ASSERT_EQ(page.runs.size(), 1u) << c.what;
    EXPECT_EQ(snippet_of(*page.runs[0]), c.snippet) << c.what;
    EXPECT_TRUE(page.runs[0]->released) << c.what;
    EXPECT_TRUE(page.fired.empty()) << c.what;
  }
}

// Runs before any Provided exists, so there is no host yet.
TEST(PageHelpers, DoNothingWhileThereIsNoPage) {
  ASSERT_EQ(window::script_host(), nullptr);
  bridge::notify("success", "nowhere");
  bridge::notify_perm("info", "nowhere");
  bridge::notify_close();
  bridge::show_info("nowhere");
  // And a page that comes later has been given nothing meanwhile.
  FakeScriptHost page;
  ui::testing::Provided fakes;
  fakes.provide<window::ScriptHost*>(&page);
  // Still empty: the four calls above were dropped, not held until a host appeared.
  EXPECT_TRUE(page.runs.empty());
}

TEST(PageHelpers, NoticesProvidedInTheViewTreeTakeNoticesInsteadOfThePage) {
  FakeScriptHost page;
  ui::testing::Provided fakes;
  fakes.provide<window::ScriptHost*>(&page);
  fakes.provide(service::Addresses("http://127.0.0.1:9", "http://127.0.0.1:9/api"));
  std::vector<store::testing::Notice> seen;
  // The recorder is provided only inside the button's tree, so its click's notify lands in seen,
  // while the notify below, made outside any component, falls back to the page.
  ui::testing::TestPage view(fakes.around([&seen] {
    ui::provide_context(store::testing::recorded_notices(seen));
    return ui::button("send").id("send").on_click([] { bridge::notify("success", "to the sink"); });
  }));
  view.click("#send");
  bridge::notify("info", "to the page");

  EXPECT_THAT(seen, ::testing::ElementsAre(store::testing::Notice{"success", "to the sink"}));
  ASSERT_EQ(page.runs.size(), 1u);
  EXPECT_EQ(snippet_of(*page.runs[0]), " notify('info','top','right', \"to the page\"); ");
}

}  // namespace
}  // namespace tallisk
