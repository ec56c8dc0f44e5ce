// A slide's text comment: a text object of the slide's tree marked "IsComment" = 1, written from
// the comment editor, styled by the project's "Comment_" options and placed at one of nine
// positions. The show draws it like any text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/pixels/kvColorTypes.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TDirectBitmap;
class TIniList;
class TIniObject;

// The style of a comment.
struct TTextCommentParams {
  std::u16string FontName = u"Arial";
  uint8_t FontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
  uint8_t Alignment = 1;  // index into CommentAlignmentNames
  int32_t LineSpacing = 0;
  TRgbColor TextColor{255, 255, 255};
  std::vector<std::u16string> Lines;
  float ShadowSize = 0;
  int32_t ShadowSpreadIndex = 0;
  TRgbColor ShadowColor{0, 0, 0};
  uint8_t ShadowEnabled = 0;
  double ShadowAngle = 0;
  double ShadowDistance = 0;
  double ShadowOpacity = 0;
};

// "Left", "Center", "Right".
const std::vector<std::u16string>& CommentAlignmentNames();
// "Left-Top", "Top", "Right-Top", "Right", "Right-Bottom", "Bottom", "Left-Bottom", "Left", "Center".
const std::vector<std::u16string>& CommentPositionNames();
// The style words of style bits joined by "," ("Bold", "Italic", "Underline", "StrikeOut").
std::u16string FontStyleToText(uint8_t style);

// The first comment below the list, depth first (keyframes not entered); null for none.
TIniObject* FindTextComment(TIniList* objects);
// The comment's lines (none without a comment). A null line list is an assertion failure.
void ReadTextCommentLines(TIniList* objects, std::vector<std::u16string>* lines);
// Creates or updates the comment (see the unit's notes): the style keys when asked (always for a
// new comment), the first keyframe, its place (position index, offset and line height in percent
// of the slide) and, unless kept, the text.
void WriteTextComment(TIniList* objects, const TTextCommentParams& params, const std::u16string& objectName,
                      int32_t positionIndex, double offset, double lineHeight, bool keepText, bool writeStyle);

// Draws the comment's lines onto a 24-bit picture for the style preview (size: the slide's size;
// scale in percent of it). A picture of another format is an assertion failure.
void RenderTextComment(const TTextCommentParams& params, const TPoint& size, TDirectBitmap* picture, double scale);
// x = round(cos(angle) x distance) - ceil(radius x 2.5), y likewise with sin.
TPoint TextShadowOffset(double blurRadius, double distance, double angle);

}  // namespace slm
