// TFrameSmallProgress: a compact progress bar with its percentage written across it, for the
// editor's progress window and the publishing window. The fill advances in eighths of a pixel: the
// column at the boundary is drawn partly covered and the text changes colour exactly where the bar
// ends. TSmallProgressTheme, one per styles object in the styles' theme list, holds the two bar
// pictures and shares the rendered pictures of each size among all bars of that size. Main thread
// only: owners post progress from workers to the main thread before SetPosition.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/layout/kvNinePatchUtils.h"

namespace slm {

class TImage;
class TTextElement;

// One use of the rendered pictures of a size; handle 0 and no pictures for the empty pair.
struct TBarPictures {
  int32_t Handle = 0;
  TImage* Filled = nullptr;  // borrowed from the theme's cache
  TImage* Empty = nullptr;
};

class TSmallProgressTheme : public TRefObject {
 public:
  // Draws both 16 x 16 bar pictures into their nine-patch lists (borders 1, 2, 1, 2).
  TSmallProgressTheme();
  // Releases every cached picture and both nine-patch lists.
  void Dispose() override;

  // A side of 0 or less gives the empty pair; otherwise one more use of the size's pictures,
  // rendered when the size has no user.
  TBarPictures AcquireBarPictures(int32_t width, int32_t height);
  // Clears the pair; the pictures go when their last use goes (the entry stays for reuse). A
  // handle without uses is an assertion failure; the empty pair is nothing.
  void ReleaseBarPictures(TBarPictures& pair);
  // Uses of the entry of a handle (0 for an unknown one); entries made so far.
  int32_t UseCount(int32_t handle) const;
  int32_t EntryCount() const { return mCount; }

  T9PatchList EmptyPatches;
  T9PatchList FilledPatches;
  TRgbColor EmptyTextColor{0, 0, 0};
  TRgbColor FilledTextColor{255, 255, 255};
  int32_t InsetLeft = 1;
  int32_t InsetRight = 1;

 protected:
  ~TSmallProgressTheme() override = default;

 private:
  struct TEntry {
    int32_t Handle = 0;
    TImage* Filled = nullptr;
    TImage* Empty = nullptr;
    int32_t Uses = 0;
  };
  std::vector<TEntry> mEntries;  // grown from 4 by doubling
  int32_t mCount = 0;
  std::unordered_map<std::string, int32_t> mIndex;  // "width,height" to the entry's index
};

// The theme of the styles, made and added to their theme list on first use (nil: the global
// default styles). The list holds the reference.
TSmallProgressTheme* GetSmallProgressTheme(TControlStyles* styles);

class TFrameSmallProgress : public TFrameControl {
 public:
  // A missing theme is an assertion failure; the bar holds a reference to it.
  TFrameSmallProgress(TDrawFrame* frame, TSmallProgressTheme* theme);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void AfterResize() override;
  void ParentFontChanged(bool& propagate) override;
  int32_t PtInControl(int32_t x, int32_t y) override;

  // Percent, clamped into 0..100 (not a number counts as 0); fires Change.
  void SetPosition(float percent);
  // The owner's settings; each rebuilds the text.
  void SetPerMille(bool on);
  void SetWholePercent(bool on);
  void SetCustomText(const std::u16string& text);

  // In eighths of a pixel: 0 for no fill, the whole width once the inner width is covered.
  int32_t FillPosition() const;
  float Position() const { return mPosition; }
  int32_t Tenths() const { return mTenths; }
  const std::u16string& ShownText() const { return mShownText; }
  TSmallProgressTheme* Theme() const { return mTheme; }
  const TBarPictures& Pictures() const { return mPictures; }
  bool MouseTransparent = false;

 protected:
  ~TFrameSmallProgress() override = default;

 private:
  void RebuildText();
  void DropColumn();
  // The one-pixel column at the boundary, made once per fill position.
  TImage* BoundaryColumn(int32_t column, int32_t coverage);

  TSmallProgressTheme* mTheme = nullptr;
  TBarPictures mPictures;
  TImage* mColumn = nullptr;
  float mPosition = 0;
  int32_t mTenths = 0;
  bool mPerMille = false;
  bool mWholePercent = false;
  std::u16string mCustomText;
  std::u16string mShownText;
  TTextElement* mText = nullptr;
};

// A new bar on the frame with the theme of the frame's styles.
TFrameSmallProgress* CreateFrameSmallProgress(TDrawFrame* frame);

}  // namespace slm
