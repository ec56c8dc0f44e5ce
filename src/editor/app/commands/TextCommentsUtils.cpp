/*
 * Reads and writes a slide's text comment as lines of text, styled from the Comment_ settings. The
 * functions that take a slide index find the slide's root object through CommentSlideRoot. All
 * writing meets in the WriteTextComment below, which either removes the comment or reads the
 * settings and passes them on with the lines to the overload that takes TTextCommentParams. The
 * project passed to the slide functions serves both as the holder of the slides and as the store
 * of the settings.
 */
#include "editor/app/commands/TextCommentsUtils.h"

#include <cstdlib>

#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/commands/SlmTextCommentMultiLine.h"
#include "editor/app/localize/SlmLngConsts.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/generated/kvSlmTextParams.h"

namespace slm {

namespace {

// Comment settings of section "Main":
//   Comment_FontName "Arial", Comment_FontStyle "" (style words), Comment_Align "Center",
//   Comment_LinesSpacing 0, Comment_FontColor 16777215 (0x00BBGGRR), Comment_LineHeight 4,
//   Comment_Offset 3, Comment_Position "Top", Comment_ShadowEnable 1, Comment_ShadowAngle 45,
//   Comment_ShadowDistance 1.5, Comment_ShadowSize 16, Comment_ShadowColor "0, 0, 0",
//   Comment_ShadowSpreadIndex 0, Comment_ShadowOpacity 59.

bool CommentNameEquals(const std::u16string& a, const std::u16string& b) {
  // Only the letters A to Z are folded, so "TOP" equals "Top", while any other character must
  // match exactly. The result does not depend on the system's language.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

int32_t CommentNameIndex(const std::vector<std::u16string>& names, const std::u16string& text, int32_t def) {
  for (size_t i = 0; i < names.size(); ++i)
    if (CommentNameEquals(names[i], text)) return static_cast<int32_t>(i);
  return def;
}

// A number as the whole text (spaces around allowed); def for anything else.
double CommentNumberOr(const std::u16string& text, double def) {
  const std::string s = WideToUTF8(text);
  const char* start = s.c_str();
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  // Nothing was read as a number, as with "" or "abc".
  if (end == start) return def;
  while (*end == ' ' || *end == '\t') ++end;
  // Text left over after the number rejects the whole: "45 " gives 45, but "45px" gives def.
  return *end == 0 ? value : def;
}

double CommentMainNumber(TOptionsStore* options, const char16_t* key, double def) {
  // Nothing follows the last colon, where other keys carry their default. A missing setting
  // therefore arrives as empty text, which CommentNumberOr turns into def.
  return CommentNumberOr(options->GetString(std::u16string(u"::") + key + u":"), def);
}

std::u16string CommentObjectName() {
  const std::u16string& name = SlmLngConsts().TextCommentName;
  return name.empty() ? GetLangText(u"Objects", u"M_Obj_TextCommentName", u"Text comment") : name;
}

// One empty line counts as no text, but two empty lines do not and are written as a comment.
bool NoCommentLinesGiven(const std::vector<std::u16string>& lines) {
  return lines.empty() || (lines.size() == 1 && lines[0].empty());
}

TIniList* CommentSlideRoot(int32_t index, TSlmProject* project) {
  // The index counts from 0 and must name an existing slide; it is checked before GetItem uses it.
  SLM_ASSERT(project != nullptr && index >= 0 && index < project->GetSlides()->GetCount(), "Assertion failure");
  return project->GetSlides()->GetItem(index)->GetRootObject();
}

}  // namespace

TRgbColor TextCommentShadowColor(const std::u16string& text) {
  int32_t parts[3] = {0, 0, 0};
  size_t start = 0;
  // "10, 20, 30" gives 10, 20 and 30, as spaces around a number are accepted. Parts that are
  // missing or not numbers are 0, so "255" gives 255, 0, 0.
  for (int32_t& part : parts) {
    if (start > text.size()) break;
    size_t end = text.find(u',', start);
    if (end == std::u16string::npos) end = text.size();
    part = static_cast<int32_t>(CommentNumberOr(text.substr(start, end - start), 0));
    // After the last part this lies one past the end of the text, which stops the loop. After a
    // trailing comma it equals the size, and the empty part then reads as 0.
    start = end + 1;
  }
  TRgbColor colour;
  // The cast keeps the low 8 bits, so a part of 300 becomes 44 and is not held at 255.
  colour.R = static_cast<uint8_t>(parts[0]);
  colour.G = static_cast<uint8_t>(parts[1]);
  colour.B = static_cast<uint8_t>(parts[2]);
  return colour;
}

int32_t TextCommentPositionIndex(TOptionsStore* options) {
  // The word is matched without regard to case, and one that is not in the list gives index 1.
  return CommentNameIndex(CommentPositionNames(), options->GetString(u"::Comment_Position:Top"), 1);
}

void ReadTextCommentParams(TTextCommentParams& params, TOptionsStore* options) {
  params.FontName = options->GetString(u"::Comment_FontName:Arial");
  params.FontStyle = FontStyleFromText(options->GetString(u"::Comment_FontStyle:"));
  params.Alignment = static_cast<uint8_t>(
      CommentNameIndex(CommentAlignmentNames(), options->GetString(u"::Comment_Align:Center"), 1));
  params.LineSpacing = options->GetInt(u"::Comment_LinesSpacing:0");
  // Red is in the lowest byte: 255 is pure red, 16711680 is pure blue and the default 16777215 is
  // white.
  const auto colour = static_cast<uint32_t>(options->GetInt(u"::Comment_FontColor:16777215"));
  params.TextColor.R = static_cast<uint8_t>(colour & 0xFF);
  params.TextColor.G = static_cast<uint8_t>((colour >> 8) & 0xFF);
  params.TextColor.B = static_cast<uint8_t>((colour >> 16) & 0xFF);
  // The shadow keys are taken as numbers or not at all.
  params.ShadowEnabled = CommentMainNumber(options, u"Comment_ShadowEnable", 1) != 0 ? 1 : 0;
  params.ShadowAngle = CommentMainNumber(options, u"Comment_ShadowAngle", 45);
  params.ShadowDistance = CommentMainNumber(options, u"Comment_ShadowDistance", 1.5);
  params.ShadowSize = static_cast<float>(CommentMainNumber(options, u"Comment_ShadowSize", 16));
  const std::u16string shadow = options->GetString(u"::Comment_ShadowColor:");
  params.ShadowColor = TextCommentShadowColor(shadow.empty() ? u"0, 0, 0" : shadow);
  params.ShadowSpreadIndex = static_cast<int32_t>(CommentMainNumber(options, u"Comment_ShadowSpreadIndex", 0));
  params.ShadowOpacity = CommentMainNumber(options, u"Comment_ShadowOpacity", 59);
}

void WriteTextComment(TIniList* root, const std::vector<std::u16string>& lines, bool restyle, TOptionsStore* options) {
  if (root == nullptr) return;
  if (NoCommentLinesGiven(lines)) {
    // The comment is freed only once Detach has succeeded, so an object still held by its parent
    // is not freed.
    if (TIniObject* comment = FindTextComment(root); comment != nullptr && comment->Detach()) comment->Free();
    return;
  }
  TTextCommentParams params;
  ReadTextCommentParams(params, options);
  // The settings fill only the style, so the lines are added separately.
  params.Lines = lines;
  // This calls the overload that takes the filled parameters, not this function again. Position,
  // offset and line height are not part of the parameters and are read here.
  WriteTextComment(root, params, CommentObjectName(), TextCommentPositionIndex(options),
                   options->GetFloat(u"::Comment_Offset:3"), options->GetFloat(u"::Comment_LineHeight:4"), false,
                   restyle);
}

void SetSlideCommentLines(int32_t index, const std::vector<std::u16string>* lines, TSlmProject* project) {
  SLM_ASSERT(lines != nullptr, "Assertion failure");
  WriteTextComment(CommentSlideRoot(index, project), *lines, false, project);
}

void AddDefaultTextComment(TIniList* root, const std::vector<std::u16string>* lines, TOptionsStore* options) {
  SLM_ASSERT(root != nullptr && lines != nullptr, "Assertion failure");
  WriteTextComment(root, *lines, false, options);
}

void GetSlideCommentLines(int32_t index, std::vector<std::u16string>* lines, TSlmProject* project) {
  SLM_ASSERT(lines != nullptr, "Assertion failure");
  // Cleared first, so that nothing the caller had in the vector is left among the slide's lines.
  lines->clear();
  ReadTextCommentLines(CommentSlideRoot(index, project), lines);
}

std::u16string GetSlideCommentFirstLine(int32_t index, TSlmProject* project) {
  std::vector<std::u16string> lines;
  GetSlideCommentLines(index, &lines, project);
  return lines.empty() ? std::u16string() : lines[0];
}

void SetSlideCommentFirstLine(int32_t index, const std::u16string& text, TSlmProject* project) {
  std::vector<std::u16string> lines;
  GetSlideCommentLines(index, &lines, project);
  // Only the first line changes: "x" over the lines "a" and "b" gives "x" and "b". An empty text
  // over a comment of one line leaves a single empty line, which makes WriteTextComment remove the
  // comment.
  if (lines.empty()) lines.push_back(text);
  else lines[0] = text;
  SetSlideCommentLines(index, &lines, project);
}

bool EditCommentLinesDialog(TFormServices* owner, TSlmProject* project) {
  return RunCommentLinesDialog(owner, project);
}

}  // namespace slm
