// JSON-RPC 2.0 as the agent protocol carries it over standard input and
// output: one message per line. Reads a line into the document it holds
// (an object, or a batch of them), a document into the message it is, or
// into the error answer it earns, and writes messages as single lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvo::mcp {

// The standard error codes of JSON-RPC.
enum class Code : int {
  ParseError = -32700,
  InvalidRequest = -32600,
  MethodNotFound = -32601,
  InvalidParams = -32602,
  InternalError = -32603,
};

// What one line holds: a document to read, or the error answer the line
// gets at once (it is no JSON); neither for a blank line.
struct Line {
  std::optional<nlohmann::json> document;
  std::optional<nlohmann::json> refusal;
};

Line parseLine(std::string_view line);

// A request (it has an id and wants an answer) or a notification (none).
struct Message {
  std::string method;
  std::optional<nlohmann::json> id;  // a string or an integer
  nlohmann::json params;             // an object, an array or null (absent)
};

// The client's answer to a request of the server's own.
struct Response {
  nlohmann::json id;
  nlohmann::json result;  // null when the client answered with an error
};

// What one document (a line's, or one member of a batch) is: a message to
// handle, a response to route, or the error answer it gets at once.
struct Reading {
  std::optional<Message> message;
  std::optional<Response> response;
  std::optional<nlohmann::json> refusal;
};

Reading readMessage(const nlohmann::json& document);

// The answer to request `id` carrying `result`.
nlohmann::json resultAnswer(const nlohmann::json& id, nlohmann::json result);
// The error answer to request `id` (null when the request's id is unknown).
nlohmann::json errorAnswer(const nlohmann::json& id, Code code, std::string_view message);
// A request of the server's own, or a notification when `id` is null.
nlohmann::json request(const nlohmann::json& id, std::string_view method, nlohmann::json params);

// The message as one line of the wire, newline included: compact, with
// every line break inside its strings escaped.
std::string encode(const nlohmann::json& message);

}  // namespace tarvo::mcp
