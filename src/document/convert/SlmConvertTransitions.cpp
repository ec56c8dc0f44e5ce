// Transitions and backgrounds of older projects: numbered effect classes and variant digits
// become effect nodes that name a library effect and its parameters.
#include <array>
#include <cmath>

#include "document/convert/SlmUpgradeSteps.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/cache/CacheFilesUtils.h"

namespace slm::convert {

namespace {

// The variant sets of the effect families; index 1..8 as the tables count them.
struct TVariantSets {
  // Slot 0 stays unused so that a stored variant digit can serve as the index. All sets start
  // false, so a missing option ends up as zeros in the flag strings.
  std::array<bool, 9> X{}, Y{}, G{}, H{}, F{}, A{}, B{};
  bool Z1 = false, Z2 = false;
  // Counted from 0, unlike the sets above: one slot per shape, with S1 holding the shapes that
  // have variant 1 and S2 those that have variant 2.
  std::array<bool, 3> S1{}, S2{};
};

// Returns a character so that flags listed in braces form a string directly; their order in the
// braces is the order of the stored digits.
char16_t Flag(bool value) { return value ? u'1' : u'0'; }

// Both ends are inclusive, and the range must stay within 0 to 8.
bool AnyOf(const std::array<bool, 9>& set, int from, int to) {
  for (int i = from; i <= to; ++i)
    if (set[static_cast<size_t>(i)]) return true;
  return false;
}

// The first flag covers the digit variants and Z1, the second the letter variants and Z2. Slide
// class 11 with type "c" sets Y[3] and gives "01".
std::u16string HourhandAction(const TVariantSets& s) {
  return {Flag(AnyOf(s.X, 1, 8) || s.Z1), Flag(AnyOf(s.Y, 1, 8) || s.Z2)};
}
// X and Y share their positions here, because HourhandAction already tells them apart. Index 3
// lands in the eighth place, "000000010"; the fifth place belongs to Z1 and Z2.
std::u16string HourhandDirection(const TVariantSets& s) {
  auto xy = [&](int i) { return Flag(s.X[static_cast<size_t>(i)] || s.Y[static_cast<size_t>(i)]); };
  return {xy(8), xy(1), xy(5), xy(4), Flag(s.Z1 || s.Z2), xy(2), xy(7), xy(3), xy(6)};
}
std::u16string ShapesAction(const TVariantSets& s) {
  return {Flag(s.S1[0] || s.S1[1] || s.S1[2]), Flag(s.S2[0] || s.S2[1] || s.S2[2])};
}
// Action and direction are collected separately, so the pairing is not kept: the first shape with
// variant 1 plus the second with variant 2 gives action "11" and direction "110".
std::u16string ShapesDirection(const TVariantSets& s) {
  return {Flag(s.S1[0] || s.S2[0]), Flag(s.S1[1] || s.S2[1]), Flag(s.S1[2] || s.S2[2])};
}
// Reads only indexes 1 to 4 of G and H; higher digits have no effect. Slide class 8 with type 2
// sets H[2], the seventh place: "00000010".
std::u16string GatesDirection(const TVariantSets& s) {
  return {Flag(s.G[1]), Flag(s.G[3]), Flag(s.H[1]), Flag(s.H[3]), Flag(s.G[2]), Flag(s.G[4]), Flag(s.H[2]), Flag(s.H[4])};
}
// Uses the same sets as GatesDirection but in an order of its own, so the two are not
// interchangeable: H[2] comes first here, giving "10000000".
std::u16string PageDirection(const TVariantSets& s) {
  return {Flag(s.H[2]), Flag(s.G[4]), Flag(s.H[3]), Flag(s.G[2]), Flag(s.G[1]), Flag(s.H[4]), Flag(s.G[3]), Flag(s.H[1])};
}
// The places stand for variants 4, 2, 1 and 3, so type 1 gives "0010".
std::u16string FourDirection(const TVariantSets& s) { return {Flag(s.F[4]), Flag(s.F[2]), Flag(s.F[1]), Flag(s.F[3])}; }
std::u16string CurlingAction(const TVariantSets& s) {
  return {Flag(AnyOf(s.A, 1, 4) || AnyOf(s.B, 1, 4)), Flag(AnyOf(s.A, 5, 8) || AnyOf(s.B, 5, 8))};
}
// Variants i and i + 4 share a direction and differ only in CurlingAction. A[6] gives action "01"
// and direction "01000000", the same direction as A[2].
std::u16string CurlingDirection(const TVariantSets& s) {
  auto ab = [&](const std::array<bool, 9>& a, int i, int j) { return Flag(a[static_cast<size_t>(i)] || a[static_cast<size_t>(j)]); };
  return {ab(s.B, 1, 5), ab(s.A, 2, 6), ab(s.B, 2, 6), ab(s.A, 1, 5), ab(s.A, 3, 7), ab(s.B, 4, 8), ab(s.A, 4, 8), ab(s.B, 3, 7)};
}

// Each character counts by itself: "12" sets variants 1 and 2, not twelve. Order and repeats do
// not matter, and other characters are ignored, so digits and letters can share one text.
void SetFromDigits(std::array<bool, 9>& set, const std::u16string& text) {
  for (int i = 1; i <= 8; ++i)
    if (text.find(static_cast<char16_t>(u'0' + i)) != std::u16string::npos) set[static_cast<size_t>(i)] = true;
}
void SetFromLetters(std::array<bool, 9>& set, const std::u16string& text) {
  for (int i = 1; i <= 8; ++i)
    if (text.find(static_cast<char16_t>(u'a' + i - 1)) != std::u16string::npos) set[static_cast<size_t>(i)] = true;
}
// An index outside 1 to 8 is dropped. A type that falls back to 0 therefore leaves the set empty
// and yields all-zero flags.
void SetIndex(std::array<bool, 9>& set, int32_t i) {
  if (i >= 1 && i <= 8) set[static_cast<size_t>(i)] = true;
}

// A value multiplied from a stored number.
std::u16string Scaled(TIniList* node, const std::u16string& key, double def, double factor) {
  // The default is in the old unit and is scaled as well: an absent key with default 400 and
  // factor 0.001 gives 0.4.
  return NumText(RdFloat(node, key, def) * factor);
}

const std::u16string kOldSlideEffectKeys[] = {
    u"Pers_Effect", u"Effect_Class", u"Effect_Type", u"EffectUseSmoothline", u"EffectSmoothline", u"EffectTime",
    u"EffectBroomOffset", u"EffectCenterX", u"EffectCenterY", u"EffectMosaicDX", u"EffectMosaicDY", u"EffectMosaicSC",
    u"EffectFlipCurving", u"EffectFlipCenter", u"EffectFlipSmooth", u"EffectSwapDepth", u"EffectSwapWidth",
    u"EffectSwapMaxAngle", u"EffectRollVariants", u"EffectRollDiameter", u"EffectRollUseBackColor",
    u"EffectRollBackColor", u"EffectRoll3D", u"EffectRollCurving", u"CoverMode", u"TransparentBg", u"CustomEffBg"};

// Gives the slide a TheEffect node with a class name and a comma-separated EffectParams, which
// Step24CustomEffects and Step25EffectLibrary take further. A slide without a transition of its
// own gets class "default".
void ConvertSlideTransition(TUpgradeContext& ctx, TIniSection* slide) {
  TIniSection* main = ctx.Document->FindOrAddSection(u"Main");
  TIniObject* effect = TIniObject::Create(slide, u"TheEffect", u"AnEffect");
  if (RdInt(slide, u"Pers_Effect", 0) != 1) {
    WrStr(effect, u"EffectClass", u"default");
    DeleteKey(slide, u"Pers_Effect");
    return;
  }
  const std::u16string classText = RdStr(slide, u"Effect_Class", u"0");
  const int32_t cls = TextToInt(classText, 0);
  const std::u16string typeText = RdStr(slide, u"Effect_Type", u"0");
  const int32_t type = TextToInt(typeText, 0);
  // Class 11 stores either a digit or a single letter as its type. Letters cannot be read from the
  // number, so the character is kept beside it.
  const char16_t letter = typeText.size() == 1 ? typeText[0] : 0;
  // The slide's own value counts only if EffectUseSmoothline is 1; otherwise the show-wide value
  // from Main applies. The default 350 is stored as 0.35.
  const double smooth = RdInt(slide, u"EffectUseSmoothline", 0) == 1 ? RdFloat(slide, u"EffectSmoothline", 350)
                                                                       : RdFloat(main, u"opt_fx_smoothline", 350);
  effect->FindOrAddKey(u"EffectSmoothline")->WriteFloat(static_cast<float>(smooth * 0.001));
  MoveKey(slide, u"EffectTime", effect, u"EffectTime");

  TVariantSets s;
  std::u16string name, params;
  const std::u16string sep = u",";
  switch (cls) {
    case -1: name = u"defowntime"; break;
    case 0: name = u"quick"; break;
    case 1:
      name = u"mosaic";
      // The leading 1 fills the place of the checked flag, so the fields line up with the
      // show-level mosaic value. Step25EffectLibrary skips it for slides.
      params = u"1," + RdStr(slide, u"EffectMosaicDX") + sep + RdStr(slide, u"EffectMosaicDY") + sep + RdStr(slide, u"EffectMosaicSC");
      break;
    case 2: name = u"dissolve"; params = u"1"; break;
    case 3:
    case 11:
      if (cls == 3) {
        // Class 3 knows only variants 1 and 2, which use the middle place of the direction: type 1
        // gives "10,000010000".
        s.Z1 = type == 1;
        s.Z2 = type == 2;
      } else if (letter >= u'a' && letter <= u'h') {
        SetIndex(s.Y, letter - u'a' + 1);
      } else {
        SetIndex(s.X, type);
      }
      name = u"hourhand";
      params = HourhandAction(s) + sep + HourhandDirection(s) + sep + Scaled(slide, u"EffectBroomOffset", 20, 0.01);
      break;
    case 4:
    case 5:
    case 6:
      name = u"shapes";
      // One flag each for variant and shape: class 5 with type 2 starts "01,010". ShapesAction and
      // ShapesDirection produce the same layout for the show.
      params = std::u16string{Flag(type == 1), Flag(type == 2)} + sep + std::u16string{Flag(cls == 4), Flag(cls == 5), Flag(cls == 6)} +
               sep + RdStr(slide, u"EffectCenterX") + sep + RdStr(slide, u"EffectCenterY");
      break;
    case 7:
    case 8:
      SetIndex(cls == 7 ? s.G : s.H, type);
      name = u"gates";
      params = GatesDirection(s);
      break;
    case 9:
    case 10:
      SetIndex(cls == 9 ? s.G : s.H, type);
      name = u"page";
      params = PageDirection(s);
      break;
    case 12:
    case 13:
      SetIndex(s.F, type);
      name = cls == 12 ? u"push" : u"slide";
      params = FourDirection(s);
      break;
    case 14:
    case 15:
      // For example, class 15 with type 7 sets B[7], which gives action "01" and direction
      // "00000001".
      SetIndex(cls == 14 ? s.A : s.B, type);
      name = u"curling";
      params = CurlingAction(s) + sep + CurlingDirection(s) + sep + RdStr(slide, u"EffectRollVariants") + sep +
               Scaled(slide, u"EffectRollDiameter", 400, 0.001) + sep + RdStr(slide, u"EffectRollUseBackColor") + sep +
               RdStr(slide, u"EffectRollBackColor") + sep + RdStr(slide, u"EffectRoll3D") + sep + RdStr(slide, u"EffectRollCurving");
      break;
    case 16:
      SetIndex(s.F, type);
      name = u"flip";
      params = FourDirection(s) + sep + RdStr(slide, u"EffectFlipCurving") + sep + RdStr(slide, u"EffectFlipCenter") + sep +
               RdStr(slide, u"EffectFlipSmooth");
      break;
    case 17:
      SetIndex(s.F, type);
      name = u"swap";
      params = FourDirection(s) + sep + RdStr(slide, u"EffectSwapDepth") + sep + RdStr(slide, u"EffectSwapWidth") + sep +
               RdStr(slide, u"EffectSwapMaxAngle");
      break;
    default:
      // An unknown class leaves name empty, so no EffectClass is written. Class 18 also passes
      // through here and is handled below.
      break;
  }
  if (TrimSpacesW(classText) == u"18") {
    name = u"custom";
    // The type is the number of the show's custom entry and is appended as text, so type 0 reads
    // opt_fx_custom0. Step24CustomEffects later takes the value as a file to embed.
    params = RdStr(main, u"opt_fx_custom" + typeText);
    for (const char16_t* key : {u"CoverMode", u"TransparentBg", u"CustomEffBg"})
      if (HasKey(slide, key)) WrStr(effect, key, RdStr(slide, key));
  }
  if (!name.empty()) WrStr(effect, u"EffectClass", name);
  if (!params.empty()) WrStr(effect, u"EffectParams", params);
  // Has to follow all reads above, including the copy of the three cover and background keys.
  for (const std::u16string& key : kOldSlideEffectKeys) DeleteKey(slide, key);
}

// An empty prefix means a slide, "opt_" the show. Only slides have the two overrides, and their
// order counts: Pers_Fon at 0 sets style 0 even if CustomEffBg has just set 4.
void ConvertBackground(TIniList* node, const std::u16string& prefix) {
  if (prefix.empty()) {
    if (RdInt(node, u"CustomEffBg", 0) > 0) WrInt(node, u"bstyle", 4);
    if (RdInt(node, u"Pers_Fon", 0) == 0) WrInt(node, u"bstyle", 0);
  }
  // Read after the overrides, so bname is interpreted by the final style: a color number for 1,
  // text for bfn for 2. Other styles use neither.
  const int32_t style = RdInt(node, prefix + u"bstyle", 0);
  const std::u16string name = RdStr(node, prefix + u"bname");
  if (style == 1) WrInt(node, prefix + u"bcolor", TextToInt(name, 0));
  if (style == 2) WrStr(node, prefix + u"bfn", name);
}

}  // namespace

// Must run before Step22ShowTransitions. The slides fall back on opt_fx_smoothline and look up
// opt_fx_custom entries in Main, and that step deletes these keys.
void Step22Transitions(TUpgradeContext& ctx) {
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t) {
    ConvertSlideTransition(ctx, slide);
    ConvertBackground(slide, u"");
    Step22CropsAndComments(slide);
  });
  ConvertBackground(ctx.Document->FindOrAddSection(u"Main"), u"opt_");
}

// Packs the show's many opt_fx keys into one value per effect family on Main's TheEffect node,
// with the same flag builders as the slides. Step25EffectLibrary later splits these values into
// nodes.
void Step22ShowTransitions(TUpgradeContext& ctx) {
  TIniSection* main = ctx.Document->FindOrAddSection(u"Main");
  std::vector<std::u16string> read;
  // Every key read this way is noted and deleted at the end of the step, so a new field needs no
  // separate delete.
  auto take = [&](const std::u16string& key, const std::u16string& def = u"") {
    read.push_back(key);
    return RdStr(main, key, def);
  };
  auto takeScaled = [&](const std::u16string& key, double def, double factor) {
    read.push_back(key);
    return Scaled(main, key, def, factor);
  };
  TIniObject* effect = TIniObject::Create(main, u"TheEffect", u"AnEffect");
  WrStr(effect, u"time", take(u"opt_fx_time"));
  WrStr(effect, u"smoothline", takeScaled(u"opt_fx_smoothline", 350, 0.001));
  const bool enabled = TextToInt(take(u"opt_fx_enable", u"1"), 1) != 0;
  // Option numbers are one above the slide class numbers: option 12 corresponds to class 11,
  // option 4 to class 3. With effects disabled the text is blank and the flags become zeros, but
  // the key is still noted for deletion.
  auto option = [&](int32_t n) {
    const std::u16string text = take(u"opt_fx_eff" + IntToStrW(n));
    return enabled ? text : std::u16string();
  };
  TVariantSets s;
  const std::u16string eff12 = option(12), eff4 = option(4);
  // One option text carries both kinds of variant: "1c" sets X[1] and Y[3].
  SetFromDigits(s.X, eff12);
  SetFromLetters(s.Y, eff12);
  s.Z1 = eff4.find(u'1') != std::u16string::npos;
  s.Z2 = eff4.find(u'2') != std::u16string::npos;
  for (int k = 0; k < 3; ++k) {
    const std::u16string text = option(5 + k);
    s.S1[static_cast<size_t>(k)] = text.find(u'1') != std::u16string::npos;
    s.S2[static_cast<size_t>(k)] = text.find(u'2') != std::u16string::npos;
  }
  const std::u16string sep = u",";
  const std::u16string dissolve = option(3), mosaic = option(2);
  {
    TVariantSets c;
    SetFromDigits(c.A, option(15));
    SetFromDigits(c.B, option(16));
    WrStr(effect, u"curling", CurlingAction(c) + sep + CurlingDirection(c) + sep + take(u"opt_fx_rollvariants") + sep +
                                  takeScaled(u"opt_fx_rolldiameter", 400, 0.001) + sep + take(u"opt_fx_rollusebackcolor") + sep +
                                  take(u"opt_fx_rollbackcolor") + sep + take(u"opt_fx_roll3d") + sep + take(u"opt_fx_rollcurving"));
  }
  WrStr(effect, u"dissolve", dissolve.empty() ? u"0" : dissolve);
  WrStr(effect, u"hourhand", HourhandAction(s) + sep + HourhandDirection(s) + sep + takeScaled(u"opt_fx_broomoffset", 20, 0.01));
  WrStr(effect, u"shapes", ShapesAction(s) + sep + ShapesDirection(s) + sep + take(u"opt_fx_center_x") + sep + take(u"opt_fx_center_y"));
  {
    // Gates and page both use G and H, so each needs its own set; a shared one would mix the
    // choices of the two families.
    TVariantSets g, p;
    SetFromDigits(g.G, option(8));
    SetFromDigits(g.H, option(9));
    SetFromDigits(p.G, option(10));
    SetFromDigits(p.H, option(11));
    WrStr(effect, u"gates", GatesDirection(g));
    WrStr(effect, u"page", PageDirection(p));
  }
  WrStr(effect, u"mosaic", (mosaic.empty() ? u"0" : mosaic) + sep + take(u"opt_fx_mosaic_dx") + sep + take(u"opt_fx_mosaic_dy") +
                               sep + take(u"opt_fx_mosaic_sc"));
  // A fresh set per call, because push, slide, flip and swap all use F.
  auto four = [&](int32_t n) {
    TVariantSets f;
    SetFromDigits(f.F, option(n));
    return FourDirection(f);
  };
  WrStr(effect, u"push", four(13));
  WrStr(effect, u"slide", four(14));
  WrStr(effect, u"flip", four(17) + sep + take(u"opt_fx_flipcurving") + sep + take(u"opt_fx_flipcenter") + sep + take(u"opt_fx_flipsmooth"));
  WrStr(effect, u"swap", four(18) + sep + take(u"opt_fx_swapdepth") + sep + take(u"opt_fx_swapwidth") + sep + take(u"opt_fx_swapmaxangle"));
  const std::u16string countText = take(u"opt_fx_custom_count");
  WrStr(effect, u"custom_count", countText);
  const std::vector<std::u16string> checks = SplitText(take(u"opt_fx_eff19"), u',');
  const int32_t count = TextToInt(countText, 0);
  for (int32_t i = 0; i < count && i < 10000; ++i) {
    // Flags in opt_fx_eff19 belong to the custom entries by position. With "1,0" and a count of 3,
    // the entry custom2 has no flag and gets 0.
    const std::u16string check = !enabled ? u"0" : static_cast<size_t>(i) < checks.size() ? checks[static_cast<size_t>(i)] : u"0";
    WrStr(effect, u"custom" + IntToStrW(i), check + sep + take(u"opt_fx_custom" + IntToStrW(i)));
  }
  // The value is not needed; reading it only puts the key on the delete list.
  take(u"opt_fx_eff1");
  for (const std::u16string& key : read) DeleteKey(main, key);
}

// --- custom transitions ---------------------------------------------------------------------------

namespace {

// Tries the expanded stored path first, then the same file name in the project's folder, which
// covers projects moved together with their effect files. An empty result means neither exists.
std::u16string FindEffectFile(const TUpgradeContext& ctx, const std::u16string& stored) {
  std::u16string expanded = DocumentPathW(ExpandedPath(stored));
  std::u16string found;
  if (!expanded.empty() && FindExistingPathW(expanded, found) && FileExistsW(found)) return found;
  const std::u16string folder = ExtractFilePathW(ctx.ProjectFile, true);
  if (!folder.empty() && !expanded.empty() && FindExistingPathW(folder + ExtractFileNameW(expanded), found) && FileExistsW(found))
    return found;
  return u"";
}

// CustomEffBg is read from bgSource and everything else from main; target and bgSource may be the
// same node. Style 4 matches what ConvertBackground writes for CustomEffBg.
void CopyBackgroundKeys(TIniList* target, TIniList* bgSource, TIniList* main) {
  WrStr(target, u"bstyle", RdInt(bgSource, u"CustomEffBg", 0) != 0 ? u"4" : RdStr(main, u"opt_bstyle"));
  WrStr(target, u"bcolor", RdInt(main, u"opt_bcolorStyle", 0) == 1 ? RdStr(main, u"opt_bname") : RdStr(main, u"opt_bcolor1"));
  for (const char16_t* key : {u"bcolor1", u"bcolor2", u"bfn", u"bsize", u"bcolorStyle"})
    WrStr(target, key, RdStr(main, std::u16string(u"opt_") + key));
}

}  // namespace

// Copies the effect file's slide into a section "effect_" + GUID of the document.
bool EmbedCustomEffect(TUpgradeContext& ctx, const std::u16string& file, std::u16string& guid) {
  const std::u16string path = FindEffectFile(ctx, file);
  if (path.empty()) return false;
  TRef<TIniFile> effectFile = MakeRef<TIniFile>();
  // Both failure exits come before the GUID and the section are made, so a failed call leaves the
  // document and the caller's guid unchanged.
  if (!effectFile->LoadFromFile(path)) return false;
  guid = NewGuidText();
  TIniSection* section = ctx.Document->FindOrAddSection(u"effect_" + guid);
  TIniSection* source = effectFile->FindSection(u"slide1");
  TIniSection* main = effectFile->FindSection(u"main");
  if (source != nullptr)
    for (int32_t i = 0; i < source->Count(); ++i) {
      TIniItem* item = source->Items(i);
      if (item->GetName().empty() && dynamic_cast<TIniList*>(item) == nullptr) continue;
      // Cloned because the items belong to effectFile, which is only held for the length of this
      // call.
      section->Add(item->Clone());
    }
  WrStr(section, u"opt_scr_width", RdStr(main, u"opt_scr_width"));
  WrStr(section, u"opt_scr_height", RdStr(main, u"opt_scr_height"));
  CopyBackgroundKeys(section, section, main);
  WrStr(section, u"CustomEffTime", RdStr(main, u"opt_synchpos1", u"2000"));
  WrStr(section, u"CustomEffectName", RdStr(main, u"CustomEffectName"));
  // The slide and dialog steps do not reach effect sections, so the crop, text and container
  // conversions are applied here.
  Step22CropsAndComments(section);
  ContainerRewrite(section);
  return true;
}

// Handles two cases. A project that is itself a custom effect turns its Slide1 into the effect
// section and gets one library node. Otherwise the effect files named by the library and the
// slides are embedded, and their names replaced by GUIDs.
void Step24CustomEffects(TUpgradeContext& ctx) {
  TIniSection* main = ctx.Document->FindOrAddSection(u"Main");
  TIniObject* library = LibraryNode(ctx.Document);
  if (ctx.CustomEffectFile) {
    const std::u16string guid = NewGuidText();
    TIniObject* node = TIniObject::Create(library, guid, u"custom");
    WrStr(node, u"caption", RdStr(main, u"CustomEffectName"));
    WrStr(node, u"group", u"GroupCustom");
    WrStr(node, u"key", u"checked");
    WrStr(node, u"slide_1", guid);
    WrStr(node, u"checked", u"1");
    TIniSection* slide1 = ctx.Document->FindSection(u"Slide1");
    if (slide1 == nullptr) return;
    WrStr(slide1, u"opt_scr_width", RdStr(main, u"opt_scr_width"));
    WrStr(slide1, u"opt_scr_height", RdStr(main, u"opt_scr_height"));
    CopyBackgroundKeys(node, slide1, main);
    WrStr(node, u"TransparentBg", RdStr(slide1, u"TransparentBg"));
    WrStr(node, u"CustomEffBg", RdStr(slide1, u"CustomEffBg"));
    WrStr(slide1, u"CustomEffTime", RdStr(main, u"opt_synchpos1", u"2000"));
    // The same GUID names the library node, fills its slide_1 value and completes this section
    // name, which is how the node leads to its slide.
    slide1->SetName(u"effect_" + guid);
    return;
  }
  // Remembers finished files by their exact stored text, so slides using the same one share a
  // section instead of embedding it again.
  std::vector<std::pair<std::u16string, std::u16string>> embedded;  // file, GUID
  const int32_t count = RdInt(library, u"custom_count", 0);
  for (int32_t i = 0; i < count && i < 10000; ++i) {
    TIniItem* entry = FindKey(library, u"custom" + IntToStrW(i));
    if (entry == nullptr) continue;
    const std::vector<std::u16string> fields = SplitText(entry->GetValue(), u',');
    std::u16string guid;
    if (fields.size() >= 2 && EmbedCustomEffect(ctx, fields[1], guid)) {
      embedded.emplace_back(fields[1], guid);
      // The flag in front is kept: "1,file" becomes "1,GUID". Entries that fail are removed
      // without renumbering, so Step25EffectLibrary has to skip gaps.
      entry->SetValue(fields[0] + u"," + guid);
    } else {
      Warn(ctx, u"custom transition \"" + (fields.size() >= 2 ? fields[1] : entry->GetValue()) + u"\" not found");
      RemoveItem(entry);
    }
  }
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t) {
    TIniObject* effect = FindOrAddEffectObject(slide, false);
    if (effect == nullptr || LowerCaseW(RdStr(effect, u"EffectClass")) != u"custom") return;
    const std::u16string file = RdStr(effect, u"EffectParams");
    for (const auto& [known, guid] : embedded)
      if (known == file) {
        WrStr(effect, u"EffectParams", guid);
        return;
      }
    std::u16string guid;
    // Reached when a slide names a file that the show's list did not supply; it is embedded now
    // and remembered for later slides.
    if (!file.empty() && EmbedCustomEffect(ctx, file, guid)) {
      embedded.emplace_back(file, guid);
      WrStr(effect, u"EffectParams", guid);
    } else {
      Warn(ctx, u"custom transition \"" + file + u"\" not found; the slide dissolves");
      // EffectParams still holds the file name at this point; Step25EffectLibrary deletes it.
      WrStr(effect, u"EffectClass", u"dissolve");
    }
  });
}

// --- the effect library ---------------------------------------------------------------------------

namespace {

// Describes how one comma-separated family value is turned into a library node with named keys.
struct TFamily {
  const char16_t* Name;
  // Names one or two of the entries in Fields and is written to the node unchanged.
  const char16_t* Key;
  const char16_t* Group;
  const char16_t* StdIdx;
  bool Smoothline;
  std::vector<const char16_t*> Fields;  // empty: "checked" or "direction" takes the whole value
};

const std::vector<TFamily>& Families() {
  // The order of Fields must match the order in which Step22ShowTransitions and
  // ConvertSlideTransition join their values, since fields are assigned by position. Being static,
  // the table is built once, and pointers from FindFamily stay valid after the call.
  static const std::vector<TFamily> kFamilies = {
      {u"dissolve", u"checked", u"GroupBasic", u"2", false, {u"checked"}},
      {u"hourhand", u"action,direction", u"GroupStandart", u"4", true, {u"action", u"direction", u"offset"}},
      {u"shapes", u"action,direction", u"GroupStandart", u"5", true, {u"action", u"direction", u"centerx", u"centery"}},
      {u"gates", u"direction", u"GroupStandart", u"6", true, {u"direction"}},
      {u"page", u"direction", u"GroupStandart", u"7", true, {u"direction"}},
      {u"mosaic", u"checked", u"GroupStandart", u"8", false, {u"checked", u"cols", u"rows", u"appearence"}},
      {u"push", u"direction", u"GroupStandart", u"9", false, {u"direction"}},
      {u"slide", u"direction", u"GroupStandart", u"10", false, {u"direction"}},
      {u"curling", u"action,direction", u"GroupStandart", u"11", false,
       {u"action", u"direction", u"pipe", u"radius", u"usecolor", u"color", u"usevolume", u"3dvolume"}},
      {u"flip", u"direction", u"Group3D", u"12", false, {u"direction", u"3dvolume", u"spin_center", u"nonlinear_speed"}},
      {u"swap", u"direction", u"Group3D", u"13", false, {u"direction", u"depth", u"distance", u"angle"}},
  };
  return kFamilies;
}

// Only the argument is lowered, so names in the table have to be lower case.
const TFamily* FindFamily(const std::u16string& name) {
  for (const TFamily& family : Families())
    if (LowerCaseW(name) == family.Name) return &family;
  return nullptr;
}

// Missing fields are written as empty strings and surplus ones ignored. With first at 1, "1,8,6,2"
// gives cols 8, rows 6 and appearence 2.
void WriteFields(TIniList* node, const std::vector<const char16_t*>& names, const std::vector<std::u16string>& fields,
                 size_t first) {
  for (size_t i = 0; i < names.size(); ++i)
    WrStr(node, names[i], first + i < fields.size() ? fields[first + i] : std::u16string());
}

// The caption comes from the section "effect_" + GUID, so the effect must be embedded before this
// is called; otherwise the caption is empty.
TIniObject* AddCustomLibraryNode(TUpgradeContext& ctx, TIniObject* library, const std::u16string& guid,
                                 const std::u16string& checked) {
  TIniObject* node = TIniObject::Create(library, guid, u"custom");
  WrStr(node, u"group", u"GroupCustom");
  WrStr(node, u"caption", ctx.Document->ReadString(u"effect_" + guid, u"CustomEffectName", u""));
  WrStr(node, u"key", u"checked");
  WrStr(node, u"checked", checked);
  return node;
}

}  // namespace

// Finds the node that Step22ShowTransitions created in Main, or creates one, so that Steps 24 and
// 25 work on the same library.
TIniObject* LibraryNode(TIniFile* document) {
  TIniSection* main = document->FindOrAddSection(u"Main");
  TIniObject* library = FindOrAddEffectObject(main, false);
  return library != nullptr ? library : TIniObject::Create(main, u"TheEffect", u"AnEffect");
}

// Must follow Step24CustomEffects, because the custom fields are taken as GUIDs here. The library
// values become nodes first, then each slide's class and parameters become a ref and named keys.
void Step25EffectLibrary(TUpgradeContext& ctx) {
  TIniObject* library = LibraryNode(ctx.Document);
  // The single show-wide value is copied to each family whose row asks for it.
  const std::u16string smoothline = RdStr(library, u"smoothline", u"0.35");
  DeleteKey(library, u"smoothline");
  for (const TFamily& family : Families()) {
    TIniItem* old = FindKey(library, family.Name);
    if (old == nullptr) continue;
    const std::u16string value = old->GetValue();
    // The text was copied first because removing the key ends its use; it goes before the node of
    // the same name is created.
    RemoveItem(old);
    TIniObject* node = TIniObject::Create(library, family.Name, family.Name);
    WrStr(node, u"caption", family.Name);
    WrStr(node, u"key", family.Key);
    WrStr(node, u"group", family.Group);
    WrStr(node, u"stdidx", family.StdIdx);
    if (family.Smoothline) WrStr(node, u"smoothline", smoothline);
    if (family.Fields.size() == 1)
      WrStr(node, family.Fields[0], value);
    else
      WriteFields(node, family.Fields, SplitText(value, u','), 0);
  }
  const int32_t count = RdInt(library, u"custom_count", 0);
  for (int32_t i = 0; i < count && i < 10000; ++i) {
    TIniItem* entry = FindKey(library, u"custom" + IntToStrW(i));
    if (entry == nullptr) continue;
    const std::vector<std::u16string> fields = SplitText(entry->GetValue(), u',');
    RemoveItem(entry);
    if (fields.size() < 2 || fields[1].empty()) continue;
    WrStr(AddCustomLibraryNode(ctx, library, fields[1], fields[0]), u"slide_1", fields[1]);
  }
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t) {
    TIniObject* effect = FindOrAddEffectObject(slide, false);
    if (effect == nullptr) return;
    MoveKey(effect, u"EffectTime", effect, u"time");
    MoveKey(effect, u"EffectSmoothline", effect, u"smoothline");
    MoveKey(effect, u"EffectClass", effect, u"ref");
    const std::vector<std::u16string> fields = SplitText(RdStr(effect, u"EffectParams"), u',');
    DeleteKey(effect, u"EffectParams");
    const std::u16string ref = LowerCaseW(RdStr(effect, u"ref"));
    // These transitions keep no parameters on the slide, so the "1" stored for dissolve is dropped
    // with EffectParams.
    if (ref.empty() || ref == u"default" || ref == u"defowntime" || ref == u"quick" || ref == u"dissolve") return;
    if (ref == u"gates" || ref == u"page" || ref == u"push" || ref == u"slide") {
      WrStr(effect, u"direction", fields[0]);
    } else if (ref == u"mosaic") {
      WriteFields(effect, {u"cols", u"rows", u"appearence"}, fields, 1);
    } else if (const TFamily* family = FindFamily(ref)) {
      WriteFields(effect, family->Fields, fields, 0);
    } else {
      // For a custom transition the GUID itself becomes the ref. An effect used only by a slide
      // has no library node yet, so one is added unchecked; later slides with the same GUID find
      // it.
      WrStr(effect, u"ref", fields[0]);
      if (!fields[0].empty() && library->FindObject(fields[0]) == nullptr) AddCustomLibraryNode(ctx, library, fields[0], u"0");
    }
  });
}

}  // namespace slm::convert
