// The boxed table layout and the column widths it rests on.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/output.h"

namespace tarvo::ui {
namespace {

struct TableCase {
  const char* name;
  std::vector<std::string> headers;
  std::vector<std::vector<Cell>> rows;
  std::string expected;
};

TEST(RenderTable, Layouts) {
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

TEST(DisplayWidth, CountsTerminalColumns) {
  struct Case {
    const char* text;
    size_t width;
  };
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
