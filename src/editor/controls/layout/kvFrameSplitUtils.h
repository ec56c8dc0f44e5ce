// Splitter bars: TSplitHelper turns any frame control into a bar the user drags with the left
// button, within margins of its parent, resizing the controls before it and moving those after it;
// TSplitterPanel is a ready-made bar with a one-pixel line. Main thread only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFramePanel;

// Kinds: the bar moves along x (a vertical bar) or along y.
constexpr uint8_t kSplitHorz = 0;
constexpr uint8_t kSplitVert = 1;

class TSplitHelper : public TEventHandler {
 public:
  // A nil splitter asserts. Follows the splitter's mouse, moves and resizes and the parent's resizes.
  TSplitHelper(TFrameControl* splitter, uint8_t kind);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  void SetMargins(int32_t minMargin, int32_t maxMargin);
  // Before controls grow and shrink with the bar; After controls move with it and reach the
  // parent's right and bottom edges. Neither is owned; a destroyed one leaves both lists.
  void AddBefore(TFrameControl* control);
  void AddAfter(TFrameControl* control);
  void RemoveControls(std::initializer_list<TFrameControl*> controls);

  uint8_t Kind() const { return mKind; }
  TFrameControl* Splitter() const { return mSplitter; }
  bool Dragging() const { return mDragging; }
  const std::vector<TFrameControl*>& Before() const { return mBefore; }
  const std::vector<TFrameControl*>& After() const { return mAfter; }
  int32_t MinMargin = 0;
  int32_t MaxMargin = 0;

 protected:
  ~TSplitHelper() override = default;

 private:
  void MouseInput(TMouseData* mouse);
  // Keeps the bar within the margins, then carries the neighbours along.
  void Validate();
  void Follow(TFrameControl* control);
  void Forget(TFrameControl* control);

  TFrameControl* mSplitter;
  TFrameControl* mParent = nullptr;
  uint8_t mKind;
  TPoint mLastPos;
  TPoint mParentSize;
  std::vector<TFrameControl*> mBefore;
  std::vector<TFrameControl*> mAfter;
  TPoint mPressed;
  TPoint mStart;
  bool mDragging = false;
};

// The control's helper of that kind, made and put in its tag list when it has none.
TSplitHelper* GetHorzSplitHelper(TFrameControl* control);
TSplitHelper* GetVertSplitHelper(TFrameControl* control);

// (container height - control height) div 2, 0 when not positive.
int32_t VertCenterOffset(TFrameControl* container, TFrameControl* control);

class TSplitterPanel : public TFrameControl {
 public:
  TSplitterPanel(TDrawFrame* frame, uint8_t kind, bool leadingLine = true);
  void Paint(TDrawSurface* surface) override;
  void AfterResize() override;
  // 0 paints nothing under the line.
  void SetColor(TArgbColor colour);

  uint8_t Kind() const { return mKind; }
  TFramePanel* Line() const { return mLine; }
  TSplitHelper* Helper() const { return mHelper; }
  TArgbColor Color() const { return mColor; }

 protected:
  ~TSplitterPanel() override = default;

 private:
  uint8_t mKind;
  bool mLeadingLine;
  TArgbColor mColor = 0;
  TFramePanel* mLine = nullptr;
  TSplitHelper* mHelper = nullptr;
};

}  // namespace slm
