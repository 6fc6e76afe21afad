// ContentHash: a 64-bit FNV-1a hash of bytes and its 16-digit hex text, the
// fingerprint that VENKALO.POS keeps of log starts, cut lines and VENKALO.DAT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace venkalo {

// FNV-1a, 64 bits: start at the offset basis, then for each byte xor it in
// and multiply by the prime, modulo 2^64. `hash` continues an earlier result,
// so a file can be hashed block by block.
inline constexpr uint64_t kHashStart = 0xcbf29ce484222325u;
inline constexpr uint64_t kHashPrime = 0x100000001b3u;
uint64_t contentHash(std::string_view bytes, uint64_t hash = kHashStart);

// Exactly 16 lower-case hex digits.
std::string hashText(uint64_t hash);

// The hash that `text` writes, 16 hex digits of either case; nothing else.
std::optional<uint64_t> parseHashText(std::string_view text);

}  // namespace venkalo
