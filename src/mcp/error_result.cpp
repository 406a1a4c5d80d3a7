/*
 * Builds the results of failed tool calls, passing the error's text through cleaning and a size
 * limit before it becomes the structured message.
 */
#include "mcp/error_result.h"

#include "common/error_kinds.h"
#include "common/utf8.h"
#include "mcp/tools.h"
#include "ui/output.h"

namespace tarvo::mcp {

namespace {

// Cutting comes last, so the limit counts the bytes that cleaning leaves.
std::string readable(const Error& error) { return bounded(ui::safe(ui::sanitizeErrorMessage(error.text()))); }

}  // namespace

std::string bounded(std::string text) {
  if (text.size() <= kErrorTextLimit) return text;
  // The cut may fall a little short of the limit: if 1999 of 5000 bytes are kept, the note says
  // 3001 more. The note itself comes on top of the limit.
  const size_t kept = utf8::cutBetweenCharacters(text, kErrorTextLimit).size();
  const size_t left_out = text.size() - kept;
  text.resize(kept);
  return text + "... (" + std::to_string(left_out) + " more bytes)";
}

nlohmann::json errorResult(const Error& error, const std::string& text, std::string_view hint) {
  nlohmann::json details{{"kind", kindName(error.kind())},
                         {"message", readable(error)},
                         {"hint", hint.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::string(hint))}};
  return callResult(text, true, {{"error", std::move(details)}});
}

nlohmann::json errorSchema() {
  return {{"type", "object"}, {"required", {"error"}}, {"properties", {{"error", {{"type", "object"}}}}}};
}

nlohmann::json errorResult(const Error& error, std::string_view hint) {
  return errorResult(error, readable(error), hint);
}

}  // namespace tarvo::mcp
