// The main window's handler of its tool bars and of the project's events: it keeps the items'
// enabled states and the status texts in step with the project, takes the comment field's
// changes, marks left presses on tool items (the publish button opens its pop-up only after one),
// opens the tool-bar menu on a right press beside the items, and drives the size slider.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/app/kvEvents.h"

namespace slm {

class TForm1;
class TFrameControl;
class TScrollHelper;

// The name of the root control of every tool host; presses on it fall beside the items.
constexpr char kToolsRootName[] = "roottools";

class TToolEventHandler : public TEventHandler {
 public:
  // Registers nowhere; the window subscribes it.
  explicit TToolEventHandler(TForm1* form);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // The items of each group follow the project now.
  void UpdateUndoItems();
  void UpdateShowItems();
  void UpdateSlideItems();
  void UpdateSelectionItems();
  // The slide counter, durations and media texts; each text written only when what it shows
  // changed since it was last written.
  void UpdateStatusTexts();

  // The size slider ("filelistsize") moved: the slide list's zoom while it fills the window, else
  // the file list's thumbnail size.
  void SliderMoved(TScrollHelper* slider);
  // The slider shows the current size as it opens.
  void SyncSlider(TFrameControl* control);

  // What the status texts last showed; -1 before the first event.
  int32_t ShownSelectedCount() const { return mSelectedCount; }
  int32_t ShownCurrentIndex() const { return mCurrentIndex; }
  int32_t ShownSlideCount() const { return mSlideCount; }

 protected:
  ~TToolEventHandler() override = default;

 private:
  void HandleProjectEvent(int32_t code);
  void HandleControlEvent(TFrameControl* control, int32_t code, void* param);
  void ShowText(const char16_t* item, const std::u16string& text);
  // The comment field's text, set without it reporting a change.
  void SetCommentField(const std::u16string& text);

  TForm1* mForm;
  int32_t mSelectedCount = -1;
  int32_t mCurrentIndex = -1;
  int32_t mSlideCount = -1;
};

}  // namespace slm
