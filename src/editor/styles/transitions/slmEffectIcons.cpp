/*
 * Composes the names of the built-in pictures and has each one decoded on request, storing nothing
 * itself. A strip's name joins the text of its kind with the icon edge of a display scale level,
 * and LoadDirectionStrip first turns a control's scale factor into such a level. A level, kind,
 * tool or size outside the tables gives nil before any picture is loaded.
 */
#include "editor/styles/transitions/slmEffectIcons.h"

#include <string>

#include "editor/controls/buttons/kvFrameButtonTable.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

namespace {

constexpr int32_t kStripEdges[kEffectIconLevels] = {20, 25, 30, 40};
constexpr int32_t kToolSizes[] = {16, 20, 24, 32};
// Indexed by the value of TEffectIconStrip, so both must keep the same order: Pivot at level 2
// gives RES:TRPIVOT30.png.
constexpr const char16_t* kStripNames[] = {u"TRDIRECTIONS", u"TRTURN", u"TRPIVOT", u"TRSHAPE"};
// Indexed by the kEffectTool constants 0 to 4, which also bound the check in LoadEffectToolImage.
constexpr const char16_t* kToolNames[] = {u"TRTOOLADD", u"TRTOOLREMOVE", u"TRTOOLDOWN", u"TRTOOLCOPY", u"TRTOOLUP"};

std::u16string Digits(int32_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

}  // namespace

int32_t EffectIconEdge(int32_t level) {
  // An unknown level falls back to the smallest edge here, whereas LoadEffectIconStrip answers it
  // with nil.
  return level >= 0 && level < kEffectIconLevels ? kStripEdges[level] : kStripEdges[0];
}

void EffectIconStripGrid(TEffectIconStrip strip, int32_t& columns, int32_t& rows) {
  rows = 1;
  switch (strip) {
    case TEffectIconStrip::Directions:
      columns = 8;
      rows = 3;
      break;
    case TEffectIconStrip::Turn:
      columns = 2;
      break;
    case TEffectIconStrip::Pivot:
      columns = 9;
      break;
    default:
      columns = 3;
      break;
  }
}

TImage* LoadEffectIconStrip(TEffectIconStrip strip, int32_t level) {
  const int32_t kind = static_cast<int32_t>(strip);
  if (level < 0 || level >= kEffectIconLevels || kind < 0 || kind > 3) return nullptr;
  return LoadImageFile(u"RES:" + std::u16string(kStripNames[kind]) + Digits(kStripEdges[level]) + u".png");
}

std::vector<TImage*> LoadEffectIconStrips(TEffectIconStrip strip) {
  std::vector<TImage*> strips;
  for (int32_t level = 0; level < kEffectIconLevels; ++level) strips.push_back(LoadEffectIconStrip(strip, level));
  return strips;
}

TImage* LoadDirectionStrip(double scale) {
  return LoadEffectIconStrip(TEffectIconStrip::Directions, StripLevelForScale(scale, kEffectIconLevels));
}

TImage* LoadEffectToolImage(int32_t tool, int32_t size) {
  if (tool < kEffectToolAdd || tool > kEffectToolUp) return nullptr;
  for (int32_t known : kToolSizes)
    if (known == size) return LoadImageFile(u"RES:" + std::u16string(kToolNames[tool]) + Digits(size) + u".png");
  return nullptr;
}

TImage* LoadRemoveMarkImage(bool hot) { return LoadImageFile(hot ? u"RES:TRREMOVEMARKHOT.png" : u"RES:TRREMOVEMARK.png"); }

}  // namespace slm
