/*
 * Drives components through TestPage to pin down the hook rules. Hooks keep their slot by call
 * order; signal writes re-render and re-run effects even with an equal value; effects keep the
 * closure of their first render. Context is found by type from the nearest provider above, and
 * handlers, tasks and held Owners look it up as their component would. Values provided by
 * testing::Provided reach code outside any page. Removing a component ends its tasks at their
 * pending await.
 */
#include "platform/async/channel.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallisk::ui {
namespace {

using ::testing::HasSubstr;
using testing::TestPage;

struct Theme {
  std::string name;
};

TEST(HooksTest, EachHookKeepsItsSlotAcrossRenders) {
  std::optional<Signal<int>> first;
  std::optional<Signal<std::string>> second;
  TestPage page([&] {
    auto a = use_signal(1);
    auto b = use_signal(std::string("two"));
    // Copies the signals out, so the test can write them between flushes.
    first = a;
    second = b;
    return p(std::to_string(a.read()) + " " + b.read()).id("out");
  });
  first->set(10);
  page.flush();
  second->set("twenty");
  page.flush();
  EXPECT_EQ(page.text("#out"), "10 twenty");
}

// On the second render the first slot holds an int signal but a string one is asked for, which
// stops the process with the expected message.
TEST(HooksTest, AHookCalledInAnotherOrderIsAFatalStop) {
  EXPECT_DEATH(
      {
        Signal<bool> flip(false);
        TestPage page([flip] {
          if (flip.read()) {
            use_signal(std::string("x"));
          } else {
            use_signal(1);
          }
          return p("x");
        });
        flip.set(true);
        page.flush();
      },
      "use_signal called in another order");
}

TEST(HooksTest, AWriteOfAnEqualValueRendersAndRunsEffectsAgain) {
  int renders = 0;
  int effect_runs = 0;
  int seen_by_effect = -1;
  Signal<int> cell(5);
  TestPage page([&] {
    ++renders;
    cell.read();
    use_effect([&] {
      ++effect_runs;
      seen_by_effect = cell.read();
    });
    return p("x");
  });
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(effect_runs, 1);
  // The value stays 5, yet the write still re-renders and re-runs the effect, which read cell.
  cell.set(5);
  page.flush();
  EXPECT_EQ(renders, 2);
  EXPECT_EQ(effect_runs, 2);
  cell.set(6);
  page.flush();
  EXPECT_EQ(effect_runs, 3);
  EXPECT_EQ(seen_by_effect, 6);
}

TEST(HooksTest, EffectsRunAfterTheRenderAndKeepTheirFirstClosure) {
  std::vector<std::string> order;
  Signal<int> cell(0);
  TestPage page([&] {
    const int now = cell.read();
    order.push_back("render " + std::to_string(now));
    // The closure captures now as 0. Later renders pass new closures, but the first one is kept.
    use_effect([&order, now] { order.push_back("effect of render " + std::to_string(now)); });
    return p("x");
  });
  cell.set(1);
  page.flush();
  // The effect reads nothing, so it does not run again.
  EXPECT_THAT(order, ::testing::ElementsAre("render 0", "effect of render 0", "render 1"));
}

TEST(HooksTest, PeekDoesNotSubscribe) {
  int renders = 0;
  Signal<int> cell(0);
  TestPage page([&] {
    ++renders;
    // peek reads without subscribing, so set(3) does not re-render.
    return p(std::to_string(cell.peek()));
  });
  cell.set(3);
  page.flush();
  EXPECT_EQ(renders, 1);
}

TEST(HooksTest, ReadsOfAnEarlierRenderNoLongerCount) {
  int renders = 0;
  Signal<bool> use_a(true);
  Signal<int> a(0);
  TestPage page([&] {
    ++renders;
    // After use_a turns false the render skips a, so its earlier read is stale and a.set(1)
    // re-renders nothing.
    return p(use_a.read() ? std::to_string(a.read()) : std::string("-"));
  });
  use_a.set(false);
  page.flush();
  EXPECT_EQ(renders, 2);
  a.set(1);
  page.flush();
  EXPECT_EQ(renders, 2);
}

// The parent renders first and removes the child, so the child never renders again.
TEST(HooksTest, ARemovedChildDoesNotRenderAgain) {
  int child_renders = 0;
  Signal<bool> show(true);
  Signal<int> shared(0);
  TestPage page([&] {
    shared.read();
    return div(when(show.read(), component([&] {
                      ++child_renders;
                      return span(std::to_string(shared.read()));
                    })));
  });
  // Both writes happen before one flush; the child also read shared, but it is gone before it
  // could render.
  show.set(false);
  shared.set(1);
  page.flush();
  EXPECT_EQ(child_renders, 1);
  EXPECT_EQ(page.html(), "<div></div>");
}

TEST(HooksTest, ContextIsFoundByTypeFromTheNearestAncestor) {
  std::vector<std::string> seen;
  std::optional<Theme> beside;
  TestPage page([&] {
    provide_context(Theme{"outer"});
    return div(component([&] {
                 // Reads "outer" because this lookup comes before this component's own provide;
                 // its child then sees "inner", and the sibling still sees "outer".
                 seen.push_back(use_context<Theme>().name);
                 provide_context(Theme{"inner"});
                 return component([&] {
                   seen.push_back(use_context<Theme>().name);
                   return span("x");
                 });
               }),
               component([&] {
                 seen.push_back(use_context<Theme>().name);
                 beside = try_use_context<Theme>();
                 return span("y");
               }));
  });
  EXPECT_THAT(seen, ::testing::ElementsAre("outer", "inner", "outer"));
  ASSERT_TRUE(beside.has_value());
  EXPECT_FALSE(try_use_context<Theme>().has_value());  // outside any component
}

TEST(HooksTest, AMissingContextIsAFatalStopNamingTheType) {
  EXPECT_DEATH(
      {
        TestPage page([] {
          // Signal<Theme> is never provided; the message names the type, with the anonymous
          // namespace escaped as a regex.
          use_context<Signal<Theme>>();
          return p("x");
        });
      },
      "no context of type tallisk::ui::Signal<tallisk::ui::\\(anonymous namespace\\)::Theme>");
}

TEST(HooksTest, HandlersAndTasksLookUpContextOfTheirComponent) {
  std::vector<std::string> seen;
  auto channel = std::make_shared<async::Channel<int>>(async::make_channel<int>());
  TestPage page([&] {
    provide_context(Theme{"app"});
    return component([&] {
      return button("go").id("go").on_click([&] {
        seen.push_back("click " + use_context<Theme>().name);
        // The task resumes after its co_await and still finds the Theme of the component it was
        // spawned in.
        spawn([&seen, channel]() -> asio::awaitable<void> {
          std::optional<int> got = co_await channel->receiver.receive();
          seen.push_back("task " + use_context<Theme>().name + " " +
                         std::to_string(got.value_or(-1)));
        });
      });
    });
  });
  page.click("#go");
  // The task waits on the channel until this send; the flush then resumes it.
  channel->sender.send(7);
  page.flush();
  EXPECT_THAT(seen, ::testing::ElementsAre("click app", "task app 7"));
}

TEST(HooksTest, AnOwnerReachesItsComponentFromWhereverItIsUsedUntilTheComponentIsRemoved) {
  Signal<bool> show(true);
  Owner held;
  TestPage page([&] {
    provide_context(Theme{"root"});
    return div(when(show.read(), component([&] {
                      provide_context(Theme{"page"});
                      // Taken during render, so it names this inner component.
                      held = Owner::current();
                      return span("page");
                    })),
               component([] { return span("beside"); }));
  });
  // Outside any component, and from another one, the lookup is the held component's.
  EXPECT_EQ(held.find<Theme>()->name, "page");
  // within runs the lambda as if inside the held component; outside it, the next line finds
  // nothing.
  EXPECT_EQ(held.within([] { return use_context<Theme>().name; }), "page");
  EXPECT_FALSE(try_use_context<Theme>().has_value());

  show.set(false);
  page.flush();
  // Once the component is removed, the held Owner finds nothing, even through within.
  EXPECT_FALSE(held.find<Theme>().has_value());
  EXPECT_FALSE(held.within([] { return Owner::current().find<Theme>(); }).has_value());
  EXPECT_FALSE(Owner().find<Theme>().has_value());
}

TEST(HooksTest, ProvidedValuesReachCodeOutsideAPageAndPagesPutInsideThemAndEndWithThem) {
  {
    testing::Provided outer;
    outer.provide(Theme{"outer"});
    EXPECT_EQ(use_context<Theme>().name, "outer");
    {
      testing::Provided inner;
      inner.provide(Signal<int>(3));
      EXPECT_EQ(use_context<Theme>().name, "outer");
      EXPECT_EQ(use_context<Signal<int>>().peek(), 3);

      std::vector<std::string> seen;
      // around wraps the render function, so the page's lookups see what inner and outer provide.
      TestPage page(inner.around([&] {
        seen.push_back(use_context<Theme>().name + " " +
                       std::to_string(use_context<Signal<int>>().peek()));
        return component([&] {
          provide_context(Theme{"own"});
          seen.push_back(use_context<Theme>().name);
          return span("x");
        });
      }));
      EXPECT_THAT(seen, ::testing::ElementsAre("outer 3", "own"));
      // A replaced value counts for what comes afterwards.
      inner.provide(Signal<int>(4));
      EXPECT_EQ(use_context<Signal<int>>().peek(), 4);
    }
    // Leaving inner's scope drops its Signal<int>; leaving outer's drops Theme too.
    EXPECT_FALSE(try_use_context<Signal<int>>().has_value());
  }
  EXPECT_FALSE(try_use_context<Theme>().has_value());
}

// Frames still alive, to see that a cancelled task's frame is gone.
struct Alive {
  // Counts frames alive through the reference, so a destroyed coroutine frame shows as 0.
  explicit Alive(int& count) : count_(count) { ++count_; }
  ~Alive() { --count_; }
  int& count_;
};

TEST(HooksTest, RemovingAComponentStopsItsTasksAtTheirAwait) {
  int alive = 0;
  bool got_past = false;
  int resource_starts = 0;
  auto channel = std::make_shared<async::Channel<int>>(async::make_channel<int>());
  Signal<bool> show(true);
  Signal<int> rerender(0);
  TestPage page([&] {
    return div(when(show.read(), component([&] {
                      rerender.read();
                      use_resource([&, channel]() -> asio::awaitable<void> {
                        Alive frame(alive);
                        ++resource_starts;
                        co_await channel->receiver.receive();
                        got_past = true;
                      });
                      return span("busy");
                    })));
  });
  EXPECT_EQ(alive, 1);
  rerender.set(1);  // a resource starts once per build, not per render
  page.flush();
  EXPECT_EQ(resource_starts, 1);

  show.set(false);
  page.flush();
  // Sent after the removal; if the task were still alive, this flush would resume it and set
  // got_past.
  channel->sender.send(1);
  page.flush();
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(got_past);
}

TEST(HooksTest, SpawnOutsideAComponentIsAFatalStop) {
  // No component is current here, so spawn stops the process.
  EXPECT_DEATH(spawn([]() -> asio::awaitable<void> { co_return; }),
               "spawn called outside a component");
}

}  // namespace
}  // namespace tallisk::ui
