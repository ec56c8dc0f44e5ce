/*
 * Pixel formats here are described by their names: a parser turns a name into a list of bit
 * fields, and converters between two formats are planned from their two lists. Each generic
 * converter does its analysis once in its constructor, and ConvertPixels then only follows the
 * stored plan for a run of pixels. Formats and converters live in one locked registry, which
 * creates missing ones on request and keeps them for later requests. InitSysPixelFormat fills it
 * with the standard formats and the hand-written converters. Those take precedence because a
 * lookup builds a generic converter only when it finds no entry for the pair.
 */
#include "imaging/pixels/SysPixelFormat.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr int64_t kMaxChannelBits = 4096;
constexpr int64_t kMaxPixelBits = 32768;

// The registry: formats under their names, converters under "source->target". Each entry holds
// one reference. The lock is recursive because creating the standard entries goes through the
// public hooks.
struct TRegistry {
  std::recursive_mutex Lock;
  // Both kinds of object share this map, and the lookups cast back without a check, so they rely
  // on the "->" in converter keys to keep the two apart.
  std::unordered_map<std::string, TRefObject*> Entries;
  bool Initialising = false;
  // Set last in the initialisation, so that later calls can skip the lock.
  std::atomic<bool> Ready{false};

  ~TRegistry() {
    // Module finalisation: every entry released, the standard variables cleared.
    for (auto& [key, object] : Entries) object->Free();
    Entries.clear();
    FormatY8 = FormatA8 = FormatR8G8B8 = FormatA8R8G8B8 = FormatB8G8R8 = FormatA8B8G8R8 = nullptr;
    FormatB5G6R5 = FormatB5G5R5X1 = FormatX8B8G8R8 = FormatA8R8G8B8Premul = FormatA8B8G8R8Premul = nullptr;
  }
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

// Upper and lower case give the same code, so "A8R8G8B8" and "A8r8g8b8" have equal layouts and
// differ only by name. Grey ("Y") shares the alpha code; the separate luminance flag tells them
// apart.
uint8_t ChannelCode(char c) {
  switch (c) {
    case 'A': case 'a': case 'Y': case 'y': return kChannelAlpha;
    case 'B': case 'b': return kChannelBlue;
    case 'G': case 'g': return kChannelGreen;
    case 'R': case 'r': return kChannelRed;
    default: return kChannelUnused;
  }
}

// The test against 0 is needed because strchr also finds the terminating zero of its string.
bool IsChannelLetter(char c) { return std::strchr("AaYyBbGgRrXx", c) != nullptr && c != 0; }

int32_t BitsOf(const TConvertFormat& layout) {
  int32_t bits = 0;
  for (const TConvertEntry& e : layout) bits += e.Width;
  return bits;
}

// Bit offset of each entry.
std::vector<int32_t> OffsetsOf(const TConvertFormat& layout) {
  std::vector<int32_t> offsets;
  int32_t bit = 0;
  for (const TConvertEntry& e : layout) {
    offsets.push_back(bit);
    bit += e.Width;
  }
  return offsets;
}

bool HasColour(const TConvertFormat& layout) {
  for (const TConvertEntry& e : layout)
    if (e.Channel >= kChannelRed && e.Channel <= kChannelBlue) return true;
  return false;
}

// Reads width bits (at most 32) from bit offset bit of a little-endian pixel of n bytes.
inline uint32_t ReadBits(const uint8_t* p, int32_t n, int32_t bit, int32_t width) {
  // Up to 8 bytes fit one 64-bit word; bytes that are not loaded stay zero. For a 2-byte pixel
  // 0xF800, bit 11 and width 5 give (0xF800 >> 11) & 31 = 31. Longer pixels are gathered bit by
  // bit below.
  if (n <= 8) {
    uint64_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(n));  // little-endian host
    return static_cast<uint32_t>((v >> bit) & ((uint64_t{1} << width) - 1));
  }
  uint32_t v = 0;
  for (int32_t i = 0; i < width; ++i) {
    const int32_t b = bit + i;
    v |= static_cast<uint32_t>((p[b >> 3] >> (b & 7)) & 1u) << i;
  }
  return v;
}

}  // namespace

// --- TCommonPixelFormat ----------------------------------------------------------------------------

TConvertFormat TCommonPixelFormat::ParseLayout(const std::string& name, bool* luminance) {
  // A channel letter is remembered until a number follows, and the number closes the entry. Other
  // characters are skipped without dropping the remembered letter. When letters follow each other,
  // the last one counts.
  TConvertFormat entries;
  TConvertEntry current;
  bool currentY = false, anyY = false;
  int64_t total = 0;
  size_t i = 0;
  while (i < name.size()) {
    const char c = name[i];
    if (c >= '0' && c <= '9') {
      int64_t width = 0;
      while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
        // Clamping after every digit keeps a long run of digits from overflowing the integer.
        width = std::min<int64_t>(width * 10 + (name[i] - '0'), kMaxChannelBits);
        ++i;
      }
      // The whole pixel is limited too. Once the limit is used up, further entries are still added
      // but with width 0, which is why the converters test for a width above 0.
      width = std::min(width, kMaxPixelBits - total);
      total += width;
      current.Width = static_cast<int32_t>(width);
      entries.push_back(current);
      if (currentY && current.Channel == kChannelAlpha) anyY = true;
      current = TConvertEntry{};
      currentY = false;
      continue;
    }
    if (IsChannelLetter(c)) {
      current.Channel = ChannelCode(c);
      currentY = c == 'Y' || c == 'y';
    }
    ++i;
  }
  // Names list the highest bits first, layouts start at bit 0. "R5G6B5" becomes B5, G6, R5 at
  // offsets 0, 5 and 11; "A8R8G8B8" puts blue in byte 0 and alpha in byte 3.
  std::reverse(entries.begin(), entries.end());
  if (luminance) *luminance = anyY;
  return entries;
}

// Derives every property of the format from the parsed name. The name itself is kept unchanged
// even where another layout is substituted, since it is also the registry key.
TCommonPixelFormat::TCommonPixelFormat(std::string name) : TPixelFormat(std::move(name)) {
  // The two registered 16-bit names carry the Windows layouts, red on top.
  const std::string& layoutName = mName == "B5G6R5" ? std::string("R5G6B5")
                                  : mName == "B5G5R5X1" ? std::string("X1R5G5B5")
                                                        : mName;
  bool y = false;
  mChannels = ParseLayout(layoutName, &y);
  mBitsPerPixel = BitsOf(mChannels);
  // Rounds up to whole bytes: 16 bits give 2 and 17 give 3. With 0 bits, -1 / 8 truncates to 0, so
  // a name without any number still gets 1 byte per pixel.
  mBytesPerPixel = (mBitsPerPixel - 1) / 8 + 1;
  bool colour = false;
  for (const TConvertEntry& e : mChannels) {
    if (e.Channel == kChannelUnused) continue;
    // The colour codes lie below alpha, so whatever remains after this test is alpha or grey. A
    // grey format therefore also sets mHasAlpha, but without a colour its kind stays
    // kPixelKindNoColor.
    if (e.Channel <= kChannelBlue) colour = true;
    else mHasAlpha = true;
    // One used channel that is not made of whole bytes is enough to send the format to
    // TBitConvertor. Unused bits do not count, as they were skipped above.
    if (e.Width % 8 != 0) mBitPacked = true;
  }
  mKind = !colour ? kPixelKindNoColor : mHasAlpha ? kPixelKindColorAlpha : kPixelKindColor;
  // A "Y" next to colour channels is treated as ordinary alpha.
  mLuminance = y && !colour;
}

// Formats of another class have no stored channels, so their name is parsed here with the same two
// substitutions as in the constructor; the two places must stay in step.
TConvertFormat TCommonPixelFormat::LayoutOf(TPixelFormat* format) {
  if (auto* common = dynamic_cast<TCommonPixelFormat*>(format)) return common->Channels();
  const std::string& name = format->Name();
  return ParseLayout(name == "B5G6R5" ? "R5G6B5" : name == "B5G5R5X1" ? "X1R5G5B5" : name);
}

bool TCommonPixelFormat::LuminanceOf(TPixelFormat* format) {
  if (auto* common = dynamic_cast<TCommonPixelFormat*>(format)) return common->IsLuminance();
  bool y = false;
  const TConvertFormat layout = ParseLayout(format->Name(), &y);
  return y && !HasColour(layout);
}

// --- generic converters ------------------------------------------------------------------------------

TDirectConvertor::TDirectConvertor(int32_t bytesPerPixel) : mBytesPerPixel(bytesPerPixel) {}

void TDirectConvertor::ConvertPixels(void* target, const void* source, int32_t count) {
  // A negative count would turn into a huge size in the cast below.
  if (count <= 0) return;
  std::memmove(target, source, static_cast<size_t>(count) * static_cast<size_t>(mBytesPerPixel));
}

// Sorts every target byte into one of three groups: copied from a source byte, filled with a
// constant, or averaged from the colours. From "R8G8B8" to "A8B8G8R8", source bytes 2, 1, 0 go to
// target bytes 0, 1, 2, and byte 3 is filled with 255.
TByteConvertor::TByteConvertor(TPixelFormat* target, TPixelFormat* source) {
  const TConvertFormat src = TCommonPixelFormat::LayoutOf(source);
  const TConvertFormat dst = TCommonPixelFormat::LayoutOf(target);
  const std::vector<int32_t> srcOffsets = OffsetsOf(src), dstOffsets = OffsetsOf(dst);
  mConvert.SourceBytes = source->BytesPerPixel();
  mConvert.TargetBytes = target->BytesPerPixel();
  // Byte of each channel code in the source (the later entry wins; "X" never matches).
  int32_t sourceByte[5] = {-1, -1, -1, -1, -1};
  for (size_t i = 0; i < src.size(); ++i) {
    const int32_t byte = srcOffsets[i] / 8;
    if (src[i].Channel != kChannelUnused && src[i].Width > 0 && byte < mConvert.SourceBytes)
      sourceByte[src[i].Channel] = byte;
  }
  // A grey source gives its luminance to red, green and blue (and leaves alpha opaque); a grey
  // target from a colour source takes the average of red, green and blue.
  const bool greySource = TCommonPixelFormat::LuminanceOf(source) && HasColour(dst);
  const bool greyTarget = TCommonPixelFormat::LuminanceOf(target) && HasColour(src);
  // Maps a target channel code to the source byte that feeds it; -1 means the source has none. It
  // starts as a plain one-to-one mapping and is changed only for a grey source.
  int32_t lookup[5] = {-1, sourceByte[1], sourceByte[2], sourceByte[3], sourceByte[4]};
  if (greySource) {
    lookup[1] = lookup[2] = lookup[3] = sourceByte[kChannelAlpha];
    lookup[kChannelAlpha] = -1;
  }
  if (greyTarget) {
    // A colour the source lacks stays -1 here and adds nothing to the sum, although the sum is
    // still divided by 3.
    mConvert.GreySource[0] = sourceByte[kChannelBlue];
    mConvert.GreySource[1] = sourceByte[kChannelGreen];
    mConvert.GreySource[2] = sourceByte[kChannelRed];
  }
  for (size_t i = 0; i < dst.size(); ++i) {
    const int32_t byte = dstOffsets[i] / 8;
    if (dst[i].Width <= 0 || byte >= mConvert.TargetBytes) continue;
    const uint8_t code = dst[i].Channel;
    if (greyTarget && code == kChannelAlpha) {
      mConvert.GreyPositions.push_back(byte);
      continue;
    }
    const int32_t from = code == kChannelUnused ? -1 : lookup[code];
    if (from >= 0) {
      mConvert.SourcePositions.push_back(from);
      mConvert.TargetPositions.push_back(byte);
    } else {
      // A missing alpha becomes opaque; missing colours and unused bytes become 0.
      mConvert.FillPositions.push_back(byte);
      mConvert.FillValues.push_back(code == kChannelAlpha ? 255 : 0);
    }
  }
  mConvert.Count = static_cast<int32_t>(mConvert.SourcePositions.size());
  mConvert.FillCount = static_cast<int32_t>(mConvert.FillPositions.size());
}

void TByteConvertor::ConvertPixels(void* target, const void* source, int32_t count) {
  const TConvertByte& c = mConvert;
  auto* d = static_cast<uint8_t*>(target);
  auto* s = static_cast<const uint8_t*>(source);
  const bool grey = !c.GreyPositions.empty();
  for (int32_t n = 0; n < count; ++n, d += c.TargetBytes, s += c.SourceBytes) {
    // Target bytes are written while the source pixel is still being read, so when channels change
    // places the two rows must not be the same memory.
    for (int32_t i = 0; i < c.Count; ++i) d[c.TargetPositions[i]] = s[c.SourcePositions[i]];
    for (int32_t i = 0; i < c.FillCount; ++i) d[c.FillPositions[i]] = c.FillValues[i];
    if (grey) {
      int32_t sum = 0;
      for (int32_t k = 0; k < 3; ++k)
        if (c.GreySource[k] >= 0) sum += s[c.GreySource[k]];
      // For colours 30, 60 and 90 the grey is 180 / 3 = 60, without weighting.
      for (int32_t p : c.GreyPositions) d[p] = static_cast<uint8_t>(sum / 3);
    }
  }
}

// Chooses for each target channel a scale table or a constant fill. TableOffset holds the choice:
// 0 or more is a position in Tables, -1 means use Fill, and -2 or less holds a pair of widths that
// is scaled by calculation.
TBitConvertor::TBitConvertor(TPixelFormat* target, TPixelFormat* source) {
  TBitConvert& c = mConvert;
  c.Source = TCommonPixelFormat::LayoutOf(source);
  c.Target = TCommonPixelFormat::LayoutOf(target);
  c.SourceBytes = source->BytesPerPixel();
  c.TargetBytes = target->BytesPerPixel();
  c.Tables.assign(256, 0);
  int32_t sw[5] = {0, 0, 0, 0, 0}, tw[5] = {0, 0, 0, 0, 0};
  for (const TConvertEntry& e : c.Source)
    if (e.Channel != kChannelUnused) sw[e.Channel] = e.Width;
  for (const TConvertEntry& e : c.Target)
    if (e.Channel != kChannelUnused) tw[e.Channel] = e.Width;
  const bool greySource = TCommonPixelFormat::LuminanceOf(source) && HasColour(c.Target);
  c.GreyTarget = TCommonPixelFormat::LuminanceOf(target) && HasColour(c.Source);
  // All three colours read the grey value, which is stored under the alpha code.
  if (greySource) c.SourceChannel[1] = c.SourceChannel[2] = c.SourceChannel[3] = kChannelAlpha;
  for (int code = 1; code <= 4; ++code) {
    const int32_t t = std::min(tw[code], 32);
    if (c.GreyTarget && code == kChannelAlpha) continue;  // made from the colour channels
    // A grey source has no real alpha, so its width counts as 0 here and the target alpha takes
    // the opaque fill below.
    const int32_t s = greySource && code == kChannelAlpha ? 0 : std::min(sw[c.SourceChannel[code]], 32);
    if (s == 0 || t == 0) {
      // Opaque means all bits set at the target width: 1 for one bit, 255 for eight. The 64-bit
      // shift keeps a width of 32 valid.
      c.Fill[code] = code == kChannelAlpha && t > 0 ? static_cast<uint32_t>((uint64_t{1} << t) - 1) : 0;
      continue;
    }
    c.TableOffset[code] = TableFor(s, t);
  }
  if (c.GreyTarget) {
    const int32_t t = std::min(tw[kChannelAlpha], 32);
    for (int code = 1; code <= 3; ++code) {
      // For a grey target each colour is scaled to the width of the grey channel first, so that
      // channels of 5 and 6 bits can be averaged on one scale.
      const int32_t s = std::min(sw[code], 32);
      if (s > 0 && t > 0) c.TableOffset[code] = TableFor(s, t);
    }
  }
}

// Offset of the (s, t) scale table, shared by channels of the same pair; -2 - (s * 64 + t) for
// sources too wide for a table (scaled as they come).
int32_t TBitConvertor::TableFor(int32_t s, int32_t t) {
  // The pair is packed so that it can be split again by 64: widths 24 and 8 give -2 - 1544 =
  // -1546. The result stays below -1, which is reserved for the fill.
  if (s > 16) return -2 - (s * 64 + t);
  TBitConvert& c = mConvert;
  // Each table is preceded by its (s, t) pair.
  for (int32_t at = 0; at < c.TableUsed;) {
    const uint32_t ps = c.Tables[static_cast<size_t>(at)], pt = c.Tables[static_cast<size_t>(at) + 1];
    if (ps == static_cast<uint32_t>(s) && pt == static_cast<uint32_t>(t)) return at + 2;
    // A table has one value for each source value, so its length follows from the stored source
    // width and the search can step to the next pair.
    at += 2 + (1 << ps);
  }
  const int32_t size = 1 << s;
  const int32_t at = c.TableUsed;
  while (static_cast<int32_t>(c.Tables.size()) < at + 2 + size) c.Tables.resize(c.Tables.size() * 2);
  c.Tables[static_cast<size_t>(at)] = static_cast<uint32_t>(s);
  c.Tables[static_cast<size_t>(at) + 1] = static_cast<uint32_t>(t);
  // Taken only after the resizing above, which may move the storage.
  uint32_t* table = c.Tables.data() + at + 2;
  // Zero is kept apart because widening sets the new low bits to 1: from 5 to 8 bits, 1 becomes 15
  // and 31 becomes 255, but 0 must stay 0. Narrowing just drops low bits, so 255 to 5 bits is 31.
  table[0] = 0;
  for (int32_t v = 1; v < size; ++v) {
    const uint64_t u = static_cast<uint64_t>(v);
    table[v] = static_cast<uint32_t>(s == t  ? u
                                     : t < s ? u >> (s - t)
                                             : (u << (t - s)) | ((uint64_t{1} << (t - s)) - 1));
  }
  c.TableUsed = at + 2 + size;
  return at + 2;
}

// Each pixel is first taken apart into one value per channel code and then assembled in the target
// layout. White from "R8G8B8" to "B5G6R5" scales to 31, 63 and 31, which are placed at bits 0, 5
// and 11 and give 0xFFFF.
void TBitConvertor::ConvertPixels(void* target, const void* source, int32_t count) {
  const TBitConvert& c = mConvert;
  auto* d = static_cast<uint8_t*>(target);
  auto* s = static_cast<const uint8_t*>(source);
  const int32_t sourceEntries = static_cast<int32_t>(c.Source.size());
  auto scale = [&c](int32_t code, uint32_t v) -> uint32_t {
    const int32_t at = c.TableOffset[code];
    if (at >= 0) return c.Tables[static_cast<size_t>(at) + v];
    const int32_t st = -2 - at, sw = st / 64, tw = st % 64;
    const uint64_t u = v;
    // Besides keeping zero at zero, this returns before any shift for a colour the source lacks:
    // its offset is -1, which does not hold a pair of widths.
    if (v == 0) return 0;
    return static_cast<uint32_t>(sw == tw  ? u
                                 : tw < sw ? u >> (sw - tw)
                                           : (u << (tw - sw)) | ((uint64_t{1} << (tw - sw)) - 1));
  };
  uint32_t value[5];
  std::vector<uint8_t> wide;
  for (int32_t n = 0; n < count; ++n, d += c.TargetBytes, s += c.SourceBytes) {
    // Split the source into channels (the later entry of a code wins).
    std::fill(value, value + 5, 0u);
    int32_t bit = 0;
    for (int32_t i = 0; i < sourceEntries; ++i) {
      const TConvertEntry& e = c.Source[static_cast<size_t>(i)];
      if (e.Channel != kChannelUnused && e.Width > 0) {
        const int32_t w = std::min(e.Width, 32);
        // For a channel wider than 32 bits only the top 32 are read: a 48-bit channel at bit 0 is
        // read from bit 16. This matches the widths capped at 32 when the tables were chosen.
        value[e.Channel] = ReadBits(s, c.SourceBytes, bit + e.Width - w, w);
      }
      bit += e.Width;
    }
    // Build the target from entry 0 upward.
    if (c.TargetBytes <= 8) {
      uint64_t out = 0;
      bit = 0;
      for (const TConvertEntry& e : c.Target) {
        if (e.Channel != kChannelUnused && e.Width > 0 && bit < 64) {
          const int32_t w = std::min(e.Width, 32);
          uint32_t v;
          if (c.GreyTarget && e.Channel == kChannelAlpha) {
            // Summed in 64 bits, because three values of up to 32 bits could overflow a 32-bit
            // sum.
            v = static_cast<uint32_t>((uint64_t{scale(1, value[1])} + scale(2, value[2]) + scale(3, value[3])) / 3);
          } else if (c.TableOffset[e.Channel] != -1) {
            v = scale(e.Channel, value[c.SourceChannel[e.Channel]]);
          } else {
            v = c.Fill[e.Channel];
          }
          // The value goes into the top bits of its entry, the counterpart of how wide channels
          // are read. Unused entries add nothing and stay 0.
          out |= (uint64_t{v} & ((uint64_t{1} << w) - 1)) << (bit + e.Width - w);
        }
        bit += e.Width;
      }
      std::memcpy(d, &out, static_cast<size_t>(c.TargetBytes));  // little-endian host
      continue;
    }
    // Pixels wider than 64 bits: bit by bit.
    std::memset(d, 0, static_cast<size_t>(c.TargetBytes));
    bit = 0;
    for (const TConvertEntry& e : c.Target) {
      if (e.Channel != kChannelUnused && e.Width > 0) {
        const int32_t w = std::min(e.Width, 32);
        uint32_t v;
        if (c.GreyTarget && e.Channel == kChannelAlpha)
          v = static_cast<uint32_t>((uint64_t{scale(1, value[1])} + scale(2, value[2]) + scale(3, value[3])) / 3);
        else if (c.TableOffset[e.Channel] != -1) v = scale(e.Channel, value[c.SourceChannel[e.Channel]]);
        else v = c.Fill[e.Channel];
        // Works like the word case, but bits are only ever set here, so the target has to be
        // cleared beforehand.
        const int32_t base = bit + e.Width - w;
        for (int32_t i = 0; i < w; ++i)
          if ((v >> i) & 1u) d[(base + i) >> 3] |= static_cast<uint8_t>(1u << ((base + i) & 7));
      }
      bit += e.Width;
    }
  }
}

// --- special converters ------------------------------------------------------------------------------

TAYtoRGBConvertor::TAYtoRGBConvertor(TPixelFormat* target)
    : mTargetBytes(target->BytesPerPixel()), mGreen6(false) {
  // A green width of 6 is what tells the 5-6-5 layout from the 5-5-5 one, as both have 2 bytes.
  for (const TConvertEntry& e : TCommonPixelFormat::LayoutOf(target))
    if (e.Channel == kChannelGreen && e.Width == 6) mGreen6 = true;
}

void TAYtoRGBConvertor::ConvertPixels(void* target, const void* source, int32_t count) {
  auto* d = static_cast<uint8_t*>(target);
  auto* s = static_cast<const uint8_t*>(source);
  if (mTargetBytes == 2) {
    // Packed like a colour fill of the 16-bit layouts, red on top; stays within the 2 bytes.
    for (int32_t n = 0; n < count; ++n, d += 2) {
      // Grey 128 gives 16, 32 and 16 in the 5-6-5 layout, packed as 0x8410. In the 5-5-5 layout
      // the top bit stays 0.
      const uint32_t g = s[n];
      const uint32_t v = mGreen6 ? (g >> 3) | ((g >> 2) << 5) | ((g >> 3) << 11)
                                 : (g >> 3) | ((g >> 3) << 5) | ((g >> 3) << 10);
      d[0] = static_cast<uint8_t>(v);
      d[1] = static_cast<uint8_t>(v >> 8);
    }
    return;
  }
  // The grey byte is repeated over at most three bytes; any further target byte is set to 0.
  const int32_t colourBytes = std::min(mTargetBytes, 3);
  for (int32_t n = 0; n < count; ++n, d += mTargetBytes) {
    for (int32_t i = 0; i < colourBytes; ++i) d[i] = s[n];
    for (int32_t i = colourBytes; i < mTargetBytes; ++i) d[i] = 0;
  }
}

// Only appends an opaque byte and keeps the order of the other three, so one class serves both the
// red-first and the blue-first formats.
void TRGBToRGBA::ConvertPixels(void* target, const void* source, int32_t count) {
  auto* d = static_cast<uint8_t*>(target);
  auto* s = static_cast<const uint8_t*>(source);
  if (count <= 0) return;
  // Whole words for all pixels but the last, whose byte 3 would lie past the row.
  for (int32_t n = 0; n < count - 1; ++n, d += 4, s += 3) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    // The fourth byte read belongs to the next source pixel; setting all its bits turns it into
    // the opaque alpha.
    v |= 0xFF000000u;
    std::memcpy(d, &v, 4);
  }
  d[0] = s[0];
  d[1] = s[1];
  d[2] = s[2];
  d[3] = 255;
}

void TRGBAToRGB::ConvertPixels(void* target, const void* source, int32_t count) {
  auto* d = static_cast<uint8_t*>(target);
  auto* s = static_cast<const uint8_t*>(source);
  if (count <= 0) return;
  // Whole words while the next pixel's first byte is still ours to overwrite.
  for (int32_t n = 0; n < count - 1; ++n, d += 3, s += 4) std::memcpy(d, s, 4);
  // The last pixel is copied by single bytes, because a whole word would write one byte past the
  // end of the target row.
  d[0] = s[0];
  d[1] = s[1];
  d[2] = s[2];
}

// Channels are shifted up with zeros in the low bits, so full 5-bit red becomes 248, not the 255
// that the tables of TBitConvertor give.
void TR5G6B5ToBGR8::ConvertPixels(void* target, const void* source, int32_t count) {
  auto* d = static_cast<uint8_t*>(target);
  auto* s = static_cast<const uint8_t*>(source);
  for (int32_t n = 0; n < count; ++n, d += 3, s += 2) {
    const uint32_t v = s[0] | (uint32_t{s[1]} << 8);
    d[0] = static_cast<uint8_t>((v & 31) << 3);
    d[1] = static_cast<uint8_t>(((v >> 5) & 63) << 2);
    d[2] = static_cast<uint8_t>((v >> 11) << 3);
  }
}

// Differs from the 5-6-5 case in that red needs a mask too, since the unused top bit lies above
// it.
void TX1R5G5B5ToBGR8::ConvertPixels(void* target, const void* source, int32_t count) {
  auto* d = static_cast<uint8_t*>(target);
  auto* s = static_cast<const uint8_t*>(source);
  for (int32_t n = 0; n < count; ++n, d += 3, s += 2) {
    const uint32_t v = s[0] | (uint32_t{s[1]} << 8);
    d[0] = static_cast<uint8_t>((v & 31) << 3);
    d[1] = static_cast<uint8_t>(((v >> 5) & 31) << 3);
    d[2] = static_cast<uint8_t>(((v >> 10) & 31) << 3);
  }
}

void TBGRAToPremulBGRA::ConvertPixels(void* target, const void* source, int32_t count) {
  auto* d = static_cast<uint8_t*>(target);
  auto* s = static_cast<const uint8_t*>(source);
  for (int32_t n = 0; n < count; ++n, d += 4, s += 4) {
    const uint32_t a = s[3];
    if (a == 0) {
      std::memset(d, 0, 4);
    } else if (a == 255) {
      // Full alpha is copied because the shift by 8 below divides by 256: 255 * 255 >> 8 would
      // give 254 and darken opaque pixels. With alpha 128, a colour of 255 becomes 127.
      std::memmove(d, s, 4);
    } else {
      d[0] = static_cast<uint8_t>(s[0] * a >> 8);
      d[1] = static_cast<uint8_t>(s[1] * a >> 8);
      d[2] = static_cast<uint8_t>(s[2] * a >> 8);
      d[3] = static_cast<uint8_t>(a);
    }
  }
}

// --- registry ----------------------------------------------------------------------------------------

std::string ConverterKey(TPixelFormat* target, TPixelFormat* source) {
  // The source stands first in the key although it is the second argument.
  return source->Name() + "->" + target->Name();
}

// Takes over the caller's reference to the converter. An earlier entry for the pair is released
// after the slot is changed, and registering the same object again leaves it alone.
void RegisterPixelConverter(TPixelFormat* target, TPixelFormat* source, TPixelConverter* converter) {
  SLM_ASSERT(target && source && converter, "Assertion failure");
  TRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  TRefObject*& slot = r.Entries[ConverterKey(target, source)];
  TRefObject* previous = slot;
  slot = converter;
  if (previous && previous != converter) previous->Free();
}

TPixelFormat* SysPixelFormatCreator(const std::string& name) {
  InitSysPixelFormat();
  TRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  // The slot is created empty on first use and filled below. The returned pointer gets no
  // reference of its own; the registry keeps the one it holds.
  TRefObject*& slot = r.Entries[name];
  if (!slot) slot = New<TCommonPixelFormat>(name);
  return static_cast<TPixelFormat*>(slot);
}

TPixelConverter* SysConverterLookup(TPixelFormat* target, TPixelFormat* source) {
  SLM_ASSERT(target && source, "Assertion failure");
  InitSysPixelFormat();
  TRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  TRefObject*& slot = r.Entries[ConverterKey(target, source)];
  if (!slot) {
    // Only the very same format object counts as a plain copy. Two names with equal layouts still
    // go through a generic converter, and a converter built here is kept under its key.
    if (target == source) slot = New<TDirectConvertor>(target->BytesPerPixel());
    else if (target->BitPacked() || source->BitPacked()) slot = New<TBitConvertor>(target, source);
    else slot = New<TByteConvertor>(target, source);
  }
  return static_cast<TPixelConverter*>(slot);
}

void InitSysPixelFormat() {
  TRegistry& r = Registry();
  if (r.Ready.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  // Checked again under the lock, since another thread may have finished in the meantime.
  // Initialising lets nested calls from this thread return at once instead of starting over, while
  // other threads wait for the lock.
  if (r.Ready.load(std::memory_order_relaxed) || r.Initialising) return;
  r.Initialising = true;
  // The hooks used from here on may call back into this function, so the flag has to be set before
  // this line.
  RegisterStandardFormats();
  auto reg = [](const char* source, const char* target, TPixelConverter* converter) {
    RegisterPixelConverter(PixelFormatByName(target), PixelFormatByName(source), converter);
  };
  // Gives "A8" the same treatment as "Y8". Without these entries the generic converters would find
  // no colour in "A8" and fill the colours with 0.
  for (const char* grey : {"A8", "Y8"})
    for (const char* target : {"B8G8R8", "R8G8B8", "B5G6R5", "B5G5R5X1"})
      reg(grey, target, New<TAYtoRGBConvertor>(PixelFormatByName(target)));
  // Every pair gets its own object, because each registry entry releases the one it holds.
  reg("B8G8R8", "A8B8G8R8", New<TRGBToRGBA>());
  reg("R8G8B8", "A8R8G8B8", New<TRGBToRGBA>());
  reg("A8B8G8R8", "B8G8R8", New<TRGBAToRGB>());
  reg("A8R8G8B8", "R8G8B8", New<TRGBAToRGB>());
  reg("R5G6B5", "R8G8B8", New<TR5G6B5ToBGR8>());
  reg("X1R5G5B5", "R8G8B8", New<TX1R5G5B5ToBGR8>());
  // The lower-case names are the premultiplied formats. An opaque pixel is the same in both forms,
  // so appending 255 is enough here.
  reg("R8G8B8", "A8r8g8b8", New<TRGBToRGBA>());
  reg("B8G8R8", "A8b8g8r8", New<TRGBToRGBA>());
  // Needed because the layouts are equal: the generic converter would copy the bytes without
  // multiplying by alpha.
  reg("A8R8G8B8", "A8r8g8b8", New<TBGRAToPremulBGRA>());
  reg("A8B8G8R8", "A8b8g8r8", New<TBGRAToPremulBGRA>());
  r.Initialising = false;
  // The release store pairs with the acquire load at the top, so a thread that skips the lock sees
  // the completed registry.
  r.Ready.store(true, std::memory_order_release);
}

namespace {
// Module initialisation; code running earlier gets the same through the hooks.
[[maybe_unused]] const bool kInitialised = (InitSysPixelFormat(), true);
}  // namespace

}  // namespace slm
