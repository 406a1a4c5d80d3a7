/*
 * Derives salted password digests and makes random tokens, with binary values written as
 * lower-case hexadecimal. To check a password, `hash_like` repeats the derivation with the stored
 * salt and iterations, and `same_hash` compares the outcome with the stored hash. A failure in the
 * crypto library surfaces as an empty optional or an empty string, and `same_hash` refuses an
 * empty digest, so a failed derivation cannot count as a match.
 */
#include "credentials.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <vector>

namespace tarvo::shop {
namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kDigestBytes = 32;
constexpr size_t kTokenBytes = 32;

std::string to_hex(const unsigned char* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    hex.push_back(kDigits[data[i] >> 4]);
    hex.push_back(kDigits[data[i] & 0x0f]);
  }
  return hex;
}

// Accepts just what `to_hex` writes: upper-case digits or an odd length give nothing. An empty
// text gives an empty vector, which is not a failure.
std::optional<std::vector<unsigned char>> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = nibble(hex[i]);
    const int low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit is the high half: "a3" becomes 10 << 4 | 3, or 163.
    bytes.push_back(static_cast<unsigned char>(high << 4 | low));
  }
  return bytes;
}

std::optional<std::array<unsigned char, kDigestBytes>> derive(std::string_view password,
                                                              const std::vector<unsigned char>& salt, int iterations) {
  std::array<unsigned char, kDigestBytes> digest{};
  if (iterations < 1 ||
      PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), static_cast<int>(digest.size()), digest.data()) != 1) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace

std::optional<PasswordHash> hash_password(std::string_view password, int iterations) {
  std::vector<unsigned char> salt(kSaltBytes);
  // A fresh salt each time makes two hashes of the same password differ.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return std::nullopt;
  const auto digest = derive(password, salt, iterations);
  if (!digest) return std::nullopt;
  return PasswordHash{to_hex(salt.data(), salt.size()), to_hex(digest->data(), digest->size()), iterations};
}

PasswordHash hash_like(std::string_view password, const PasswordHash& stored) {
  // Salt and iterations are copied from the stored hash, so only the digest can tell the two
  // apart.
  PasswordHash hash{stored.salt_hex, "", stored.iterations};
  const auto salt = from_hex(stored.salt_hex);
  const auto digest = salt ? derive(password, *salt, stored.iterations) : std::nullopt;
  if (digest) hash.digest_hex = to_hex(digest->data(), digest->size());
  return hash;
}

bool same_hash(const PasswordHash& presented, const PasswordHash& stored) {
  // Both lengths are checked first because the comparison reads 64 characters from each side.
  return presented.salt_hex == stored.salt_hex && presented.iterations == stored.iterations &&
         presented.digest_hex.size() == kDigestBytes * 2 && stored.digest_hex.size() == kDigestBytes * 2 &&
         CRYPTO_memcmp(presented.digest_hex.data(), stored.digest_hex.data(), kDigestBytes * 2) == 0;
}

std::string new_token(std::string_view prefix) {
  std::array<unsigned char, kTokenBytes> bytes{};
  // On failure even the prefix is left out, so a caller can test for an empty string.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
  return std::string(prefix) + to_hex(bytes.data(), bytes.size());
}

std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    return {};
  }
  // The buffer has room for the largest digest; only the `length` bytes written, 32 for SHA-256,
  // are encoded.
  return to_hex(digest.data(), length);
}

}  // namespace tarvo::shop
