// The track list: a scroll box of horizontal tracks stacked vertically, each holding items placed on
// one time axis. It knows nothing of slides or sound; the timeline and the sound tracks derive from
// it. Time is in milliseconds (double); an item spans x = round(time x Scale) from the content's
// left, rounding halves to even, and is one pixel wider than its time span, so an item that starts
// where another ends shares its last pixel. Items never change their own times: a derived item
// reads its pixel position in EndDrag(true) and writes its document. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/scrolling/kvFrameScrollBox.h"

namespace slm {

class TFrameTrack;
class TFrameTrackList;
class TImage;
class TTextElement;
class TTrackItem;

// The marker of PressX once a drag has begun.
constexpr int32_t kTrackDragBegun = static_cast<int32_t>(0x80000001u);

// Drag modes of an item (also the hit codes of its zones).
constexpr uint8_t kTrackDragNone = 0;
constexpr uint8_t kTrackDragMove = 1;
constexpr uint8_t kTrackDragLeft = 2;
constexpr uint8_t kTrackDragRight = 3;

// Codes items send through ItemNotify.
constexpr int32_t kItemPressed = 0;
constexpr int32_t kItemDragBegun = 1;
constexpr int32_t kItemDragCommitted = 2;
constexpr int32_t kItemDragCancelled = 3;
constexpr int32_t kItemPressEnded = 4;

// The reach of a selected item's shadow beside and above and below it.
constexpr int32_t kShadowMarginX = 11;
constexpr int32_t kShadowMarginY = 10;

// Frame-engine cursor kinds the items show.
constexpr int32_t kTrackCursorResize = 1;
constexpr int32_t kTrackCursorHand = 4;

// round() with halves to the even neighbour, as every position of the unit is computed.
int64_t RoundTrackPixel(double value);
// The zoom level of a scale: log2(scale x 65535 + 1) / 16 (level 1 is one pixel per ms), and back.
double TrackZoomLevel(double scale);
double TrackScaleOfLevel(double level);

// The built-in images (program resources, loaded with LoadImageFile): the 64 x 64 item mask, the
// 13 x 14 play-cursor head, the 12 x 14 lock, the 12 x 12 link and mute icons and the 5 x 9
// offset mark.
inline constexpr char16_t kTrackItemImage[] = u"RES:TRACKITEM.png";
inline constexpr char16_t kTrackCursorHeadImage[] = u"RES:TIMELINECURSORHEAD.png";
inline constexpr char16_t kTrackLockImage[] = u"RES:TRACKLOCK.png";
inline constexpr char16_t kTrackLinkImage[] = u"RES:TRACKLINK.png";
inline constexpr char16_t kTrackMuteImage[] = u"RES:TRACKMUTE.png";
inline constexpr char16_t kTrackOffsetMarkImage[] = u"RES:TRACKOFFSETMARK.png";

// The item image of a track and its two tinted sets (unselected, selected).
class TTrackTheme {
 public:
  // One cached set of three tinted slices for a height and a colour (nested: the toolkit has a
  // TParts of its own).
  class TParts {
   public:
    TParts() = default;
    ~TParts();
    TParts(const TParts&) = delete;
    TParts& operator=(const TParts&) = delete;
    void Clear();

    TMargins Margins;
    int32_t Height = 0;
    TArgbColor Colour = 0;
    TImage* LeftCap = nullptr;
    TImage* Middle = nullptr;
    TImage* RightCap = nullptr;
  };

  // The image is a 32-bit picture with alpha; Ready() is false when it did not load.
  TTrackTheme(const std::u16string& imageName, const TMargins& margins);
  ~TTrackTheme();
  TTrackTheme(const TTrackTheme&) = delete;
  TTrackTheme& operator=(const TTrackTheme&) = delete;

  bool Ready() const { return mImage != nullptr; }
  // The set for the state at that height and colour, rebuilt only when either changed (two fully
  // transparent colours count as equal).
  const TParts& GetParts(bool selected, int32_t height, TArgbColor colour);
  // Caps at the rectangle's ends, the middle stretched between them, clipped.
  void Draw(TDrawSurface* surface, const TRect& rect, const TRect& clip, bool selected, TArgbColor colour);
  // The rectangle less the four margins.
  TRect ContentRect(const TRect& rect) const;
  // Sets made so far (a measure of the cache for tests).
  int32_t Builds() const { return mBuilds; }

  TMargins Margins;

 private:
  TImage* mImage = nullptr;
  TParts mParts[2];
  int32_t mBuilds = 0;
};

class TTrackItem : public TFrameControl {
 public:
  // A child control of the track, not yet in its Items (the caller inserts it).
  explicit TTrackItem(TFrameTrack* track);
  void Dispose() override;
  void AfterMove() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void AfterResize() override;
  void Invalidate() override;
  void KeyEvent(TKeyboardData* key) override;
  // 0 none, 1 body, 2 left edge zone, 3 right edge zone.
  int32_t PtInControl(int32_t x, int32_t y) override;

  virtual bool IsSelected() { return Selected; }
  virtual void SetSelected(bool selected);
  virtual TArgbColor GetColour();
  virtual void PaintContent(TDrawSurface* surface, const TRect& inner, const TRect& visible);
  virtual void BeginDrag(TMouseData*) {}
  virtual void DragMoved(TMouseData*) {}
  virtual void EndDrag(bool commit);
  // While moving or dragging the left edge: the start the current position implies, keeping the
  // stored time's sub-pixel remainder; otherwise Start.
  virtual double GetCurrentStart();
  virtual void MoveTo(double) {}
  virtual void CancelDrag();

  void SetCaption(const std::u16string& text);
  bool DragBegun() const { return DragMode != kTrackDragNone && PressX == kTrackDragBegun; }
  TFrameTrackList* TrackList() const;

  TFrameTrack* Track = nullptr;
  int32_t Index = -1;
  std::u16string Caption;
  TTextElement* CaptionText = nullptr;
  bool Selected = false;
  double Start = 0;
  double Duration = 0;
  uint8_t DragMode = kTrackDragNone;
  int32_t PressX = 0;
  int32_t DragOffset = 0;
  int32_t PressLeft = 0;
  int32_t PressWidth = 0;
  uint8_t PressShift = 0;

 protected:
  ~TTrackItem() override = default;

 private:
  void StartDrag(TMouseData* mouse);
  void Drag(TMouseData* mouse);
  // Left-edge dragging is offered for this item (not the first of a linked track).
  bool LeftEdgeAllowed() const;
  // The list's viewport in this item's coordinates.
  TRect VisibleRect();
  int32_t ParentX(TMouseData* mouse);
  void PaintShadow(TDrawSurface* surface);
  void PaintNeighbourShadow(TDrawSurface* surface);
};

class TFrameTrack : public TFrameControl {
 public:
  // Built on the list's GetTrackFrame; height round(90 x the styles' factor).
  explicit TFrameTrack(TFrameTrackList* list);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void AfterResize() override;
  // Also the line below the last track.
  void Invalidate() override;
  void KeyEvent(TKeyboardData* key) override;
  int32_t PtInControl(int32_t x, int32_t y) override;

  virtual void ItemDoubleClick(TTrackItem*, TMouseData*) {}
  virtual void ItemContextMenu(TTrackItem*, TMouseData*) {}
  virtual void SetLocked(bool locked) { Locked = locked; }
  virtual void ItemMoved(TTrackItem*) {}
  virtual bool IsLocked() { return Locked; }

  int32_t ItemCount() const { return static_cast<int32_t>(Items.size()); }
  // Nil outside the range.
  TTrackItem* GetItem(int32_t index) const;
  // Asserts that the item is this track's and not inserted; an index outside 0..count is ignored.
  void InsertItem(int32_t index, TTrackItem* item);
  // Nil when there is none; the caller owns the item.
  TTrackItem* RemoveItem(int32_t index);
  void ClearItems();
  void LayoutItems();
  TRect GetContentRect() const;
  void SetHeight(int32_t height);
  void SetLast(bool last);

  TFrameTrackList* TrackList = nullptr;
  int32_t Index = -1;
  std::vector<TTrackItem*> Items;
  double Scale = 0;
  TTrackTheme* Theme = nullptr;
  // Cast by selected items: a soft edge kShadowMarginX beside and kShadowMarginY above and below
  // a 60-pixel-wide rectangle of the content height; made again on every resize.
  TImage* SelectionShadow = nullptr;
  bool IsLast = false;
  bool Locked = false;
  int32_t TopMargin = 3;
  int32_t BottomMargin = 0;
  TArgbColor OddColour = 0;
  TArgbColor EvenColour = 0;
  TArgbColor ItemColour = 0xFF7A9FCB;
  TArgbColor SelectedItemColour = 0xFF20405C;
  bool Linked = false;

 protected:
  ~TFrameTrack() override = default;
};

class TFrameTrackList : public TFrameScrollBox {
 public:
  explicit TFrameTrackList(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  virtual void Relayout(int32_t fromIndex);
  // anchorX in viewport pixels or -1; false when the scale would change by 0.0001 or less.
  virtual bool ZoomAt(int32_t anchorX, double delta);
  // True for wheel records.
  virtual bool HandleWheel(TMouseData* mouse, bool vertical);
  virtual void SetScale(double pixelsPerMs);
  virtual void ItemNotify(TTrackItem*, TObject*, int32_t) {}

  int32_t TrackCount() const { return static_cast<int32_t>(Tracks.size()); }
  TFrameTrack* GetTrack(int32_t index) const;
  void InsertTrack(int32_t index, TFrameTrack* track);
  // Nil when there is none; the caller frees the track.
  TFrameTrack* RemoveTrack(int32_t index);
  TDrawFrame* GetTrackFrame();
  TFramePanel* GetOverlay();
  // The horizontal scroll offset to the clamped value.
  void ScrollToX(int32_t offset);
  void ScrollToY(int32_t offset);

  double Scale = 0;
  std::vector<TFrameTrack*> Tracks;
  TFramePanel* Overlay = nullptr;
  double TotalDuration = 0;
  int32_t WheelStepX = 64;
  int32_t WheelStepY = 32;

 protected:
  ~TFrameTrackList() override = default;
};

}  // namespace slm
