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

// Begins with page 1 loaded, so every test has an older result on screen and one browseProducts
// call already recorded.
class StaleTest : public AppTest {
 protected:
  StaleTest() {
    facade->answers.browseProducts = [](int64_t page, auto&&...) { return pageNamed(page); };
    finish(press({"/"}));
    press({"down"});
  }
  std::string pageShown() const {
    // Takes everything after "page=" to the end of the line, so a comparison with "2" also fails
    // if anything follows the number.
    std::string line = statusLine();
    return line.substr(line.find("page=") + 5);
  }
};

// Pages 2 and 3 asked for in turn, over page 1 shown: whatever order they
// are answered in and whichever fails, what shows is the newest request's
// answer, or its error over the page shown before.
TEST(Stale, AnAnswerOlderThanTheNewestRequestIsDropped) {
  // The same two requests in each case; what varies is the page that fails and the order in which
  // the answers reach the model.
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
    auto facade = std::make_shared<FakeFacade>();
    // Errors depend on the page asked for and not on the order of calls, so a case fails the same
    // request whichever answer is delivered first.
    facade->answers.browseProducts = [&c](int64_t page, auto&&...) {
      return page == c.failing_page ? Result<api::browseResponse>(Error("timed out", ErrorKind::Timeout))
                                    : pageNamed(page);
    };
    Model model(facade, tui::ColorMode::none);
    model.Update(tui::ResizeMsg{100, 30});
    drive(model, {"/", "down"});
    // The second press comes before any answer and still asks for page 3: the page moves on with
    // the key, not with the result.
    MaybeCommand older = model.Update(KeyMsg{.name = "n"});
    MaybeCommand newer = model.Update(KeyMsg{.name = "n"});
    // Both tasks are run before either answer is delivered, so the order of the two Update calls
    // is the only thing that differs between cases.
    Message older_answer = older->takeTask()();
    Message newer_answer = newer->takeTask()();
    model.Update(c.newest_first ? newer_answer : older_answer);
    model.Update(c.newest_first ? older_answer : newer_answer);
    std::string frame = model.View();
    // The status line names the page last asked for, so it reads 3 even when that page failed and
    // page 1 is still listed.
    EXPECT_EQ(paragraphsOf(frame)[1], "mode=browse | sort=popular | page=3") << "no loading mark either";
    // The two spaces after the id end the match, so "page-1  " would not be found in a longer id
    // such as "page-10".
    EXPECT_NE(frame.find(std::string(c.shown) + "  "), std::string::npos) << frame;
    for (const char* other : {"page-1  ", "page-2  ", "page-3  "})
      if (std::string(other) != std::string(c.shown) + "  ") EXPECT_EQ(frame.find(other), std::string::npos) << other;
    // An error of the older request is dropped like its answer: with page 2 failing the banner
    // stays empty in either order.
    EXPECT_EQ(bannerOf(frame), c.error);
  }
}

TEST_F(StaleTest, AReloadDuringALoadWins) {
  // The product id carries the sort, because both loads ask for page 1 and the page number could
  // not tell them apart.
  facade->answers.browseProducts = [](int64_t page, int64_t, std::string_view sort, std::string_view) {
    api::browseResponse answer{.ok = true, .page = page};
    answer.results = std::vector<api::BrowseCard>{{.id = "sorted-" + std::string(sort)}};
    return Result(answer);
  };
  MaybeCommand first = press({"ctrl+r"});
  // Changes the sort between the two reloads. What it returns is not run, so the only calls are
  // the two reloads.
  press({"]"});
  MaybeCommand reload = press({"ctrl+r"});
  model.Update(reload->takeTask()());
  model.Update(first->takeTask()());
  std::vector<std::string> sent = calls();
  // Skips the fixture's own load. A call is recorded when its task runs, not when the key is
  // pressed, so the later reload, "newest", comes first.
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 1, sent.end()),
            (std::vector<std::string>{"browseProducts(1, 10, newest, )", "browseProducts(1, 10, popular, )"}));
  EXPECT_TRUE(shows("sorted-newest")) << frame();
  EXPECT_FALSE(shows("sorted-popular")) << "the older answer came last and was dropped";
  EXPECT_FALSE(loading());
}

TEST_F(StaleTest, TheMarkStaysWhileAnyLoadAKeyStartedIsAwaited) {
  MaybeCommand page = press({"n"});
  MaybeCommand cart = press({"ctrl+g"});
  // Only the cart's answer is delivered, so the page load is the one thing that can keep the mark
  // up.
  model.Update(cart->takeTask()());
  EXPECT_EQ(shown(), Screen::cart);
  EXPECT_TRUE(loading()) << "the page is still awaited";
  model.Update(page->takeTask()());
  EXPECT_FALSE(loading());
  EXPECT_EQ(pageShown(), "2") << "another target's answer is not stale";
}

TEST_F(StaleTest, AnOlderPageFinishingLastOnThePoolIsDropped) {
  std::promise<void> release;
  // A shared future can be copied, which a callable stored in a std::function must allow, and it
  // lets the hook wait on a pool thread while the test holds the promise.
  std::shared_future<void> released = release.get_future().share();
  // Set before the program starts its threads. It holds back only the answer for page 2; other
  // calls pass straight through.
  facade->before_answer = [released](const std::string& line) {
    if (line.starts_with("browseProducts(2, ")) released.wait();
  };
  // More than one worker is needed: a single one would be stuck on page 2 and page 3 could never
  // overtake it.
  tui::Program<Model> program(model, 4);
  ASSERT_TRUE(program.dispatch(KeyMsg{.name = "n"}));
  ASSERT_TRUE(program.dispatch(KeyMsg{.name = "n"}));
  ASSERT_TRUE(program.awaitResults(5s)) << "page 3 is answered while page 2 is held";
  EXPECT_TRUE(shows("page-3  ")) << frame();
  // Lets page 2 finish only after page 3 is on screen, which fixes the order without relying on
  // timing.
  release.set_value();
  ASSERT_TRUE(program.awaitResults(5s)) << "page 2 is answered last";
  EXPECT_EQ(pageShown(), "3");
  EXPECT_TRUE(shows("page-3  "));
  EXPECT_FALSE(shows("page-2  "));
  EXPECT_FALSE(loading());
}

}  // namespace
}  // namespace tarvo::testing
