/*
 * Converts packed colours to and from text and other layouts, blends them, and compares and copies
 * font parameters. A TArgbColor holds alpha in its top byte, then red, green and blue, while a
 * TColorRef has red in the lowest byte, so going from one to the other swaps red and blue.
 * TextToColorDef splits its text into fields and reads them through ReadNumber, accepting the
 * forms that ColorToText writes. The functions share no state and change only what the caller
 * passes by pointer or reference.
 */
#include "imaging/pixels/kvColorTypes.h"

#include <vector>

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr uint32_t Channel(TArgbColor c, int shift) { return (c >> shift) & 255u; }

// Decimal, or hexadecimal after a leading "#"; false when the field is empty or not a number.
bool ReadNumber(const TByteString& field, int32_t& value, bool hexAllowed) {
  if (field.IsEmpty()) return false;
  if (hexAllowed && field.GetByte(0) == '#') {
    value = field.HexToIntDef(0, 1);
    return true;  // a lone "#" reads as 0
  }
  // The fallback passed to ToInt64Def lies just below the int32 range, so it can't be mistaken for
  // an accepted number.
  constexpr int32_t kBad = INT32_MIN;
  const int64_t v = field.ToInt64Def(int64_t{kBad} - 1);
  if (v == int64_t{kBad} - 1 || v < INT32_MIN || v > UINT32_MAX) return false;
  // Values from 2147483648 to 4294967295 are accepted and wrap to negative; a caller gets the bits
  // back by casting to uint32_t.
  value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

// "#" and at least one hexadecimal digit, nothing else: an alpha that is a number.
bool IsHexNumber(const TByteString& field) {
  // Needed because ReadNumber reports success for anything that starts with "#": a malformed alpha
  // could then read as 0 and make the colour transparent.
  const int32_t n = field.Length();
  if (n < 2 || field.GetByte(0) != '#') return false;
  for (int32_t i = 1; i < n; ++i) {
    const uint8_t c = field.GetByte(i);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::vector<TByteString> SplitCommas(const TByteString& text) {
  std::vector<TByteString> fields;
  const int32_t n = text.Length();
  if (n == 0) return fields;
  const uint8_t* p = text.Data();
  int32_t start = 0;
  for (int32_t i = 0; i <= n; ++i) {
    // The extra pass at i == n stores the last field. Empty fields are kept, so "1,,2" gives three
    // and "1," gives two, and the number of fields decides how TextToColorDef reads the text.
    if (i == n || p[i] == ',') {
      fields.push_back(BufferToByteString(p, start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

}  // namespace

TByteString ColorToText(TArgbColor colour, int32_t kind, bool withAlpha) {
  TByteStringBuilder b;
  b.Init(24);
  // For 0xFF102030, kind 0 gives "3153936" (red in the low byte), kind 1 "#102030" and kind 2
  // "16,32,48".
  switch (kind) {
    case 0:
      b.AddInt64(-1, Color32ToColorRef(colour));
      break;
    case 1:
      b.AddByte('#');
      b.AddHex(-1, colour & 0xFFFFFFu, 6);
      break;
    case 2:
      b.AddInt(-1, RedOf(colour));
      b.AddByte(',');
      b.AddInt(-1, GreenOf(colour));
      b.AddByte(',');
      b.AddInt(-1, BlueOf(colour));
      break;
    default:
      SLM_FAIL("Assertion failure");
  }
  // An opaque colour gets no alpha field, which reads back as 255; alpha 128 appends ",128".
  if (withAlpha && AlphaOf(colour) < 255) {
    b.AddByte(',');
    b.AddInt(-1, AlphaOf(colour));
  }
  return b.ToByteString();
}

TArgbColor TextToColorDef(const TByteString& text, TArgbColor def) {
  const std::vector<TByteString> fields = SplitCommas(text);
  const size_t n = fields.size();
  // One colour field with an optional alpha: "#FF0000,128" gives 0x80FF0000, and the decimal "255"
  // gives opaque red, since a plain number has red in its low byte. A colour that can't be read
  // becomes black, not def.
  if (n == 1 || n == 2) {
    int32_t v = 0;
    uint32_t rgb = 0;
    if (!fields[0].IsEmpty() && fields[0].GetByte(0) == '#') {
      ReadNumber(fields[0], v, true);
      rgb = static_cast<uint32_t>(v) & 0xFFFFFFu;
    } else if (ReadNumber(fields[0], v, false)) {
      rgb = SwapRedBlue(static_cast<uint32_t>(v));
    }
    uint32_t alpha = 255;
    // An alpha that is no number (also "#" with no hexadecimal digits) leaves the colour opaque.
    const bool hex = !fields[1 % n].IsEmpty() && fields[1 % n].GetByte(0) == '#';
    if (n == 2 && (!hex || IsHexNumber(fields[1])) && ReadNumber(fields[1], v, true)) alpha = v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v);
    return (alpha << 24) | rgb;
  }
  if (n == 3 || n == 4) {
    // Starting values for fields that are absent or unreadable: black and opaque. Numbers here are
    // cut to their low byte, so 256 becomes 0, whereas the alpha of the two-field form is limited
    // to 0 to 255.
    uint32_t c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < n; ++i) {
      int32_t v;
      if (ReadNumber(fields[i], v, false)) c[i] = static_cast<uint32_t>(v) & 255u;
    }
    return RGBAToColor32(static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2]),
                         static_cast<uint8_t>(c[3]));
  }
  // Reached only for empty text or more than four fields.
  return def;
}

TArgbColor TextToColorDef(const std::string& text, TArgbColor def) {
  return TextToColorDef(BufferToByteString(text.data(), 0, static_cast<int32_t>(text.size())), def);
}

TArgbColor TextToColor(const std::u16string& text) { return TextToColorDef(WideToByteString(text), clNoColor); }

TArgbColor TextToColorB(const TByteString& text) { return TextToColorDef(text, clNoColor); }

TRgbColor MakeRGB24(uint8_t red, uint8_t green, uint8_t blue) {
  TRgbColor c;
  c.B = blue;
  c.G = green;
  c.R = red;
  return c;
}

TArgbColor RGBAToColor32(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  // Widened before shifting, because a byte promoted to int could overflow when shifted by 24.
  return (uint32_t{alpha} << 24) | (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
}

TArgbColor RGB24ToColor32(uint8_t alpha, TRgbColor colour) { return RGBAToColor32(colour.R, colour.G, colour.B, alpha); }

TRgbColor Color32ToRGB24(TArgbColor colour) { return MakeRGB24(RedOf(colour), GreenOf(colour), BlueOf(colour)); }

TArgbColor Color32RGB(TArgbColor colour) { return colour & 0xFFFFFFu; }

TArgbColor SetColor32Alpha(TArgbColor colour, int32_t alpha) {
  // Out-of-range values are limited instead of wrapping into other bits.
  const uint32_t a = alpha < 0 ? 0u : alpha > 254 ? 255u : static_cast<uint32_t>(alpha);
  return (colour & 0xFFFFFFu) | (a << 24);
}

// Clears the top byte, so callers that need alpha must add it afterwards. Applied twice, it
// restores the low 24 bits: 0x112233 becomes 0x332211 and back.
uint32_t SwapRedBlue(uint32_t value) { return ((value & 255u) << 16) | (value & 0xFF00u) | ((value >> 16) & 255u); }

TColorRef Color32ToColorRef(TArgbColor colour) { return SwapRedBlue(colour); }

TRgbColor ColorRefToRGB24(TColorRef colour) {
  // The casts keep the low byte of each shifted value, so the top byte of colour is ignored.
  return MakeRGB24(static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour >> 16));
}

TArgbColor ColorRefToColor32(TColorRef colour, uint8_t alpha) { return SwapRedBlue(colour) | (uint32_t{alpha} << 24); }

TArgbColor PremultiplyColor32(TArgbColor colour) {
  const uint32_t a = AlphaOf(colour);
  // Opaque colours need no scaling, and alpha 0 gives clNoColor whatever the colour bytes held.
  // Otherwise each channel is scaled and truncated: 200 at alpha 128 becomes 200 * 128 / 255 =
  // 100.
  if (a == 255) return colour;
  if (a == 0) return clNoColor;
  return (a << 24) | ((Channel(colour, 16) * a / 255) << 16) | ((Channel(colour, 8) * a / 255) << 8) |
         (Channel(colour, 0) * a / 255);
}

// Alpha is left alone, and a second call restores the colour.
TArgbColor InvertColor32(TArgbColor colour) { return colour ^ 0xFFFFFFu; }

TRgbColor InvertRGB24(TArgbColor colour) { return Color32ToRGB24(InvertColor32(colour)); }

TArgbColor AverageColor32(TArgbColor a, TArgbColor b) {
  uint32_t r = 0;
  // Averages each channel apart, alpha included, so no carry reaches its neighbour; halves round
  // down, and 255 with 0 gives 127.
  for (int shift = 0; shift < 32; shift += 8) r |= ((Channel(a, shift) + Channel(b, shift)) >> 1) << shift;
  return r;
}

TArgbColor LerpColor32(TArgbColor a, TArgbColor b, int32_t weight) {
  uint32_t r = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t ca = static_cast<int32_t>(Channel(a, shift));
    const int32_t cb = static_cast<int32_t>(Channel(b, shift));
    // Weight 0 gives a and 256 gives b; 255 still falls short, as 0 to 255 then yields 254. The
    // division truncates toward zero, so 10 to 7 at weight 128 gives 9. Weights outside 0 to 256
    // can wrap in the mask below.
    const int32_t v = ca + (cb - ca) * weight / 256;
    r |= (static_cast<uint32_t>(v) & 255u) << shift;
  }
  return r;
}

TRgbColor BlendRGB24(int32_t weight, TRgbColor first, TRgbColor second) {
  auto mix = [weight](uint8_t f, uint8_t s) {
    // Weight 256, not 255, yields the second colour in full.
    return static_cast<uint8_t>(f + (int32_t{s} - int32_t{f}) * weight / 256);
  };
  return MakeRGB24(mix(first.R, second.R), mix(first.G, second.G), mix(first.B, second.B));
}

void BlendColor32Over(TArgbColor* pixel, TArgbColor colour) {
  const int32_t a = AlphaOf(colour);
  if (a == 0) return;
  const TArgbColor p = *pixel;
  const int32_t b = AlphaOf(p);
  // An opaque source hides the pixel, and a fully transparent pixel has nothing to contribute, so
  // both cases store the source with its own alpha.
  if (a == 255 || b == 0) {
    *pixel = colour;
    return;
  }
  uint32_t result = 0;
  if (b == 255) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int32_t d = static_cast<int32_t>(Channel(p, shift));
      const int32_t s = static_cast<int32_t>(Channel(colour, shift));
      // The shift rounds negative steps down: d = 200, s = 100 and a = 128 give 200 - 50 = 150.
      result |= (static_cast<uint32_t>(d + ((a * (s - d)) >> 8)) & 255u) << shift;
    }
    *pixel = result | 0xFF000000u;
    return;
  }
  // The combined alpha, at least 1 here because a and b are both above 0, so the division below is
  // valid. Alphas of 128 and 128 give 256 - 64 = 192.
  const int32_t f = a + b - ((a * b) >> 8);
  // A 16.16 reciprocal of f, which turns the alpha-weighted sum back into a plain channel value.
  // With both alphas 128, g is 341, and d = 200 with s = 100 gives 341 * 25600 >> 16 = 133.
  const int32_t g = 65536 / f;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t d = static_cast<int32_t>(Channel(p, shift));
    const int32_t s = static_cast<int32_t>(Channel(colour, shift));
    const int32_t v = (g * (b * d + a * (s - b * d / 256))) >> 16;
    result |= static_cast<uint32_t>(v > 255 ? 255 : v) << shift;
  }
  *pixel = result | (static_cast<uint32_t>(f >= 256 ? 255 : f) << 24);
}

bool SameRGB(TArgbColor a, TArgbColor b) { return ((a ^ b) & 0xFFFFFFu) == 0; }

bool SameColor32(TArgbColor a, TArgbColor b, bool transparentEqual) {
  // With transparentEqual, two colours of alpha 0 match even if their hidden colour bytes differ.
  return a == b || (transparentEqual && AlphaOf(a) == 0 && AlphaOf(b) == 0);
}

TFontParams MakeFontParams(const std::u16string& name, uint8_t style, bool transparent, float size,
                           TRgbColor textColor, TRgbColor backColor) {
  TFontParams p;
  p.Name = name;
  p.Size = size;
  p.Style = style;
  p.TextColor = textColor;
  p.BackColor = backColor;
  p.BackMode = transparent ? kFontBackTransparent : kFontBackOpaque;
  return p;
}

TFontParams MakeFontColors(TRgbColor textColor, TRgbColor backColor) {
  // Name, Size and Style keep their defaults, so only the colour part of the result carries
  // information.
  TFontParams p;
  p.TextColor = textColor;
  p.BackColor = backColor;
  p.BackMode = kFontBackOpaque;
  return p;
}

bool AssignFontParams(TFontParams& target, const TFontParams& source, uint32_t parts) {
  // Becomes true only if a selected part really differed, so the caller can skip work when nothing
  // changed.
  bool changed = false;
  if ((parts & kFontPartName) && target.Name != source.Name) {
    target.Name = source.Name;
    changed = true;
  }
  if ((parts & kFontPartSize) && target.Size != source.Size) {
    target.Size = source.Size;
    changed = true;
  }
  if ((parts & kFontPartStyle) && target.Style != source.Style) {
    target.Style = source.Style;
    changed = true;
  }
  if (parts & kFontPartColors) {
    // Both colours and the mode are copied as one group. BackColor is compared even under
    // kFontBackIgnored, so this can report a change where SameFontColors sees none.
    if (!(target.TextColor == source.TextColor) || !(target.BackColor == source.BackColor) ||
        target.BackMode != source.BackMode) {
      target.TextColor = source.TextColor;
      target.BackColor = source.BackColor;
      target.BackMode = source.BackMode;
      changed = true;
    }
  }
  return changed;
}

bool SameFontFace(const TFontParams& a, const TFontParams& b) {
  return a.Name == b.Name && a.Size == b.Size && a.Style == b.Style;
}

bool SameFontColors(const TFontParams& a, const TFontParams& b) {
  // BackColor is left out only for kFontBackIgnored; under kFontBackTransparent it still counts.
  return a.BackMode == b.BackMode && a.TextColor == b.TextColor &&
         (a.BackMode == kFontBackIgnored || a.BackColor == b.BackColor);
}

bool SameFontParams(const TFontParams& a, const TFontParams& b) { return SameFontFace(a, b) && SameFontColors(a, b); }

bool IsFontTransparent(const TFontParams& params) { return params.BackMode != kFontBackOpaque; }

void SetFontParamsTransparent(TFontParams& params, bool transparent) {
  // Switching on keeps whichever transparent mode is already set; from opaque it selects
  // kFontBackIgnored, while MakeFontParams uses kFontBackTransparent.
  if (!transparent) params.BackMode = kFontBackOpaque;
  else if (params.BackMode != kFontBackTransparent && params.BackMode != kFontBackIgnored)
    params.BackMode = kFontBackIgnored;
}

}  // namespace slm
