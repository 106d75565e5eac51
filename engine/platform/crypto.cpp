/*
 * Wraps OpenSSL's digest, random and AES-256-GCM calls behind functions that take and return byte
 * strings. Each OpenSSL context lives in a unique_ptr, so an early return on a failed step still
 * frees it. aes256_gcm_seal draws its nonce from random_bytes and lays out the box that
 * aes256_gcm_open takes apart at the same offsets. Both follow a fixed order: choose the cipher,
 * set the nonce length, give key and nonce, then aad, then data, and deal with the tag last.
 */
#include "engine/platform/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <fstream>
#include <memory>
#include <vector>

namespace engine {

namespace {

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
// EVP_CIPHER_CTX_free also clears the key material held in the context before it frees the memory.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes_of(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// OpenSSL takes int lengths; larger inputs are fed in pieces where that is possible.
constexpr std::size_t MAX_CHUNK = INT_MAX / 2;

}  // namespace

std::string hex_lower(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Taking each byte as unsigned char keeps c >> 4 within 0 to 15; 0x4D gives '4' and 'd'.
  for (unsigned char c : bytes) {
    out.push_back(DIGITS[c >> 4]);
    out.push_back(DIGITS[c & 15]);
  }
  return out;
}

std::string sha256(std::string_view data) {
  std::string out(SHA256_BYTES, '\0');
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), bytes_of(out), &len, EVP_sha256(), nullptr);
  return out;
}

std::string sha256_hex(std::string_view data) { return hex_lower(sha256(data)); }

std::optional<std::string> sha256_file_hex(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> block(HASH_BLOCK_BYTES);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // A read that meets the end of the file sets the fail flag but may still have delivered bytes,
    // so they are hashed before the loop tests the stream. A file of 1.5 MiB is read as 1048576
    // and then 524288 bytes.
    std::streamsize got = in.gcount();
    if (got > 0 && EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(got)) != 1)
      return std::nullopt;
  }
  // Reaching the end is the only good way out of the loop; a read error must not yield the digest
  // of part of a file.
  if (in.bad() || !in.eof()) return std::nullopt;
  std::string out(SHA256_BYTES, '\0');
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), bytes_of(out), &len) != 1) return std::nullopt;
  return hex_lower(out);
}

std::optional<std::string> random_bytes(std::size_t n) {
  std::string out(n, '\0');
  std::size_t done = 0;
  while (done < n) {
    std::size_t part = std::min(n - done, MAX_CHUNK);
    if (RAND_bytes(bytes_of(out) + done, static_cast<int>(part)) != 1) return std::nullopt;
    done += part;
  }
  return out;
}

std::optional<std::string> aes256_gcm_seal(std::string_view key, std::string_view plain,
                                           std::string_view aad) {
  // The plain text goes in with one update and its size is cast to int, so larger input is refused
  // rather than split.
  if (key.size() != AES256_KEY_BYTES || plain.size() > MAX_CHUNK || aad.size() > MAX_CHUNK)
    return std::nullopt;
  // GCM loses its protection when one key meets the same nonce twice, so each call draws a new
  // one.
  auto nonce = random_bytes(GCM_NONCE_BYTES);
  if (!nonce) return std::nullopt;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  // Sized once, so the pointers below stay valid: nonce at 0, tag at 12, ciphertext at 28. GCM
  // does not pad, so 5 bytes of text make a box of 33.
  std::string box = *nonce + std::string(GCM_TAG_BYTES, '\0') + std::string(plain.size(), '\0');
  unsigned char* tag = bytes_of(box) + GCM_NONCE_BYTES;
  unsigned char* cipher = tag + GCM_TAG_BYTES;
  int len = 0;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(GCM_NONCE_BYTES), nullptr) !=
          1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes_of(key), bytes_of(*nonce)) != 1)
    return std::nullopt;
  // A null output pointer marks these bytes as aad; they must go in before the text.
  if (!aad.empty() &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes_of(aad), static_cast<int>(aad.size())) != 1)
    return std::nullopt;
  if (!plain.empty() &&
      EVP_EncryptUpdate(ctx.get(), cipher, &len, bytes_of(plain), static_cast<int>(plain.size())) != 1)
    return std::nullopt;
  // The tag exists only after the final step, and is then written into the gap left for it.
  if (EVP_EncryptFinal_ex(ctx.get(), cipher + plain.size(), &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(GCM_TAG_BYTES), tag) != 1)
    return std::nullopt;
  return box;
}

std::optional<std::string> aes256_gcm_open(std::string_view key, std::string_view box, std::string_view aad) {
  if (key.size() != AES256_KEY_BYTES || box.size() < GCM_NONCE_BYTES + GCM_TAG_BYTES ||
      box.size() > MAX_CHUNK || aad.size() > MAX_CHUNK)
    return std::nullopt;
  std::string_view nonce = box.substr(0, GCM_NONCE_BYTES);
  std::string tag(box.substr(GCM_NONCE_BYTES, GCM_TAG_BYTES));
  std::string_view cipher = box.substr(GCM_NONCE_BYTES + GCM_TAG_BYTES);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  std::string plain(cipher.size(), '\0');
  int len = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(GCM_NONCE_BYTES), nullptr) !=
          1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes_of(key), bytes_of(nonce)) != 1)
    return std::nullopt;
  if (!aad.empty() &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes_of(aad), static_cast<int>(aad.size())) != 1)
    return std::nullopt;
  if (!cipher.empty() && EVP_DecryptUpdate(ctx.get(), bytes_of(plain), &len, bytes_of(cipher),
                                           static_cast<int>(cipher.size())) != 1)
    return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(GCM_TAG_BYTES), tag.data()) != 1)
    return std::nullopt;
  // The tag is checked here; until it passes, what was decrypted must not be used.
  if (EVP_DecryptFinal_ex(ctx.get(), bytes_of(plain) + plain.size(), &len) != 1) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

void wipe(std::string& secret) {
  // OPENSSL_cleanse is not optimised away, as a plain memset before a free may be. It must run
  // before clear, which sets the size to 0.
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

bool equal_constant_time(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must match first.
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace engine
