// The background of a custom transition in the transition editor: the background page's rows
// (Solid, gradient, image, from slide) and the transparency row, read from and written into the
// transition's own keys through a TEffectOptionsStore. Main thread only.
#pragma once
#include <string>
#include <vector>

#include "editor/styles/effecteditor/EffectTypeHelper.h"

namespace slm {

class TBgFrameOptionsList;
class TEffectOptionsStore;
class TEffectProp;

class TEffectCustomizeHelper : public TEffectTypeHelper {
 public:
  explicit TEffectCustomizeHelper(TFrameOptionsList* list);
  // Frees the background page and the store.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  void Load(const std::u16string&, const std::vector<std::u16string>&, bool) override {}
  void CreateRows() override;
  // Builds the rows when needed, shows them and loads the options.
  void Show() override;
  std::u16string GetText() override { return {}; }
  std::vector<std::u16string> GetVariants() override { return {}; }

  // The store made on first use and pointed at the transition.
  void BindTransition(TEffectProp* effect);
  // The rows of the options list and of the background page from the bound transition, the page's
  // controls following what was loaded.
  void LoadOptions();
  // The rows of the options list and of the background page into the transition for the time of
  // the call; the store points back at the bound transition afterwards.
  void SaveOptionsTo(TEffectProp* effect);
  // The rows were deleted: the block and the background page are forgotten (the page freed).
  void ForgetBackground();

  TBgFrameOptionsList* Background = nullptr;
  TEffectOptionsStore* Store = nullptr;  // owned

 protected:
  ~TEffectCustomizeHelper() override = default;
};

}  // namespace slm
