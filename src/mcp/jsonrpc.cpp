/*
 * Converts between lines of text and JSON-RPC messages. parseLine yields a document, and
 * readMessage sorts each document into a call, a response or a refusal. Bad input comes back as a
 * ready error answer for the caller to send, while the builders at the end make outgoing messages
 * that encode puts on one line.
 */
#include "mcp/jsonrpc.h"

#include "json/parse.h"
#include "json/record.h"

namespace tarvo::mcp {

namespace {

// Unsigned integers count as integers here; a fraction, even 1.0, or a null id is refused.
bool validId(const nlohmann::json& id) { return id.is_string() || id.is_number_integer(); }

Reading refuse(const nlohmann::json& id, Code code, std::string_view why) {
  return {.refusal = errorAnswer(id, code, why)};
}

// An object that is no response: a request or notification if it is well
// formed, else the Invalid Request answer.
Reading readCall(const nlohmann::json& doc) {
  const auto id = doc.find("id");
  const bool has_id = id != doc.end();
  // The id is checked first because later refusals echo it; an unusable one is answered with a
  // null id.
  if (has_id && !validId(*id))
    return refuse(nullptr, Code::InvalidRequest, "Invalid Request: id must be a string or an integer");
  const nlohmann::json answer_id = has_id ? *id : nlohmann::json();
  const auto version = doc.find("jsonrpc");
  if (version == doc.end() || *version != "2.0")
    return refuse(answer_id, Code::InvalidRequest, "Invalid Request: jsonrpc must be \"2.0\"");
  const auto method = doc.find("method");
  if (method == doc.end() || !method->is_string())
    return refuse(answer_id, Code::InvalidRequest, "Invalid Request: method must be a string");
  const auto params = doc.find("params");
  // Arrays pass as well as objects. An explicit null is refused, so null params in a Message mean
  // the key was absent.
  if (params != doc.end() && !params->is_structured())
    return refuse(answer_id, Code::InvalidRequest, "Invalid Request: params must be an object");
  Message message{.method = method->get<std::string>(), .params = params == doc.end() ? nullptr : *params};
  if (has_id) message.id = *id;
  return {.message = std::move(message)};
}

bool isResponse(const nlohmann::json& doc) {
  // A method key rules out a response, even beside a result. An object with an id but none of the
  // three goes to readCall, which refuses it.
  return !doc.contains("method") && doc.contains("id") && (doc.contains("result") || doc.contains("error"));
}

}  // namespace

Line parseLine(std::string_view line) {
  if (line.find_first_not_of(" \t\r\n") == std::string_view::npos) return {};
  nlohmann::json doc;
  if (Status bad = json::parse(line, doc))
    return {.refusal = errorAnswer(nullptr, Code::ParseError, "Parse error: " + bad->text())};
  return {.document = std::move(doc)};
}

Reading readMessage(const nlohmann::json& doc) {
  if (!doc.is_object()) return refuse(nullptr, Code::InvalidRequest, "Invalid Request: a message is an object");
  // The id's type is not checked here; the session's route passes over ids that are not integers.
  if (isResponse(doc)) return {.response = Response{.id = doc["id"], .result = doc.value("result", nlohmann::json())}};
  return readCall(doc);
}

nlohmann::json resultAnswer(const nlohmann::json& id, nlohmann::json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

nlohmann::json errorAnswer(const nlohmann::json& id, Code code, std::string_view message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", static_cast<int>(code)}, {"message", message}}}};
}

nlohmann::json request(const nlohmann::json& id, std::string_view method, nlohmann::json params) {
  nlohmann::json message{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
  // The key is left out rather than set to null, because a missing id is what marks a
  // notification.
  if (!id.is_null()) message["id"] = id;
  return message;
}

std::string encode(const nlohmann::json& message) { return json::toJson(message, json::Layout::Compact) + "\n"; }

}  // namespace tarvo::mcp
