// Reader of SVG path data ("M0,0 L13,0 L12,1 ...") into a TPath.
//
// Commands M L H V C S Q T Z in both cases are read; arcs and any other letters are errors.
// Numbers must be separated by white space or a comma: "1-2" and "1.5.5" are single runs that the
// number conversion rejects. Relative coordinates of every point of a segment, control points
// included, are relative to the segment's start. Z adds no element (painting closes every sub-path
// anyway) and returns the current point to the sub-path's start. S and T may follow a line or a
// curve, not a move; they mirror the previous control point only after a curve of their own kind
// and otherwise start from the current point. Numbers repeating an H or V are read as pairs.
#pragma once
#include <cstdint>
#include <string>

#include "imaging/raster/kvRasterizerTypes.h"

namespace slm {

// Appends the path the text describes; 0 when the whole text was read, otherwise the 1-based
// position at which reading stopped (the elements appended before it stay).
int32_t ParseSvgPath(const std::string& text, TPath& path);
// Count 0, then ParseSvgPath; a faulty text leaves an empty path.
void SvgToPath(const std::string& text, TPath& path);

// Reads one number at the 1-based position: skips codes 0..32, takes the longest run of
// "+-.0123456789Ee", converts it, then skips separators and one comma. On a rejected run the
// position is left at the offending character.
bool ParseSvgNumber(const std::string& text, int32_t& position, float& value);
// Two numbers, x then y.
bool ParseSvgPoint(const std::string& text, int32_t& position, TFloatPoint& point);

}  // namespace slm
