/*
 * Turns a show password into a salted PBKDF2-HMAC-SHA-256 text and checks typed passwords against
 * it. The code is layered: a streaming SHA-256 feeds an HMAC, and the HMAC is repeated to derive
 * the key. The stored text carries the iteration count and the salt next to the key, so a check
 * can repeat the same derivation from that text alone. A stored text that does not parse as such a
 * hash is compared directly with what was typed.
 */
#include "document/project/SlmShowPassword.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

// One constant for each of the 64 rounds in Compress, used in index order; a single changed value
// alters every digest and with it every stored hash.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Marks a stored text as a hash. Changing it would make hashes already saved in projects
// unrecognised, and CheckShowPassword would then compare them as plain text.
constexpr const char* kPrefix = "pbkdf2-sha256$";

// n must be 1 to 31, since a shift by 32 is undefined; the callers use 2 to 25.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Takes one message in pieces of any size. Final pads the object's own state, so it ends the
// message and the object cannot be used further. A partly fed object may be copied and continued,
// which THmacSha256 relies on.
class TSha256 {
 public:
  void Update(const uint8_t* data, size_t size) {
    mLength += size;
    while (size > 0) {
      // Takes only what still fits in the block. 100 bytes into an empty block go in as 64, which
      // are compressed at once, and 36 that wait for more data.
      size_t n = std::min(size, sizeof mBlock - mFill);
      std::memcpy(mBlock + mFill, data, n);
      mFill += n;
      data += n;
      size -= n;
      if (mFill == sizeof mBlock) {
        Compress(mBlock);
        mFill = 0;
      }
    }
  }
  std::array<uint8_t, 32> Final() {
    // The bit count must be taken before padding, because Update adds the padding bytes to mLength
    // too.
    const uint64_t bits = mLength * 8;
    const uint8_t one = 0x80, zero = 0;
    // The 0x80 byte and zeros bring the fill to 56, leaving 8 bytes for the length. A 3-byte
    // message needs 52 zeros; a 60-byte one has no room, so 3 zeros finish its block and 56 more
    // start another.
    Update(&one, 1);
    while (mFill != 56) Update(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    // The length, highest byte first, fills the block to exactly 64, so this call runs the last
    // Compress before mState is read.
    Update(length, 8);
    std::array<uint8_t, 32> digest{};
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 4; ++j) digest[static_cast<size_t>(i * 4 + j)] = static_cast<uint8_t>(mState[i] >> (24 - 8 * j));
    return digest;
  }

 private:
  void Compress(const uint8_t* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
             block[4 * i + 3];
    // Extends the 16 big-endian message words to 64, each from four earlier ones; the unsigned
    // additions wrap at 32 bits as SHA-256 requires.
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3];
    uint32_t e = mState[4], f = mState[5], g = mState[6], h = mState[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The result is added to the previous state rather than replacing it, which chains each block
    // to those before it.
    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
    mState[4] += e;
    mState[5] += f;
    mState[6] += g;
    mState[7] += h;
  }

  uint32_t mState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint8_t mBlock[64] = {};
  // Bytes waiting in mBlock; below 64 whenever Update returns.
  size_t mFill = 0;
  uint64_t mLength = 0;
};

// HMAC with the key's inner and outer pads hashed once, for the many rounds of PBKDF2.
class THmacSha256 {
 public:
  THmacSha256(const uint8_t* key, size_t keySize) {
    uint8_t block[64] = {};
    // HMAC works on a 64-byte key block: longer keys are replaced by their 32-byte digest, shorter
    // ones are filled up with zeros. For size 0 the key pointer is not read.
    if (keySize > 64) {
      std::array<uint8_t, 32> digest = Sha256(key, keySize);
      std::memcpy(block, digest.data(), digest.size());
    } else if (keySize > 0) {
      std::memcpy(block, key, keySize);
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
    mInner.Update(pad, 64);
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
    mOuter.Update(pad, 64);
  }
  // Works on copies of the two prepared states, so one object serves any number of calls. For a
  // 32-byte input this costs two compressions instead of four.
  std::array<uint8_t, 32> Mac(const uint8_t* data, size_t size) const {
    TSha256 inner = mInner;
    inner.Update(data, size);
    std::array<uint8_t, 32> digest = inner.Final();
    TSha256 outer = mOuter;
    outer.Update(digest.data(), digest.size());
    return outer.Final();
  }

 private:
  TSha256 mInner;
  TSha256 mOuter;
};

std::string Hex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

// Fails on an odd length or a non-hex character, and may then leave bytes partly filled. Empty
// text succeeds with no bytes, so ParseStored tests for an empty salt itself.
bool FromHex(const std::string& text, std::vector<uint8_t>& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexDigitValue(static_cast<unsigned char>(text[i]));
    int lo = HexDigitValue(static_cast<unsigned char>(text[i + 1]));
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

struct TStoredHash {
  uint32_t Iterations = 0;
  std::vector<uint8_t> Salt;
  std::vector<uint8_t> Key;
};

// Expects the prefix, then count, salt and key separated by "$", the last two in hex. The hash is
// meaningful only when the result is true, since fields are filled before the last tests. An extra
// "$" lands in the key part and fails as hex.
bool ParseStored(const std::u16string& stored, TStoredHash& hash) {
  std::string text = WideToUTF8(stored);
  if (text.rfind(kPrefix, 0) != 0) return false;
  text.erase(0, std::strlen(kPrefix));
  size_t a = text.find('$');
  size_t b = a == std::string::npos ? a : text.find('$', a + 1);
  // At most 9 digits keep the count below 1000000000, so the multiplication below cannot overflow
  // 32 bits.
  if (b == std::string::npos || a == 0 || a > 9) return false;
  uint32_t iterations = 0;
  for (size_t i = 0; i < a; ++i) {
    if (!IsAsciiDigit(static_cast<unsigned char>(text[i]))) return false;
    iterations = iterations * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  // A stored count is outside input: no hash that takes hours to check.
  if (iterations == 0 || iterations > 10000000) return false;
  hash.Iterations = iterations;
  return FromHex(text.substr(a + 1, b - a - 1), hash.Salt) && FromHex(text.substr(b + 1), hash.Key) &&
         !hash.Salt.empty() && hash.Key.size() == 32;
}

}  // namespace

std::array<uint8_t, 32> Sha256(const uint8_t* data, size_t size) {
  TSha256 hash;
  hash.Update(data, size);
  return hash.Final();
}

std::array<uint8_t, 32> HmacSha256(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size) {
  return THmacSha256(key, keySize).Mac(data, size);
}

std::vector<uint8_t> Pbkdf2HmacSha256(const std::string& password, const std::vector<uint8_t>& salt,
                                      uint32_t iterations, size_t keyLength) {
  THmacSha256 mac(reinterpret_cast<const uint8_t*>(password.data()), password.size());
  std::vector<uint8_t> key;
  // Each block yields 32 bytes, and the last is cut to fit: a 40-byte key takes 32 from block 1
  // and 8 from block 2. The block number, from 1, follows the salt as four big-endian bytes.
  for (uint32_t block = 1; key.size() < keyLength; ++block) {
    std::vector<uint8_t> first = salt;
    for (int shift = 24; shift >= 0; shift -= 8) first.push_back(static_cast<uint8_t>(block >> shift));
    std::array<uint8_t, 32> u = mac.Mac(first.data(), first.size());
    std::array<uint8_t, 32> t = u;
    // The first round is done above, so the loop adds iterations - 1 more. Each round hashes the
    // previous output, and t gathers the XOR of them all.
    for (uint32_t i = 1; i < iterations; ++i) {
      u = mac.Mac(u.data(), u.size());
      for (size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    key.insert(key.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(std::min(t.size(), keyLength - key.size())));
  }
  return key;
}

// An empty password gives an empty text, not a hash. iterations must be 1 to 10000000, the range
// ParseStored accepts. The fresh GUID as salt makes two hashes of the same password differ.
std::u16string HashShowPassword(const std::u16string& password, int32_t iterations) {
  if (password.empty()) return {};
  TGUID guid = NewGUID();
  std::vector<uint8_t> salt(16);
  std::memcpy(salt.data(), &guid, std::min(sizeof guid, salt.size()));
  std::vector<uint8_t> key = Pbkdf2HmacSha256(WideToUTF8(password), salt, static_cast<uint32_t>(iterations), 32);
  return UTF8ToWide(kPrefix + std::to_string(iterations) + "$" + Hex(salt.data(), salt.size()) + "$" +
                    Hex(key.data(), key.size()));
}

bool IsShowPasswordHash(const std::u16string& stored) {
  TStoredHash hash;
  return ParseStored(stored, hash);
}

bool CheckShowPassword(const std::u16string& stored, const std::u16string& typed) {
  TStoredHash hash;
  if (!ParseStored(stored, hash)) return stored == typed;
  std::vector<uint8_t> key = Pbkdf2HmacSha256(WideToUTF8(typed), hash.Salt, hash.Iterations, hash.Key.size());
  // The differences of all bytes are collected instead of stopping at the first mismatch, so the
  // time taken does not show how many bytes matched.
  uint8_t diff = 0;
  for (size_t i = 0; i < key.size(); ++i) diff |= static_cast<uint8_t>(key[i] ^ hash.Key[i]);
  return diff == 0;
}

}  // namespace slm
