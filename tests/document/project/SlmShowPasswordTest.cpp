/*
 * Checks the derivation of keys from passwords and the text form in which a show password is
 * stored. Pbkdf2HmacSha256 is compared with published vectors and with a second implementation run
 * in a child process. On top of it, HashShowPassword builds the stored text, IsShowPasswordHash
 * recognises its form, and CheckShowPassword compares a typed password with either a hash or plain
 * text.
 */
#include "document/project/SlmShowPassword.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  // Two hex digits and the closing zero.
  char buffer[3];
  for (uint8_t b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x", b);
    text += buffer;
  }
  return text;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// RFC 7914, section 11.
TEST(ShowPassword, Pbkdf2MatchesTheRfcVectors) {
  // SHA-256 yields 32 bytes, so 64 bytes take two blocks and also test the block counter.
  EXPECT_EQ(Hex(Pbkdf2HmacSha256("passwd", Bytes("salt"), 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  EXPECT_EQ(Hex(Pbkdf2HmacSha256("Password", Bytes("NaCl"), 80000, 64)),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

// Keys longer than a block, empty ones and long salts against Python's hashlib.
TEST(ShowPassword, Pbkdf2MatchesPythonsHashlib) {
  struct Case {
    std::string Password;
    std::string Salt;
    uint32_t Iterations;
    size_t Length;
  };
  // The lengths lie around the block sizes: 100 and 80 bytes exceed the 64-byte block of
  // HMAC-SHA-256, 33 bytes need one byte of a second output block, and 20 cut the first one short.
  const Case cases[] = {{"", "s", 3, 32}, {std::string(100, 'k'), "salt", 2, 33}, {"p\xC3\xA4ss", std::string(80, 'x'), 5, 20}};
  for (const Case& c : cases) {
    // Password and salt travel as hex, so empty, long and non-ASCII values need no quoting in the
    // shell.
    std::string command = "python3 -c \"import hashlib,sys; print(hashlib.pbkdf2_hmac('sha256', bytes.fromhex('" +
                          Hex(Bytes(c.Password)) + "'), bytes.fromhex('" + Hex(Bytes(c.Salt)) + "'), " +
                          std::to_string(c.Iterations) + ", " + std::to_string(c.Length) + ").hex())\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    // popen starts a shell and succeeds even without python3; the missing interpreter shows here,
    // as no output.
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr) << "python3 missing";
    pclose(pipe);
    std::string expected(line);
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
    EXPECT_EQ(Hex(Pbkdf2HmacSha256(c.Password, Bytes(c.Salt), c.Iterations, c.Length)), expected) << c.Password;
  }
}

TEST(ShowPassword, HashesAreSaltedAndCheckable) {
  std::u16string a = HashShowPassword(u"secret", 10);
  std::u16string b = HashShowPassword(u"secret", 10);
  // Equal passwords give different texts, so stored hashes cannot be compared with each other. A
  // check has to go through CheckShowPassword.
  EXPECT_NE(a, b);
  EXPECT_TRUE(IsShowPasswordHash(a));
  EXPECT_EQ(a.find(u"secret"), std::u16string::npos);
  EXPECT_TRUE(CheckShowPassword(a, u"secret"));
  EXPECT_FALSE(CheckShowPassword(a, u"Secret"));
  // An empty password is stored as empty text, not as a hash.
  EXPECT_EQ(HashShowPassword(u""), u"");
}

TEST(ShowPassword, ClearTextFromOlderFilesStillChecks) {
  EXPECT_FALSE(IsShowPasswordHash(u"secret"));
  EXPECT_TRUE(CheckShowPassword(u"secret", u"secret"));
  EXPECT_FALSE(CheckShowPassword(u"secret", u"other"));
  // The form is the prefix, a count, a salt and a hash, separated by "$". These have no fields at
  // all, a zero count, a count beyond 32 bits, a salt that is not hex, or a hash of two bytes
  // instead of 32.
  for (const char16_t* damaged : {u"pbkdf2-sha256$", u"pbkdf2-sha256$0$00$00", u"pbkdf2-sha256$99999999999$00$00",
                                  u"pbkdf2-sha256$10$zz$00", u"pbkdf2-sha256$10$00$0011"})
    EXPECT_FALSE(IsShowPasswordHash(damaged)) << WideToUTF8(damaged);
}

}  // namespace
}  // namespace slm
