#pragma once
// Digests, random bytes and authenticated encryption, on OpenSSL.
//
// Byte strings travel as std::string (any bytes, not text). Every call is safe from any thread
// and reports failure as an empty optional rather than half a result.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

constexpr std::size_t SHA256_BYTES = 32;
constexpr std::size_t AES256_KEY_BYTES = 32;
constexpr std::size_t GCM_NONCE_BYTES = 12;
constexpr std::size_t GCM_TAG_BYTES = 16;
// Files are hashed in blocks of this size, so a large pack is never in memory whole.
constexpr std::size_t HASH_BLOCK_BYTES = 1 << 20;

// The 32-byte digest.
std::string sha256(std::string_view data);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);
// The digest of a file's content; nothing when it cannot be opened or read to its end.
std::optional<std::string> sha256_file_hex(const std::filesystem::path& path);

// Lower-case hexadecimal of any bytes.
std::string hex_lower(std::string_view bytes);

// Bytes from the system's secure generator; nothing when it fails (never weak bytes).
std::optional<std::string> random_bytes(std::size_t n);

// AES-256-GCM with a fresh random nonce. The box is nonce (12 bytes), tag (16), ciphertext.
// `aad` is authenticated but not stored: the same bytes must be given to open the box.
std::optional<std::string> aes256_gcm_seal(std::string_view key, std::string_view plain,
                                           std::string_view aad = {});
// The plain text, or nothing when the key is wrong, or the box or aad were changed or cut.
std::optional<std::string> aes256_gcm_open(std::string_view key, std::string_view box,
                                           std::string_view aad = {});

// Overwrites a buffer that held a secret before it is freed.
void wipe(std::string& secret);

// Compares without leaking, through timing, where two digests first differ.
bool equal_constant_time(std::string_view a, std::string_view b);

}  // namespace engine
