/*
 * Builds three complete ICC display profiles in memory from chromaticities and a transfer curve.
 * MatrixProfile drives the work: ColorantsD50 turns the primaries into colorants for the D50
 * connection space, and a TIccWriter collects tags and data blocks, which Build lays out once they
 * have all been added. Each public function does this on its first call and keeps the bytes in a
 * function-local static. Numbers are written byte by byte, high byte first, whatever the machine's
 * byte order.
 */
#include "imaging/colour/kvColorProfileRes.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace slm {

namespace {

// The profiles are matrix/TRC display profiles written here from their defining values (primaries,
// white point and transfer curve), so that no binary blob has to be trusted: the colorants are the
// primaries adapted to the D50 connection space with the Bradford transform, as ICC version 2
// profiles store them.

using TVec3 = std::array<double, 3>;
using TMat3 = std::array<TVec3, 3>;

struct TChromaticity {
  double x, y;
};

// Scales the colour to a luminance Y of 1, so y must not be zero. For kD65, X = 0.3127 / 0.3290 =
// 0.9505 and Z = 0.3583 / 0.3290 = 1.0891.
TVec3 XYZOf(TChromaticity c) { return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y}; }

TVec3 Mul(const TMat3& m, const TVec3& v) {
  TVec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

TMat3 Mul(const TMat3& a, const TMat3& b) {
  TMat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

// Cofactors divided by the determinant. The matrix must not be singular, which for primaries means
// that the three do not lie on one line.
TMat3 Inverse(const TMat3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  TMat3 r{};
  r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return r;
}

constexpr TVec3 kD50 = {0.9642, 1.0, 0.8249};
constexpr TChromaticity kD65 = {0.3127, 0.3290};

// Columns: the red, green and blue colorants relative to D50.
TMat3 ColorantsD50(TChromaticity r, TChromaticity g, TChromaticity b, TChromaticity white) {
  const TVec3 pr = XYZOf(r), pg = XYZOf(g), pb = XYZOf(b);
  const TMat3 p = {{{pr[0], pg[0], pb[0]}, {pr[1], pg[1], pb[1]}, {pr[2], pg[2], pb[2]}}};
  const TVec3 w = XYZOf(white);
  // The factors that make full red, green and blue add up to the white point. They fix the
  // relative brightness of the primaries, which chromaticities alone leave open.
  const TVec3 s = Mul(Inverse(p), w);
  TMat3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = p[i][j] * s[j];
  const TMat3 bradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
  const TVec3 cs = Mul(bradford, w), cd = Mul(bradford, kD50);
  TMat3 scale{};
  // Each Bradford cone response is scaled by the ratio of the two whites, so the source white
  // lands on kD50 and the three colorants add up to it.
  for (int i = 0; i < 3; ++i) scale[i][i] = cd[i] / cs[i];
  return Mul(Mul(Mul(Inverse(bradford), scale), bradford), m);
}

class TIccWriter {
 public:
  void AddUInt32(std::vector<uint8_t>& v, uint32_t x) {
    for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<uint8_t>(x >> shift));
  }
  void AddUInt16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
  }
  // Copies four characters without looking for a terminator, so shorter names need their padding
  // space, as in "XYZ ".
  void AddSig(std::vector<uint8_t>& v, const char* sig) { v.insert(v.end(), sig, sig + 4); }
  // Signed 16.16 fixed point: 0.9642 becomes 63190, or 0x0000F6D6. The step through int32_t keeps
  // the sign bits of negative values, so -0.5 becomes 0xFFFF8000.
  void AddS15Fixed16(std::vector<uint8_t>& v, double x) {
    AddUInt32(v, static_cast<uint32_t>(static_cast<int32_t>(std::lround(x * 65536.0))));
  }

  // Tags naming the same data share it.
  void AddTag(const char* sig, int32_t data) { mTags.push_back({sig, data}); }
  // The returned index is what AddTag takes to link a tag to the block. Blocks are written in the
  // order they were added here, whatever the order of the tags.
  int32_t AddData(std::vector<uint8_t> bytes) {
    mData.push_back(std::move(bytes));
    return static_cast<int32_t>(mData.size()) - 1;
  }

  int32_t TextDescription(const std::string& text) {
    std::vector<uint8_t> v;
    AddSig(v, "desc");
    AddUInt32(v, 0);
    AddUInt32(v, static_cast<uint32_t>(text.size() + 1));
    v.insert(v.end(), text.begin(), text.end());
    v.push_back(0);
    AddUInt32(v, 0);                 // Unicode language
    AddUInt32(v, 0);                 // Unicode count
    AddUInt16(v, 0);                 // ScriptCode code
    v.push_back(0);                  // ScriptCode count
    v.insert(v.end(), 67, uint8_t(0));  // ScriptCode text
    return AddData(std::move(v));
  }
  int32_t Text(const std::string& text) {
    std::vector<uint8_t> v;
    AddSig(v, "text");
    AddUInt32(v, 0);
    v.insert(v.end(), text.begin(), text.end());
    v.push_back(0);
    return AddData(std::move(v));
  }
  int32_t XYZ(double x, double y, double z) {
    std::vector<uint8_t> v;
    AddSig(v, "XYZ ");
    AddUInt32(v, 0);
    AddS15Fixed16(v, x);
    AddS15Fixed16(v, y);
    AddS15Fixed16(v, z);
    return AddData(std::move(v));
  }
  int32_t Curve(const std::vector<uint16_t>& entries) {
    std::vector<uint8_t> v;
    AddSig(v, "curv");
    AddUInt32(v, 0);
    AddUInt32(v, static_cast<uint32_t>(entries.size()));
    for (uint16_t e : entries) AddUInt16(v, e);
    return AddData(std::move(v));
  }

  TByteString Build(uint32_t version) {
    std::vector<uint8_t> out(128, 0);
    AddUInt32(out, static_cast<uint32_t>(mTags.size()));
    std::vector<uint32_t> offsets(mData.size());
    uint32_t at = static_cast<uint32_t>(out.size() + 12 * mTags.size());
    for (size_t i = 0; i < mData.size(); ++i) {
      offsets[i] = at;
      at += (static_cast<uint32_t>(mData[i].size()) + 3) & ~3u;
    }
    for (const TTag& t : mTags) {
      AddSig(out, t.Sig);
      AddUInt32(out, offsets[static_cast<size_t>(t.Data)]);
      AddUInt32(out, static_cast<uint32_t>(mData[static_cast<size_t>(t.Data)].size()));
    }
    for (const std::vector<uint8_t>& d : mData) {
      out.insert(out.end(), d.begin(), d.end());
      while (out.size() % 4 != 0) out.push_back(0);
    }
    std::vector<uint8_t> header;
    // The total size is known only now, so the header is copied last into the 128 zero bytes kept
    // free at the front. These fields fill the first 40 bytes.
    AddUInt32(header, static_cast<uint32_t>(out.size()));
    AddUInt32(header, 0);  // preferred CMM
    AddUInt32(header, version);
    AddSig(header, "mntr");
    AddSig(header, "RGB ");
    AddSig(header, "XYZ ");
    for (uint16_t d : {2000, 1, 1, 0, 0, 0}) AddUInt16(header, d);
    AddSig(header, "acsp");
    std::memcpy(out.data(), header.data(), header.size());
    // Rendering intent 0 at 64; the D50 illuminant at 68, in the encoding every ICC profile uses.
    std::vector<uint8_t> illuminant;
    AddUInt32(illuminant, 0x0000F6D6);
    AddUInt32(illuminant, 0x00010000);
    AddUInt32(illuminant, 0x0000D32D);
    std::memcpy(out.data() + 68, illuminant.data(), illuminant.size());
    return BufferToByteString(out.data(), 0, static_cast<int32_t>(out.size()));
  }

 private:
  struct TTag {
    // Only the pointer is kept, so the text must live until Build has run; string literals do.
    const char* Sig;
    int32_t Data;
  };
  std::vector<TTag> mTags;
  std::vector<std::vector<uint8_t>> mData;
};

// The description comes first, so that it lies within the first 512 bytes where the sRGB profile
// is recognised by its text.
TByteString MatrixProfile(uint32_t version, const std::string& description, TChromaticity r, TChromaticity g,
                          TChromaticity b, const std::vector<uint16_t>& curve) {
  TIccWriter w;
  // Nine tags put the first block at 128 + 4 + 9 x 12 = 240. Its text starts 12 bytes later, at
  // 252, and the 17 characters of the sRGB name end at 269.
  w.AddTag("desc", w.TextDescription(description));
  w.AddTag("cprt", w.Text("No copyright, use freely"));
  const TVec3 white = XYZOf(kD65);
  w.AddTag("wtpt", w.XYZ(white[0], white[1], white[2]));
  const TMat3 c = ColorantsD50(r, g, b, kD65);
  w.AddTag("rXYZ", w.XYZ(c[0][0], c[1][0], c[2][0]));
  w.AddTag("gXYZ", w.XYZ(c[0][1], c[1][1], c[2][1]));
  w.AddTag("bXYZ", w.XYZ(c[0][2], c[1][2], c[2][2]));
  const int32_t trc = w.Curve(curve);
  w.AddTag("rTRC", trc);
  w.AddTag("gTRC", trc);
  w.AddTag("bTRC", trc);
  return w.Build(version);
}

// Samples the curve from device value to linear light at 1024 points. Entry 41 stands for 0.0401,
// still in the straight part, and gives 0.0401 / 12.92 x 65535 = 203; the last entry is 65535.
std::vector<uint16_t> SRGBCurve() {
  std::vector<uint16_t> curve(1024);
  for (size_t i = 0; i < curve.size(); ++i) {
    const double v = static_cast<double>(i) / 1023.0;
    const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    curve[i] = static_cast<uint16_t>(std::lround(linear * 65535.0));
  }
  return curve;
}

// A single entry is a gamma in unsigned 8.8 fixed point.
std::vector<uint16_t> GammaCurve(uint16_t gamma8Fixed8) { return {gamma8Fixed8}; }

}  // namespace

// The description must keep the exact text CreateColorProfile searches for, or these bytes would
// no longer be recognised as sRGB.
const TByteString& ProfileDataSRGB() {
  static const TByteString data = MatrixProfile(0x02100000, "sRGB IEC61966-2.1", {0.64, 0.33}, {0.30, 0.60},
                                                {0.15, 0.06}, SRGBCurve());
  return data;
}

const TByteString& ProfileDataAdobeRGB() {
  // Gamma 563/256.
  static const TByteString data = MatrixProfile(0x02100000, "Compatible with Adobe RGB (1998)", {0.64, 0.33},
                                                {0.21, 0.71}, {0.15, 0.06}, GammaCurve(0x0233));
  return data;
}

// A grey of 0.5 in sRGB is 0.214 in linear light, which gamma 1.5 encodes as about 0.36, so
// neutral colours change too.
const TByteString& ProfileDataVozadIRE() {
  // Narrower, shifted primaries and gamma 1.5: every saturated and mid-tone colour moves.
  static const TByteString data = MatrixProfile(0x02400000, "VozadIRE", {0.60, 0.36}, {0.26, 0.64},
                                                {0.17, 0.10}, GammaCurve(0x0180));
  return data;
}

}  // namespace slm
