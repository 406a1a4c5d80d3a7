// Passwords in memory: kept out of core dumps and other processes' reach,
// and overwritten once used.
#pragma once

#include <string>

namespace tarvo::secret {

// From now until the process ends it is not dumpable: no core file is
// written and no other process of the user may read its memory. For good,
// not until the password is used: copies of it (request bodies, the
// transport's buffers) may still be in freed memory.
void keepProcessPrivate();

// Overwrites every byte `text` holds (its whole capacity, so also a short
// string kept inside the object) and empties it.
void wipe(std::string& text);

// Wipes a string at the end of the scope, however the scope is left.
class WipedAtExit {
 public:
  explicit WipedAtExit(std::string& text) : text_(text) {}
  ~WipedAtExit() { wipe(text_); }
  WipedAtExit(const WipedAtExit&) = delete;
  WipedAtExit& operator=(const WipedAtExit&) = delete;

 private:
  std::string& text_;
};

}  // namespace tarvo::secret
