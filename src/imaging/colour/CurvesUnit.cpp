/*
 * Keeps the control points of a tone curve and turns them into a table with one output per input
 * level. Points arrive from a preset, a stream or an INI section; a curve that is read ends in
 * BuildTable, a failed read in Reset, so the table follows the points. Presets take the same road
 * as stored curves: their definitions are serialised once, and LoadPreset parses the bytes through
 * LoadFromStream. Editing points directly does not refresh the table, so BuildTable must be called
 * afterwards.
 */
#include "imaging/colour/CurvesUnit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "foundation/core/kvLists.h"
#include "foundation/streams/kvStream.h"

namespace slm {

namespace {

struct TPresetDef {
  const char* Name;
  std::vector<std::pair<int, int>> Points;
};

const std::array<TPresetDef, kCurvePresetCount>& PresetDefs() {
  static const std::array<TPresetDef, kCurvePresetCount> defs = {{
      {"Linear", {{0, 0}, {255, 255}}},
      {"Cone", {{0, 0}, {128, 255}, {255, 0}}},
      {"Cone - Inverted", {{0, 255}, {128, 0}, {255, 255}}},
      {"Cove - Deep", {{1, 63}, {148, 110}, {192, 255}}},
      {"Cove - Shallow", {{0, 127}, {83, 174}, {128, 255}}},
      {"Gaussian", {{0, 0}, {63, 11}, {113, 63}, {146, 194}, {191, 241}, {255, 255}}},
      {"Half Round", {{0, 0}, {27, 84}, {81, 178}, {173, 236}, {255, 255}}},
      {"Ring", {{0, 0}, {86, 255}, {172, 0}, {255, 255}}},
      {"Ring - Double", {{0, 0}, {48, 255}, {105, 0}, {158, 253}, {214, 1}, {255, 255}}},
      {"Tooth", {{0, 0}, {64, 127}, {128, 1}, {193, 127}, {255, 0}}},
  }};
  return defs;
}

// High byte first, to match ReadWordBE on the reading side: 255 becomes 00 FF.
void PutWordBE(std::string& out, int value) {
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

// The longest name the stream form accepts.
constexpr uint32_t kMaxCurveNameLength = 999999;

// Both words are consumed before the check, so an invalid point still leaves the stream at the
// start of the next one.
bool ReadPoint(TStream* stream, int32_t& x, int32_t& y) {
  x = stream->ReadWordBE();
  y = stream->ReadWordBE();
  return IsValidCurvePoint(x, y);
}

}  // namespace

const std::string& CurvePresetBytes(int32_t index) {
  // Built once, on first use; C++ makes the initialisation of a local static thread-safe. "Linear"
  // takes 20 bytes: 4 for the length, 6 for the name, 2 for the count and 4 for each of its two
  // points.
  static const std::array<std::string, kCurvePresetCount> bytes = [] {
    std::array<std::string, kCurvePresetCount> all;
    for (int32_t i = 0; i < kCurvePresetCount; ++i) {
      const TPresetDef& def = PresetDefs()[static_cast<size_t>(i)];
      std::string& out = all[static_cast<size_t>(i)];
      const std::string name = def.Name;
      const uint32_t length = static_cast<uint32_t>(name.size());
      for (int k = 0; k < 4; ++k) out += static_cast<char>((length >> (8 * k)) & 0xFF);
      out += name;
      PutWordBE(out, static_cast<int>(def.Points.size()));
      for (const auto& [x, y] : def.Points) {
        PutWordBE(out, x);
        PutWordBE(out, y);
      }
    }
    return all;
  }();
  // The result is a reference, so an index out of range needs an empty string that outlives the
  // call.
  static const std::string none;
  return index >= 0 && index < kCurvePresetCount ? bytes[static_cast<size_t>(index)] : none;
}

// The list must exist before Reset runs, because Reset empties it through ClearPoints.
TCurvesData::TCurvesData() : mPoints(New<TList>()) { Reset(); }

TCurvesData::~TCurvesData() {
  ClearPoints();
  mPoints->Free();
}

int32_t TCurvesData::PointCount() const { return mPoints->Count(); }

TCurvePoint* TCurvesData::Point(int32_t index) const { return static_cast<TCurvePoint*>(mPoints->GetItem(index)); }

// Stores the values unchecked. BuildTable uses X as an index into Table, so both coordinates must
// already lie in 0..255.
void TCurvesData::AddPoint(int32_t x, int32_t y) { mPoints->Add(new TCurvePoint(x, y)); }

// The list holds plain pointers, so the points are deleted here before Clear drops them. Pointers
// obtained from Point are invalid afterwards.
void TCurvesData::ClearPoints() {
  for (int32_t i = 0; i < mPoints->Count(); ++i) delete static_cast<TCurvePoint*>(mPoints->GetItem(i));
  mPoints->Clear();
}

// Name and PresetIndex stay as they are; a caller that needs them changed sets them itself.
void TCurvesData::Reset() {
  FirstPoint = TCurveEnd{0, 0};
  LastPoint = TCurveEnd{255, 255};
  ClearPoints();
  for (int i = 0; i < 256; ++i) Table[i] = static_cast<uint8_t>(i);
}

void TCurvesData::LoadPreset(int32_t index) {
  if (index < 0 || index >= kCurvePresetCount) {
    PresetIndex = -1;
    Name.clear();
    return;
  }
  TStringStream* stream = New<TStringStream>(CurvePresetBytes(index));
  try {
    const uint32_t length = stream->ReadCardinal();
    std::string name;
    // A length beyond the limit or beyond the bytes left gives an empty name, and nothing of that
    // size is allocated.
    if (length <= kMaxCurveNameLength && length <= stream->GetRemaining()) {
      name.resize(length);
      stream->ReadAnsi(name, 1, static_cast<int32_t>(length));
    }
    Name = name;
    // The answer can be ignored, since a failed read has already reset the curve.
    LoadFromStream(stream);
  } catch (...) {
    Reset();
  }
  stream->Free();
  PresetIndex = index;
}

bool TCurvesData::LoadFromStream(TStream* stream) {
  try {
    const int32_t count = stream->ReadWordBE();
    if (count < 2 || count > 255) {
      Reset();
      return false;
    }
    ClearPoints();
    int32_t x = 0, y = 0;
    if (!ReadPoint(stream, x, y)) {
      Reset();
      return false;
    }
    FirstPoint = TCurveEnd{x, y};
    // Every stored point is read, so that the last one comes from its place; the points from the
    // first invalid one on are not kept.
    bool keep = true;
    // The count includes both ends: with 5 stored points, three lie between. If the second of
    // these is invalid, the first is kept and the third is read but dropped.
    for (int32_t i = 0; i < count - 2; ++i) {
      const bool valid = ReadPoint(stream, x, y);
      keep = keep && valid;
      if (keep) AddPoint(x, y);
    }
    if (!ReadPoint(stream, x, y)) {
      Reset();
      return false;
    }
    LastPoint = TCurveEnd{x, y};
  } catch (...) {
    Reset();
    return false;
  }
  BuildTable();
  return true;
}

bool TCurvesData::ReadFromIni(TCurvesIniReader reader, void* document, const std::string& section) {
  const int32_t count = reader(document, section, "cdCount", 0);
  // A count of -1 marks a preset. A missing count reads as 0 and fails the range check below,
  // which gives the identity curve.
  if (count == -1) {
    LoadPreset(reader(document, section, "cdIndex", 0));
    return true;
  }
  if (count < 2 || count > 255) {
    Reset();
    return false;
  }
  auto readPoint = [&](int32_t i, int32_t& x, int32_t& y) {
    const std::string prefix = "cd" + std::to_string(i);
    // The default of -1 makes a missing key an invalid coordinate.
    x = reader(document, section, prefix + "X", -1);
    y = reader(document, section, prefix + "Y", -1);
    return IsValidCurvePoint(x, y);
  };
  ClearPoints();
  int32_t x = 0, y = 0;
  if (!readPoint(0, x, y)) {
    Reset();
    return false;
  }
  FirstPoint = TCurveEnd{x, y};
  for (int32_t i = 1; i <= count - 2; ++i) {
    // Unlike the stream form, this one can stop early, because the last point is found by its
    // number and not by its position.
    if (!readPoint(i, x, y)) break;
    AddPoint(x, y);
  }
  if (!readPoint(count - 1, x, y)) {
    Reset();
    return false;
  }
  LastPoint = TCurveEnd{x, y};
  PresetIndex = -1;
  Name.clear();
  BuildTable();
  return true;
}

void TCurvesData::WriteToIni(TCurvesIniWriter writer, void* document, const std::string& section) const {
  // While PresetIndex is 0 or more, the points themselves are not written. Code that edits a
  // preset's points must set PresetIndex to -1 for them to be saved.
  if (PresetIndex >= 0) {
    writer(document, section, "cdCount", -1);
    writer(document, section, "cdIndex", PresetIndex);
    return;
  }
  const int32_t n = PointCount() + 2;
  writer(document, section, "cdCount", n);
  auto writePoint = [&](int32_t i, int32_t x, int32_t y) {
    const std::string prefix = "cd" + std::to_string(i);
    writer(document, section, prefix + "X", x);
    writer(document, section, prefix + "Y", y);
  };
  writePoint(0, FirstPoint.X, FirstPoint.Y);
  for (int32_t i = 0; i < PointCount(); ++i) writePoint(i + 1, Point(i)->X, Point(i)->Y);
  writePoint(n - 1, LastPoint.X, LastPoint.Y);
}

void TCurvesData::BuildTable() {
  // The points the spline passes: the first, those between that do not repeat the x of the point
  // before them, and the last.
  std::vector<std::pair<double, double>> p;
  p.emplace_back(FirstPoint.X, FirstPoint.Y);
  for (int32_t i = 0; i < PointCount(); ++i) {
    const TCurvePoint* q = Point(i);
    // The comparison is with the last point kept: after (0, 0), a stored (0, 50) is left out. The
    // last point is added without this test.
    if (q->X == static_cast<int32_t>(p.back().first)) continue;
    p.emplace_back(q->X, q->Y);
  }
  p.emplace_back(LastPoint.X, LastPoint.Y);

  for (int i = 0; i < 256; ++i) Table[i] = static_cast<uint8_t>(i);

  // The Catmull-Rom basis: its rows yield the coefficients of t cubed, t squared, t and 1 from
  // four neighbouring points.
  static const double kBasis[4][4] = {
      {-0.5, 1.5, -1.5, 0.5}, {1.0, -2.5, 2.0, -0.5}, {-0.5, 0.0, 0.5, 0.0}, {0.0, 1.0, 0.0, 0.0}};
  const double d = 0.001;
  // Turns the coefficients into the value at t = 0 and its first, second and third differences for
  // a step of d, so that the loop below evaluates the cubic by additions alone.
  const double forward[4][4] = {
      {0, 0, 0, 1}, {d * d * d, d * d, d, 0}, {6 * d * d * d, 2 * d * d, 0, 0}, {6 * d * d * d, 0, 0, 0}};
  const size_t n = p.size();
  for (size_t j = 0; j + 1 < n; ++j) {
    // The spline needs a neighbour on each side of the segment; at the ends of the curve the end
    // point stands in for the missing one. With two points the four are first, first, last, last.
    const std::pair<double, double> g[4] = {p[j == 0 ? 0 : j - 1], p[j], p[j + 1], p[j + 2 < n ? j + 2 : j + 1]};
    double coefficients[4][2];
    for (int r = 0; r < 4; ++r) {
      coefficients[r][0] = coefficients[r][1] = 0;
      for (int k = 0; k < 4; ++k) {
        coefficients[r][0] += kBasis[r][k] * g[k].first;
        coefficients[r][1] += kBasis[r][k] * g[k].second;
      }
    }
    double diff[4][2];
    for (int r = 0; r < 4; ++r) {
      diff[r][0] = diff[r][1] = 0;
      for (int k = 0; k < 4; ++k) {
        diff[r][0] += forward[r][k] * coefficients[k][0];
        diff[r][1] += forward[r][k] * coefficients[k][1];
      }
    }
    double x = diff[0][0], y = diff[0][1];
    int lastX = -1, lastY = -1;
    // 1000 steps cover the segment from t = 0 to 1. Each difference is added before it is itself
    // advanced; another order would trace a different curve. Across the full 255 levels a straight
    // segment moves about a quarter of a level per step, so no level is skipped.
    for (int step = 0; step <= 1000; ++step) {
      if (step > 0) {
        x += diff[1][0];
        y += diff[1][1];
        diff[1][0] += diff[2][0];
        diff[1][1] += diff[2][1];
        diff[2][0] += diff[3][0];
        diff[2][1] += diff[3][1];
      }
      // The spline can overshoot its control points, and the clamp keeps both the index and the
      // level within the table.
      const int ix = static_cast<int>(std::clamp(std::nearbyint(x), 0.0, 255.0));
      const int iy = static_cast<int>(std::clamp(std::nearbyint(y), 0.0, 255.0));
      if (ix != lastX || iy != lastY) {
        Table[ix] = static_cast<uint8_t>(iy);
        lastX = ix;
        lastY = iy;
      }
    }
  }
  // Outside the end points the curve is flat. For "Cove - Deep", which runs from (1, 63) to (192,
  // 255), level 0 gives 63 and levels 192 to 255 give 255.
  for (int level = 0; level < FirstPoint.X && level < 256; ++level) Table[level] = static_cast<uint8_t>(FirstPoint.Y);
  for (int level = std::max(LastPoint.X, 0); level < 256; ++level) Table[level] = static_cast<uint8_t>(LastPoint.Y);
  // Written last, so that the control points hold exactly even where rounding, a neighbouring
  // segment or the flat ends wrote another value. The last point wins if it shares its x with an
  // earlier one.
  for (const auto& [px, py] : p) Table[static_cast<int>(px)] = static_cast<uint8_t>(py);
}

}  // namespace slm
