// The one JSON writer behind every byte of JSON the program emits: command
// output, the configuration file, dry-run reports and the log lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvo::json {

enum class Layout { Compact, Indented };

class Writer {
 public:
  explicit Writer(Layout layout) : layout_(layout) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);

  void string(std::string_view text);
  void number(double value);
  void integer(int64_t value);
  void unsignedInteger(uint64_t value);
  void boolean(bool value);
  void null();
  void value(const nlohmann::json& value);

  // False when a value had no JSON form (NaN, infinity).
  bool good() const { return good_; }
  const std::string& text() const { return out_; }

 private:
  void beforeValue();
  void newlineAndIndent();

  struct Level {
    bool empty = true;
  };
  Layout layout_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
  bool good_ = true;
};

// Shortest text that reads back as `value`, exponent form only outside
// 1e-6 <= |value| < 1e21. Empty for NaN and infinities.
std::string formatNumber(double value);

// `text` as a quoted JSON string; < > & and U+2028/U+2029 become \u escapes
// and invalid UTF-8 becomes U+FFFD.
void appendQuoted(std::string& out, std::string_view text);

}  // namespace tarvo::json
