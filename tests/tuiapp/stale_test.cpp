// Results that never arrive stale: two loads for one target, answered in
// either order, by the test's hand and by the runtime's pool, and the
// loading mark while loads of several targets are under way.
#include <chrono>
#include <future>

#include "app_fixture.h"

namespace tarvo::testing {
namespace {

using namespace tui::app;
using namespace std::chrono_literals;

// A browse answer whose one product names the page it came from.
Result<api::browseResponse> pageNamed(int64_t page) {
  api::browseResponse answer{.ok = true, .page = page};
  answer.results = std::vector<api::BrowseCard>{{.id = "page-" + std::to_string(page)}};
  return answer;
}

class StaleTest : public AppTest {
 protected:
  StaleTest() {
    facade->browse = pageNamed;
    model.screen = Screen::home;
    model.home_screen.focusIndex = 2;
    model.home_screen.updateFocus();
  }
  std::string shownProduct() const {
    const ProductItem* item = model.home_screen.results.selectedItem();
    return item ? item->id : "";
  }
};

// Pages 2 and 3 asked for in turn, over page 1 shown: whatever order they
// are answered in and whichever fails, what shows is the newest request's
// answer, or its error over the page shown before.
TEST_F(StaleTest, AnAnswerOlderThanTheNewestRequestIsDropped) {
  struct Case {
    const char* what;
    int64_t failing_page;  // 0: none fails
    bool newest_first;
    const char* shown;
    const char* error;
  };
  const Case cases[] = {
      {"n twice, the newer page answered first", 0, true, "page-3", ""},
      {"n twice, the older page answered first", 0, false, "page-3", ""},
      {"the older page fails after the newer is shown", 2, true, "page-3", ""},
      {"the older page fails before the newer comes", 2, false, "page-3", ""},
      {"the newest page fails, the older answered after it", 3, true, "page-1", "timed out"},
      {"the newest page fails, the older answered before it", 3, false, "page-1", "timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model.home_screen.page = 1;
    model.home_screen.results.setItems({ProductItem{.id = "page-1"}});
    model.clearMessages();
    facade->browse = [&c](int64_t page) {
      return page == c.failing_page ? Result<api::browseResponse>(Error("timed out", ErrorKind::Timeout))
                                    : pageNamed(page);
    };
    MaybeCommand older = press({"n"});
    MaybeCommand newer = press({"n"});
    Message older_answer = older->takeTask()();
    Message newer_answer = newer->takeTask()();
    model.Update(c.newest_first ? newer_answer : older_answer);
    model.Update(c.newest_first ? older_answer : newer_answer);
    EXPECT_EQ(model.home_screen.page, 3);
    EXPECT_EQ(shownProduct(), c.shown);
    EXPECT_EQ(model.errMsg, c.error);
    EXPECT_FALSE(model.loading);
  }
}

TEST_F(StaleTest, AReloadDuringALoadWins) {
  MaybeCommand first = press({"ctrl+r"});
  model.home_screen.sortIndex = 1;
  MaybeCommand reload = press({"ctrl+r"});
  model.Update(reload->takeTask()());
  model.Update(first->takeTask()());
  EXPECT_EQ(calls(), (std::vector<std::string>{"BrowseProducts page=1 per_page=10 sort=newest kat=",
                                               "BrowseProducts page=1 per_page=10 sort=popular kat="}));
  EXPECT_EQ(shownProduct(), "page-1");
  EXPECT_FALSE(model.loading);
}

TEST_F(StaleTest, TheMarkStaysWhileAnyLoadAKeyStartedIsAwaited) {
  MaybeCommand page = press({"n"});
  MaybeCommand cart = press({"ctrl+g"});
  model.Update(cart->takeTask()());
  EXPECT_EQ(model.screen, Screen::cart);
  EXPECT_TRUE(model.loading) << "the page is still awaited";
  EXPECT_NE(model.View().find("| loading..."), std::string::npos);
  model.Update(page->takeTask()());
  EXPECT_FALSE(model.loading);
  EXPECT_EQ(model.home_screen.page, 2) << "another target's answer is not stale";
}

TEST_F(StaleTest, AnOlderPageFinishingLastOnThePoolIsDropped) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  facade->before_answer = [released](const std::string& line) {
    if (line.starts_with("BrowseProducts page=2 ")) released.wait();
  };
  tui::Program<Model> program(model, 4);
  ASSERT_TRUE(program.dispatch(KeyMsg{.name = "n"}));
  ASSERT_TRUE(program.dispatch(KeyMsg{.name = "n"}));
  ASSERT_TRUE(program.awaitResults(5s)) << "page 3 is answered while page 2 is held";
  EXPECT_EQ(shownProduct(), "page-3");
  release.set_value();
  ASSERT_TRUE(program.awaitResults(5s)) << "page 2 is answered last";
  EXPECT_EQ(model.home_screen.page, 3);
  EXPECT_EQ(shownProduct(), "page-3");
  EXPECT_FALSE(model.loading);
  EXPECT_EQ(calls().size(), 2u);
}

}  // namespace
}  // namespace tarvo::testing
