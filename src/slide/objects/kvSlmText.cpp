/*
 * Turns the lines of a text object into a picture and places, draws and hit-tests it on a slide.
 * Setters and Load record what changed, mostly by setting TextChanged and ContentChanged;
 * UpdatePlacement then calls LoadContent, which either loads a pre-rendered picture or goes
 * through RasterizeText. That step expands macros, chooses a raster scale, packs everything into a
 * picture name and gets the picture at once or through the host's background producer. Both routes
 * end in ApplyTextPicture, which reads the name back, takes over the picture and calls
 * UpdatePlacement again. TextChanged and TextParams are the shared state that stops this loop, so
 * they must be stored before a picture is applied.
 */
#include "slide/objects/kvSlmText.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/app/kxLog.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/geometry/kvRectUtils.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/pixels/kvBitmap.h"
#include "slide/files/Slm_MacrosToTextParser.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/ButtonGenerator2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/generated/kvSlmTextParams.h"
#include "slide/generated/kvSlmTextThread.h"
#include "slide/objects/kvSlmButton.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {

namespace {

// A word's position is the TextAlign value it stands for, so the order must stay: Center is 1, the
// default in InitDefaults.
const std::vector<std::u16string> kAlignWords = {u"Left", u"Center", u"Right"};

// Rounding down keeps the result in the range from 0 up to 1 for negative input too: -0.25 gives
// 0.75, not -0.25.
double Fraction(double v) { return v - std::floor(v); }

TRgbColor ReadTextColor(TSlmObjectProps* state, const char16_t* key, TRgbColor def) {
  TRgbColor colour;
  IniItemToColorBytes(state->FindObjectKey(key), RGB24ToColor32(255, def), colour);
  return colour;
}

}  // namespace

// Appends in depth-first order, parent before children, and does not clear the list first. A null
// object adds nothing.
void CollectTexts(TSlmObject* object, std::vector<TSlmText*>& texts) {
  if (object == nullptr) return;
  if (auto* text = dynamic_cast<TSlmText*>(object)) texts.push_back(text);
  for (int32_t i = 0; i < object->GetChildCount(); ++i) CollectTexts(object->GetChild(i), texts);
}

// The parser and the store belong to this class, so they are released before the base class
// disposes of its part.
void TSlmText::Dispose() {
  FreeAndNil(MacroParser);
  FreeAndNil(TextStore);
  TSlmImage::Dispose();
}

// Captions draw no shadow of their own unless told to.
bool TSlmText::ShadowEnabledByDefault() { return typeid(*this) == typeid(TSlmText) && !IsButtonCaption(); }

// The exact type is compared, so a parent of a class derived from TSlmButton does not count as a
// button here.
TSlmButton* TSlmText::ParentButton() const {
  return Parent != nullptr && typeid(*Parent) == typeid(TSlmButton) ? static_cast<TSlmButton*>(Parent) : nullptr;
}

// Being a caption is worked out from the position in the tree on each call, not stored, so moving
// a text to or from the first place under a button changes how the other methods treat it.
bool TSlmText::IsButtonCaption() const { return ParentButton() != nullptr && IndexInParent() == 0; }

void TSlmText::InitDefaults() {
  TSlmImage::InitDefaults();
  // The callback holds a bare pointer to this object, which works because the object owns the
  // parser and frees it in Dispose.
  MacroParser = New<TMTParser>([this](TMTParser*, const std::u16string& macro, std::u16string& value) {
    return ResolveMacro(macro, value);
  });
  Lines = {DefaultText()};
  ColorState = kColorStateNormal;
  Antialiased = false;
  FontName = u"Arial";
  FontStyle = 0;
  TextAlign = 1;
  LineSpacing = 0;
  // The parent has to be set before this runs; without one the text gets the white colours and the
  // shadow of a free-standing text.
  if (IsButtonCaption()) {
    BindToButton();
  } else {
    TextColor = HoverColor = ClickColor = TRgbColor{255, 255, 255};
    DisplayColor = DisplayHoverColor = DisplayClickColor = TextColor;
    ShadowEnabled = true;
  }
  IsComment = false;
}

// Overwrites all three colours with the theme's text colour, or with black when there is no host,
// theme or producer. Load later uses that colour as its fallback, so binding has to come before
// loading.
void TSlmText::BindToButton() {
  TSlmButton* button = ParentButton();
  if (button == nullptr) return;
  TranspForClick = true;
  ShadowEnabled = false;
  button->Caption = this;
  TSlmSlideHost* host = GetHost();
  TButtonProducer* producer = host && !button->Theme.empty() ? host->GetButtonProducer(button->Theme) : nullptr;
  const TRgbColor colour = producer ? producer->TextColor : TRgbColor{0, 0, 0};
  TextColor = HoverColor = ClickColor = colour;
  DisplayColor = DisplayHoverColor = DisplayClickColor = ToDisplayColor(colour);
  TextChanged = true;
  ContentChanged = 1;
}

void TSlmText::Load(TSlmObjectProps* state, bool existed) {
  // A caption without colours keeps its theme's.
  const TRgbColor normal = ReadTextColor(state, u"TextColor", IsButtonCaption() ? TextColor : TRgbColor{255, 255, 255});
  // Hover and click fall back to the normal colour, so a node that names just TextColor ends with
  // three equal colours and gets them drawn into the raster.
  const TRgbColor hover = ReadTextColor(state, u"TextColorHover", normal);
  const TRgbColor click = ReadTextColor(state, u"TextColorClick", normal);
  // Has to be read before the fields are overwritten, since ColorChanged needs to know the state
  // on both sides of the change.
  const bool wereEqual = AllColorsEqual();
  const bool changed = !(normal == TextColor && hover == HoverColor && click == ClickColor);
  TextColor = normal;
  HoverColor = hover;
  ClickColor = click;
  if (changed) ColorChanged(wereEqual);
  DisplayColor = ToDisplayColor(TextColor);
  // An equal colour reuses the display value already converted instead of converting it a second
  // time.
  DisplayHoverColor = HoverColor == TextColor ? DisplayColor : ToDisplayColor(HoverColor);
  DisplayClickColor = ClickColor == TextColor ? DisplayColor : ToDisplayColor(ClickColor);
  SetFontName(state->ReadObjectText(u"FontName", u"Arial"));
  SetFontStyle(FontStyleFromItem(state->FindObjectKey(u"FontStyle")));
  SetTextAlign(static_cast<uint8_t>(ValueIndex(state->FindObjectKey(u"TextAlign"), kAlignWords, true, 1)));
  SetLineSpacing(ReadInteger(state->FindObjectKey(u"LineSpacing"), 0));
  SetRasterize(ReadInteger(state->FindObjectKey(u"Rasterize"), 0) != 0);
  RasterizedGUID = GetValue(state->FindObjectKey(u"RasterizedGUID"));
  const bool comment = ReadInteger(state->FindObjectKey(u"IsComment"), 0) != 0;
  if (comment != IsComment) SetIsComment(comment);
  TSlmImage::Load(state, existed);
  // Comes after the base Load so that it overrides whatever value that call leaves in the field.
  Antialiased = false;
  // A caption lets clicks through to its button unless the node says otherwise.
  if (IsButtonCaption() && state->FindObjectKey(u"TranspForClick") == nullptr) TranspForClick = true;
}

// Replaces the lines from the raw Text value and then runs Load for the remaining properties.
void TSlmText::Reload(TSlmObjectProps* state, bool existed) {
  const TByteString raw = GetRawValue(state->FindObjectKey(u"Text"));
  // TextBytes holds the raw text of the last rasterising. If it differs, the picture is dropped,
  // which also makes the next RasterizeText fetch its picture synchronously, because the
  // background path needs a picture to show meanwhile.
  if (raw.Compare(TextBytes) != 0) FreeAndNil(Picture);
  // A request still under way was made for the earlier lines, and its answer would replace the new
  // text.
  CancelTextRequests(GetGuidText());
  // A zero height makes MeasuredSize measure again instead of returning the size of the old lines.
  RasterSize = TFloatPoint{0, 0};
  TTextLines lines;
  SplitQuotedLines(UnescapeIniText(raw), lines);
  if (IsButtonCaption() && lines.size() > 1) lines.resize(1);
  // This is also true for an empty list, so a missing text and one made of blank lines both count
  // as empty.
  IsEmpty = std::all_of(lines.begin(), lines.end(), [](const std::u16string& l) { return l.empty(); });
  // The single space keeps one line to measure and draw; IsEmpty tells this placeholder from a
  // real space.
  if (IsEmpty) lines = {u" "};
  Lines = lines;
  TextChanged = true;
  ContentChanged = 1;
  Load(state, existed);
}

bool TSlmText::SetTime(bool recursive, double ms) {
  // Kept so that ApplyTextPicture can recompute the animated values at the current moment after
  // changing keyframes.
  LastTime = ms;
  return TSlmImage::SetTime(recursive, ms);
}

// --- setters ----------------------------------------------------------------------------------------

void TSlmText::ColorChanged(bool wereEqual) {
  // Equal colours are part of the picture; differing ones tint it when drawn.
  if (wereEqual || AllColorsEqual()) {
    // One equal side is enough to need a new raster: going from red, red, red to red, blue, red
    // swaps a red raster for a white one, and going back swaps it again. Between two differing
    // sets the white raster stays usable.
    TextChanged = true;
    ContentChanged = 1;
  }
}

void TSlmText::SetColor(TRgbColor colour) {
  if (colour == TextColor) return;
  const bool wereEqual = AllColorsEqual();
  TextColor = colour;
  DisplayColor = ToDisplayColor(colour);
  ColorChanged(wereEqual);
}

void TSlmText::SetHoverColor(TRgbColor colour) {
  if (colour == HoverColor) return;
  const bool wereEqual = AllColorsEqual();
  HoverColor = colour;
  DisplayHoverColor = ToDisplayColor(colour);
  ColorChanged(wereEqual);
}

void TSlmText::SetClickColor(TRgbColor colour) {
  if (colour == ClickColor) return;
  const bool wereEqual = AllColorsEqual();
  ClickColor = colour;
  DisplayClickColor = ToDisplayColor(colour);
  ColorChanged(wereEqual);
}

// The font setters leave TextChanged alone: LoadContent finds the difference by comparing the
// fields with TextParams. The old picture stays on show until the new one is ready.
void TSlmText::SetFontName(const std::u16string& name) {
  if (FontName == name) return;
  FontName = name;
  ContentChanged = 1;
}

void TSlmText::SetFontStyle(uint8_t style) {
  if (FontStyle == style) return;
  FontStyle = style;
  ContentChanged = 1;
}

void TSlmText::SetTextAlign(uint8_t align) {
  if (TextAlign == align) return;
  TextAlign = align;
  ContentChanged = 1;
}

void TSlmText::SetLineSpacing(int32_t spacing) {
  if (LineSpacing == spacing) return;
  LineSpacing = spacing;
  // Without a picture the next raster is made synchronously, so the text is not shown with the old
  // spacing in between.
  FreeAndNil(Picture);
  ContentChanged = 1;
}

void TSlmText::SetColorState(uint8_t state) {
  if (ColorState == state) return;
  ColorState = state;
  // The raster does not depend on the pointer state, which just selects one of the display colours
  // in GetTint, so the content is not marked as changed.
  StateChanged = 1;
}

void TSlmText::SetRasterize(bool on) {
  if (Rasterize == on) return;
  Rasterize = on;
  // LoadPrerendered returns at once while a picture exists, so the live raster must go before the
  // pre-rendered one can load, and the other way round LoadContent needs the gap to rasterise
  // again.
  FreeAndNil(Picture);
  // A late answer from the producer would otherwise replace the pre-rendered picture.
  if (on) CancelTextRequests(GetGuidText());
  ContentChanged = 1;
}

// Turning it on climbs to the root and clears the flag on every text there, this one included,
// before setting it here; at most one text of the tree then holds it. Turning it off touches this
// object alone.
void TSlmText::SetIsComment(bool on) {
  if (on) {
    TSlmObject* top = this;
    while (top->Parent != nullptr) top = top->Parent;
    std::vector<TSlmText*> texts;
    CollectTexts(top, texts);
    for (TSlmText* text : texts) text->IsComment = false;
  }
  IsComment = on;
}

int32_t TSlmText::GetLineCount() const { return IsEmpty ? 0 : static_cast<int32_t>(Lines.size()); }

void TSlmText::SetLineCount(int32_t count) {
  // A caption has exactly one line, so even a request for 0 becomes 1; for other texts a negative
  // count becomes 0.
  if (IsButtonCaption()) count = 1;
  count = std::max(0, count);
  if (count == GetLineCount()) return;
  FreeAndNil(Picture);
  if (count == 0) {
    Lines = {u" "};
    IsEmpty = true;
  } else {
    // Removes the placeholder space first. Going from empty to 3 lines thus gives three blank
    // strings, not a space followed by two blanks.
    if (IsEmpty) Lines.clear();
    Lines.resize(static_cast<size_t>(count));
    IsEmpty = false;
  }
  TextChanged = true;
  ContentChanged = 1;
}

// An index past the end grows the list with blank lines, while a negative index, or one above 0 on
// a caption, is ignored.
void TSlmText::SetLine(int32_t index, const std::u16string& text) {
  if (index < 0 || (index > 0 && IsButtonCaption())) return;
  if (static_cast<size_t>(index) >= Lines.size()) Lines.resize(static_cast<size_t>(index) + 1);
  // The IsEmpty test matters when the caller sets a real space: it equals the placeholder, yet the
  // text must stop counting as empty.
  if (Lines[static_cast<size_t>(index)] == text && !IsEmpty) return;
  Lines[static_cast<size_t>(index)] = text;
  TextChanged = true;
  ContentChanged = 1;
  // The new text is already in the list here. Clearing the line of {"A"} finds all lines blank,
  // puts the placeholder back and makes GetLineCount return 0; clearing the first line of {"A",
  // "B"} leaves two lines and IsEmpty false.
  const bool othersEmpty = std::all_of(Lines.begin(), Lines.end(), [](const std::u16string& l) {
    return l.empty() || l == u" ";
  });
  if (text.empty() && othersEmpty) {
    Lines[static_cast<size_t>(index)] = u" ";
    IsEmpty = true;
  } else {
    IsEmpty = false;
  }
}

// --- macros -----------------------------------------------------------------------------------------

bool TSlmText::ReadMainPictureData(std::u16string& fileName, TPoint& size) {
  TSlmObject* main = FindMainImage(GetSlide(), fileName, size);
  // Cleared before the early returns, so a failed read cannot leave the data of a previous picture
  // behind.
  Exif.Clear();
  Iptc.Clear();
  // The exact type is required: an object of a derived class, such as a text, carries no photo
  // data to read here.
  if (main == nullptr || typeid(*main) != typeid(TSlmImage)) return false;
  TFileAccessor* accessor = Accessor();
  if (accessor == nullptr) return false;
  auto stream = TRef<TStream>::Adopt(accessor->OpenFileStream(fileName));
  if (!stream) return false;
  // One forward copy serves both readers: EXIF first, then IPTC from the start again.
  auto cache = TRef<TCacheStream>::Adopt(New<TCacheStream>(stream.Get()));
  Exif.Read(cache.Get());
  cache->SetPosition(0);
  Iptc.Read(cache.Get());
  return true;
}

// False means the macro is not one handled here. True with an empty value means it was recognised
// but has nothing to show, for instance when the slide has no main picture.
bool TSlmText::ResolveMacro(const std::u16string& macro, std::u16string& value) {
  value.clear();
  try {
    if (macro == u"<%SlideIndex%>") {
      auto* slide = dynamic_cast<TSlmSlide*>(GetSlide());
      // SlideIndex counts from 0 and the reader sees 1 for the first slide; a text outside a slide
      // also shows 1.
      value = IntToStrW((slide ? slide->SlideIndex : 0) + 1);
      return true;
    }
    if (macro == u"<%SlidesCount%>") {
      TSlmSlideHost* host = GetHost();
      value = IntToStrW(host ? host->SlidesCount : 0);
      return true;
    }
    const bool exif = macro.rfind(u"<%MainImg.Exif.", 0) == 0;
    const bool iptc = macro.rfind(u"<%MainImg.IPTC.", 0) == 0;
    if (macro.rfind(u"<%MainImg.", 0) != 0) return false;
    std::u16string fileName;
    TPoint size;
    // Opening and parsing the file is left to the Exif and IPTC macros; name, width and height
    // come from the lookup alone.
    if (exif || iptc) {
      if (!ReadMainPictureData(fileName, size)) return true;
    } else if (FindMainImage(GetSlide(), fileName, size) == nullptr) {
      return true;
    }
    if (macro == u"<%MainImg.PathNameExt%>") {
      value = fileName;
    } else if (macro == u"<%MainImg.Width%>") {
      value = IntToStrW(size.X);
    } else if (macro == u"<%MainImg.Height%>") {
      value = IntToStrW(size.Y);
    } else if (macro == u"<%MainImg.Exif.Date%>" || macro == u"<%MainImg.Exif.Time%>") {
      value = Exif.DateTime;
    } else if (macro == u"<%MainImg.Exif.Comment%>") {
      value = TrimSpacesW(Exif.UserComment);
    } else if (macro == u"<%MainImg.Exif.Description%>") {
      value = TrimSpacesW(Exif.Description);
    } else if (iptc) {
      // All selects between joining in every value of a data set through Values and taking one
      // through Value.
      struct TIptcMacro {
        const char16_t* Name;
        uint8_t DataSet;
        bool All;
      };
      static const TIptcMacro kMacros[] = {
          {u"DocumentTitle", kIptcDocumentTitle, false},   {u"SpecialInstructions", kIptcSpecialInstructions, false},
          {u"AuthorByline", kIptcAuthorByline, true},      {u"AuthorTitle", kIptcAuthorTitle, true},
          {u"City", kIptcCity, false},                     {u"Sublocation", kIptcSublocation, false},
          {u"ProvinceState", kIptcProvinceState, false},   {u"Country", kIptcCountry, false},
          {u"OTR", kIptcOTR, false},                       {u"Headline", kIptcHeadline, false},
          {u"Credits", kIptcCredits, false},               {u"Source", kIptcSource, false},
          {u"Copyright", kIptcCopyright, false},           {u"CaptionDescription", kIptcCaptionDescription, false},
          {u"CaptionWriter", kIptcCaptionWriter, true},
      };
      for (const TIptcMacro& m : kMacros) {
        // The whole macro with its closing mark is compared, so a name cannot match the beginning
        // of a longer one. An IPTC name not in the table resolves to empty text.
        if (macro == u"<%MainImg.IPTC." + std::u16string(m.Name) + u"%>") {
          value = m.All ? Iptc.Values(m.DataSet) : Iptc.Value(m.DataSet);
          break;
        }
      }
    } else {
      return false;
    }
  } catch (const std::exception&) {
    // A failure in the middle could leave part of a value, so it is emptied and the macro counts
    // as resolved.
    value.clear();
  }
  return true;
}

// Rebuilt from Lines each time, because macro values such as the slide number can change while
// Lines stay the same. Lines keep the macros themselves.
void TSlmText::ExpandLines() {
  ExpandedLines.clear();
  for (const std::u16string& line : Lines) {
    std::u16string expanded;
    MacroParser->Expand(line, expanded);
    ExpandedLines.push_back(expanded);
  }
}

// --- rasterising ------------------------------------------------------------------------------------

std::u16string TSlmText::TextName(const TTextParams& params) const {
  // ApplyTextPicture parses this name again to recover the offsets, so whatever it needs has to be
  // carried in the name.
  std::u16string name;
  BuildTextPictureName(MarkTextCase(ExpandedLines), params, name);
  return name;
}

// Colour, scale and offsets keep their defaults, so changing them leaves the measuring name, and
// with it the cached TextStore, unchanged.
TTextParams TSlmText::MeasureParams() const {
  TTextParams params;
  params.FontName = FontName;
  params.Style = FontStyle;
  params.Alignment = TextAlign;
  params.LineSpacing = LineSpacing;
  return params;
}

std::u16string TSlmText::VectorTextKey() {
  ExpandLines();
  std::u16string key;
  VectorTextNameOfTextName(TextName(MeasureParams()), key);
  return key;
}

TFloatPoint TSlmText::MeasuredSize() {
  if (RasterSize.Y > 0) return RasterSize;
  if (ExpandedLines.empty()) ExpandLines();
  const std::u16string name = TextName(MeasureParams());
  // The store is rebuilt just when the name differs, so repeated measuring of the same text and
  // font costs no new layout.
  if (TextStore == nullptr || name != TextStoreName) {
    FreeAndNil(TextStore);
    TextStore = TTextBitmapStore::Create(name, Accessor(), {}, FormatA8R8G8B8);
    TextStoreName = name;
  }
  const TFloatPoint size = TextStore->GetSize();
  const TFloatPoint measured{size.X - 2, size.Y - 2};
  // RasterizeText divides by this height, so zero must not get out.
  SLM_ASSERT(measured.Y > 0, "Assertion failure");
  return measured;
}

double TSlmText::LargestScale(TSlmObject* object) const {
  double m = 0;
  // Tells keyframes that all hold a scale of 0 from having no scale keyframes; m is 0 in both
  // cases.
  bool any = false;
  if (object->Props != nullptr) {
    for (TSlmKeyFrame* k : object->Props->KeyFrames) {
      if (!k->HoldsGroup(kGroupScale)) continue;
      any = true;
      // Absolute values let a mirrored text count by its size: keyframes of (100, 100) and (-150,
      // 120) give 150.
      m = std::max({m, std::fabs(double(KeyFrameFieldValue(k, kFieldScaleX))),
                    std::fabs(double(KeyFrameFieldValue(k, kFieldScaleY)))});
    }
  }
  // Without Scale keyframes the text keeps its current scale.
  if (!any) m = std::max(std::fabs(double(object->GetScaleX())), std::fabs(double(object->GetScaleY())));
  return m;
}

void TSlmText::RasterizeText() {
  auto* slide = dynamic_cast<TSlmSlide*>(GetSlide());
  if (slide != nullptr && !slide->ResolutionPrepared) slide->PrepareResolution(false);
  TSlmSlideHost* host = GetHost();
  TAsynTextProducer* producer = host ? host->GetAsyncProducer() : nullptr;
  const bool caption = IsButtonCaption();
  ExpandLines();
  TFloatPoint size;
  if (Picture != nullptr && !caption && producer != nullptr && RasterSize.Y > 0) {
    size = RasterSize;
  } else {
    RasterSize = TFloatPoint{0, 0};
    size = MeasuredSize();
  }
  const double ratio = RasterSize.Y > 0 && size.Y > 0 && !caption ? size.Y / RasterSize.Y : 1;
  RasterSize = size;
  // The raster follows the largest on-screen height the text reaches.
  double scale;
  TSlmObject* container = Parent;
  if (caption) {
    TSlmButton* button = ParentButton();
    const double shown = button->MaxDisplayHeight > 0 ? button->MaxDisplayHeight : button->Size.Y;
    // Two percentages are multiplied here, hence 10000. A button at 100 with a caption at 50,
    // shown 200 high over a text 20 high, gives 100 * 50 * 200 / 10000 / 20 = 5.
    scale = LargestScale(button) * GetScaleY() * shown / 10000 / size.Y;
  } else {
    const double shown = container == nullptr               ? Size.Y
                         : container->MaxDisplayHeight > 0 ? container->MaxDisplayHeight
                                                            : container->Size.Y;
    // One percentage this time: a largest scale of 10 in a container shown 600 high with a text 20
    // high gives 10 * 600 / 100 / 20 = 3.
    scale = LargestScale(this) * shown / 100 / size.Y;
  }
  // The negated test also catches NaN. Infinity must be caught as well, since halving it in the
  // loop below would never end.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  // Halves until both sides and the area fit the limits, so 8 becomes 4, then 2, and the result
  // may lie well below the limit.
  while (scale * size.Y > kMaxGeneratedSide || scale * size.X > kMaxGeneratedSide ||
         double(size.X) * size.Y * scale * scale > double(kMaxGeneratedPixels))
    scale /= 2;
  RasterScale = static_cast<float>(scale);

  TTextParams params;
  params.FontName = FontName;
  params.Style = FontStyle;
  params.Alignment = TextAlign;
  params.LineSpacing = LineSpacing;
  params.Color = AllColorsEqual() ? TextColor : TRgbColor{255, 255, 255};
  params.Scale = scale;
  params.HeightRatio = ratio;
  // Glyph edges fall on the same screen pixels as before.
  const TFloatPoint center = GetCenter();
  const float w = static_cast<float>(std::nearbyint(FloatRectWidth(TextRect)));
  const float h = static_cast<float>(std::nearbyint(TextRect.Bottom - TextRect.Top));
  // The centre runs from -100 to 100 and maps to 0 to 1 of the width. With origin 300.25, width
  // 101, left edge 2 and centre 0, the text starts at 300.25 - (-50.5 + 2) = 348.75, so the offset
  // is 0.75.
  params.OffsetX = static_cast<float>(Fraction(Frame.Origin.X - ((center.X * 0.005 + 0.5) * -w + TextRect.Left)));
  params.OffsetY = static_cast<float>(Fraction(Frame.Origin.Y - ((center.Y * 0.005 + 0.5) * -h + TextRect.Top)));
  // Stored, and TextChanged cleared, before a picture is requested: ApplyTextPicture calls
  // UpdatePlacement, which enters LoadContent again, and it would start another raster if these
  // still showed a difference.
  TextParams = params;
  const std::u16string name = TextName(params);
  // The raw value is what Reload compares against to decide whether the text has changed.
  if (Props != nullptr) TextBytes = GetRawValue(Props->FindObjectKey(u"Text"));
  TextChanged = false;

  // The background path is taken when an old picture can stay on screen meanwhile; the first
  // picture is loaded on the spot.
  if (Picture != nullptr && producer != nullptr) {
    std::u16string shadow;
    if (ShadowEnabled) {
      TShadowParams named = Shadow;
      // The shadow is named after the new raster, so that the two made together match.
      named.Source = name;
      BuildShadowName(named, shadow);
    }
    AddTextTask(producer, GetGuidText(), name, false, shadow,
                [this](const std::u16string& arrived, TImage* picture, TShadow* madeShadow) {
                  TextPictureArrived(picture, madeShadow, arrived);
                });
    return;
  }
  // This result supersedes any queued request, whose later arrival would put an older text back.
  CancelTextRequests(GetGuidText());
  // No shadow comes with a picture loaded this way, so the existing one is marked as outdated.
  ShadowStale = true;
  TFileAccessor* accessor = Accessor();
  if (accessor == nullptr) return;
  ApplyTextPicture(accessor->LoadImage(name), name);
}

// Takes ownership of both arguments: a shadow that arrives without its picture is freed, otherwise
// both are kept by the object. A picture without a shadow leaves the old shadow and its stale flag
// as they are.
void TSlmText::TextPictureArrived(TImage* picture, TShadow* shadow, const std::u16string& name) {
  if (picture == nullptr) {
    slm::Free(shadow);
    return;
  }
  ApplyTextPicture(picture, name);
  if (shadow != nullptr) {
    FreeAndNil(ShadowObject);
    ShadowObject = shadow;
    ShadowStale = false;
  }
  ContentChanged = 1;
}

void TSlmText::ApplyTextPicture(TImage* picture, const std::u16string& name) {
  if (picture == nullptr) return;
  TTextLines lines;
  TTextParams params = DefaultTextParams();
  ParseTextPictureName(name, lines, params);
  // Taken from the name and not from TextParams, which may already describe a newer request when a
  // background picture arrives.
  TextOffset = TFloatPoint{params.OffsetX, params.OffsetY};
  if (auto* store = dynamic_cast<TTextBitmapStore*>(picture->Store())) {
    store->GetTextRect(TextRect);
    LineHeight = static_cast<float>(store->GetLineHeight());
  } else {
    // Not a text picture (the missing-picture image): shown whole.
    TextRect = TFloatRect{0, 0, static_cast<float>(picture->Width()), static_cast<float>(picture->Height())};
    TextOffset = TFloatPoint{0, 0};
    LineHeight = static_cast<float>(picture->Height());
  }
  // The old picture is freed before the new one is stored, so the caller must not pass the picture
  // the object already holds.
  FreeAndNil(Picture);
  FreeAndNil(OldPicture);
  Picture = picture;
  PictureWidth = picture->Width();
  PictureHeight = picture->Height();
  ContentRect = TFloatRect{0, 0, static_cast<float>(PictureWidth), static_cast<float>(PictureHeight)};
  Size = TFloatPoint{FloatRectWidth(TextRect), TextRect.Bottom - TextRect.Top};
  TextOrigin = TFloatPoint{TextRect.Left + 1, TextRect.Top + 1};
  // The flag is used up by the next picture applied, whether or not that picture's height ratio
  // would have changed the keyframes.
  if (KeepScaleOnce) {
    KeepScaleOnce = false;
  } else if (params.HeightRatio != 1 && Props != nullptr) {
    for (TSlmKeyFrame* k : Props->KeyFrames) {
      if (!k->HoldsGroup(kGroupScale)) continue;
      k->SetFieldValue(kFieldScaleX, KeyFrameFieldValue(k, kFieldScaleX) * params.HeightRatio);
      k->SetFieldValue(kFieldScaleY, KeyFrameFieldValue(k, kFieldScaleY) * params.HeightRatio);
    }
    // The current values were computed from the keyframes before the change, so they are computed
    // again for the last known time.
    Props->ComputeAt(false, LastTime - GetOriginTime(kOriginSlideBegin));
  }
  const TFloatPoint c = GetContainerSize();
  // The height checks guard the two divisions. A container of 1600 by 900 has ratio 1.78 and a
  // text of 200 by 20 has 10, so kFitCover is chosen; kFitPlaceInto needs a container relatively
  // at least as wide as the text.
  if (!IsButtonCaption() && Size.Y > 0 && c.Y != 0)
    FitMode = c.X / c.Y >= Size.X / Size.Y ? kFitPlaceInto : kFitCover;
  ContentChanged = 1;
  UpdatePlacement(false);
}

void TSlmText::LoadPrerendered() {
  TFileAccessor* accessor = Accessor();
  if (Picture != nullptr || accessor == nullptr) return;
  Picture = accessor->LoadImage(ImageName);
  if (Picture == nullptr) return;
  PictureWidth = Picture->Width();
  PictureHeight = Picture->Height();
  // A size that is already known is kept, so the picture's own pixel size is merely the fallback.
  if (Size.X == 0 && Size.Y == 0) Size = TFloatPoint{float(PictureWidth), float(PictureHeight)};
  ContentRect = TFloatRect{0, 0, float(PictureWidth), float(PictureHeight)};
  TextRect = ContentRect;
  TextOrigin = TFloatPoint{0, 0};
  TextOffset = TFloatPoint{0, 0};
  FreeAndNil(OldPicture);
  ShadowStale = true;
  const double n = std::max<size_t>(1, Lines.size());
  // Solves the total height for one line: 3 lines with spacing 100 in a picture 400 high give 400
  // / (2 * 100 / 200 + 3) = 100. Taking at least one line keeps the divisor from becoming zero
  // when the list is empty.
  LineHeight = static_cast<float>(PictureHeight / ((n - 1) * LineSpacing / 200 + n));
}

void TSlmText::LoadContent() {
  if (Rasterize) {
    LoadPrerendered();
    return;
  }
  // Colours and the text itself are not compared here; changes to them have to arrive through
  // TextChanged.
  const bool sameParams = TextParams.FontName == FontName && TextParams.Style == FontStyle &&
                          TextParams.Alignment == TextAlign && TextParams.LineSpacing == LineSpacing;
  if (Picture != nullptr && sameParams && !TextChanged) return;
  try {
    RasterizeText();
  } catch (const std::exception& e) {
    // No outlines (no fonts, a damaged prepared stream): the text stays without a picture until it
    // changes again.
    TextChanged = false;
    TextParams.FontName = FontName;
    TextParams.Style = FontStyle;
    TextParams.Alignment = TextAlign;
    TextParams.LineSpacing = LineSpacing;
    GetLog()->Write(u"Text object: " + UTF8ToWide(e.what()));
  }
}

double TSlmText::ShadowSizeFactor() {
  // Each mip level halves the line height: 80 at level 2 counts as 20, giving 20 / 400 * 1.1 =
  // 0.055.
  return std::ldexp(double(LineHeight), -std::clamp(MipLevel, 0, 30)) / 400 * 1.1;
}

// --- placement and drawing --------------------------------------------------------------------------

bool TSlmText::UpdatePlacement(bool recursive) {
  if (Rasterize) return TSlmImage::UpdatePlacement(recursive);
  auto* slide = dynamic_cast<TSlmSlide*>(GetSlide());
  // During the slide's resolution pass nothing is loaded or placed, so no raster is started from
  // here.
  if (slide != nullptr && slide->InResolutionPass) return false;
  // Has to come before the scale factors, which are computed from the TextRect that loading may
  // replace.
  LoadContent();
  UpdateShadowParams();
  const TAffineFrame3D oldFrame = Frame;
  const TFloatPoint oldOrigin2D = Origin2D;
  const TFloatPoint c = GetContainerSize();
  const double textHeight = TextRect.Bottom - TextRect.Top;
  // The height the text should take in its container. ScaleY 10 in a container 600 high gives 60;
  // over a text 30 high ScaleFactorY is 2, and with ScaleX 5 ScaleFactorX is 5 * 60 / 30 / 10 = 1.
  const double k = GetScaleY() / 100.0 * c.Y;
  ScaleFactorY = textHeight != 0 ? k / textHeight : 0;
  const double sy = GetScaleY();
  // The middle case avoids dividing by a vertical scale close to zero.
  ScaleFactorX = textHeight == 0             ? 0
                 : std::fabs(sy) < 0.0001 ? GetScaleX() * k / textHeight * 0.0001
                                            : GetScaleX() * k / textHeight / sy;
  PlaceFrame();
  const TFloatPoint center = GetCenter();
  // Centre 0 puts the origin half the size back, so a width of 200 gives -100; centre -100 gives 0
  // and centre 100 gives -200.
  Origin2D = TFloatPoint{static_cast<float>(-(center.X * 0.005 + 0.5) * Size.X),
                         static_cast<float>(-(center.Y * 0.005 + 0.5) * Size.Y)};
  return FinishPlacement(oldFrame, oldOrigin2D, false, false);
}

bool TSlmText::HitTest(const TFloatPoint& screen, float& x, float& y) {
  if (!TSlmImage::HitTest(screen, x, y)) return false;
  if (Rasterize || Picture == nullptr || Picture->Store() == nullptr) return true;
  int32_t index = 0;
  TList* tags = Picture->Store()->GetTags();
  // Without line rectangles to test, a hit on the whole area counts.
  if (tags == nullptr || !tags->FindClass<TRectListWrapper>(index)) return true;
  const auto* rects = static_cast<TRectListWrapper*>(tags->GetItem(index));
  // The line rectangles are measured from the text body's corner, which is the content's.
  const int32_t px = static_cast<int32_t>(std::nearbyint(x - Origin2D.X));
  // Moves the point from pivot-based to corner-based coordinates: y of -10 with an origin of -25
  // becomes 15.
  const int32_t py = static_cast<int32_t>(std::nearbyint(y - Origin2D.Y));
  return RectListContains(rects->List(), px, py);
}

bool TSlmText::GetTint(TRgbColor& colour) {
  switch (ColorState) {
    case kColorStateHover: colour = DisplayHoverColor; break;
    case kColorStateClick: colour = DisplayClickColor; break;
    default: colour = DisplayColor; break;
  }
  return true;
}

float TSlmText::GetContentOpacity() {
  float opacity = GetOpacity();
  // Opacity is a percentage, so a caption at 80 on a button at 50 is drawn at 40.
  if (IsButtonCaption()) opacity *= ParentButton()->GetOpacity() / 100;
  return opacity;
}

void TSlmText::DrawContent(TDeviceDrawer* drawer) {
  if (Picture == nullptr || GetContentOpacity() == 0) return;
  // Negating Origin2D gives the pivot inside the content; TextOrigin then skips the space before
  // the text in the picture and TextOffset adds the sub-pixel shift built into the raster. Shadow
  // and picture share this anchor so that they stay aligned.
  const TFloatPoint anchor{-Origin2D.X + TextOrigin.X + TextOffset.X, -Origin2D.Y + TextOrigin.Y + TextOffset.Y};
  if (ShadowEnabled && ShadowObject != nullptr) {
    ShadowObject->ReferenceSize = static_cast<float>(std::nearbyint(LineHeight * 3));
    ShadowObject->Draw(drawer, Frame, ShadowDisplayColor, GetOpacity() * ShadowOpacity / 100, ShadowAngle,
                       ShadowDistance, Frame.Axis2, Frame.Axis1, anchor);
  }
  TImageDrawParams params;
  GetDrawParams(drawer, params);
  // Set after GetDrawParams so that the full picture is the source whatever that call filled in.
  params.SourceRect = ContentRect;
  drawer->DrawImage(Picture, Frame.Origin, anchor, Frame.Axis1, Frame.Axis2, params);
}

}  // namespace slm
