// A statistical test for UTF-16 text in either byte order, for samples that carry no byte-order mark.
#pragma once
#include <cstdint>

namespace slm {

// Flags of the result, with the bit values of the system's text test (hexadecimal).
constexpr uint32_t IS_TEXT_UNICODE_ASCII16 = 0x0001;
constexpr uint32_t IS_TEXT_UNICODE_STATISTICS = 0x0002;
constexpr uint32_t IS_TEXT_UNICODE_CONTROLS = 0x0004;
constexpr uint32_t IS_TEXT_UNICODE_SIGNATURE = 0x0008;
constexpr uint32_t IS_TEXT_UNICODE_REVERSE_ASCII16 = 0x0010;
constexpr uint32_t IS_TEXT_UNICODE_REVERSE_STATISTICS = 0x0020;
constexpr uint32_t IS_TEXT_UNICODE_REVERSE_CONTROLS = 0x0040;
constexpr uint32_t IS_TEXT_UNICODE_REVERSE_SIGNATURE = 0x0080;
constexpr uint32_t IS_TEXT_UNICODE_ILLEGAL_CHARS = 0x0100;
constexpr uint32_t IS_TEXT_UNICODE_ODD_LENGTH = 0x0200;
constexpr uint32_t IS_TEXT_UNICODE_NULL_BYTES = 0x1000;
constexpr uint32_t IS_TEXT_UNICODE_UNICODE_MASK = 0x000F;  // little-endian evidence
constexpr uint32_t IS_TEXT_UNICODE_REVERSE_MASK = 0x00F0;  // big-endian evidence
constexpr uint32_t IS_TEXT_UNICODE_NOT_UNICODE_MASK = 0x0F00;
constexpr uint32_t IS_TEXT_UNICODE_NOT_ASCII_MASK = 0xF000;

// Tests count bytes of data from the 0-based start. The result holds only little-endian flags
// (0F), only big-endian ones (F0), or is 0 when the sample looks like neither; a mask whose low
// byte is not 0 is then applied to it. Any zero byte rules UTF-16 out unless a byte-order mark
// starts the sample.
uint32_t TestUTF16(const uint8_t* data, int32_t start, int32_t count, uint32_t mask);

}  // namespace slm
