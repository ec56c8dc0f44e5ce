/*
 * Rewrites an old project document in place, deriving newer keys and child objects from its flat
 * numbered ones. The conversion first loads the show-wide background and comment style into a
 * shared TConverter448, then walks the slides, which rely on that style, default comment and
 * offset. ConvertMainOptions448 follows: it settles the personal flags, which the timing step then
 * reads to build cumulative points, and zoom and shadow come last. The stages test the old
 * "MinorVersion", so the new number is written only at the very end. Geometry is measured in
 * pixels and stored as percentages, with positions running from -100 to 100 across the screen.
 */
#include "document/convert/Slm_448To500Parcer2.h"

#include <algorithm>
#include <cmath>

#include "document/convert/SlmProjectConverter1.h"
#include "document/convert/SlmUpgradeSteps.h"
#include "document/timing/SlmTextComments2.h"
#include "document/tree/kvSlmUtils.h"
#include "engine/overlay/SlmAnchorPlacement.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/codecs/kvImageFileSize.h"
#include "imaging/text/kvTextElement.h"
#include "slide/generated/kvSlmTextParams.h"

namespace slm {
namespace convert {

// --- text measuring -------------------------------------------------------------------------------

void MeasureTextBlock(const TTextBlockParams& params, int32_t& width, int32_t& height, int32_t& lineHeight) {
  // The results are zeroed before anything can fail, so without a vectorizer all three stay 0.
  // Callers test the line height before dividing by it.
  width = height = lineHeight = 0;
  TRef<TVectorizer> vectorizer = TRef<TVectorizer>::Adopt(CreateVectorizer());
  if (!vectorizer) return;
  TFontParams font;
  font.Name = params.FontName;
  // Measuring happens at twice the font size and the results are halved below by integer division,
  // so a doubled height of 41 is reported as 20.
  font.Size = static_cast<float>(params.FontSize * 2);
  font.Style = params.Style;
  auto measure = [&](const std::u16string& text, int32_t& w, int32_t& h) {
    TRef<TTextElementEx> element = TRef<TTextElementEx>::Adopt(
        vectorizer->CreateTextElement(font, text.c_str(), static_cast<int32_t>(text.size()), 0));
    w = h = 0;
    if (!element) return;
    TTextFontMetrics metrics;
    element->GetFontMetrics(metrics);
    // An empty line has no width but still takes the font's height, so blank lines keep their room
    // in the block.
    w = text.empty() ? 0 : element->GetTextWidth();
    h = metrics.Height;
  };
  int32_t w = 0, h = 0;
  measure(u"Wg", w, h);
  // The line height comes from a fixed sample and is set before the check for lines, so
  // ReadCommentStyle can obtain it from a style that has no text yet.
  lineHeight = h / 2;
  if (params.Lines.empty()) return;
  int32_t sum = 0, widest = 0;
  for (size_t i = 0; i < params.Lines.size(); ++i) {
    measure(params.Lines[i], w, h);
    // Spacing is added between lines, not before the first, and joins the doubled sum, so it
    // counts for half: two lines of 40 with spacing 6 give 86, hence a height of 43.
    sum += h + (i > 0 ? params.LineSpacing : 0);
    widest = std::max(widest, w);
  }
  height = sum / 2;
  width = widest / 2;
}

// Splits at the two-character mark "^&" after removing an outer quote at each end. The result
// holds at least one line: "A^&B" gives "A" and "B", while "A^&" gives "A" and an empty line.
void SplitCaretLines(const std::u16string& source, std::vector<std::u16string>& lines) {
  lines.clear();
  std::u16string text = source;
  if (text.size() > 1 && text.front() == u'"') text.erase(0, 1);
  if (text.size() > 1 && text.back() == u'"') text.pop_back();
  // Empty text becomes one space, so the later measurement has a line with a height instead of an
  // empty block.
  if (text.empty()) text = u" ";
  std::u16string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'^' && i + 1 < text.size() && text[i + 1] == u'&') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line.push_back(text[i]);
    }
  }
  lines.push_back(line);
}

// Builds a bit mask from comma-separated names, ignoring case, outer spaces and an "fs" prefix:
// "fsBold, fsItalic" gives 1 | 2 = 3. Unknown names add nothing.
uint8_t FontStyleFromNames(const std::u16string& names) {
  uint8_t style = 0;
  for (const std::u16string& part : SplitText(names, u',')) {
    std::u16string name = LowerCaseW(TrimSpacesW(part));
    if (name.rfind(u"fs", 0) == 0) name.erase(0, 2);
    if (name == u"bold") style |= 1;
    if (name == u"italic") style |= 2;
    if (name == u"underline") style |= 4;
    if (name == u"strikeout") style |= 8;
  }
  return style;
}

namespace {

// --- the show-wide and per-slide comment style ------------------------------------------------------

struct TCommentStyle {
  TTextBlockParams Text;
  std::u16string Position;
  // The old keys store "hide" flags, so the sense is inverted when the new enable keys are
  // written.
  bool ShadowHidden = true;
  int64_t ShadowColor = 0;
  // Kept in old pixel units; ShadowDistance is the same size relative to the line height.
  double OldShadowSize = 0;
  double ShadowDistance = 0;
  int64_t TextColor = 0;
  // Pixel height of one line in this font. The show's value also sets the line size of comments on
  // slides with their own font.
  int32_t LineHeight = 0;
};

// State shared by one conversion run. It holds a reference to the context, which must outlive it,
// and the show-wide values have to be filled in before the first slide is converted.
struct TConverter448 {
  TUpgradeContext& Ctx;
  TIniSection* Main;
  // True when full screen is off. Object centres are then rounded to whole pixels and pictures are
  // written without antialiasing.
  bool Windowed;
  TCommentStyle ShowStyle;
  std::u16string DefaultComment;
  // Comment offset on the -100 to 100 position scale, not in pixels.
  double Offset = 0;
  bool Manual = false, TimerAdvance = false;

  double Sw() const { return Ctx.Screen.X; }
  double Sh() const { return Ctx.Screen.Y; }
};

// The index in the list of names is the code. The match is exact, and an unknown name falls back
// to 1.
int32_t PositionCode(const std::u16string& text) {
  const std::vector<std::u16string>& names = CommentPositionNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return static_cast<int32_t>(i);
  return 1;
}

// The result doubles as an index into CommentAlignmentNames(), so the 0, 1, 2 order must match
// that list. Anything but left or right counts as centre.
int32_t AlignIndex(const std::u16string& text) {
  const std::u16string lower = LowerCaseW(text);
  return lower == u"left" ? 0 : lower == u"right" ? 2 : 1;
}

// Fills the style from either the show's "opt_" keys or a slide's own keys. A slide key that is
// missing takes the fixed default here, such as Arial or size 18, not the show's value. The
// show-wide call also sets DefaultComment and Offset and writes the new "Comment_" keys; the slide
// call returns before that.
void ReadCommentStyle(TConverter448& c, TIniList* section, bool showWide, TCommentStyle& style) {
  const std::u16string prefix = showWide ? u"opt_" : u"";
  if (showWide) {
    style.Position = RdStr(section, u"opt_compos");
    style.ShadowHidden = RdInt(section, u"opt_hideshadow", 1) != 0;
    style.ShadowColor = RdInt(section, u"opt_shadowColor", 0);
    style.OldShadowSize = RdFloat(section, u"opt_shadowSize", 0);
    c.DefaultComment.clear();
    if (RdInt(section, u"opt_setcomment", 0) == 1) {
      static const char16_t* kMacros[] = {u"<%MainImg.FileName%>", u"<%MainImg.FileNameExt%>", u"<%MainImg.PathName%>",
                                          u"<%MainImg.PathNameExt%>", u"<%SlideIndex%>"};
      const int32_t macro = RdInt(section, u"opt_setcommentstyle", -1);
      // An index outside 0 to 4 leaves the default comment empty, and slides then use their own
      // comment lines.
      if (macro >= 0 && macro <= 4) c.DefaultComment = kMacros[macro];
    }
  } else {
    style.Position = RdStr(section, u"comm_position");
    style.ShadowHidden = RdInt(section, u"shadow_hide", 1) != 0;
    style.ShadowColor = RdInt(section, u"shadow_Color", 0);
    style.OldShadowSize = RdFloat(section, u"shadow_Size", 0);
  }
  style.Text.FontName = RdStr(section, prefix + u"font.name", u"Arial");
  style.Text.FontSize = RdInt(section, prefix + u"font.size", 18);
  style.Text.Style = FontStyleFromNames(RdStr(section, prefix + u"font.style"));
  style.Text.Alignment = AlignIndex(RdStr(section, prefix + u"comm_align", u"Center"));
  // Turns the old height into spacing relative to the font size: a height of 3 at size 18 gives 3
  // * 140 / 18 = 23.3, stored as 23. Size 0 would divide by zero, hence the test.
  style.Text.LineSpacing =
      style.Text.FontSize != 0 ? RoundHalfEven(RdFloat(section, prefix + u"comm_height", 0) * 140 / style.Text.FontSize) : 0;
  style.TextColor = RdInt(section, prefix + u"font.color", 0);
  int32_t w = 0, h = 0;
  MeasureTextBlock(style.Text, w, h, style.LineHeight);
  // Expresses a third of the shadow size as a percentage of the line height: size 3 on a 25 pixel
  // line gives 3 / 25 * 100 / 3 = 4.
  style.ShadowDistance = style.LineHeight > 0 ? style.OldShadowSize / style.LineHeight * 100 / 3 : 0;
  if (!showWide) return;
  const double offset = RdFloat(section, u"opt_comm_offset", 5);
  // The factor is 200 because positions span -100 to 100: an offset of 5 pixels on a 1000 pixel
  // wide screen becomes 1.
  c.Offset = c.Sw() != 0 ? offset / c.Sw() * 200 : 0;
  TIniList* main = section;
  // ConvertMainOptions448 later copies this key into the numbered comment list, so it has to be
  // written before that stage.
  WrStr(main, u"opt_defcomment", c.DefaultComment);
  WrStr(main, u"Comment_FontName", style.Text.FontName);
  WrInt(main, u"Comment_FontColor", style.TextColor);
  WrInt(main, u"Comment_Blur", 0);
  WrStr(main, u"Comment_Align", RdStr(main, u"opt_comm_align", u"center"));
  WrInt(main, u"Comment_LinesSpacing", style.Text.LineSpacing);
  WrStr(main, u"Comment_FontStyle", FontStyleToText(style.Text.Style));
  WrNum(main, u"Comment_LineHeight", c.Sh() != 0 ? style.LineHeight / c.Sh() * 100 : 0);
  WrNum(main, u"Comment_Offset", c.Offset);
  WrInt(main, u"Comment_Shadow", style.ShadowHidden ? 0 : 1);
  WrInt(main, u"Comment_ShadowSize", 0);
  WrStr(main, u"Comment_ShadowColor", ColorRgbText(style.ShadowColor));
  WrInt(main, u"Comment_ShadowOpacity", 100);
  WrNum(main, u"Comment_ShadowDistance", style.ShadowDistance);
  WrInt(main, u"Comment_ShadowAngle", 45);
  WrInt(main, u"Comment_ShadowSpreadIndex", 0);
}

// Stores the background picture's size as a percentage of the screen. A picture that can't be
// found or read, or has a zero side, gets the default of 10; a measured one is never stored below
// 5.
void ConvertBackgroundSize(TConverter448& c, TIniList* section, const std::u16string& prefix) {
  std::u16string file = DocumentPathW(RdStr(section, prefix + u"bname"));
  std::u16string found;
  // If the stored path leads nowhere, the same file name is tried in the project's own folder.
  if (!file.empty() && !FindExistingPathW(file, found))
    FindExistingPathW(ExtractFilePathW(c.Ctx.ProjectFile, true) + ExtractFileNameW(file), found);
  uint16_t w = 0, h = 0;
  if (!found.empty() && FileExistsW(found)) {
    try {
      GetImageFileSize(found, w, h);
    } catch (const std::exception&) {
      w = h = 0;
    }
  }
  double size = 10;
  if (w != 0 && h != 0 && c.Sw() > 0 && c.Sh() > 0) {
    // Width is compared when the screen is at least as wide in proportion as the picture, height
    // otherwise. An 800x600 picture on a 1600x900 screen has 1.33 against 1.78, so it gives 800 /
    // 1600 = 50 per cent.
    size = c.Sw() / c.Sh() >= static_cast<double>(w) / h ? w / c.Sw() * 100 : h / c.Sh() * 100;
    size = std::max(size, 5.0);
  }
  WrNum(section, prefix + u"bsize", size);
}

// Writes the slide's comment as a text object with one keyframe. A comment that already exists is
// reused: its identity and placement modes stay, while text, font, shadow and keyframe values are
// overwritten.
void AddTextComment448(TConverter448& c, TIniSection* slide, int32_t code, const TCommentStyle& style) {
  TIniObject* comment = FindTextComment(slide);
  if (comment == nullptr) {
    comment = TIniObject::Create(slide, u"TextComment", u"TextComment");
    WrStr(comment, u"GUID", NewGuidText());
    WrStr(comment, u"FitMode", u"Cover");
    WrStr(comment, u"PosMode", u"Percent");
    WrStr(comment, u"CenterMode", u"Percent");
    WrInt(comment, u"DeltaTime1", 0);
    WrInt(comment, u"DeltaTime2", 0);
  }
  WrInt(comment, u"SimpleBlure", 0);
  WrInt(comment, u"AutoFontQuality", 1);
  std::u16string text;
  JoinQuotedLines(style.Text.Lines, text);
  WrStr(comment, u"Text", text);
  int32_t w = 0, h = 0, lh = 0;
  MeasureTextBlock(style.Text, w, h, lh);
  // k turns measured pixels into a percentage of screen height such that one line is as tall as
  // the show's comment line. With a show line of 30 on a 1500x1000 screen (3 per cent) and a slide
  // line of 20, k is 0.15, so a 40 pixel block becomes 6 per cent high.
  const double k = lh > 0 && c.Sh() != 0 ? (c.ShowStyle.LineHeight / c.Sh() * 100) / lh : 0;
  // Width times k is still a percentage of the height, so it is divided by the screen's aspect:
  // 200 pixels at k 0.15 give 30, and 30 / 1.5 = 20 per cent of the width.
  WrNum(comment, u"MaxVisibleWidth", c.Sh() != 0 && c.Sw() != 0 ? w * k / (c.Sw() / c.Sh()) : 0);
  WrNum(comment, u"MaxVisibleHeight", h * k);
  WrStr(comment, u"BitmapSize", IntToStrW(w) + u"," + IntToStrW(h));
  WrInt(comment, u"ShadowEnable", style.ShadowHidden ? 0 : 1);
  WrInt(comment, u"ShadowSize", 0);
  WrStr(comment, u"ShadowColor", ColorRgbText(style.ShadowColor));
  WrInt(comment, u"ShadowOpacity", 100);
  WrNum(comment, u"ShadowDistance", style.ShadowDistance);
  WrInt(comment, u"ShadowAngle", 45);
  WrInt(comment, u"ShadowSpreadIndex", 0);
  WrStr(comment, u"TextColor", ColorRgbText(style.TextColor));
  WrStr(comment, u"FontName", style.Text.FontName);
  WrStr(comment, u"FontStyle", FontStyleToText(style.Text.Style));
  WrStr(comment, u"TextAlign", CommentAlignmentNames()[static_cast<size_t>(style.Text.Alignment)]);
  WrInt(comment, u"LineSpacing", style.Text.LineSpacing);
  TIniObject* key = nullptr;
  // The first existing keyframe is reused, so converting a slide that already has a comment
  // doesn't add a second one.
  for (TIniObject* child : ChildObjects(comment))
    if (IsKeyFrame(child)) {
      key = child;
      break;
    }
  if (key == nullptr) key = TIniObject::Create(comment, u"KeyPoint1", u"KeyPoint");
  WrInt(key, u"Time", 0);
  WrStr(key, u"Origin", u"SlideBegin");
  WrInt(key, u"Angle", 0);
  WrInt(key, u"Opacity", 100);
  WrNum(key, u"ScaleX", h * k);
  WrNum(key, u"ScaleY", h * k);
  TFloatPoint position{}, anchor{};
  DirectionAnchor(code, static_cast<float>(c.Offset), position, anchor);
  WrStr(key, u"Position", NumText(position.X) + u"," + NumText(position.Y));
  WrStr(key, u"CenterPos", NumText(anchor.X) + u"," + NumText(anchor.Y));
}

// --- old objects ------------------------------------------------------------------------------------

std::u16string ActionText(int32_t code, const std::u16string& argument) {
  // Maps the old numeric action to command text, pasting the argument in where the command takes
  // one: code 6 with "3" gives GoToSlide(3). Unknown codes, and 0 for no action, give an empty
  // string.
  switch (code) {
    case 1: return u"Exit";
    case 2: return u"NextSlide";
    case 3: return u"PrevSlide";
    case 4: return u"Help";
    case 5: return u"GoToFirstSlide";
    case 6: return u"GoToSlide(" + argument + u")";
    case 7: return u"Pause";
    case 8: return u"OpenWebsite('" + argument + u"')";
    case 9: return u"WriteEmail('" + argument + u"')";
    case 10: return u"RunApp('" + argument + u"')";
    case 11: return u"Print";
    case 12: return u"RunAppAndExit('" + argument + u"')";
    default: return u"";
  }
}

// A light view of one old object, whose properties are flat slide keys such as "object3_Left". It
// only points at the slide, which must outlive it.
struct TOldObject {
  TIniSection* Slide;
  std::u16string Prefix;  // "object" + i + "_"
  std::u16string Key(const std::u16string& name) const { return Prefix + name; }
  int32_t Int(const std::u16string& name, int32_t def) const { return RdInt(Slide, Key(name), def); }
  double Float(const std::u16string& name, double def) const { return RdFloat(Slide, Key(name), def); }
  std::u16string Str(const std::u16string& name, const std::u16string& def = u"") const { return RdStr(Slide, Key(name), def); }
};

// Chooses how PlaceObjectKeyPoint scales: Object by the side that limits it on screen, FreeText by
// height, and ButtonText by height within the button instead of the screen.
enum class TPlaceKind { Object, FreeText, ButtonText };

// A group's left and top in pixels.
struct TGroupOffset {
  double X = 0;
  double Y = 0;
};

// Must run first in each object converter, since those then override some of these defaults, such
// as the shadow values or TranspForClick.
void SetCommonObjectKeys(TIniObject* object, const TOldObject& old) {
  WrStr(object, u"GUID", NewGuidText());
  WrStr(object, u"FitMode", u"PlaceInto");
  WrStr(object, u"PosMode", u"Percent");
  WrStr(object, u"CenterMode", u"Percent");
  WrInt(object, u"DeltaTime1", 0);
  WrInt(object, u"DeltaTime2", 0);
  WrInt(object, u"TranspForClick", 0);
  WrInt(object, u"PerspectiveCorrection", 0);
  WrStr(object, u"ShadowColor", u"0,0,0");
  WrInt(object, u"ShadowDistance", 0);
  WrInt(object, u"ShadowAngle", 45);
  WrStr(object, u"Action", ActionText(old.Int(u"action", 0), old.Str(u"action_dop")));
}

// Creates the single keyframe and works out its scale and position from pixel sizes. The group
// offset is ignored for button text, and buttonSize is read for nothing else. Zero screen or
// object sides give 0 instead of a division by zero.
void PlaceObjectKeyPoint(TConverter448& c, TIniObject* object, const TOldObject& old, TPlaceKind kind, double width,
                         double height, const TGroupOffset& groupOffset, const TPoint& buttonSize) {
  TIniObject* key = TIniObject::Create(object, u"KeyPoint1", u"KeyPoint");
  WrInt(key, u"Time", 0);
  WrStr(key, u"Origin", u"SlideBegin");
  WrInt(key, u"Opacity", 100);
  WrInt(key, u"Angle", 0);
  if (kind == TPlaceKind::ButtonText) {
    // Text wider in proportion than its button uses Cover, so that its height stays the side being
    // scaled. A 200x20 text in a 100x25 button has 10 against 4, giving Cover and a scale of 20 *
    // 100 / 25 = 80.
    const bool wider = height != 0 && buttonSize.Y != 0 && width / height > static_cast<double>(buttonSize.X) / buttonSize.Y;
    WrStr(object, u"FitMode", wider ? u"Cover" : u"PlaceInto");
    const double scale = buttonSize.Y != 0 ? height * 100 / buttonSize.Y : 0;
    WrNum(key, u"ScaleX", scale);
    WrNum(key, u"ScaleY", scale);
    WrStr(key, u"Position", u"0,0");
  } else {
    const double left = old.Float(u"Left", 0) + groupOffset.X, top = old.Float(u"Top", 0) + groupOffset.Y;
    const double a = height != 0 ? width / height : 0, s = c.Sh() != 0 ? c.Sw() / c.Sh() : 0;
    double scale;
    if (kind == TPlaceKind::FreeText) {
      // Free text is scaled by height whatever its shape; the fit mode changes with the
      // proportions instead.
      scale = c.Sh() != 0 ? height * 100 / c.Sh() : 0;
      WrStr(object, u"FitMode", a <= s ? u"PlaceInto" : u"Cover");
    } else {
      // On a 1600x900 screen a 400x300 object is narrower than the screen and gets 300 / 900 =
      // 33.3, while an 800x200 one is wider and gets 800 / 1600 = 50.
      scale = a <= s ? (c.Sh() != 0 ? height * 100 / c.Sh() : 0) : (c.Sw() != 0 ? width * 100 / c.Sw() : 0);
    }
    WrNum(key, u"ScaleX", scale);
    WrNum(key, u"ScaleY", scale);
    double cx = left + width / 2, cy = top + height / 2;
    // The centre is rounded, not the left and top edges, because the keyframe stores the centre.
    if (c.Windowed) {
      cx = RoundHalfEven(cx);
      cy = RoundHalfEven(cy);
    }
    // Maps the pixel centre to -100..100, where 0 is mid-screen: a left of 100 and width of 200 on
    // a 1000 pixel screen give a centre of 200, stored as -60.
    const double px = c.Sw() != 0 ? cx * 100 / c.Sw() * 2 - 100 : 0, py = c.Sh() != 0 ? cy * 100 / c.Sh() * 2 - 100 : 0;
    WrStr(key, u"Position", NumText(px) + u"," + NumText(py));
  }
  WrStr(key, u"CenterPos", u"0,0");
}

void ConvertPictureObject(TConverter448& c, TIniObject* object, const TOldObject& old, const TGroupOffset& group) {
  SetCommonObjectKeys(object, old);
  // A transparent picture gets no shadow even if the old flag asks for one.
  WrInt(object, u"ShadowEnable", old.Int(u"PictureShadow", 0) != 0 && old.Int(u"Transparent", 0) == 0 ? 1 : 0);
  // Integer arithmetic truncates: a length of 10 gives 40 / 9 = 4, and the distance is half of
  // that, 2.
  const int32_t size = old.Int(u"PictureShadowLength", 0) * 4 / 9;
  WrInt(object, u"ShadowSize", size);
  WrInt(object, u"ShadowDistance", size / 2);
  // Rescales 0..255 to per cent, so the default of 255 means 100.
  WrNum(object, u"ShadowOpacity", old.Float(u"PictureShadowOpacity", 255) * 100 / 255);
  WrInt(object, u"Antialiased", c.Windowed ? 0 : 1);
  WrInt(object, u"SimpleBlure", 0);
  WrStr(object, u"ImageName", old.Str(u"PictureFN"));
  PlaceObjectKeyPoint(c, object, old, TPlaceKind::Object, old.Float(u"Width", 0), old.Float(u"Height", 0), group, {});
}

void ConvertTextObject(TConverter448& c, TIniObject* object, const TOldObject& old, bool hyperlink, bool inButton,
                       const TGroupOffset& group, const TPoint& buttonSize) {
  SetCommonObjectKeys(object, old);
  WrInt(object, u"TranspForClick", inButton ? 1 : 0);
  WrInt(object, u"ShadowEnable", old.Int(u"HideShadow", 1) != 0 ? 0 : 1);
  WrInt(object, u"ShadowOpacity", 100);
  WrInt(object, u"ShadowSize", 0);
  WrStr(object, u"ShadowColor", ColorRgbText(old.Int(u"Shd_Color", 0)));
  std::u16string text;
  // Hyperlinks and buttons keep their text in one caption and have hover and click colours; plain
  // text is gathered from numbered lines and joined with "^&", the mark SplitCaretLines divides
  // at.
  if (hyperlink || inButton) {
    text = old.Str(u"Caption");
    WrStr(object, u"TextColor", ColorRgbText(old.Int(u"Lnk_Color", 0)));
    WrStr(object, u"TextColorHover", ColorRgbText(old.Int(u"Lnk_moved_Color", 0)));
    WrStr(object, u"TextColorClick", ColorRgbText(old.Int(u"Lnk_clicked_Color", 0)));
    // Comes after the link colour on purpose: a button with its own font colour replaces the value
    // just written.
    if (inButton && old.Int(u"Def_font_color", 1) == 0) WrStr(object, u"TextColor", ColorRgbText(old.Int(u"Font_color", 0)));
  } else {
    const int32_t count = old.Int(u"TextCount", 0);
    for (int32_t i = 1; i <= count && i <= 10000; ++i) {
      if (i > 1) text += u"^&";
      text += old.Str(u"Text" + IntToStrW(i));
    }
    WrStr(object, u"TextColor", ColorRgbText(old.Int(u"Font_Color", 0)));
  }
  WrStr(object, u"Text", u"\"" + text + u"\"");
  TTextBlockParams params;
  params.FontName = old.Str(u"Font_Name", u"Arial");
  // "MS Sans Serif" is a bitmap font, so its scalable counterpart is used for both measuring and
  // the stored name.
  if (params.FontName == u"MS Sans Serif") params.FontName = u"Microsoft Sans Serif";
  params.FontSize = old.Int(u"Font_Size", 10);
  if (old.Int(u"Font_Style_Bold", 0) != 0) params.Style |= 1;
  if (old.Int(u"Font_Style_Italic", 0) != 0) params.Style |= 2;
  if (old.Int(u"Font_Style_Underline", 0) != 0) params.Style |= 4;
  if (old.Int(u"Font_Style_StrikeOut", 0) != 0) params.Style |= 8;
  const std::u16string align = old.Str(u"Comm_Align", u"center");
  params.Alignment = AlignIndex(align);
  WrStr(object, u"FontName", params.FontName);
  WrInt(object, u"FontSize", params.FontSize);
  WrStr(object, u"FontStyle", FontStyleToText(params.Style));
  WrStr(object, u"TextAlign", align);
  WrInt(object, u"LineSpacing", params.FontSize != 0 ? RoundHalfEven(old.Float(u"Comm_Height", 0) * 140 / params.FontSize) : 0);
  SplitCaretLines(text, params.Lines);
  params.LineSpacing = 0;
  int32_t w = 0, h = 0, lh = 0;
  MeasureTextBlock(params, w, h, lh);
  // The same formula as for comments with a shadow of one pixel: a 20 pixel line gives 100 / 60 =
  // 1.67.
  WrNum(object, u"ShadowDistance", lh > 0 ? 100.0 / (3 * lh) : 0);
  WrNum(object, u"MaxVisibleWidth", c.Sw() != 0 ? w * 100 / c.Sw() : 0);
  WrNum(object, u"MaxVisibleHeight", c.Sh() != 0 ? h * 100 / c.Sh() : 0);
  WrStr(object, u"BitmapSize", IntToStrW(w) + u"," + IntToStrW(h));
  WrInt(object, u"AutoFontQuality", 1);
  PlaceObjectKeyPoint(c, object, old, inButton ? TPlaceKind::ButtonText : TPlaceKind::FreeText, w, h, group, buttonSize);
}

// One old button becomes two nodes, the button and a child text. Both read the same numbered keys,
// so the action is written to both.
void ConvertButtonObject(TConverter448& c, TIniObject* object, const TOldObject& old, const TGroupOffset& group) {
  SetCommonObjectKeys(object, old);
  WrInt(object, u"ShadowEnable", 1);
  WrInt(object, u"ShadowSize", 5);
  WrInt(object, u"ShadowOpacity", 30);
  WrStr(object, u"Filtering", u"Nearest");
  WrStr(object, u"Theme", old.Int(u"Transparent", 0) != 0 ? u"Transparent" : u"Silver");
  // The default height of 1 keeps the ratio below defined when the key is missing. A 120x30 button
  // gets a BtnMinWidth of 400.
  const double width = old.Float(u"Width", 0), height = old.Float(u"Height", 1);
  WrNum(object, u"BtnMinWidth", height != 0 ? width * 100 / height : 0);
  WrInt(object, u"BtnOffsetX", 0);
  PlaceObjectKeyPoint(c, object, old, TPlaceKind::Object, width, height, group, {});
  TIniObject* text = TIniObject::Create(object, u"Text1", u"Text");
  ConvertTextObject(c, text, old, false, true, group, TPoint{static_cast<int32_t>(width), static_cast<int32_t>(height)});
}

void ConvertSlide448(TConverter448& c, TIniSection* slide) {
  // Must precede the read of "UsePersonal": it makes each slide personal, so the personal steps
  // below apply to it as well.
  if (c.Manual) {
    WrInt(slide, u"UsePersonal", 1);
    WrStr(slide, u"Pers_EndAction", u"pause");
  }
  const bool personal = RdInt(slide, u"UsePersonal", 0) != 0;
  // Works on a copy, so a slide's own font can't leak into the next slide.
  TCommentStyle style = c.ShowStyle;
  style.Text.Lines.clear();
  const int32_t comments = RdInt(slide, u"CommentsCount", 0);
  if (comments > 0) {
    if (personal && RdInt(slide, u"Pers_TxtFont", 0) != 0) ReadCommentStyle(c, slide, false, style);
    // A default comment replaces all the slide's own lines with one macro, but only on slides that
    // had comments at all.
    if (!c.DefaultComment.empty())
      style.Text.Lines.push_back(c.DefaultComment);
    else
      for (int32_t i = 1; i <= comments && i <= 10000; ++i) style.Text.Lines.push_back(RdStr(slide, u"Comment" + IntToStrW(i)));
    AddTextComment448(c, slide, PositionCode(style.Position), style);
  }
  if (personal) ConvertBackgroundSize(c, slide, u"");
  // With timer advance, a personal time of zero is turned into a pause at the end of the slide,
  // with 4 seconds stored as its time. Missing time keys read as zero here.
  if (c.TimerAdvance && personal && RdInt(slide, u"Pers_Timing", 0) != 0 && RdInt(slide, u"Time", 0) == 0 &&
      RdInt(slide, u"TimeMS", 0) == 0) {
    WrStr(slide, u"Pers_EndAction", u"pause");
    WrInt(slide, u"Time", 4);
  }
  std::vector<TGroupOffset> groups;
  const int32_t groupCount = RdInt(slide, u"GroupsCount", 0);
  for (int32_t g = 0; g < groupCount && g < 10000; ++g) {
    const std::u16string p = u"Group" + IntToStrW(g);
    const double width = RdFloat(slide, p + u"_Width", 0), height = RdFloat(slide, p + u"_Height", 0);
    // Group positions are percentages of the free space, not of the screen: a 200 pixel wide group
    // with Left 50 on a 1000 pixel screen starts at (1000 - 200) * 50 / 100 = 400.
    groups.push_back(TGroupOffset{(c.Sw() - width) * RdFloat(slide, p + u"_Left", 0) / 100,
                                  (c.Sh() - height) * RdFloat(slide, p + u"_Top", 0) / 100});
  }
  int32_t images = 0, texts = 0, buttons = 0;
  const int32_t count = RdInt(slide, u"ObjectsCount", 0);
  for (int32_t i = 1; i <= count && i <= 100000; ++i) {
    TOldObject old{slide, u"object" + IntToStrW(i) + u"_"};
    const std::u16string kind = old.Str(u"Style");
    const int32_t group = old.Int(u"Group", -1);
    // Groups are numbered from 0 and objects from 1. A missing or out-of-range group number means
    // no offset, so Left and Top are then taken as screen pixels.
    const TGroupOffset offset = group >= 0 && static_cast<size_t>(group) < groups.size() ? groups[static_cast<size_t>(group)] : TGroupOffset{};
    if (kind == u"Picture") {
      ConvertPictureObject(c, TIniObject::Create(slide, u"Image" + IntToStrW(images++), u"Image"), old, offset);
    } else if (kind == u"Text" || kind == u"Hyperlink") {
      ConvertTextObject(c, TIniObject::Create(slide, u"Text" + IntToStrW(texts++), u"Text"), old, kind == u"Hyperlink", false,
                        offset, {});
    } else if (kind == u"Button") {
      ConvertButtonObject(c, TIniObject::Create(slide, u"Button" + IntToStrW(buttons++), u"Button"), old, offset);
    } else {
      // An unknown style is reported and skipped; the other objects on the slide still convert.
      Warn(c.Ctx, u"old object " + IntToStrW(i) + u" of style \"" + kind + u"\" dropped");
    }
  }
}

}  // namespace

// Runs the stages in their required order. A document at version 10 or above returns untouched, so
// a second call does nothing.
void ConvertProject448(TUpgradeContext& ctx) {
  TIniSection* main = ctx.Document->FindOrAddSection(u"Main");
  if (RdInt(main, u"MinorVersion", 0) >= 10) return;
  // The values are matched to the struct's fields by position, so a new field in the middle of
  // TConverter448 has to be added here too.
  TConverter448 c{ctx, main, RdInt(main, u"opt_scr_full", 0) == 0, {}, {}, 0, false, false};
  TRef<TSlmSlideConverter> slides = MakeRef<TSlmSlideConverter>();
  ConvertBackgroundSize(c, main, u"opt_");
  ReadCommentStyle(c, main, true, c.ShowStyle);
  const int32_t synch = RdInt(main, u"opt_synch", 0), timer = RdInt(main, u"opt_usetimer", 0), adv = RdInt(main, u"opt_advsynch", 0);
  // Manual means neither synchronisation nor timer; TimerAdvance means the timer alone drives the
  // show. Both are needed by ConvertSlide448, so they are set before the slide loop.
  c.Manual = synch == 0 && timer == 0;
  c.TimerAdvance = timer != 0 && synch == 0 && adv == 0;
  if (synch == 0 && adv == 0) WrInt(main, u"opt_synchpermitcontrol", 1);
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t) {
    slides->AddPictureObject(slide, c.Windowed);
    ConvertSlide448(c, slide);
  });
  ConvertMainOptions448(ctx.Document);
  // Written last because ConvertMainOptions448 picks its steps by the old number.
  WrInt(main, u"MinorVersion", 10);
}

}  // namespace convert

void ConvertProject448(TIniFile* document, const std::u16string& projectFile, const TPoint& screen) {
  std::vector<std::u16string> warnings;
  convert::TUpgradeContext ctx;
  ctx.Document = document;
  ctx.ProjectFile = projectFile;
  ctx.Screen = screen;
  // The context keeps just a pointer, so the vector has to live until the conversion returns.
  ctx.Warnings = &warnings;
  convert::ConvertProject448(ctx);
}

// --- show options, personal flags and timing ------------------------------------------------------

namespace {

using namespace convert;

// Leaves empty values and those that already begin with a quote alone, so repeated calls add no
// further quotes.
void QuoteProgram(TIniList* node, const std::u16string& key) {
  const std::u16string value = RdStr(node, key);
  if (!value.empty() && value[0] != u'"') WrStr(node, key, u"\"" + value + u"\"");
}

// Splits the old single effect number into a class and a type counted from 1 within it: 8 gives
// class 9, type 8 - 5 = 3. Slides holding either new key are skipped, numbers outside -1..14 are
// left alone, and a missing number counts as -1, for which both values are -1.
void ConvertOldEffectNumber(TIniSection* slide) {
  if (HasKey(slide, u"Effect_Class") || HasKey(slide, u"Effect_Type")) return;
  const int32_t effect = RdInt(slide, u"Effect", -1);
  int32_t cls;
  int32_t type = 1;
  if (effect == -1) {
    cls = -1;
    type = -1;
  } else if (effect == 0 || effect == 1) {
    cls = effect;
  } else if (effect >= 2 && effect <= 5) {
    cls = 7, type = effect - 1;
  } else if (effect >= 6 && effect <= 9) {
    cls = 9, type = effect - 5;
  } else if (effect == 10 || effect == 11) {
    cls = 6, type = effect - 9;
  } else if (effect == 12 || effect == 13) {
    cls = 3, type = effect - 11;
  } else if (effect == 14) {
    cls = 2;
  } else {
    return;
  }
  WrInt(slide, u"Effect_Class", cls);
  WrInt(slide, u"Effect_Type", type);
}

// A slide key equal to the show's (a missing slide key counts as equal).
bool SameAsShow(TIniList* slide, const std::u16string& key, TIniList* main, const std::u16string& showKey,
                const std::u16string& def) {
  // The values are compared as text, so "1" and "01" differ. The default stands in for a missing
  // show key only.
  return !HasKey(slide, key) || RdStr(slide, key) == RdStr(main, showKey, def);
}

}  // namespace

void ConvertMainOptions448(TIniFile* document) {
  SLM_ASSERT(document != nullptr, "no document");
  TIniSection* main = document->FindOrAddSection(u"Main");
  const int32_t m = RdInt(main, u"MinorVersion", 0);
  // These keys are read again just below, so the rescaling has to come first: a length of 17
  // becomes 26, and then 26 / 350 * 100 = 7.43.
  if (m < 7) {
    WrInt(main, u"opt_MainShadowLength", RoundHalfEven(RdFloat(main, u"opt_MainShadowLength", 17) * 1.5555));
    WrInt(main, u"opt_MainShadowOffSet", 2);
  }
  // Rescales 0..255 to per cent: the default of 130 gives 50.98, stored as 51.
  WrInt(main, u"Comment_ShadowOpacity", RoundHalfEven(RdFloat(main, u"opt_MainShadowOpacity", 130) / 2.55));
  WrNum(main, u"Comment_ShadowSize", RdFloat(main, u"opt_MainShadowLength", 17) / 350 * 100);
  WrNum(main, u"Comment_ShadowDistance", RdFloat(main, u"opt_MainShadowOffSet", 10) / 550 * 100);
  WrInt(main, u"opt_usemusic", 1);
  if (m < 2 && !RdStr(main, u"opt_music").empty()) {
    WrInt(main, u"opt_music_count", 1);
    WrStr(main, u"opt_music1", RdStr(main, u"opt_music"));
  }
  if (m < 9) QuoteProgram(main, u"opt_runapponexitfn");
  // A single default comment becomes a list of one; an existing list is kept.
  if (!HasKey(main, u"opt_defcomment_count")) {
    WrInt(main, u"opt_defcomment_count", 1);
    WrStr(main, u"opt_defcomment1", RdStr(main, u"opt_defcomment"));
  }
  if (!HasKey(main, u"opt_fx_mosaic_dx")) {
    WrInt(main, u"opt_fx_mosaic_dx", 8);
    WrInt(main, u"opt_fx_mosaic_dy", 8);
    WrInt(main, u"opt_fx_mosaic_sc", 10);
  }
  WrInt(main, u"opt_fx_neweffectscount", std::max(RdInt(main, u"opt_fx_effectscount", 0), RdInt(main, u"opt_fx_neweffectscount", 0)));
  WrInt(main, u"opt_nav_viewscale", 9);
  WrStr(main, u"opt_nav_schema", u"Sky style");
  WrInt(main, u"opt_nav_showbg", 1);
  WrInt(main, u"opt_nav_hue", 0);
  WrStr(main, u"opt_nav_offset", u"1.5");
  WrInt(main, u"opt_nav_fadein", 400);
  WrInt(main, u"opt_nav_hidefadeout", 800);
  const int32_t buttons = RdInt(main, u"opt_cpbuttons_count", 0);
  for (int32_t i = 1; i <= buttons && i <= 1000; ++i) {
    const std::u16string caption = RdStr(main, u"opt_cpbutton" + IntToStrW(i), u"Error");
    static const std::pair<const char16_t*, const char16_t*> kButtons[] = {
        {u"First slide", u"home"}, {u"Next slide", u"backward"}, {u"Previous slide", u"forward"}, {u"Pause", u"pause"},
        {u"Print", u"print"},      {u"Help", u"help"},           {u"Exit", u"exit"}};
    // Captions outside the table, including the "Error" used for a missing key, keep this value.
    std::u16string button = u"forward";
    for (const auto& [old, now] : kButtons)
      if (caption == old) button = now;
    WrStr(main, u"opt_newnavbutton" + IntToStrW(i), button);
  }
  // Capped like the loop, so the count never promises more buttons than were written.
  if (buttons > 0) WrInt(main, u"opt_newnavbuttons_count", std::min(buttons, 1000));
  const int32_t slides = RdInt(main, u"opt_slidescount", 0);
  for (int32_t j = 1; j <= slides && j <= 100000; ++j) {
    TIniSection* slide = document->FindSection(u"slide" + IntToStrW(j));
    if (slide == nullptr || RdInt(slide, u"UsePersonal", 0) == 0) continue;
    // Below version 8 all three flags are switched on first, and further down each is cleared
    // again if the slide doesn't differ from the show in that respect.
    if (m < 8) {
      WrInt(slide, u"Pers_Timing", 1);
      WrInt(slide, u"Pers_Fon", 1);
      WrInt(slide, u"Pers_Effect", 1);
    }
    if (m < 9) QuoteProgram(slide, u"RunAppFN");
    // Has to run before the effect check below, which looks for the class and type of -1 that it
    // may write.
    if (m < 6) ConvertOldEffectNumber(slide);
    if (m < 8) {
      if (SameAsShow(slide, u"Time", main, u"opt_timerint", u"1") && SameAsShow(slide, u"TimeMs", main, u"opt_TimerMs", u"0"))
        WrInt(slide, u"Pers_Timing", 0);
      const std::u16string style = RdStr(main, u"opt_bstyle", u"1");
      if (SameAsShow(slide, u"bstyle", main, u"opt_bstyle", u"1")) {
        const bool sameName = SameAsShow(slide, u"bname", main, u"opt_bname", u"0");
        const bool sameColors = SameAsShow(slide, u"bcolor1", main, u"opt_bcolor1", u"") &&
                                SameAsShow(slide, u"bcolor2", main, u"opt_bcolor2", u"") &&
                                SameAsShow(slide, u"bcolorstyle", main, u"opt_bcolorstyle", u"1");
        // Only what the style uses is compared: the name for styles 1 and 2, the colours for 3.
        // With any other style the flag stays on.
        if (((style == u"1" || style == u"2") && sameName) || (style == u"3" && sameColors)) WrInt(slide, u"Pers_Fon", 0);
      }
      if (RdInt(slide, u"Effect_Class", 0) == -1 && RdStr(slide, u"Effect_Type") == u"-1") WrInt(slide, u"Pers_Effect", 0);
    }
  }
  // Comes after the slide loop because the durations depend on the Pers_Timing and Pers_Effect
  // flags settled there.
  if (m < 10) ConvertTimingToSynchPoints(document);
  ApplyGlobalZoomAndShadow(document);
}

// Works out one duration per slide in milliseconds, then stores running totals. The durations come
// from existing points if advanced synchronisation supplies usable ones, otherwise from display
// plus transition times.
void ConvertTimingToSynchPoints(TIniFile* document) {
  TIniSection* main = document->FindOrAddSection(u"Main");
  const int32_t synch = RdInt(main, u"opt_synch", 0);
  if (synch != 0) WrInt(main, u"opt_syncmode", 1);
  int64_t d = static_cast<int64_t>(RdInt(main, u"opt_timerint", 1)) * 1000 + RdInt(main, u"opt_TimerMs", 0);
  if (d <= 0) d = 1000;
  const int32_t n = std::clamp(RdInt(main, u"opt_slidescount", 0), 0, 100000);
  std::vector<int64_t> durations(static_cast<size_t>(n), 0);
  bool advanced = synch > 0 && RdInt(main, u"opt_advsynch", 0) != 0;
  std::vector<int64_t> points;
  if (advanced) {
    const int32_t count = std::clamp(RdInt(main, u"opt_synch_count", 0), 0, 100000);
    for (int32_t k = 1; k <= count; ++k) {
      const int64_t point = RdInt(main, u"opt_synchpos" + IntToStrW(k), 0);
      // One zero or missing point discards the whole set, and the durations are computed from the
      // slide times instead.
      if (point == 0) advanced = false;
      points.push_back(point);
    }
    // In this mode there is one point per change between slides, so n slides can use at most n -
    // 1.
    if (synch == 1 && points.size() > static_cast<size_t>(std::max(n - 1, 0))) points.resize(static_cast<size_t>(std::max(n - 1, 0)));
  }
  if (advanced && !points.empty()) {
    // Points are end times, so differences give durations: 3000 and 7000 on three slides give 3000
    // and 4000, and the last slide takes the show's default d. The totals below then restore 3000
    // and 7000.
    for (size_t i = 0; i < points.size() && i < durations.size(); ++i) durations[i] = points[i] - (i > 0 ? points[i - 1] : 0);
    if (n > 0) durations.back() = d;
  } else {
    int32_t count = RdInt(main, u"opt_fx_neweffectscount", 0);
    if (count == 0) count = RdInt(main, u"opt_fx_effectscount", 0);
    bool anyEffect = false;
    for (int32_t k = 2; k <= count && k <= 1000; ++k) anyEffect = anyEffect || !RdStr(main, u"opt_fx_eff" + IntToStrW(k)).empty();
    // The show's transition time counts only if effects are enabled and at least one effect from
    // number 2 on is present.
    const int64_t showTransition = RdInt(main, u"opt_fx_enable", 1) != 0 && anyEffect ? RdInt(main, u"opt_fx_time", 0) : 0;
    for (int32_t j = 1; j <= n; ++j) {
      TIniSection* slide = document->FindSection(u"slide" + IntToStrW(j));
      const bool personal = RdInt(slide, u"UsePersonal", 0) != 0;
      int64_t display = d;
      if (personal && RdInt(slide, u"Pers_Timing", 0) != 0)
        display = static_cast<int64_t>(RdInt(slide, u"Time", 1)) * 1000 + RdInt(slide, u"TimeMs", 0);
      int64_t transition = showTransition;
      // A personal effect replaces the show's transition time instead of adding to it: 5000 of
      // display with an EffectTime of 1500 gives 6500. Class -1 keeps the show's value.
      if (personal && RdInt(slide, u"Pers_Effect", 0) != 0 && RdInt(slide, u"Effect_Class", 0) != -1)
        transition = RdInt(slide, u"EffectTime", 0);
      durations[static_cast<size_t>(j - 1)] = display + transition;
    }
  }
  // The count covers changes between slides, while the points also include the end of the last
  // slide.
  WrInt(main, u"opt_synch_count", std::max(n - 1, 0));
  WrInt(main, u"opt_synch_pointscount", n);
  int64_t sum = 0;
  for (int32_t k = 1; k <= n; ++k) {
    sum += durations[static_cast<size_t>(k - 1)];
    WrInt(main, u"opt_synchpos" + IntToStrW(k), sum);
  }
}

// Has no version check of its own, so it runs whenever ConvertMainOptions448 does. Each hook is
// optional and is skipped when unset; a percentage of 100 or more leaves the slides unzoomed.
void ApplyGlobalZoomAndShadow(TIniFile* document) {
  TIniSection* main = document->FindOrAddSection(u"Main");
  const int32_t percent = RdInt(main, u"opt_scrpercent", 100);
  const bool shadow = RdInt(main, u"opt_Shadow", 0) != 0;
  const int32_t count = RdInt(main, u"opt_slidescount", 0);
  for (int32_t j = 1; j <= count; ++j) {
    TIniSection* slide = document->FindSection(u"slide" + IntToStrW(j));
    // Stops at the first gap in the numbering, unlike the option loop, which skips missing slides.
    if (slide == nullptr) break;
    if (percent < 100 && ApplyGlobalZoomHook != nullptr) ApplyGlobalZoomHook(slide, percent);
    if (shadow && ApplyGlobalShadowHook != nullptr) ApplyGlobalShadowHook(slide, main);
  }
}

}  // namespace slm
