// Byte sequences from xterm, tmux/screen and rxvt decode to one set of key
// names; split reads, a lone ESC and pastes that arrive in pieces are
// handled.
#include "tui/keys.h"

#include <gtest/gtest.h>

namespace tarvo::tui {
namespace {

std::vector<std::string> names(const std::vector<KeyMsg>& keys) {
  std::vector<std::string> out;
  for (const auto& key : keys) out.push_back(key.name);
  return out;
}

std::vector<std::string> decodeAll(std::string_view bytes) {
  KeyDecoder decoder;
  auto keys = names(decoder.feed(bytes));
  for (auto& name : names(decoder.flush())) keys.push_back(name);
  return keys;
}

TEST(KeysTest, DecodesEveryFormToOneName) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {"up", "down", "right", "left"}},
      {"\x1bOA\x1bOB", {"up", "down"}},
      {"\x1b[H\x1bOH\x1b[1~\x1b[7~", {"home", "home", "home", "home"}},
      {"\x1b[F\x1bOF\x1b[4~\x1b[8~", {"end", "end", "end", "end"}},
      {"\x1b[5~\x1b[6~\x1b[3~", {"pgup", "pgdown", "delete"}},
      {"\t\x1b[Z\r\x7f", {"tab", "shift+tab", "enter", "backspace"}},
      {"\x03\x01\x07\x0f\x10\x12\x18", {"ctrl+c", "ctrl+a", "ctrl+g", "ctrl+o", "ctrl+p", "ctrl+r", "ctrl+x"}},
      {"q/+[ ", {"q", "/", "+", "[", " "}},
      {"jj", {"j", "j"}},  // one message per character, never "jj"
      {"é日", {"é", "日"}},
      {"\x1bj\x1b\r", {"alt+j", "alt+enter"}},
      {"\x1b[1;5A\x1b[1;2B\x1b[5;5~", {"ctrl+up", "shift+down", "ctrl+pgup"}},
      {"\x1b[99xa", {"a"}},  // an unknown sequence is swallowed whole
      {"\x1b", {"esc"}},
      {"\x1b\x1b", {"alt+esc"}},
      {"\x1b[", {"alt+["}},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(decodeAll(bytes), expected) << testing::PrintToString(bytes);
}

TEST(KeysTest, TypedTextAndPaste) {
  KeyDecoder decoder;
  auto keys = decoder.feed("a\x1b[200~x\ny\x1b[201~");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], (KeyMsg{.name = "a", .text = "a"}));
  EXPECT_EQ(keys[1], (KeyMsg{.name = "[x\ny]", .text = "x\ny", .paste = true}));
}

TEST(KeysTest, SequencesSplitAcrossReadsWaitForTheirRest) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.feed("\x1b").empty());
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(names(decoder.feed("[A")), std::vector<std::string>{"up"});
  EXPECT_TRUE(decoder.feed("\xc3").empty());
  EXPECT_EQ(names(decoder.feed("\xa9")), std::vector<std::string>{"é"});
  EXPECT_TRUE(decoder.feed("\x1b[20").empty());
  EXPECT_EQ(names(decoder.feed("0~pa")), std::vector<std::string>{});
  EXPECT_EQ(names(decoder.feed("\x1b[201~")), std::vector<std::string>{"[pa]"});
  EXPECT_FALSE(decoder.pending());
}

// A paste over a slow link: the escape timeout fires between its pieces,
// wherever the link split it, and its bytes still never act as keys.
TEST(KeysTest, APasteSplitByTheTimeoutStaysOnePaste) {
  const std::string start = "\x1b[200~";
  const std::string body = "q\r\x03\t\x1b[A\x1b\x1b[201\xc3\xa9";
  const std::string input = start + body + "\x1b[201~q";
  for (size_t split = start.size(); split < input.size(); ++split) {
    KeyDecoder decoder;
    auto keys = decoder.feed(input.substr(0, split));
    for (auto& key : decoder.flush()) keys.push_back(key);
    for (auto& key : decoder.feed(input.substr(split))) keys.push_back(key);
    for (auto& key : decoder.flush()) keys.push_back(key);
    ASSERT_EQ(keys.size(), 2u) << "split at " << split;
    EXPECT_EQ(keys[0], (KeyMsg{.name = "[" + body + "]", .text = body, .paste = true})) << "split at " << split;
    EXPECT_EQ(keys[1].name, "q");
  }
}

// The paste that once quit the UI: 4.4 MB in 4 KiB reads, each followed by
// the timeout. Its first MiB arrives as one paste, cut before a character
// the limit would split; the rest is dropped, and typing works after it.
TEST(KeysTest, AnOverlongPasteKeepsItsHeadAndDropsTheRest) {
  std::string body;
  while (body.size() < 4'400'000) body += "q\r\x03\xe6\x97\xa5";  // 6 bytes; the limit falls inside the 3-byte one
  const std::string input = "\x1b[200~" + body + "\x1b[201~+";
  KeyDecoder decoder;
  std::vector<KeyMsg> keys;
  for (size_t pos = 0; pos < input.size(); pos += 4096) {
    for (auto& key : decoder.feed(std::string_view(input).substr(pos, 4096))) keys.push_back(std::move(key));
    for (auto& key : decoder.flush()) keys.push_back(std::move(key));
  }
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_TRUE(keys[0].paste);
  EXPECT_EQ(keys[0].text, body.substr(0, KeyDecoder::kMaxPasteBytes - 1));
  EXPECT_EQ(keys[1].name, "+");
}

TEST(KeysTest, APasteAtItsLimitLosesOnlyACharacterTheLimitSplits) {
  const struct {
    size_t limit;
    std::string body;
    std::string kept;
  } cases[] = {
      {5, "ab\xe6\x97\xa5z", "ab\xe6\x97\xa5"},  // a character that ends at the limit stays
      {4, "ab\xe6\x97\xa5z", "ab"},
      {4, "a\xf0\x9f\x98\x80z", "a"},
      {5, "\xff\xff\xad\xad\xad\xff", "\xff\xff\xad\xad\xad"},  // malformed, not cut: kept as it came
  };
  for (const auto& c : cases) {
    KeyDecoder decoder(c.limit);
    auto keys = decoder.feed("\x1b[200~" + c.body + "\x1b[201~");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].text, c.kept) << testing::PrintToString(c.body);
  }
}

TEST(KeysTest, AnAbandonedPasteDeliversWhatCameAndKeysWorkAgain) {
  KeyDecoder decoder(4);  // a paste keeps at most 4 bytes
  EXPECT_TRUE(decoder.abandonPaste().empty());
  EXPECT_TRUE(decoder.feed("\x1b[200~ab").empty());
  EXPECT_TRUE(decoder.inPaste());
  EXPECT_FALSE(decoder.pending());  // the escape timeout has nothing to end
  EXPECT_TRUE(decoder.feed("\x1b[20").empty());
  EXPECT_EQ(decoder.abandonPaste(),
            std::vector<KeyMsg>{(KeyMsg{.name = "[ab\x1b[]", .text = "ab\x1b[", .paste = true})});
  EXPECT_FALSE(decoder.inPaste());
  EXPECT_EQ(names(decoder.feed("q")), std::vector<std::string>{"q"});
}

TEST(KeysTest, TerminalDescriptionAddsSequences) {
  KeyDecoder decoder;
  decoder.addSequence("\x1b[[A", "f1");
  EXPECT_EQ(names(decoder.feed("\x1b[[A")), std::vector<std::string>{"f1"});
}

}  // namespace
}  // namespace tarvo::tui
