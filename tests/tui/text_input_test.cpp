// The text input: editing tables, the character limit, sideways scrolling
// and the placeholder.
#include "tui/text_input.h"

#include <gtest/gtest.h>

namespace tarvo::tui {
namespace {

KeyMsg typed(const std::string& text) { return KeyMsg{.name = text, .text = text}; }
KeyMsg named(const std::string& name) { return KeyMsg{.name = name}; }

// A key list in which "<name>" is a named key and anything else typed text.
void press(TextInput& input, const std::vector<std::string>& keys) {
  for (const auto& k : keys)
    input.update(k.size() > 2 && k.front() == '<' && k.back() == '>' ? named(k.substr(1, k.size() - 2)) : typed(k));
}

TEST(TextInputTest, EditingKeys) {
  struct Case {
    std::vector<std::string> keys;
    std::string value;
    size_t cursor;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, "abc", 3},
      {{"a", "b", "c", "<left>", "X"}, "abXc", 3},
      {{"a", "<backspace>", "<backspace>"}, "", 0},
      {{"a", "b", "<home>", "<delete>"}, "b", 0},
      {{"a", "b", "c", "<left>", "<ctrl+k>"}, "ab", 2},
      {{"a", "b", "c", "<left>", "<ctrl+u>"}, "c", 0},
      {{"a", "<ctrl+a>", "<right>", "<right>", "b"}, "ab", 2},
      {{"é", "日", "<left>", "<backspace>"}, "日", 0},
      {{"a", "<esc>", "<ctrl+x>", "<alt+b>"}, "a", 1},  // other named keys insert nothing
  };
  for (const auto& c : cases) {
    TextInput input;
    input.focus();
    press(input, c.keys);
    EXPECT_EQ(input.value(), c.value) << testing::PrintToString(c.keys);
    EXPECT_EQ(input.cursor(), c.cursor) << testing::PrintToString(c.keys);
  }
}

TEST(TextInputTest, LimitAndSanitisedPaste) {
  TextInput input;
  input.focus();
  input.setCharLimit(5);
  input.update(KeyMsg{.name = "[x]", .text = "x\ny\tz\x1b!", .paste = true});
  EXPECT_EQ(input.value(), "x y z");  // line breaks and tabs become spaces, ESC is dropped, "!" past the limit
  input.update(typed("q"));
  EXPECT_EQ(input.value(), "x y z");
  input.setValue("abcdefgh");
  EXPECT_EQ(input.value(), "abcde");
}

TEST(TextInputTest, UnfocusedIgnoresKeys) {
  TextInput input;
  input.update(typed("a"));
  EXPECT_EQ(input.value(), "");
}

TEST(TextInputTest, ScrollsSidewaysWithinItsWidth) {
  TextInput input(ColorMode::none);
  input.focus();
  input.setWidth(5);
  press(input, {"a", "b", "c", "d", "e", "f", "g", "h"});
  EXPECT_EQ(input.view(), "> defgh ");  // the window ends at the cursor's cell
  press(input, {"<home>"});
  EXPECT_EQ(input.view(), "> abcde ");
  TextInput wide(ColorMode::none);
  wide.focus();
  wide.setWidth(4);
  press(wide, {"日", "本", "語"});
  EXPECT_EQ(wide.view(), "> 本語 ");
}

TEST(TextInputTest, CursorAndPlaceholderStyles) {
  TextInput input;
  input.setPlaceholder("Search query");
  input.setWidth(8);
  EXPECT_EQ(input.view(), "> \x1b[38;5;240mSearch …\x1b[0m ");
  input.focus();
  EXPECT_EQ(input.view(), "> \x1b[7;38;5;240mS\x1b[0m\x1b[38;5;240mearch …\x1b[0m ");
  press(input, {"a", "b", "<left>"});
  EXPECT_EQ(input.view(), "> a\x1b[7mb\x1b[0m       ");
}

}  // namespace
}  // namespace tarvo::tui
