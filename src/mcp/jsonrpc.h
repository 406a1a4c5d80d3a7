// JSON-RPC 2.0 as the agent protocol carries it over standard input and
// output: one message per line. Reads a line into the message it holds, or
// into the error answer it earns, and writes answers as single lines.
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

// A request (it has an id and wants an answer) or a notification (none).
struct Message {
  std::string method;
  std::optional<nlohmann::json> id;  // a string or an integer
  nlohmann::json params;             // an object, an array or null (absent)
};

// What one line holds: a message to handle, or the error answer the line
// gets at once; neither for a line to pass over (a blank line, or an answer
// from the client, which this server never asks anything).
struct Reading {
  std::optional<Message> message;
  std::optional<nlohmann::json> refusal;
};

Reading readMessage(std::string_view line);

// The answer to request `id` carrying `result`.
nlohmann::json resultAnswer(const nlohmann::json& id, nlohmann::json result);
// The error answer to request `id` (null when the request's id is unknown).
nlohmann::json errorAnswer(const nlohmann::json& id, Code code, std::string_view message);

// The message as one line of the wire, newline included: compact, with
// every line break inside its strings escaped.
std::string encode(const nlohmann::json& message);

}  // namespace tarvo::mcp
