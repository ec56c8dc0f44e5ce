/*
 * Finds, writes and previews the text comment of a slide, a Text object marked with IsComment in
 * the INI object tree. Reading and writing both go through FindTextComment, so they work on the
 * first marked object in tree order. WriteTextComment creates the object when there is none, then
 * stores its style, placement and quoted lines, which ReadTextCommentLines decodes again.
 * RenderTextComment needs no tree: it draws the same parameters straight into a 24-bit picture,
 * shadow first and text over it.
 */
#include "document/timing/SlmTextComments2.h"

#include <algorithm>
#include <cmath>

#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniParser2.h"
#include "imaging/colour/CurvesUnit.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvBitmapUtils.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"
#include "imaging/text/kvTextProducer2.h"
#include "slide/generated/kvSlmTextParams.h"
#include "slide/generated/kxShadowProducer2.h"

namespace slm {

namespace {

bool IsComment(TIniObject* object) {
  return IsObjectOfClass(object, u"Text") && KeyText(object, u"IsComment") == u"1";
}

// Depth first, in child order: a child is tested before its own descendants, and those before its
// next sibling. Key points are skipped with everything below them. A null node gives null, so
// callers may pass an absent list.
TIniObject* FindComment(TIniList* node) {
  if (node == nullptr) return nullptr;
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child)) {
    if (IsObjectOfClass(child, u"KeyPoint")) continue;
    if (IsComment(child)) return child;
    if (TIniObject* found = FindComment(child)) return found;
  }
  return nullptr;
}

std::u16string Number(double value) { return FloatToStrW(16, value); }

std::u16string Pair(double x, double y) { return Number(x) + u"," + Number(y); }

std::u16string RgbText(TRgbColor colour) {
  return IntToStrW(colour.R) + u"," + IntToStrW(colour.G) + u"," + IntToStrW(colour.B);
}

// Fields other than name and style keep their defaults. Measuring and preview both build their
// font here, so their line heights agree.
TFontParams FontOf(const std::u16string& name, uint8_t style) {
  TFontParams font;
  font.Name = name;
  font.Style = style;
  return font;
}

// The height of the lines at scale 1 with the spacing, over the height of one line; 0 without a
// vectorizer or for no lines.
double BlockLines(const TFontParams& font, const std::vector<std::u16string>& lines, double spacing) {
  if (lines.empty()) return 0;
  TRef<TVectorizer> probe = TRef<TVectorizer>::Adopt(CreateVectorizer());
  // Without a vectorizer nothing can be measured, so each line counts as one line height. The same
  // fallback below avoids dividing by a line height near zero.
  if (!probe) return static_cast<double>(lines.size());
  auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(font, lines));
  const double one = TSimpleVectorText::GetLineHeight(text.Get(), 1);
  if (std::fabs(one) < 0.0001) return static_cast<double>(lines.size());
  return MeasureVectorText(text.Get(), spacing, 1).Y / one;
}

// A picture drawn over the target with its top-left corner at origin (alpha blended, clipped).
void DrawOver(TDirectBitmap* target, TImage* image, const TPoint& origin) {
  if (image == nullptr) return;
  // Only the rectangle is clipped; origin is passed on unclipped so that the visible part keeps
  // its place. A picture 100 wide at x -20 fills 0 to 80 and starts with its own column 20.
  TRect rect{origin.X, origin.Y, origin.X + image->Width(), origin.Y + image->Height()};
  rect.Left = std::max(rect.Left, 0);
  rect.Top = std::max(rect.Top, 0);
  rect.Right = std::min(rect.Right, target->Width());
  rect.Bottom = std::min(rect.Bottom, target->Height());
  if (rect.Left < rect.Right && rect.Top < rect.Bottom) TileImageDirect(target, rect, image, origin);
}

}  // namespace

const std::vector<std::u16string>& CommentAlignmentNames() {
  static const std::vector<std::u16string> names = {u"Left", u"Center", u"Right"};
  return names;
}

const std::vector<std::u16string>& CommentPositionNames() {
  static const std::vector<std::u16string> names = {u"Left-Top", u"Top",         u"Right-Top", u"Right", u"Right-Bottom",
                                                    u"Bottom",   u"Left-Bottom", u"Left",      u"Center"};
  return names;
}

std::u16string FontStyleToText(uint8_t style) {
  static const char16_t* const kWords[] = {u"Bold", u"Italic", u"Underline", u"StrikeOut"};
  std::u16string text;
  // Bits 0 to 3 follow the order of kWords: style 5 gives "Bold,Underline" and style 0 an empty
  // text. RenderTextComment tests the same bits 4 and 8 for underline and strikeout.
  for (int bit = 0; bit < 4; ++bit)
    if ((style & (1 << bit)) != 0) text += (text.empty() ? u"" : u",") + std::u16string(kWords[bit]);
  return text;
}

TIniObject* FindTextComment(TIniList* objects) { return FindComment(objects); }

void ReadTextCommentLines(TIniList* objects, std::vector<std::u16string>* lines) {
  SLM_ASSERT(lines != nullptr, "ReadTextCommentLines without a line list");
  // Cleared before the search, so a tree without a comment leaves an empty list and no old lines.
  lines->clear();
  TIniObject* comment = FindTextComment(objects);
  if (comment == nullptr) return;
  // Undoes the encoding of WriteTextComment in reverse order: first the INI escapes, then the
  // quoting of the lines.
  SplitQuotedLines(UnescapeIniText(GetRawValue(comment->FindKey(u"Text"))), *lines);
}

void WriteTextComment(TIniList* objects, const TTextCommentParams& params, const std::u16string& objectName,
                      int32_t positionIndex, double offset, double lineHeight, bool keepText, bool writeStyle) {
  if (objects == nullptr) return;
  TIniObject* comment = FindTextComment(objects);
  const bool existed = comment != nullptr;
  if (!existed) {
    comment = TIniObject::Create(objects, objectName, u"Text");
    comment->WriteString(u"IsComment", u"1");
    comment->WriteString(u"GUID", NewGuidText());
    comment->WriteString(u"FitMode", u"Cover");
    comment->WriteString(u"PosMode", u"Percent");
    comment->WriteString(u"CenterMode", u"Percent");
    comment->WriteString(u"DeltaTime1", u"0");
    comment->WriteString(u"DeltaTime2", u"0");
    // A new object has no style or placement yet, so both are written whatever the caller asked.
    // keepText still holds, and can leave a new object without its Text key.
    writeStyle = true;
  }
  const TFontParams font = FontOf(params.FontName, params.FontStyle);
  if (writeStyle) {
    comment->WriteString(u"ShadowEnable", params.ShadowEnabled != 0 ? u"1" : u"0");
    comment->WriteString(u"ShadowSize", Number(params.ShadowSize));
    comment->WriteString(u"ShadowColor", RgbText(params.ShadowColor));
    comment->WriteString(u"ShadowOpacity", Number(params.ShadowOpacity));
    comment->WriteString(u"ShadowDistance", Number(params.ShadowDistance));
    comment->WriteString(u"ShadowAngle", Number(params.ShadowAngle));
    WriteInteger(comment->FindOrAddKey(u"ShadowSpreadIndex"), params.ShadowSpreadIndex);
    comment->WriteString(u"TextColor", RgbText(params.TextColor));
    comment->WriteString(u"FontName", params.FontName);
    comment->WriteString(u"FontStyle", FontStyleToText(params.FontStyle));
    const auto& alignments = CommentAlignmentNames();
    // An alignment beyond the list is stored as the last name, Right.
    comment->WriteString(u"TextAlign", alignments[std::min<size_t>(params.Alignment, alignments.size() - 1)]);
    comment->WriteString(u"LineSpacing", Number(params.LineSpacing));
  }
  TIniObject* keyPoint = nullptr;
  // The first key point is reused and any further ones stay; one is created only when none exists.
  for (TIniObject* child = comment->FirstObject(); child != nullptr && keyPoint == nullptr; child = comment->NextObject(child))
    if (IsObjectOfClass(child, u"KeyPoint")) keyPoint = child;
  if (keyPoint == nullptr) keyPoint = TIniObject::Create(comment, u"KeyPoint1", u"KeyPoint");
  // These four values are written on every call, even when writeStyle is false, so the first key
  // point returns to time 0, no rotation and full opacity.
  keyPoint->WriteString(u"Time", u"0");
  keyPoint->WriteString(u"Origin", u"SlideBegin");
  keyPoint->WriteString(u"Angle", u"0");
  keyPoint->WriteString(u"Opacity", u"100");
  if (writeStyle) {
    const double o = offset;
    struct TPlace {
      double PX, PY, CX, CY;
    };
    // The rows follow the order of CommentPositionNames and must change together with it. PX and
    // PY are the position on the slide, drawn in from the edge by the offset; CX and CY choose the
    // matching point of the text itself. With offset 5, Left-Top gives position -95,-95 and centre
    // -100,-100, and Bottom gives 0,95 and 0,100.
    const TPlace places[] = {{o - 100, o - 100, -100, -100}, {0, o - 100, 0, -100},       {100 - o, o - 100, 100, -100},
                             {100 - o, 0, 100, 0},            {100 - o, 100 - o, 100, 100}, {0, 100 - o, 0, 100},
                             {o - 100, 100 - o, -100, 100},   {o - 100, 0, -100, 0},       {0, 0, 0, 0}};
    // Negative and too large indexes fall back to the last row, Center, which ignores the offset.
    const TPlace& place = places[positionIndex >= 0 && positionIndex < 8 ? positionIndex : 8];
    keyPoint->WriteString(u"Position", Pair(place.PX, place.PY));
    keyPoint->WriteString(u"CenterPos", Pair(place.CX, place.CY));
    // lineHeight is meant for one line, so the scale grows with the block: a height of 5 and a
    // block measuring 3.2 lines give 16. An empty line list gives scale 0.
    const double scale = lineHeight * BlockLines(font, params.Lines, params.LineSpacing);
    keyPoint->WriteString(u"ScaleX", Number(scale));
    keyPoint->WriteString(u"ScaleY", Number(scale));
  } else if (existed) {
    // Each line keeps its size: the key points grow or shrink with the text's height.
    RescaleTextKeyframes(comment, params.Lines);
  }
  // The text is stored last, so the rescaling above runs while the comment still holds its former
  // text.
  if (!keepText) {
    std::u16string text;
    JoinQuotedLines(params.Lines, text);
    comment->FindOrAddKey(u"Text")->SetRawValue(EscapeIniValue(text));
  }
}

// The angle is in radians. The margin is 2.5 blur radii rounded up and is taken off both axes:
// radius 4, distance 20 and angle 0 give 20 - 10 = 10 and 0 - 10 = -10.
TPoint TextShadowOffset(double blurRadius, double distance, double angle) {
  const auto margin = static_cast<int32_t>(std::ceil(blurRadius * 2.5));
  return TPoint{static_cast<int32_t>(std::lround(std::cos(angle) * distance)) - margin,
                static_cast<int32_t>(std::lround(std::sin(angle) * distance)) - margin};
}

void RenderTextComment(const TTextCommentParams& params, const TPoint& size, TDirectBitmap* picture, double scale) {
  SLM_ASSERT(picture != nullptr && picture->PixelFormat() == FormatR8G8B8, "The comment preview needs a 24-bit picture");
  // Lines that are all empty leave the picture untouched, shadow included.
  bool anyText = false;
  for (const std::u16string& line : params.Lines) anyText = anyText || !line.empty();
  if (!anyText) return;
  TRef<TVectorizer> probe = TRef<TVectorizer>::Adopt(CreateVectorizer());
  if (!probe) return;
  TSimpleVectorText* text = CreateSimpleVectorText(FontOf(params.FontName, params.FontStyle), params.Lines);
  const double one = TSimpleVectorText::GetLineHeight(text, 1);
  // scale is one line's height in percent of the picture height. For a height of 400 and scale 5 a
  // line is 20 pixels; if it measures 40 at scale 1, drawScale is 0.5.
  const double drawScale = std::fabs(one) < 0.0001 ? 1 : size.Y * scale * 0.01 / one;
  auto producer = MakeRef<TTextProducer>();
  producer->SetText(text, true);
  producer->LineSpacing = static_cast<float>(params.LineSpacing);
  producer->Alignment = params.Alignment;
  const TArgbColor colour = 0xFF000000u | (uint32_t{params.TextColor.R} << 16) | (uint32_t{params.TextColor.G} << 8) |
                            params.TextColor.B;
  auto image = TRef<TImage>::Adopt(producer->ProduceEx(colour, 0, drawScale, (params.FontStyle & 4) != 0,
                                                       (params.FontStyle & 8) != 0, TFloatPoint{}, std::u16string()));
  if (!image) return;
  if (params.ShadowEnabled != 0) {
    // The blur follows the geometric mean of the text picture's sides, so it grows with the text:
    // 400 by 100 pixels gives 200, and a ShadowSize of 20 then gives radius 10.
    const double radius = params.ShadowSize * std::sqrt(static_cast<double>(image->Width()) * image->Height()) * 0.01 * 0.25;
    auto producer = MakeRef<TShadowProducer>();
    producer->Size = radius;
    producer->GetCurves().Reset();
    // Clamped because the index comes from the caller's parameters and must name an existing
    // preset.
    producer->GetCurves().LoadPreset(std::clamp(params.ShadowSpreadIndex, 0, kCurvePresetCount - 1));
    // Percent to an alpha byte, truncated and then clamped: 50 gives 127, and values below 0 or
    // far above 100 stay within 0 to 255.
    const auto alpha = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(params.ShadowOpacity * 2.55), 0, 255));
    producer->Color = (alpha << 24) | (uint32_t{params.ShadowColor.R} << 16) | (uint32_t{params.ShadowColor.G} << 8) |
                      params.ShadowColor.B;
    auto shadow = TRef<TImage>::Adopt(producer->Make(image.Get()));
    // ShadowDistance is a percentage of the drawn line height, so 25 on a 20 pixel line is 5
    // pixels. The angle is turned from degrees into radians for TextShadowOffset.
    const double height = TSimpleVectorText::GetLineHeight(text, drawScale);
    const TPoint offset =
        TextShadowOffset(radius, height * params.ShadowDistance * 0.01, params.ShadowAngle * 3.141592653589793 / 180);
    DrawOver(picture, shadow.Get(), TPoint{-offset.X, -offset.Y});
  }
  // Drawn after the shadow so that the text covers it where they overlap.
  DrawOver(picture, image.Get(), TPoint{0, 0});
}

}  // namespace slm
