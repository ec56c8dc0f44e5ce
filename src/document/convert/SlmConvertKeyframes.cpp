// Keyframe speed curves, colourisation filters, view ports, chroma key, aspect, restore alpha,
// boxes and texts of older projects.
#include <algorithm>
#include <array>
#include <cmath>

#include "document/convert/SlmUpgradeSteps.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm::convert {

namespace {

// The part of a speed cell that belongs to its own handle: x is the handle's own share of the
// segment (acceleration for p), y the other's. Piecewise linear through the cells the old format
// defined (the linear curve, the half curves and the quarter curves).
double Interpolate(const std::array<std::pair<double, double>, 6>& points, size_t count, double x) {
  // Values of x outside the table take the nearest end point's y; between two points the result is
  // linear. In kOwn below, x = 0.375 lies halfway between 0.25 and 0.5 and gives 99.5.
  if (x <= points[0].first) return points[0].second;
  for (size_t i = 1; i < count; ++i)
    if (x <= points[i].first) {
      const auto [x0, y0] = points[i - 1];
      const auto [x1, y1] = points[i];
      return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
  return points[count - 1].second;
}

// Adds to the handle's own curve a share of the other handle's, which fades to nothing as own
// reaches 0.25. For own 0.1 and other 0.5 the weight is 0.6, so 32.9 + 0.6 * 23 = 46.7 is stored
// as 47.
uint8_t SpeedHandle(double own, double other) {
  static const std::array<std::pair<double, double>, 6> kOwn = {
      {{0, 0}, {0.24, 79}, {0.25, 82}, {0.5, 117}, {0.99, 143}, {1, 143}}};
  // The last two points only pad the array to six; the call below passes a count of 4.
  static const std::array<std::pair<double, double>, 6> kOther = {{{0, 0}, {0.5, 23}, {0.99, 3}, {1, 3}, {1, 3}, {1, 3}}};
  const double weight = std::clamp(1 - own / 0.25, 0.0, 1.0);
  const double value = Interpolate(kOwn, 6, own) + weight * Interpolate(kOther, 4, other);
  return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(value)), 0, 255));
}

// A speed preset from mods.ini. Node points into that document, which must stay loaded while the
// presets are in use; X1 and X2 are compared with the percentages computed in AddSpeedModifier.
struct TPreset {
  TIniObject* Node;
  double X1, X2;
};

// Ties an old speed key to the property group it drives: Group becomes the start of the modifier's
// "dst", and Bit is the group's flag in a keyframe's "grps".
struct TSpeedGroup {
  const char16_t* Key;
  const char16_t* Group;
  int32_t Bit;
};
const TSpeedGroup kSpeedGroups[] = {{u"PanSpeed", u"Pos", 2}, {u"RotateSpeed", u"Angle", 8}, {u"ZoomSpeed", u"Scale", 4}};

// Places a keyframe's origin on the slide's time line, so that keys with different origins can be
// ordered together. With a Duration of 5000 and an OutTime of 2000, "SlideEnd" gives 7000; an
// unknown or absent origin gives 0. The context's times must be set for the current slide first.
int32_t KeyOriginOffset(const TUpgradeContext& ctx, TIniObject* key) {
  const std::u16string origin = RdStr(key, u"Origin");
  if (origin == u"PrevEffectEnd") return ctx.InTime;
  if (origin == u"NextEffectBegin") return ctx.Duration;
  if (origin == u"SlideEnd") return ctx.Duration + ctx.OutTime;
  return 0;
}

// Puts one "Speed" object on the segment's first keyframe. The caller guarantees that presets is
// not empty and that first < last, both valid indexes into keys.
void AddSpeedModifier(const std::vector<TPreset>& presets, const std::vector<TIniObject*>& keys,
                      int32_t first, int32_t last, const TSpeedGroup& group, double e, double f) {
  // Both products are truncated, and the + 1 keeps the column above the row when e <= f, where the
  // table is filled. For example, e = f = 0.5 gives row 49 and column 50.
  const int32_t row = std::clamp(static_cast<int32_t>(e * 99), 0, 100);
  const int32_t column = std::clamp(static_cast<int32_t>(f * 99) + 1, 0, 100);
  uint8_t p = 0, q = 0;
  SpeedTableCell(row, column, p, q);
  // The bytes become percentages: 47 of 255 is 18.4, stored as 18. For q the distance from the far
  // end is rounded instead, 81.6 to 82, which again leaves 18.
  const int32_t x1 = RoundHalfEven(p / 255.0 * 100);
  const int32_t x2 = 100 - RoundHalfEven((1 - q / 255.0) * 100);
  TIniObject* matched = nullptr;
  // Rounding can put a value one off its preset, so a difference of 1 still matches; the first
  // match wins.
  for (const TPreset& preset : presets)
    if (std::fabs(x1 - preset.X1) <= 1 && std::fabs(x2 - preset.X2) <= 1) {
      matched = preset.Node;
      break;
    }
  // The first preset serves as the template whatever the match, so the name it brings along must
  // be replaced by the matched preset's or removed.
  TIniList* speed = presets[0].Node->Clone();
  speed->SetName(u"Speed");
  keys[static_cast<size_t>(first)]->Add(speed);
  WrStr(speed, u"dst", std::u16string(group.Group) + u".t");
  WrInt(speed, u"x1", x1);
  WrInt(speed, u"x2", x2);
  if (matched != nullptr)
    WrStr(speed, u"Preset", RdStr(matched, u"Preset"));
  else
    DeleteKey(speed, u"Preset");
  // The curve spans the whole segment, so keyframes strictly inside it give up this group. For
  // "PanSpeed" a missing "grps" of 255 becomes 253; the two end keys keep theirs.
  for (int32_t i = first + 1; i < last; ++i)
    WrInt(keys[static_cast<size_t>(i)], u"grps", RdInt(keys[static_cast<size_t>(i)], u"grps", 255) & ~group.Bit);
}

// Reads a list separated by semicolons: a number of fields to skip, those fields, the segment
// count, then four fields per segment (first key, last key, e, f). "0;1;0;2;0.5;0.5" skips nothing
// and holds one segment from key 0 to key 2. The old key is removed even when its text turns out
// to be malformed.
void ConvertSpeedKey(TUpgradeContext& ctx, const std::vector<TPreset>& presets, TIniObject* node,
                     const std::vector<TIniObject*>& keys, const TSpeedGroup& group) {
  TIniItem* item = FindKey(node, group.Key);
  if (item == nullptr) return;
  const std::vector<std::u16string> fields = SplitText(item->GetValue(), u';');
  DeleteKey(node, group.Key);
  auto bad = [&] { Warn(ctx, std::u16string(group.Key) + u" of \"" + node->GetName() + u"\" is malformed and was dropped"); };
  const int32_t skip = TextToInt(fields[0], -1);
  // The count field must exist after the skipped ones. A value that is simply empty is dropped
  // without a warning.
  if (skip < 0 || static_cast<size_t>(skip) + 1 >= fields.size()) {
    if (!(fields.size() == 1 && fields[0].empty())) bad();
    return;
  }
  const size_t countAt = static_cast<size_t>(skip) + 1;
  const int32_t segments = TextToInt(fields[countAt], -1);
  // Dividing the remaining fields by 4, rather than multiplying the count, means a huge count
  // cannot overflow.
  if (segments < 0 || static_cast<size_t>(segments) > (fields.size() - countAt - 1) / 4) {
    bad();
    return;
  }
  for (int32_t s = 0; s < segments; ++s) {
    const size_t at = countAt + 1 + static_cast<size_t>(s) * 4;
    const int32_t first = TextToInt(fields[at], -1), last = TextToInt(fields[at + 1], -1);
    const double e = TextToFloat(fields[at + 2], 0), f = TextToFloat(fields[at + 3], 1);
    if (first >= last) continue;
    // e = 0 with f = 1 is the linear curve, which needs no modifier. This is tested before the
    // indexes, so a linear segment with bad indexes gives no warning.
    if (!(std::fabs(e) > 0.000001 || std::fabs(f - 1) > 0.000001)) continue;
    if (first < 0 || static_cast<size_t>(last) >= keys.size()) {
      Warn(ctx, u"a speed segment of \"" + node->GetName() + u"\" names no keyframe and was skipped");
      continue;
    }
    // With no preset there is nothing to clone; Step28SpeedCurves has already warned about it.
    if (presets.empty()) continue;
    AddSpeedModifier(presets, keys, first, last, group, e, f);
  }
}

// Walks the object tree depth first, converting the speed keys of each object that is not a
// keyframe.
void ConvertSpeedCurves(TUpgradeContext& ctx, const std::vector<TPreset>& presets, TIniList* node) {
  for (TIniObject* child : ChildObjects(node)) {
    if (IsKeyFrame(child)) continue;
    std::vector<TIniObject*> keys = KeyFrames(child);
    // Segments name keyframes by their place in time order, not document order, so the keys are
    // sorted by origin plus time. The stable sort keeps keys at equal times in document order.
    std::stable_sort(keys.begin(), keys.end(), [&](TIniObject* a, TIniObject* b) {
      return KeyOriginOffset(ctx, a) + RdFloat(a, u"Time", 0) < KeyOriginOffset(ctx, b) + RdFloat(b, u"Time", 0);
    });
    for (const TSpeedGroup& group : kSpeedGroups) ConvertSpeedKey(ctx, presets, child, keys, group);
    ConvertSpeedCurves(ctx, presets, child);
  }
}

// Replaces the old key, "red,green,blue,amount" with the amount in tenths, by a filter object on
// the same keyframe. "16,32,48,450" becomes colour #102030 with amount 45. A malformed value is
// removed and no filter is made.
void ConvertColorisation(TIniList* node) {
  for (TIniObject* key : AllObjects(node, true)) {
    if (!IsKeyFrame(key)) continue;
    TIniItem* item = FindKey(key, u"Colorisation");
    if (item == nullptr) continue;
    const std::vector<std::u16string> fields = SplitText(item->GetValue(), u',');
    DeleteKey(key, u"Colorisation");
    if (fields.size() != 4) continue;
    int32_t v[4];
    bool whole = true;
    for (size_t i = 0; i < 4; ++i) {
      v[i] = TextToInt(fields[i], -1);
      // The number must print back exactly as it was written, spaces aside, so negative values and
      // forms like "007" are rejected.
      whole = whole && v[i] >= 0 && TrimSpacesW(fields[i]) == IntToStrW(v[i]);
    }
    if (!whole) continue;
    TIniObject* filter = TIniObject::Create(key, u"Colorization", u"Filter");
    WrInt(filter, u"Amount", RoundHalfEven(v[3] * 0.1));
    WrStr(filter, u"Color", u"#" + IntToHexW(2, v[0] & 0xFF) + IntToHexW(2, v[1] & 0xFF) + IntToHexW(2, v[2] & 0xFF));
    WrStr(filter, u"Preset", u"Custom");
  }
}

// The length of the transition into a slide: 0 for "quick", the Main section's effect time for
// "default" or no "ref", otherwise the slide's own. A missing time counts as 2000.
int32_t TransitionTime(TUpgradeContext& ctx, TIniSection* slide) {
  TIniObject* effect = FindOrAddEffectObject(slide, false);
  const std::u16string ref = LowerCaseW(RdStr(effect, u"ref", u"default"));
  if (ref == u"quick") return 0;
  if (ref == u"default") return RdInt(FindOrAddEffectObject(ctx.Document->FindSection(u"Main"), false), u"time", 2000);
  return RdInt(effect, u"time", 2000);
}

// Fills presets with at most the first three entries of the "Speed" object. They point into mods,
// so the caller must keep it alive for as long as it uses them. False means the file was not found
// or not readable, or held no presets.
bool LoadPresets(TUpgradeContext& ctx, TIniFile* mods, std::vector<TPreset>& presets) {
  std::u16string path;
  if (!FindExistingPathW(ctx.ModsFolder + u"mods.ini", path) || !mods->LoadFromFile(path)) return false;
  TIniObject* speed = FindObject(mods->FindSection(u"Speed"), u"Speed");
  for (TIniObject* preset : ChildObjects(speed)) {
    if (presets.size() == 3) break;
    presets.push_back(TPreset{preset, RdFloat(preset, u"x1", 0), RdFloat(preset, u"x2", 0)});
  }
  return !presets.empty();
}

}  // namespace

// The table is built on the first call and then reused. Only cells with column > row are filled,
// the others stay 0, 0; indexes out of range are clamped to the edge.
void SpeedTableCell(int32_t row, int32_t column, uint8_t& p, uint8_t& q) {
  static const auto kTable = [] {
    std::array<std::array<std::pair<uint8_t, uint8_t>, 101>, 101> table{};
    for (int r = 0; r <= 100; ++r)
      for (int c = r + 1; c <= 100; ++c) {
        // Row 49 and column 50 stand for an acceleration of 0.49 and a deceleration of 0.5. The
        // second handle is computed with the two swapped, which makes the table symmetric.
        const double accel = r / 100.0, decel = (100 - c) / 100.0;
        table[static_cast<size_t>(r)][static_cast<size_t>(c)] = {SpeedHandle(accel, decel), SpeedHandle(decel, accel)};
      }
    return table;
  }();
  const auto cell = kTable[static_cast<size_t>(std::clamp(row, 0, 100))][static_cast<size_t>(std::clamp(column, 0, 100))];
  p = cell.first;
  q = cell.second;
}

void Step28SpeedCurves(TUpgradeContext& ctx) {
  TRef<TIniFile> mods = MakeRef<TIniFile>();
  std::vector<TPreset> presets;
  if (!LoadPresets(ctx, mods.Get(), presets))
    Warn(ctx, u"no speed presets in \"" + ctx.ModsFolder + u"mods.ini\"; speed curves were dropped");
  TIniFile* document = ctx.Document;
  document->FindOrAddSection(u"times");
  std::vector<TIniSection*> slides;
  ForEachSlide(document, [&](TIniSection* slide, int32_t) { slides.push_back(slide); });
  // The transition out of one slide is the transition into the next, so the value is carried along
  // the loop and worked out once per slide.
  int32_t incoming = slides.empty() ? 0 : TransitionTime(ctx, slides[0]);
  for (size_t i = 0; i < slides.size(); ++i) {
    const int32_t n = static_cast<int32_t>(i) + 1;
    // A slide lasts from the previous sync point to its own: points at 5000 and 12000 give 7000.
    // These context times must be set before ConvertSpeedCurves, which sorts keyframes by them.
    ctx.Duration = document->ReadInteger(u"times", u"opt_synchpos" + IntToStrW(n), 0) -
                   document->ReadInteger(u"times", u"opt_synchpos" + IntToStrW(n - 1), 0);
    ctx.InTime = incoming;
    ctx.OutTime = i + 1 < slides.size() ? TransitionTime(ctx, slides[i + 1]) : 0;
    incoming = ctx.OutTime;
    TIniObject* root = FindOrCreateRootObject(slides[i]);
    ConvertSpeedCurves(ctx, presets, root);
    ConvertColorisation(root);
  }
  TSectionList* sections = document->Sections();
  for (int32_t i = 0; i < GetCount(sections); ++i) {
    TIniSection* section = sections->GetSection(i);
    // Sections outside the slide sequence have no neighbours, so their transition times are 0 and
    // their length comes from "CustomEffTime".
    if (LowerCaseW(section->GetName().substr(0, 5)) == u"slide") continue;
    ctx.Duration = RdInt(section, u"CustomEffTime", 2000);
    ctx.InTime = ctx.OutTime = 0;
    TIniObject* root = FindOrCreateRootObject(section);
    ConvertSpeedCurves(ctx, presets, root);
    ConvertColorisation(root);
  }
}

// For each section's root, first splits the view ports into content and stencil, then sets the
// chroma key switch, and last turns "AspectParams" into separate keys.
void Step29ViewPorts(TUpgradeContext& ctx) {
  TSectionList* sections = ctx.Document->Sections();
  for (int32_t i = 0; i < GetCount(sections); ++i) {
    TIniObject* root = FirstRoot(sections->GetSection(i));
    if (root == nullptr) continue;
    for (TIniObject* port : AllObjects(root, false)) {
      if (!IsClass(port, u"viewport")) continue;
      // Collected before the two containers are added, so the loop below sees only the old
      // children and moving them does not disturb it.
      std::vector<TIniObject*> children = ChildObjects(port);
      TIniObject* content = TIniObject::Create(port, u"Content1", u"MaskContent");
      WrStr(content, u"GUID", NewGuidText());
      TIniObject* stencil = TIniObject::Create(port, u"Stencil1", u"MaskStencil");
      WrStr(stencil, u"GUID", NewGuidText());
      for (TIniObject* child : children) {
        // Keyframes stay directly under the view port, since they animate the port itself.
        if (IsKeyFrame(child) || IsClass(child, u"MaskStencil") || IsClass(child, u"MaskContent")) continue;
        if (IsClass(child, u"mask")) {
          child->SetValue(u"Image");
          MoveItem(child, stencil);
        } else if (IsClass(child, u"videomask")) {
          std::vector<TIniObject*> keys = ChildObjects(child);
          // Tested before anything is changed, so a refused mask keeps its class, its children and
          // its place under the port.
          if (std::any_of(keys.begin(), keys.end(), [](TIniObject* k) { return !IsKeyFrame(k); })) {
            Warn(ctx, u"video mask \"" + child->GetName() + u"\" holds more than keyframes and was left as it was");
            continue;
          }
          const bool invert = RdInt(child, u"Invert", 0) == 1;
          child->SetValue(u"Video");
          for (TIniObject* key : keys) {
            if (invert) TIniObject::Create(key, u"Invert", u"Filter");
            TIniObject* filter = TIniObject::Create(key, u"Colorization", u"Filter");
            WrInt(filter, u"Amount", 100);
            WrStr(filter, u"Color", u"#808080");
            WrStr(filter, u"Preset", u"Custom");
          }
          MoveItem(child, stencil);
        } else {
          MoveItem(child, content);
        }
      }
    }
    for (TIniObject* node : AllObjects(root, false))
      if (IsClass(node, u"video") && RdFloat(node, u"ChromaDelta", 0) > 0) WrInt(node, u"ChromaEnable", 1);
    for (TIniObject* node : AllObjects(root, false)) {
      if (!IsClass(node, u"video") && !IsClass(node, u"image")) continue;
      const std::vector<std::u16string> fields = SplitText(RdStr(node, u"AspectParams"), u',');
      auto field = [&](size_t n, double def) { return n < fields.size() ? TextToFloat(fields[n], def) : def; };
      // Fields that are absent take neutral values: "1.5" alone means aspect 1.5, zoom 100 and no
      // offset.
      const double aspect = field(0, 0), zoom = field(1, 100), dx = field(2, 0), dy = field(3, 0);
      WrNum(node, u"Aspect", aspect);
      DeleteKey(node, u"AspectParams");
      // A zoom near zero must be turned away because it is a divisor below. "Aspect" has been
      // written and the old key removed by then in either case.
      if (RdInt(node, u"EnableAspect", 0) != 1 || zoom <= 0.000001) continue;
      if (std::fabs(zoom - 100) <= 0.000001 && std::fabs(dx) <= 0.000001 && std::fabs(dy) <= 0.000001) continue;
      for (TIniObject* key : KeyFrames(node)) {
        // The new zoom is the reciprocal of the old percentage: 200 becomes 50, and 100 stays 100.
        key->FindOrAddKey(u"Zoom")->WriteFloat(static_cast<float>(10000 / zoom));
        key->FindOrAddKey(u"OffsX")->WriteFloat(static_cast<float>(dx));
        key->FindOrAddKey(u"OffsY")->WriteFloat(static_cast<float>(dy));
      }
    }
  }
}

namespace {

// Marks images that lie inside a stencil, carrying the flag down the tree. A "MaskStencil" turns
// it on for its descendants and a nested "ViewPort" turns it off again, so an image in the inner
// port's content is not marked while one in the inner port's stencil is.
void RestoreAlpha(TIniList* node, bool flag) {
  for (TIniObject* child : ChildObjects(node)) {
    if (flag && IsClass(child, u"Image")) WrInt(child, u"RestoreAlpha", 1);
    const bool childFlag = (flag && !IsClass(child, u"ViewPort")) || IsClass(child, u"MaskStencil");
    RestoreAlpha(child, childFlag);
  }
}

}  // namespace

void Step31RestoreAlpha(TUpgradeContext& ctx) {
  TSectionList* sections = ctx.Document->Sections();
  for (int32_t i = 0; i < GetCount(sections); ++i)
    if (TIniObject* root = FirstRoot(sections->GetSection(i))) RestoreAlpha(root, false);
}

// A box whose keyframes all have an opacity of 0 becomes a box with a fully transparent solid fill
// and keyframes at 100. One keyframe with another opacity, or with none written (read as 100),
// leaves the box as it is. Text objects get "Rasterize" set to 0 in the same pass.
void Step33Boxes(TUpgradeContext& ctx) {
  TSectionList* sections = ctx.Document->Sections();
  for (int32_t i = 0; i < GetCount(sections); ++i) {
    TIniObject* root = FirstRoot(sections->GetSection(i));
    for (TIniObject* node : AllObjects(root, false)) {
      if (IsClass(node, u"Text")) WrInt(node, u"Rasterize", 0);
      if (!IsClass(node, u"Box")) continue;
      const std::vector<TIniObject*> keys = KeyFrames(node);
      if (std::any_of(keys.begin(), keys.end(), [](TIniObject* k) { return RdFloat(k, u"Opacity", 100) != 0; })) continue;
      WrStr(node, u"FillMode", u"Solid");
      WrStr(node, u"Color1", u"0,0,0,0");
      WrStr(node, u"Color2", u"0,0,0,0");
      WrInt(node, u"Alpha1", 0);
      WrInt(node, u"Alpha2", 0);
      for (TIniObject* key : keys) WrInt(key, u"Opacity", 100);
    }
  }
}

}  // namespace slm::convert
