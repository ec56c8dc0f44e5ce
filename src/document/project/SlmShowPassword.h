// The show password: a project stores it as a salted, slow hash (PBKDF2-HMAC-SHA256), never in the
// clear. A clear-text password of an older project is still accepted and is hashed when the
// project is next saved.
//
// Stored form: "pbkdf2-sha256$" iterations "$" salt "$" key, salt (16 bytes) and key (32 bytes) in
// lower-case hexadecimal.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

constexpr int32_t kShowPasswordIterations = 120000;

std::array<uint8_t, 32> Sha256(const uint8_t* data, size_t size);
std::array<uint8_t, 32> HmacSha256(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size);
// RFC 8018 PBKDF2 with HMAC-SHA256.
std::vector<uint8_t> Pbkdf2HmacSha256(const std::string& password, const std::vector<uint8_t>& salt,
                                      uint32_t iterations, size_t keyLength);

// The stored form of a password with a fresh random salt; empty for an empty password.
std::u16string HashShowPassword(const std::u16string& password, int32_t iterations = kShowPasswordIterations);
bool IsShowPasswordHash(const std::u16string& stored);
// True when the typed password matches the stored one (hashed, or clear text from an older file).
bool CheckShowPassword(const std::u16string& stored, const std::u16string& typed);

}  // namespace slm
