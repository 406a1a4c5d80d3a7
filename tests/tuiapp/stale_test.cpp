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

TEST_F(StaleTest, AnAnswerOlderThanTheNewestRequestIsDropped) {
  struct Case {
    const char* what;
    bool older_fails;
    bool newest_first;
  };
  const Case cases[] = {
      {"n twice, the newer page answered first", false, true},
      {"n twice, the older page answered first", false, false},
      {"the older page fails after the newer is shown", true, true},
      {"the older page fails before the newer comes", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model.home_screen.page = 1;
    model.clearMessages();
    facade->browse = [&c](int64_t page) {
      return page == 2 && c.older_fails ? Result<api::browseResponse>(Error("timed out", ErrorKind::Timeout))
                                        : pageNamed(page);
    };
    MaybeCommand older = press({"n"});
    MaybeCommand newer = press({"n"});
    Message older_answer = older->takeTask()();
    Message newer_answer = newer->takeTask()();
    model.Update(c.newest_first ? newer_answer : older_answer);
    model.Update(c.newest_first ? older_answer : newer_answer);
    EXPECT_EQ(model.home_screen.page, 3);
    EXPECT_EQ(shownProduct(), "page-3");
    EXPECT_EQ(model.errMsg, "");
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
