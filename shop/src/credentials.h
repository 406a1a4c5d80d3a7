// Password hashing and bearer tokens. Passwords are kept only as salted
// PBKDF2-HMAC-SHA256 digests; tokens only as SHA-256 digests, so neither a
// copy of the database nor a log can be replayed against the shop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo::shop {

struct PasswordHash {
  std::string salt_hex;
  std::string digest_hex;
  int iterations = 0;
};

std::optional<PasswordHash> hash_password(std::string_view password, int iterations);
// The hash `password` would have were it the one stored: the same salt and
// iterations, its own digest (empty when the stored salt is unreadable).
// Slow on purpose, so best done without holding a lock.
PasswordHash hash_like(std::string_view password, const PasswordHash& stored);
// Whether two hashes are of the same password with the same salt and
// iterations; the digests are compared in constant time.
bool same_hash(const PasswordHash& presented, const PasswordHash& stored);

// A fresh random token with a readable prefix naming its kind, such as
// "lmd_at_" followed by 64 hexadecimal digits; empty when the random
// generator fails.
std::string new_token(std::string_view prefix);

// Lower-case hexadecimal SHA-256 of the text; the key under which a token
// is stored.
std::string sha256_hex(std::string_view text);

}  // namespace tarvo::shop
