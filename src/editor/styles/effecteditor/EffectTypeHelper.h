// One block of rows of the transition editor's options list, below its common rows: the rows of
// one kind of variants (TEffectButtonTypeHelper, TEffectListTypeHelper) or the background of the
// transition (TEffectCustomizeHelper). The block is the range of lines the helper's CreateRows
// appended; a line of it that is destroyed is forgotten, so after the dialog deleted the rows the
// next Show builds them again from the helper's state. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/app/kvEvents.h"

namespace slm {

class TFrameOptionsList;
class TOptionsLine;

class TEffectTypeHelper : public TEventHandler {
 public:
  explicit TEffectTypeHelper(TFrameOptionsList* list);
  void Dispose() override;
  // Forgets the first or last line of the block when that line is destroyed.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // The layout text and the variant names; with assign the names are paired with the variants
  // anew.
  virtual void Load(const std::u16string& text, const std::vector<std::u16string>& names, bool assign) = 0;
  // Appends the block's lines to the options list.
  virtual void CreateRows() = 0;
  // Builds the block when it has none, then shows every line of it and lays the list out from the
  // first one.
  virtual void Show();
  // Hides the block's lines and lays the list out.
  virtual void Hide();
  // The layout text of the current state.
  virtual std::u16string GetText() = 0;
  // The variant names in the order of the layout text.
  virtual std::vector<std::u16string> GetVariants() = 0;

  bool HasRows() const { return FirstLine != nullptr; }
  // Forgets the block without touching its lines.
  void ForgetRows();

  TFrameOptionsList* List;
  TOptionsLine* FirstLine = nullptr;
  TOptionsLine* LastLine = nullptr;

 protected:
  ~TEffectTypeHelper() override = default;
  void SetBlockVisible(bool visible);
};

// A new GUID text: the name of a new variant.
std::u16string NewVariantName();
// A text of the transition editor (language section "Effects").
std::u16string EffectEditorText(const char16_t* key, const char16_t* def);
// The transition editor's margin, in design pixels.
constexpr int32_t kEffectEditorMargin = 10;

}  // namespace slm
