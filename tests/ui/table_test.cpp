// The boxed table layout and the column widths it rests on.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/output.h"

namespace tarvo::ui {
namespace {

// Compares whole tables from renderTable, drawn character by character, with and without a width
// to fit. The layout cases pin alignment, line breaks, tabs and characters of unusual width; the
// next tests bound how much of a cell is shown; the last groups narrow the columns marked with
// shrinking(). Where a table is too varied to spell out, its lines are measured with displayWidth,
// which has its own test at the end, so a fault there can show up in both places.
struct TableCase {
  const char* name;
  std::vector<Header> headers;
  // The type of a cell matters, not its look: int64_t and double cells are numbers, while the
  // string "3" is text. The cases therefore spell the types out.
  std::vector<std::vector<Cell>> rows;
  // The entire output, with the line break after the bottom border.
  std::string expected;
};

TEST(RenderTable, Layouts) {
  // A column is as wide as its widest line or heading, plus a space on either side: "Selang
  // panjang" has 14 columns, so its border has 16 dashes. In the tab case 日本 fills 4 columns, the
  // tab leads to column 8, "c" ends at 9 and the last tab leads to 16, which sets the width.
  const TableCase cases[] = {
      {"a number column is right-aligned, a text amount column left",
       {"No.", "Amount"},
       {{int64_t{1}, std::string("Rp 5.000")}},
       "+-----+----------+\n"
       "| NO. | AMOUNT   |\n"
       "+-----+----------+\n"
       "|   1 | Rp 5.000 |\n"
       "+-----+----------+\n"},
      {"whole and fractional numbers right-align with their headers",
       {"Produk", "Qty", "Harga", "Total"},
       {{std::string("Pompa"), int64_t{2}, 1250000.5, std::string("Rp 2.500.001")},
        {std::string("Selang panjang"), int64_t{10}, 99.0, std::string("Rp 990")},
        {std::string("Kran"), int64_t{-1}, -0.25, std::string("Rp -0")}},
       "+----------------+-----+-----------+--------------+\n"
       "| PRODUK         | QTY |     HARGA | TOTAL        |\n"
       "+----------------+-----+-----------+--------------+\n"
       "| Pompa          |   2 | 1250000.5 | Rp 2.500.001 |\n"
       "| Selang panjang |  10 |        99 | Rp 990       |\n"
       "| Kran           |  -1 |     -0.25 | Rp -0        |\n"
       "+----------------+-----+-----------+--------------+\n"},
      {"one text that looks like a number keeps the column left-aligned",
       {"Kode", "Stok"},
       {{std::string("A"), std::string("3")}, {std::string("B"), int64_t{12}}},
       "+------+------+\n"
       "| KODE | STOK |\n"
       "+------+------+\n"
       "| A    | 3    |\n"
       "| B    | 12   |\n"
       "+------+------+\n"},
      {"a cell with line breaks spans lines, the others blank there",
       {"Produk", "Qty"},
       {{std::string("Pompa\nSumur dalam"), int64_t{1}}, {std::string("Kran"), int64_t{20}}},
       "+-------------+-----+\n"
       "| PRODUK      | QTY |\n"
       "+-------------+-----+\n"
       "| Pompa       |   1 |\n"
       "| Sumur dalam |     |\n"
       "| Kran        |  20 |\n"
       "+-------------+-----+\n"},
      {"headers alone make four lines",
       {"No.", "Qty"},
       {},
       "+-----+-----+\n"
       "| NO. | QTY |\n"
       "+-----+-----+\n"
       "+-----+-----+\n"},
      {"wide, combining and emoji clusters measured in columns",
       {"Nama", "Qty"},
       {{std::string("日本語"), int64_t{1}},
        {std::string("Cafe\u0301"), int64_t{2}},
        {std::string("👍🏽"), int64_t{3}},
        {std::string("👨\u200d👩\u200d👧 ok"), int64_t{4}}},
       "+--------+-----+\n"
       "| NAMA   | QTY |\n"
       "+--------+-----+\n"
       "| 日本語 |   1 |\n"
       "| Cafe\u0301   |   2 |\n"
       "| 👍🏽     |   3 |\n"
       "| 👨\u200d👩\u200d👧 ok  |   4 |\n"
       "+--------+-----+\n"},
      {"tabs become spaces to the next multiple of eight columns of the cell's line",
       {"Spec", "Qty"},
       {{std::string("a\tb\n日本\tc\t"), int64_t{1}}},
       "+------------------+-----+\n"
       "| SPEC             | QTY |\n"
       "+------------------+-----+\n"
       "| a       b        |   1 |\n"
       "| 日本    c        |     |\n"
       "+------------------+-----+\n"},
      {"control characters from the shop are shown, not sent, and measured as shown",
       {"Kode"},
       {{std::string("A\x1b[2J")}},
       "+----------+\n"
       "| KODE     |\n"
       "+----------+\n"
       "| A\\x1b[2J |\n"
       "+----------+\n"},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(renderTable(c.headers, c.rows), c.expected);
  }
}

// A cell shows at most ten lines of at most 160 columns: beyond that it
// says what it left out instead of padding every line of its row.
TEST(RenderTable, ACellsLinesAndColumnsAreBounded) {
  std::string eleven_lines;
  // No line break after the last number, so that the cell has exactly eleven lines, one over the
  // bound.
  for (int i = 1; i <= 11; ++i) eleven_lines += std::to_string(i) + (i < 11 ? "\n" : "");
  const std::string wide = std::string(157, 'w') + "日本";  // 161 columns
  std::string expected =
      "+----------------+-----+\n"
      "| SPEC           | QTY |\n"
      "+----------------+-----+\n";
  // The note takes the tenth line, so nine numbers stay and it counts two left out, 10 and 11. The
  // note is 14 columns wide and sets the column's width: a digit, 13 blanks and the closing space
  // make the 14 spaces here. The quantity stands on the first line alone.
  for (int i = 1; i <= 9; ++i)
    expected += "| " + std::to_string(i) + std::string(14, ' ') + (i == 1 ? "|   1 |\n" : "|     |\n");
  expected += "| … 2 more lines |     |\n";
  expected += "+----------------+-----+\n";
  EXPECT_EQ(renderTable({"Spec", "Qty"}, {{eleven_lines, int64_t{1}}}), expected);

  std::string cut = renderTable({"Name"}, {{wide}});
  // The ellipsis needs a column of its own: 157 for the w's, 2 for 日 and 1 for the ellipsis make
  // 160. Keeping 本 as well would take 162.
  EXPECT_NE(cut.find("| " + std::string(157, 'w') + "日… |\n"), std::string::npos) << cut;
  EXPECT_EQ(renderTable({"Name"}, {{std::string(160, 'w')}}).find("…"), std::string::npos) << "160 columns fit";
}

// One cell of 20,000 line breaks beside one of 5,000 columns printed every
// line padded to the whole width (100 MB from 25 KB of cells): the output
// stays within a small multiple of the cells.
TEST(RenderTable, ATallCellBesideAWideOneStaysSmall) {
  // 20,000 breaks make 20,001 lines. Nine are shown, which leaves the 19,992 named in the note.
  const std::string tall(20000, '\n');
  const std::string wide(5000, 'w');
  std::string table = renderTable({"Tall", "Wide"}, {{tall, wide}, {std::string("x"), std::string("y")}});
  EXPECT_LT(table.size(), 2 * (tall.size() + wide.size()));
  EXPECT_NE(table.find("… 19992 more lines"), std::string::npos);
}

// Every line of `table` at most `width` display columns wide.
void expectLinesWithin(const std::string& table, size_t width) {
  // Cuts the table at its line breaks and measures each piece without the break. Text after the
  // last break is not looked at, so the table must end with one.
  for (size_t start = 0, end; (end = table.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(displayWidth(table.substr(start, end - start)), width) << table;
}

struct FitCase {
  const char* name;
  std::vector<Header> headers;
  std::vector<std::vector<Cell>> rows;
  // The width asked for the whole table, borders and padding included. It is a goal: the expected
  // table may be wider when its columns cannot give enough.
  size_t width;
  std::string expected;
};

TEST(RenderTable, NarrowsItsShrinkingColumnsToTheWidth) {
  // The frame takes three columns per table column plus one. In the 36-wide case that is 10; ID
  // keeps 5 and Price 9, which leaves 12 for the name. In the 28-wide case 21 are left for two
  // columns of 23 and 12: Name comes down to 12 alone, then Name, Brand and Name give one each,
  // ending at 10 and 11. In the 10-wide case the heading DESCRIPTION holds its 11 columns, so the
  // table stays 21 wide.
  const FitCase cases[] = {
      {"a table that fits is left as it is",
       {"ID", shrinking("Name")},
       {{std::string("A1"), std::string("Pompa")}},
       20,
       "+----+-------+\n"
       "| ID | NAME  |\n"
       "+----+-------+\n"
       "| A1 | Pompa |\n"
       "+----+-------+\n"},
      {"the free text is cut with an ellipsis, the identifier and the price stay whole",
       {"ID", shrinking("Name"), "Price"},
       {{std::string("PA202"), std::string("Pompa Air Sumur Dangkal"), std::string("Rp 450000")}},
       36,
       "+-------+--------------+-----------+\n"
       "| ID    | NAME         | PRICE     |\n"
       "+-------+--------------+-----------+\n"
       "| PA202 | Pompa Air S… | Rp 450000 |\n"
       "+-------+--------------+-----------+\n"},
      {"the widest shrinking column gives first, then the two take turns",
       {shrinking("Name"), shrinking("Brand")},
       {{std::string("Pompa Air Sumur Dangkal"), std::string("Shimizu Pump")}},
       28,
       "+------------+-------------+\n"
       "| NAME       | BRAND       |\n"
       "+------------+-------------+\n"
       "| Pompa Air… | Shimizu Pu… |\n"
       "+------------+-------------+\n"},
      {"wide characters are cut whole: a column left over stays blank",
       {"ID", shrinking("Name")},
       {{std::string("J1"), std::string("浅井戸ポンプ自動式")}},
       17,
       "+----+----------+\n"
       "| ID | NAME     |\n"
       "+----+----------+\n"
       "| J1 | 浅井戸…  |\n"
       "+----+----------+\n"},
      {"every line of a cell is cut, and no column narrower than its heading",
       {"No.", shrinking("Description")},
       {{int64_t{1}, std::string("first line of text\nsecond line of text")}},
       10,
       "+-----+-------------+\n"
       "| NO. | DESCRIPTION |\n"
       "+-----+-------------+\n"
       "|   1 | first line… |\n"
       "|     | second lin… |\n"
       "+-----+-------------+\n"},
      {"a table with nothing to shrink keeps its width",
       {"ID", "Status"},
       {{std::string("PA202"), std::string("Ready stock, ships today")}},
       20,
       "+-------+--------------------------+\n"
       "| ID    | STATUS                   |\n"
       "+-------+--------------------------+\n"
       "| PA202 | Ready stock, ships today |\n"
       "+-------+--------------------------+\n"},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(renderTable(c.headers, c.rows, c.width), c.expected);
  }
}

// Column text never holds an escape sequence (cells are made safe first),
// so a cut cannot fall inside one; nor inside a UTF-8 sequence, whatever
// the width.
TEST(RenderTable, CutsFallBetweenCharacters) {
  // The cell mixes accents, escape sequences, wide characters and a joined emoji, so that the
  // moving cut meets each kind.
  const std::vector<std::vector<Cell>> rows = {
      {std::string("K1"), std::string("Café Ñandú \x1b[31mmerah\x1b[0m 日本語テキスト 👨\u200d👩\u200d👧 akhir")}};
  // The narrowest table possible here has 13 columns: 7 of frame, 2 for the identifier and 4 for
  // the heading NAME. From 15 on, each width can be met.
  for (size_t width = 15; width <= 80; ++width) {
    SCOPED_TRACE(width);
    std::string table = renderTable({"ID", shrinking("Name")}, rows, width);
    expectLinesWithin(table, width);
    // safe() rewrites broken bytes and raw escapes as visible text, so a table it leaves unchanged
    // holds neither.
    EXPECT_EQ(safe(table), table) << "no broken UTF-8, no raw escape";
    // The identifier column is not marked as shrinking and must stay whole at each width.
    EXPECT_NE(table.find("| K1 |"), std::string::npos);
  }
}

TEST(DisplayWidth, CountsTerminalColumns) {
  struct Case {
    const char* text;
    size_t width;
  };
  // Widths belong to clusters, not to code points: a thumb and its skin tone would add up to 4 but
  // take 2 columns, and the family of three emoji takes 2, not 6. With a letter on each side the
  // thumb makes 4.
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"日本", 4},
      {"한국", 4},
      {"Ｒｐ", 4},      // full-width forms
      {"ｱ", 1},         // half-width katakana
      {"e\u0301", 1},   // combining acute
      {"a\u200bb", 2},  // zero width space
      {"👍", 2},
      {"👍🏽", 2},         // skin tone modifier joins the cluster
      {"👨\u200d👩\u200d👧", 2},  // one family, joined by ZWJ
      {"x👍🏽y", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
}

}  // namespace
}  // namespace tarvo::ui
