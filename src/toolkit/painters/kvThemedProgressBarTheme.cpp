/*
 * Keeps the list of drawers that a progress-bar painter serves: CreateProgressDrawer has the
 * derived class make one and enters it, and every drawer must be removed again before Dispose,
 * which asserts an empty list.
 */
#include "toolkit/painters/kvThemedProgressBarTheme.h"

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

TProgressBarTheme* AllocProgressBarThemeUndefined(TControlStyles*) {
  SLM_ASSERT(false, "AllocProgressBarTheme undefined");
  return nullptr;
}

TProgressBarThemeHook AllocProgressBarTheme = &AllocProgressBarThemeUndefined;

TProgressBarTheme::TProgressBarTheme(TControlStyles* styles) : TFrameControlTheme(styles), Drawers(New<TList>()) {}

void TProgressBarTheme::Dispose() {
  SLM_ASSERT(Drawers->Count() == 0, "TProgressBarTheme: drawers left");
  FreeAndNil(Drawers);
  TFrameControlTheme::Dispose();
}

void TProgressBarTheme::AddDrawer(TProgressBarDrawer* drawer) { Drawers->Add(drawer); }

void TProgressBarTheme::RemoveDrawer(TProgressBarDrawer* drawer) {
  // A negative index means the drawer was not in the list, so removing one a second time asserts
  // too.
  const int32_t index = Drawers->Remove(drawer);
  SLM_ASSERT(index >= 0, "TProgressBarTheme.RemoveDrawer: unknown drawer");
}

TProgressBarDrawer* CreateProgressDrawer(TProgressBarTheme* theme) {
  TProgressBarDrawer* drawer = theme->NewDrawer();
  theme->AddDrawer(drawer);
  return drawer;
}

}  // namespace slm
