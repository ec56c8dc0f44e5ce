// The pictures of the transition option rows and of the transition editor, compiled into the
// program from data/builtin/transitions (drawn by make-transition-icons.py there): the direction
// strip (8 x 3 icons), the turn, pivot and shape strips of the fixed option tables, each at the
// four display scales, and the editor's tool icons at 16, 20, 24 and 32 pixels. Every call decodes
// a new picture: the caller holds its reference. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

namespace slm {

class TImage;

// The picture strips, one per display scale.
enum class TEffectIconStrip : int32_t { Directions, Turn, Pivot, Shape };
constexpr int32_t kEffectIconLevels = 4;
// The icon edge of a scale level (20, 25, 30, 40 pixels); 20 outside 0..3.
int32_t EffectIconEdge(int32_t level);
// Columns and rows of a strip: directions 8 x 3, turn 2 x 1, pivot 9 x 1, shape 3 x 1.
void EffectIconStripGrid(TEffectIconStrip strip, int32_t& columns, int32_t& rows);
// The strip of a scale level (0 below 1.25, 1 below 1.5, 2 below 2, else 3); nil when it cannot be
// decoded or the level is outside 0..3.
TImage* LoadEffectIconStrip(TEffectIconStrip strip, int32_t level);
// All four levels (entries may be nil).
std::vector<TImage*> LoadEffectIconStrips(TEffectIconStrip strip);
// The direction strip for a control's scale factor.
TImage* LoadDirectionStrip(double scale);

// The editor's tool icons, in the order their pictures are kept.
constexpr int32_t kEffectToolAdd = 0;
constexpr int32_t kEffectToolRemove = 1;
constexpr int32_t kEffectToolDown = 2;
constexpr int32_t kEffectToolCopy = 3;
constexpr int32_t kEffectToolUp = 4;
// size is 16, 20, 24 or 32; nil for any other size or tool.
TImage* LoadEffectToolImage(int32_t tool, int32_t size);
// The 12 x 12 remove mark of a preset the user added: grey, or red under the mouse.
TImage* LoadRemoveMarkImage(bool hot);

}  // namespace slm
