// What one pass of an API request knows when it ends. The API client fills
// one per pass and hands it to the run's audit log (AuditLog::logRequestPass)
// and telemetry recorder (Recorder::trackApiRequest); each decides what to
// record.
#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace tarvo {

enum class PassOutcome {
  EncodingFailure,       // the request could not go out as it was (a body without JSON form, an address too
                         // long, a token that may not be sent or none for a simulation that needs one)
  Simulated,             // --dry-run: nothing was sent (error: the DryRunError)
  TransportError,        // the request could not be built or sent; no response
  ReadError,             // a status arrived but the body could not be read
  Refreshed,             // 401 followed by a token refresh; the repeated pass reports itself
  BadEnvelope,           // the body is no well-formed envelope
  ShopError,             // the envelope says ok false
  ResultError,           // ok true, but the caller's record rejected the body
  SuccessWithResult,     // ok true, the caller's record filled
  SuccessWithoutResult,  // ok true, no record given
};

struct RequestPass {
  std::string method;    // exactly as passed to Request
  std::string endpoint;  // exactly as passed, with its query string
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  PassOutcome outcome = PassOutcome::TransportError;
  int status_code = 0;  // 0 until a response arrives; 401 for Refreshed
  // The request body (raw or already redacted: the audit log redacts it
  // again); null when the request has none.
  nlohmann::json request_body;
  // The response body as read; kept for BadEnvelope only.
  std::string response_body;
  // The response body decoded as a generic value; kept for ShopError,
  // ResultError and SuccessWithoutResult only.
  nlohmann::json response_value;
  // For SuccessWithResult: the filled record as a generic value, only the
  // members it declares (redact::SanitizeValue(record) gives it).
  nlohmann::json result;
  // The error the pass returns; none for the two successes and Refreshed.
  Status error;
};

}  // namespace tarvo
