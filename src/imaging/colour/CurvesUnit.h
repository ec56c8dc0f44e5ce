// A tone curve: a Catmull-Rom spline through up to 255 control points that maps the levels 0 to
// 255, with ten built-in presets, a binary stream form and a form of integer keys in a section of
// an INI document. Reads never report errors: a curve that cannot be read becomes the identity
// curve and the read answers false.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TList;
class TStream;

// One control point between the first and the last; owned by the curve.
class TCurvePoint : public TObject {
 public:
  TCurvePoint(int32_t x, int32_t y) : X(x), Y(y) {}
  int32_t X;
  int32_t Y;
};

struct TCurveEnd {
  int32_t X = 0;
  int32_t Y = 0;
};

// Reads one integer key of a section of the document (the default when it is missing), and writes
// one.
using TCurvesIniReader = int32_t (*)(void* document, const std::string& section, const std::string& key,
                                     int32_t defaultValue);
using TCurvesIniWriter = void (*)(void* document, const std::string& section, const std::string& key, int32_t value);

constexpr int32_t kCurvePresetCount = 10;

class TCurvesData {
 public:
  // The identity curve, preset index 0.
  TCurvesData();
  ~TCurvesData();
  TCurvesData(const TCurvesData&) = delete;
  TCurvesData& operator=(const TCurvesData&) = delete;

  std::string Name;         // the preset's name; empty for a custom curve
  int32_t PresetIndex = 0;  // 0..9 for a built-in preset, -1 for a custom curve
  uint8_t Table[256] = {};  // the level each input level maps to
  TCurveEnd FirstPoint;
  TCurveEnd LastPoint;

  // The control points between the first and the last (TCurvePoint items).
  TList* Points() const { return mPoints; }
  int32_t PointCount() const;
  TCurvePoint* Point(int32_t index) const;
  // Appends a copy (the curve owns it).
  void AddPoint(int32_t x, int32_t y);
  void ClearPoints();

  // First point (0, 0), last point (255, 255), no points between, the identity table.
  void Reset();
  // A built-in preset (0..9); any other index sets PresetIndex to -1 and clears Name, leaving the
  // points and the table as they are.
  void LoadPreset(int32_t index);
  // The stream form after the name: the point count as a 16-bit big-endian integer (2 to 255),
  // then each point as x and y, 16-bit big-endian. Builds the table on success.
  bool LoadFromStream(TStream* stream);
  // "cdCount" -1 and "cdIndex" for a preset; else "cdCount" = n and "cd<i>X", "cd<i>Y" for the n
  // points, the first point first.
  bool ReadFromIni(TCurvesIniReader reader, void* document, const std::string& section);
  void WriteToIni(TCurvesIniWriter writer, void* document, const std::string& section) const;
  // Computes Table from the points.
  void BuildTable();
  uint8_t GetValue(int32_t level) const { return Table[level & 255]; }

 private:
  TList* mPoints;
};

// A point is valid when both coordinates lie in 0..255.
inline bool IsValidCurvePoint(int32_t x, int32_t y) { return x >= 0 && x <= 255 && y >= 0 && y <= 255; }

// The stored form of preset index (0..9): the name's length (32-bit little-endian) and bytes, then
// the stream form of LoadFromStream.
const std::string& CurvePresetBytes(int32_t index);

}  // namespace slm
