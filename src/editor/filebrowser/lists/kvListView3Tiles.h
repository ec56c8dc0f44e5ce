// The list view's unit, part two: thumbnail tiles, their theme and the shadow cache.
// The tiles of the file browser's list view: a picture fitted into a box, a soft drop shadow under
// it and a one-line caption below. A tile loads nothing itself: after each resize it asks its owner
// for a picture of the box's size (OnCancelPicture, then OnRequestPicture) and shows what it is
// given. Drop shadows come from one program-wide cache, made once per fitted size. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "editor/filebrowser/lists/kvListView3View.h"

namespace slm {
class TImage;
class TFrameCaption;
}  // namespace slm

namespace slm::kvlistview3 {

// The fitted size of a picture in a box, keeping its shape; (3, 2) stands for a missing picture.
TPoint FitPictureSize(int32_t pictureWidth, int32_t pictureHeight, int32_t boxWidth, int32_t boxHeight);

// Layout values of tiles: an invisible child of the tile that only holds values.
class TSlideTheme : public TFrameControl {
 public:
  explicit TSlideTheme(TDrawFrame* frame);
  void GetFont(TFontParams& font) override { font = Font; }
  void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetFont(const TFontParams& font) { Font = font; }
  // The line the caption takes (0 when no caption is shown).
  int32_t CaptionLineHeight();
  // The tile size that gives this picture box.
  TPoint TileSizeFor(const TPoint& box);

  TRect Margins;
  TFontParams Font;
  // Copied with the tile; their use belongs to the file list.
  double Factors[4] = {1.0, 1.0, 1.0, 4.0 / 3.0};
  // A caption line is reserved under the picture box; pictures then stand on the box's bottom.
  bool CaptionShown = true;

 protected:
  ~TSlideTheme() override = default;
};

// Makes a tile's theme on the frame from the styles (nil: the global ones).
using TSlideThemeCreator = TSlideTheme* (*)(TDrawFrame* frame, TControlStyles* styles);
// The styles' font, margins 6, 8, 6, 8 scaled.
TSlideTheme* CreateDefaultSlideTheme(TDrawFrame* frame, TControlStyles* styles);
// Installed at start-up; CreateDefaultSlideTheme until then.
extern TSlideThemeCreator SlideThemeCreator;

// One drop shadow: the picture (owned) and where it sits against the shadowed rectangle.
struct TShadowEntry {
  TImage* Picture = nullptr;
  TPoint Offset;
};

// Drop shadows by picture size; sizes below 1024 in both directions are kept.
class TShadowCache {
 public:
  TShadowCache() = default;
  TShadowCache(const TShadowCache&) = delete;
  TShadowCache& operator=(const TShadowCache&) = delete;
  ~TShadowCache() { Clear(); }
  // The entry for the size, with a reference of the caller's own on its picture (nil picture
  // for an empty size).
  void GetShadow(const TPoint& size, TShadowEntry& entry);
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(mEntries.size()); }

 private:
  std::map<std::pair<int32_t, int32_t>, TShadowEntry> mEntries;
};

// The program's one cache (freed at exit).
TShadowCache& ShadowCache();

class TFrameSlideItem : public TFrameControl {
 public:
  using TPictureEvent = std::function<void(TFrameSlideItem* tile, const std::u16string& key, const TPoint& box)>;

  // Creator nil: the global one.
  TFrameSlideItem(TFrameListView* view, TSlideThemeCreator creator, TDrawFrame* frame);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void AfterResize() override;
  int32_t PtInControl(int32_t x, int32_t y) override;

  // Takes over the caller's reference (nil clears); drops the shadow.
  void SetImage(TImage* picture);
  // Unless forced, taken only when the decoded size covers the picture box both ways; a taken
  // picture's reference passes to the tile, a refused one stays the caller's.
  bool SetImageIfLarger(TImage* picture, const TPoint& decodedSize, bool force);
  void SetCaption(const std::u16string& text);
  void SetFont(const TFontParams& font);
  void SetKey(const std::u16string& key) { mKey = key; }
  void SetView(TFrameListView* view) {
    if (view) mView = view;
  }
  // OnCancelPicture then OnRequestPicture with the key and the picture box size.
  void NotifyPictureBox();

  TRect CaptionRect();
  TRect PictureBox();
  TRect FittedPictureRect();
  // A new tile on the frame with the same settings and a new reference to the same picture.
  TFrameSlideItem* Clone(TDrawFrame* frame);

  TSlideTheme* Theme() const { return mTheme; }
  TImage* Picture() const { return mPicture; }
  const std::u16string& Caption() const { return mCaption; }
  const std::u16string& Key() const { return mKey; }
  TFrameCaption* CaptionControl() const { return mCaptionControl; }
  const TShadowEntry& Shadow() const { return mShadow; }

  TPictureEvent OnCancelPicture;
  TPictureEvent OnRequestPicture;

 protected:
  ~TFrameSlideItem() override = default;

 private:
  bool OnScreen();
  void DropShadow();
  void DropCaption();
  TPoint FittedSize();

  TSlideTheme* mTheme = nullptr;
  TSlideThemeCreator mCreator;
  std::u16string mCaption;
  TFrameCaption* mCaptionControl = nullptr;
  TImage* mPicture = nullptr;
  TShadowEntry mShadow;
  TPoint mShadowSize;
  std::u16string mKey;
  TFrameListView* mView;
};

}  // namespace slm::kvlistview3
