/*
 * Builds an archive in one pass over the entries. Each local header and its data go straight into
 * the output, while the matching directory record grows in a second string that is appended after
 * the last entry. The end record then says where that directory starts and how long it is.
 */
#include "tests/support/zip_writer.h"

#include <array>

namespace testing_support {

namespace {

// Starts from all ones and inverts at the end, so empty data gives 0.
std::uint32_t crc32(const std::string& bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Low byte first, as zip wants: the signature 0x04034b50 goes out as 50 4B 03 04.
void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Month from bit 5, day below it, years since 1980 above: 1 << 5 | 1 = 0x21.
constexpr std::uint32_t DOS_DATE_1980_01_01 = 0x21;

}  // namespace

std::string ZipWriter::bytes() const {
  std::string out;
  std::string central;
  for (const auto& [name, data] : _entries) {
    // Taken before the local header is written, since the directory must point at that header.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32(data);
    const auto size = static_cast<std::uint32_t>(data.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, 0);  // stored
    put16(out, 0);
    put16(out, DOS_DATE_1980_01_01);
    put32(out, crc);
    // Stored data is as long packed as unpacked, so the size goes in twice.
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, 0);
    out += name;
    out += data;

    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, DOS_DATE_1980_01_01);
    put32(central, crc);
    put32(central, size);
    put32(central, size);
    put16(central, static_cast<std::uint32_t>(name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    central += name;
  }
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(_entries.size()));
  put16(out, static_cast<std::uint32_t>(_entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  ZipWriter w;
  for (const auto& [name, bytes] : entries) w.add(name, bytes);
  return w.bytes();
}

}  // namespace testing_support
