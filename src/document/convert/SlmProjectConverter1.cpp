#include "document/convert/SlmProjectConverter1.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "document/convert/SlmUpgradeSteps.h"
#include "document/convert/kvIniScanner.h"
#include "document/sound/MusicOptionsReader.h"
#include "document/tree/SlmGlobalParams.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/codecs/kvImageFileSize.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"

namespace slm {

TConvertOldMusicListsProc ConvertOldMusicListsHook = ConvertOldMusicKeys;
TApplyGlobalZoomProc ApplyGlobalZoomHook = ApplyGlobalZoomToMainObject;
TApplyGlobalShadowProc ApplyGlobalShadowHook = ApplyGlobalShadowToMainObject;

namespace {

TSlmConverterFactory gPreviousFactory = nullptr;

TPoint SystemPrimaryScreen() { return TPoint{platform::GetSystemMetrics(platform::SM_CXSCREEN), platform::GetSystemMetrics(platform::SM_CYSCREEN)}; }
TPrimaryScreenProc gPrimaryScreen = SystemPrimaryScreen;

}  // namespace

TPrimaryScreenProc SetPrimaryScreenProc(TPrimaryScreenProc proc) {
  return std::exchange(gPrimaryScreen, proc != nullptr ? proc : SystemPrimaryScreen);
}

void FitSizeToRatio(const TPoint& screen, TPoint& size, double ratio) {
  if (screen.Y != 0 && ratio > 0 && static_cast<double>(screen.X) / screen.Y > ratio)
    size = TPoint{RoundHalfEven(screen.Y * ratio), screen.Y};
  else
    size = TPoint{screen.X, ratio > 0 ? RoundHalfEven(screen.X / ratio) : screen.Y};
}

TSlmConverter1::TSlmConverter1(TStream* source, const std::u16string& fileName, int32_t sourceVersion,
                               TConvertServicesProc services, void* userData)
    : TSlmConverter(source, fileName, sourceVersion, kCurrentInternalVersion), mServices(services), mUserData(userData) {}

void TSlmConverter1::Dispose() {
  FreeAndNil(mDocument);
  TSlmConverter::Dispose();
}

bool TSlmConverter1::Convert(TStream* output) {
  if (SourceVersion() == TargetVersion()) {
    Source()->SetPosition(0);
    output->CopyFrom(Source(), Source()->GetSize());
    return true;
  }
  if (mDocument == nullptr) {
    TRef<TIniFile> document = MakeRef<TIniFile>();
    Source()->SetPosition(0);
    document->LoadFromStream(Source());
    Source()->SetPosition(0);
    UpgradeDocument(document.Get());
    mDocument = document.Detach();
  }
  mDocument->SaveToStream(output, true);
  return true;
}

void TSlmConverter1::UpgradeDocument(TIniFile* document) {
  using namespace convert;
  if (SourceVersion() >= TargetVersion()) return;
  TIniSection* main = document->FindOrAddSection(u"Main");
  TUpgradeContext ctx;
  ctx.Document = document;
  ctx.ProjectFile = FileName();
  ctx.Warnings = &mWarnings;
  ParseStoredVersion(RdStr(main, u"MinorVersion", u"0"), ctx.StoredVersion);
  const int32_t v = ctx.StoredVersion;
  const std::u16string oldPath = RdStr(main, u"ProjectFilePath");
  if (!oldPath.empty()) {
    const std::u16string folder = ExtractFilePathW(DocumentPathW(oldPath), true);
    ctx.OldProjectFolder = IncludeTrailingBackslashW(folder.empty() ? DocumentPathW(oldPath) : folder);
  }
  ctx.FullScreen = RdInt(main, u"opt_scr_full", 0) != 0;
  if (ctx.FullScreen)
    FitSizeToRatio(gPrimaryScreen(), ctx.Screen, RdFloat(main, u"opt_scr_ratio", 1.333333));
  else
    ctx.Screen = TPoint{RdInt(main, u"opt_scr_width", 0), RdInt(main, u"opt_scr_height", 0)};
  SLM_ASSERT(mServices != nullptr, "no converter services");
  std::u16string answer;
  mServices(mUserData, 0, answer);
  ctx.ButtonsFolder = IncludeTrailingBackslashW(DocumentPathW(answer));
  const std::u16string buttons = ExcludeTrailingBackslashW(ctx.ButtonsFolder);
  ctx.ModsFolder = ExtractFilePathW(buttons, true) + u"Mods/";
  answer.clear();
  mServices(mUserData, 1, answer);
  ctx.CustomEffectFile = answer == u"1";

  if (v < 10) ConvertProject448(ctx);
  WrStr(main, u"PathToButtons", ctx.ButtonsFolder);
  struct TStep {
    int32_t Below;
    void (*Run)(TUpgradeContext&);
  };
  static const TStep kSteps[] = {
      {11, Step11FitModes},       {12, Step12ShadowSizes},     {13, Step13ScreenKeys},
      {14, Step14ButtonScales},   {15, Step15Crops},           {16, Step16MusicLists},
      {16, Step16AnimatedPictures}, {17, Step17ImageFiltering}, {18, Step18ExclusiveMode},
      {19, Step19MusicItems},     {20, Step20SoundComments},   {21, Step21MainPictures},
      {22, Step22Transitions},    {22, Step22ShowTransitions}, {22, Step22ShowDefaults},
      {23, Step23Containers},     {24, Step24CustomEffects},   {25, Step25EffectLibrary},
      {26, Step26Times},          {27, Step27FrameAtlases},    {28, Step28SpeedCurves},
      {29, Step29ViewPorts},      {30, Step30VideoTracks},     {31, Step31RestoreAlpha},
      {32, Step32Dialogs},        {33, Step33Boxes},
  };
  for (const TStep& step : kSteps)
    if (v < step.Below) step.Run(ctx);
  WrInt(document->FindOrAddSection(u"Main"), u"MinorVersion", kCurrentMinorVersion);
}

TSlmConverter* CreateSlmConverter1(TStream* source, const std::u16string& fileName, TConvertServicesProc services,
                                   void* userData) {
  const int64_t start = source->GetPosition();
  std::u16string text;
  scan::IniQuickReadValue(source, u"Main", u"MinorVersion", text, u"0");
  source->SetPosition(start);
  int32_t stored = 0;
  if (!ParseStoredVersion(text, stored)) return nullptr;
  if (stored <= 0) return gPreviousFactory != nullptr ? gPreviousFactory(source, fileName, services, userData) : nullptr;
  const int32_t version = InternalVersionOf(stored);
  if (version == kNewerInternalVersion) return New<TNewerVersionConverter>(source, fileName, version);
  return New<TSlmConverter1>(source, fileName, version, services, userData);
}

void RegisterSlmConverter1() {
  static std::once_flag once;
  std::call_once(once, [] { gPreviousFactory = SetConverterFactory(CreateSlmConverter1); });
}

// --- helpers shared by the steps ------------------------------------------------------------------

namespace convert {

void Warn(TUpgradeContext& ctx, const std::u16string& text) {
  LogWrite(u"Project converter: " + text);
  if (ctx.Warnings != nullptr) ctx.Warnings->push_back(text);
}

double TextToFloat(const std::u16string& text, double def) {
  std::string narrow;
  for (char16_t c : TrimSpacesW(text)) {
    if (c > 127) return def;
    narrow.push_back(c == u',' ? '.' : static_cast<char>(c));
  }
  if (narrow.empty()) return def;
  char* end = nullptr;
  const double value = std::strtod(narrow.c_str(), &end);
  if (end == narrow.c_str() || *end != 0 || !std::isfinite(value)) return def;
  return value;
}

int32_t TextToInt(const std::u16string& text, int32_t def) {
  int32_t value = 0;
  return ParseStoredVersion(TrimSpacesW(text), value) ? value : def;
}

int32_t RdInt(TIniList* node, const std::u16string& key, int32_t def) {
  TIniItem* item = FindKey(node, key);
  if (item == nullptr) return def;
  const std::u16string text = item->GetValue();
  int32_t value = 0;
  if (ParseStoredVersion(TrimSpacesW(text), value)) return value;
  const double f = TextToFloat(text, std::nan(""));
  if (std::isnan(f) || std::fabs(f) > 2147483647.0) return def;
  return static_cast<int32_t>(f);
}

double RdFloat(TIniList* node, const std::u16string& key, double def) {
  TIniItem* item = FindKey(node, key);
  return item == nullptr ? def : TextToFloat(item->GetValue(), def);
}

std::u16string RdStr(TIniList* node, const std::u16string& key, const std::u16string& def) {
  return ReadString(node, key, def);
}

bool HasKey(TIniList* node, const std::u16string& key) { return FindKey(node, key) != nullptr; }

void WrInt(TIniList* node, const std::u16string& key, int64_t value) {
  if (node != nullptr) node->FindOrAddKey(key)->WriteInt64(value);
}

void WrStr(TIniList* node, const std::u16string& key, const std::u16string& value) {
  if (node != nullptr) node->FindOrAddKey(key)->SetValue(value);
}

std::u16string NumText(double value) {
  if (std::fabs(value) < 5e-7) value = 0;
  return FloatToStrW(6, value);
}

void WrNum(TIniList* node, const std::u16string& key, double value) { WrStr(node, key, NumText(value)); }

void RemoveItem(TIniItem* item) {
  if (item != nullptr && item->Detach()) item->Free();
}

void MoveItem(TIniItem* item, TIniList* target) {
  if (item == nullptr || target == nullptr) return;
  item->AddRef();
  if (item->Detach()) item->Free();
  target->Add(item);
}

void DeleteKey(TIniList* node, const std::u16string& key) {
  if (node == nullptr) return;
  while (TIniItem* item = node->FindKey(key)) RemoveItem(item);
}

void MoveKey(TIniList* from, const std::u16string& key, TIniList* to, const std::u16string& newKey) {
  TIniItem* item = FindKey(from, key);
  if (item == nullptr) return;
  WrStr(to, newKey, item->GetValue());
  DeleteKey(from, key);
}

bool IsClass(TIniItem* item, const std::u16string& cls) { return IsObjectOfClass(item, cls); }
bool IsKeyFrame(TIniItem* item) { return IsObjectOfClass(item, u"KeyPoint"); }

std::vector<TIniObject*> ChildObjects(TIniList* node) {
  std::vector<TIniObject*> result;
  if (node == nullptr) return result;
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child)) result.push_back(child);
  return result;
}

std::vector<TIniObject*> KeyFrames(TIniList* node) {
  std::vector<TIniObject*> result;
  for (TIniObject* child : ChildObjects(node))
    if (IsKeyFrame(child)) result.push_back(child);
  return result;
}

std::vector<TIniObject*> AllObjects(TIniList* node, bool withKeyFrames) {
  std::vector<TIniObject*> result;
  WalkObjects(node, withKeyFrames, [&](TIniObject* object) { result.push_back(object); });
  return result;
}

TIniObject* FirstChildOfClass(TIniList* node, const std::u16string& cls) {
  for (TIniObject* child : ChildObjects(node))
    if (IsClass(child, cls)) return child;
  return nullptr;
}

std::vector<std::u16string> SplitText(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::u16string::npos ? std::u16string::npos : at - start));
    if (at == std::u16string::npos) break;
    start = at + 1;
  }
  return parts;
}

std::u16string JoinTexts(const std::vector<std::u16string>& parts, const std::u16string& separator) {
  std::u16string result;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += separator;
    result += parts[i];
  }
  return result;
}

void ForEachSlide(TIniFile* document, const std::function<void(TIniSection* slide, int32_t n)>& visit) {
  for (int32_t n = 1;; ++n) {
    TIniSection* slide = document->FindSection(u"Slide" + IntToStrW(n));
    if (slide == nullptr) return;
    visit(slide, n);
  }
}

TIniObject* FirstRoot(TIniList* section) { return FirstChildOfClass(section, u"Root"); }

std::u16string ColorRgbText(int64_t color) {
  return IntToStrW(static_cast<int32_t>(color & 0xFF)) + u"," + IntToStrW(static_cast<int32_t>((color >> 8) & 0xFF)) + u"," +
         IntToStrW(static_cast<int32_t>((color >> 16) & 0xFF));
}

namespace {

TPoint ReadSizePair(TIniList* node, const std::u16string& key) {
  const std::vector<std::u16string> parts = SplitText(RdStr(node, key), u',');
  if (parts.size() != 2) return TPoint{0, 0};
  return TPoint{TextToInt(parts[0], 0), TextToInt(parts[1], 0)};
}

TPoint PictureSize(const TUpgradeContext& ctx, TIniObject* node) {
  const std::u16string path = ResolveMediaPath(RdStr(node, u"ImageName"), ctx.ProjectFile, ctx.OldProjectFolder);
  if (path.empty() || !FileExistsW(path)) return TPoint{0, 0};
  uint16_t w = 0, h = 0;
  try {
    GetImageFileSize(path, w, h);
  } catch (const std::exception&) {
    return TPoint{0, 0};
  }
  return TPoint{w, h};
}

TPoint GetOldButtonSize(TUpgradeContext& ctx, TIniObject* button) {
  const std::u16string theme = RdStr(button, u"Theme", u"aqua");
  int32_t height = 0;
  TRef<TIniFile> themeFile = MakeRef<TIniFile>();
  const std::u16string themePath = ctx.ButtonsFolder + theme + u"/btn.ini";
  std::u16string found;
  if (FindExistingPathW(themePath, found) && themeFile->LoadFromFile(found)) {
    const std::vector<std::u16string> fields = SplitText(themeFile->ReadString(u"NormalState", u"RightBottom", u""), u',');
    if (fields.size() >= 5) height = TextToInt(fields[4], 0);
  }
  TIniObject* text = FirstChildOfClass(button, u"text");
  TIniObject* key = text != nullptr ? text->FirstObject() : nullptr;
  if (text == nullptr || !IsKeyFrame(key)) {
    Warn(ctx, u"button \"" + button->GetName() + u"\" without a text and its keyframe skipped");
    return TPoint{0, 0};
  }
  const TPoint textSize = ReadSizePair(text, u"BitmapSize");
  const double s = RdFloat(key, u"ScaleX", 50);
  const double m = RdFloat(button, u"BtnMinWidth", 100);
  const double o = RdFloat(button, u"BtnOffsetX", 100);
  const int32_t a = RoundHalfEven(height * m / 100);
  const int32_t g = RoundHalfEven(height * (100 - s) / 100);
  const double ratio = textSize.Y != 0 ? static_cast<double>(textSize.X) / textSize.Y : 0;
  const int32_t b = RoundHalfEven((height - g) * ratio + height * o / 100);
  return TPoint{std::max({height, a, b}), height};
}

}  // namespace

TPoint GetOldObjectSize(TUpgradeContext& ctx, TIniObject* node) {
  SLM_ASSERT(node != nullptr, "no node");
  if (IsClass(node, u"button")) return GetOldButtonSize(ctx, node);
  if (IsClass(node, u"box") || IsClass(node, u"frame")) return ReadSizePair(node, u"Size");
  if (IsClass(node, u"text") || IsClass(node, u"textcomment")) return ReadSizePair(node, u"BitmapSize");
  return PictureSize(ctx, node);
}

// --- geometry steps -------------------------------------------------------------------------------

namespace {

bool IsFitNone(TIniList* node) { return LowerCaseW(RdStr(node, u"FitMode", u"PlaceInto")) == u"none"; }
bool IsPosAbsolute(TIniList* node) { return LowerCaseW(RdStr(node, u"PosMode", u"Percent")) == u"absolute"; }

// Visits the non-keyframe nodes below a slide with the reference size of each: the screen for the
// slide's own nodes, a node's object size for its children.
void WalkWithReference(TUpgradeContext& ctx, TIniList* parent, TPoint reference,
                       const std::function<void(TIniObject*, TPoint reference, TPoint size)>& visit) {
  for (TIniObject* node : ChildObjects(parent)) {
    if (IsKeyFrame(node)) continue;
    const TPoint size = GetOldObjectSize(ctx, node);
    visit(node, reference, size);
    WalkWithReference(ctx, node, size, visit);
  }
}

}  // namespace

void Step11FitModes(TUpgradeContext& ctx) {
  ctx.FixedSize = false;
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t) {
    bool needed = false;
    for (TIniObject* node : AllObjects(slide, true))
      if (IsFitNone(node) || IsPosAbsolute(node)) needed = true;
    if (!needed) return;
    WalkWithReference(ctx, slide, ctx.Screen, [&](TIniObject* node, TPoint ref, TPoint size) {
      const bool fitNone = IsFitNone(node);
      const bool absolute = IsPosAbsolute(node);
      if (fitNone) {
        WrStr(node, u"FitMode", u"PlaceInto");
        if (node->Parent() == slide) ctx.FixedSize = true;
      }
      WrStr(node, u"PosMode", u"Percent");
      if (ref.X == 0 || ref.Y == 0 || size.Y == 0) return;
      for (TIniObject* key : KeyFrames(node)) {
        if (fitNone) {
          const double sx = RdFloat(key, u"ScaleX", 100), sy = RdFloat(key, u"ScaleY", 100);
          const bool wider = static_cast<double>(size.X) / size.Y > static_cast<double>(ref.X) / ref.Y;
          const double factor = wider ? static_cast<double>(size.X) / ref.X : static_cast<double>(size.Y) / ref.Y;
          WrNum(key, u"ScaleX", sx * factor);
          WrNum(key, u"ScaleY", sy * factor);
        }
        if (absolute) {
          const std::vector<std::u16string> pos = SplitText(RdStr(key, u"Position", u"0,0"), u',');
          const double x = TextToFloat(pos[0], 0), y = pos.size() > 1 ? TextToFloat(pos[1], 0) : 0;
          WrStr(key, u"Position", NumText(x / ref.X * 200) + u"," + NumText(y / ref.Y * 200));
        }
      }
    });
  });
  if (ctx.FixedSize && ctx.FullScreen) WrInt(ctx.Document->FindOrAddSection(u"Main"), u"opt_scr_fullfixedsize", 1);
}

void Step12ShadowSizes(TUpgradeContext& ctx) {
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t) {
    for (TIniObject* node : AllObjects(slide, false)) {
      if (IsClass(node, u"text") || IsClass(node, u"textcomment")) {
        if (RdInt(node, u"ShadowEnable", 1) == 0) continue;
        TTextBlockParams params;
        SplitCaretLines(RdStr(node, u"Text"), params.Lines);
        params.FontName = RdStr(node, u"FontName", u"Arial");
        params.FontSize = RdInt(node, u"FontSize", 18);
        params.Style = FontStyleFromNames(RdStr(node, u"FontStyle"));
        const std::u16string align = LowerCaseW(RdStr(node, u"TextAlign", u"Center"));
        params.Alignment = align == u"left" ? 0 : align == u"right" ? 2 : 1;
        params.LineSpacing = RdInt(node, u"LineSpacing", 0);
        int32_t w = 0, h = 0, lh = 0;
        MeasureTextBlock(params, w, h, lh);
        const TPoint bitmap = GetOldObjectSize(ctx, node);
        if (lh <= 0) continue;
        WrNum(node, u"ShadowSize", std::sqrt(static_cast<double>(bitmap.X) * bitmap.Y) * RdFloat(node, u"ShadowSize", 16) / lh);
      } else if (IsClass(node, u"button")) {
        if (RdInt(node, u"ShadowEnable", 0) == 0) continue;
        const TPoint size = GetOldObjectSize(ctx, node);
        if (size.Y == 0) continue;
        WrNum(node, u"ShadowSize", std::sqrt(static_cast<double>(size.X) / size.Y) * RdFloat(node, u"ShadowSize", 16));
      }
    }
  });
}

void Step13ScreenKeys(TUpgradeContext& ctx) {
  TIniSection* main = ctx.Document->FindOrAddSection(u"Main");
  WrInt(main, u"opt_scr_width", ctx.Screen.X);
  WrInt(main, u"opt_scr_height", ctx.Screen.Y);
  DeleteKey(main, u"opt_scr_ratio");
}

void Step14ButtonScales(TUpgradeContext& ctx) {
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t) {
    bool hasButton = false;
    for (TIniObject* node : AllObjects(slide, false)) hasButton = hasButton || IsClass(node, u"button");
    if (!hasButton) return;
    WalkWithReference(ctx, slide, ctx.Screen, [&](TIniObject* node, TPoint ref, TPoint size) {
      if (!IsClass(node, u"button") || size.Y == 0 || ref.Y == 0) return;
      const std::u16string fit = LowerCaseW(RdStr(node, u"FitMode", u"PlaceInto"));
      const double ratio = static_cast<double>(size.X) / size.Y, refRatio = static_cast<double>(ref.X) / ref.Y;
      if (!((fit == u"placeinto" && ratio > refRatio) || (fit == u"cover" && !(ratio > refRatio)))) return;
      for (TIniObject* key : KeyFrames(node)) {
        WrNum(key, u"ScaleX", RdFloat(key, u"ScaleX", 100) * refRatio / ratio);
        WrNum(key, u"ScaleY", RdFloat(key, u"ScaleY", 100) * refRatio / ratio);
      }
    });
  });
}

void Step15Crops(TUpgradeContext& ctx) {
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t) {
    for (TIniObject* node : AllObjects(slide, false)) {
      if (!IsClass(node, u"image") && !IsClass(node, u"mainimage")) continue;
      const TPoint size = PictureSize(ctx, node);
      if (size.X <= 0 || size.Y <= 0) {
        WrStr(node, u"BorderWidth", u"3.4");
        WrStr(node, u"CropRect", u"0,0,0,0");
        continue;
      }
      const std::vector<std::u16string> parts = SplitText(RdStr(node, u"CropRect", u"0,0,0,0"), u',');
      double c[4] = {0, 0, 0, 0};
      for (size_t i = 0; i < 4 && i < parts.size(); ++i) c[i] = TextToFloat(parts[i], 0);
      if (c[0] != 0 || c[1] != 0 || c[2] != 0 || c[3] != 0) {
        const double h = size.Y;
        WrStr(node, u"CropRect", NumText(c[0] / h * 100) + u"," + NumText(c[1] / h * 100) + u"," +
                                     NumText((size.X - c[2]) / h * 100) + u"," + NumText((size.Y - c[3]) / h * 100));
      }
      WrNum(node, u"BorderWidth", RdFloat(node, u"BorderWidth", 20) / size.Y * 100);
    }
  });
}

void Step16AnimatedPictures(TUpgradeContext& ctx) {
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t) {
    for (TIniObject* node : ChildObjects(slide)) {
      if (!IsClass(node, u"image") && !IsClass(node, u"mainimage")) continue;
      const std::u16string path = ResolveMediaPath(RdStr(node, u"ImageName"), ctx.ProjectFile, ctx.OldProjectFolder);
      if (!path.empty() && FileExistsW(path)) WriteGifAnimationKeys(node, path);
    }
  });
}

void Step17ImageFiltering(TUpgradeContext& ctx) {
  TIniSection* main = ctx.Document->FindOrAddSection(u"Main");
  if (RdInt(main, u"comment_blur", 0) == 1) WrStr(main, u"Comment_LodBias", u"0.5");
  DeleteKey(main, u"comment_blur");
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t) {
    DeleteKey(slide, u"ZSort");
    for (TIniObject* node : AllObjects(slide, true)) {
      DeleteKey(node, u"ZSort");
      if (IsClass(node, u"image") || IsClass(node, u"mainimage") || IsClass(node, u"text") || IsClass(node, u"textcomment")) {
        const int32_t blur = RdInt(node, u"SimpleBlure", 0), mip = RdInt(node, u"MipLevels", 0);
        if (mip == 1 && blur == 1) WrStr(node, u"MipLodBias", u"0.5");
        if (mip == 0 && blur == 0) WrStr(node, u"MipLodBias", u"-0.5");
      }
      DeleteKey(node, u"MipLevels");
      DeleteKey(node, u"SimpleBlure");
    }
  });
}

void Step18ExclusiveMode(TUpgradeContext& ctx) {
  TIniSection* main = ctx.Document->FindOrAddSection(u"Main");
  const int32_t acceleration = RdInt(main, u"opt_scr_acceleration", 1);
  DeleteKey(main, u"opt_scr_acceleration");
  WrInt(main, u"opt_scr_noexclusive", acceleration == 0 ? 1 : 0);
}

void Step21MainPictures(TUpgradeContext& ctx) {
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t) {
    std::vector<int32_t> seen;
    for (TIniObject* node : AllObjects(slide, false)) {
      const std::u16string index = RdStr(node, u"ImageIndex");
      if (!index.empty()) seen.push_back(TextToInt(index, 0));
      if (!IsClass(node, u"mainimage") && !IsClass(node, u"mainvideo")) continue;
      node->SetValue(node->GetValue().substr(4));
      if (!index.empty()) continue;
      int32_t free = 1;
      while (std::find(seen.begin(), seen.end(), free) != seen.end()) ++free;
      WrInt(node, u"ImageIndex", free);
      seen.push_back(free);
    }
  });
}

void Step27FrameAtlases(TUpgradeContext& ctx) {
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t) {
    for (TIniObject* node : AllObjects(slide, false))
      if (IsClass(node, u"Image") && (RdInt(node, u"AnimColumns", 1) > 1 || RdInt(node, u"AnimRows", 1) > 1))
        WrInt(node, u"AnimEnable", 1);
  });
}

}  // namespace convert
}  // namespace slm
