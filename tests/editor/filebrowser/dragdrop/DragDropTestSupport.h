// Helpers of the drag-and-drop tests: a drop target that records what reaches it, and a source
// panel that starts a drag once the pressed mouse has moved past its threshold, as the list views
// do.
#pragma once
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm::test {

// Records "<name>:enter", ":over", ":leave", ":drop" and ":cancel" in a log shared by all targets.
class TRecordingTarget : public TDragDropHelper {
 public:
  TRecordingTarget(TDragDropManager* manager, TFrameControl* control, std::string name, std::vector<std::string>* log)
      : TDragDropHelper(manager, control), Name(std::move(name)), Log(log) {}
  bool CanAccept(TDragDropData*, TMouseData*) override { return Accepts; }
  int32_t DragOver(TDragDropData*, TMouseData* mouse, int32_t state) override {
    static const char* const kStates[] = {"enter", "over", "leave"};
    Log->push_back(Name + ":" + kStates[state]);
    LastLocal = mouse->LocalPt;
    return Code;
  }
  void DragDrop(TDragDropData* data, TMouseData*, bool cancelled) override {
    Log->push_back(Name + (cancelled ? ":cancel" : ":drop"));
    if (OnDrop) OnDrop(data, cancelled);
  }

  std::string Name;
  std::vector<std::string>* Log;
  bool Accepts = true;
  int32_t Code = 1;
  TPoint LastLocal;
  std::function<void(TDragDropData*, bool)> OnDrop;

 protected:
  ~TRecordingTarget() override = default;
};

// A panel that starts a drag of its file names when the left button, pressed on it, has moved
// more than Threshold pixels.
class TDragSourcePanel : public TTestPanel {
 public:
  TDragSourcePanel(TDrawFrame* frame, std::vector<std::u16string> names)
      : TTestPanel(frame, 0xFF3060C0), Names(std::move(names)) {}
  void MouseEvent(TMouseData* mouse) override {
    TTestPanel::MouseEvent(mouse);
    if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) {
      mPressed = true;
      mPress = mouse->ScreenPt;
    } else if (mouse->Kind == kMouseUp) {
      mPressed = false;
    } else if (mouse->Kind == kMouseMove && mPressed && !GetDragDropManager()->Dragging() &&
               std::abs(mouse->ScreenPt.X - mPress.X) + std::abs(mouse->ScreenPt.Y - mPress.Y) > Threshold) {
      mPressed = false;
      Start(mouse);
    }
  }
  void Start(TMouseData* mouse) {
    TDragDropData* data = StartFrameDrag(this, mouse, OnDragOver, OnDrop);
    TRef<TStringList> list = MakeRef<TStringList>();
    for (const std::u16string& name : Names) list->Add(name);
    WriteDragDropStrings(data->AddFormat(DragDropFileList, kDragDropKindFiles), list.Get());
    if (Image) data->SetDragImage(Image, TPoint{mouse->ScreenPt.X + ImageOffset.X, mouse->ScreenPt.Y + ImageOffset.Y});
    ++Starts;
  }

  std::vector<std::u16string> Names;
  int32_t Threshold = 4;
  int32_t Starts = 0;
  TImage* Image = nullptr;  // not owned
  TPoint ImageOffset;  // the image's top-left from the pointer
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDrop;

 protected:
  ~TDragSourcePanel() override = default;

 private:
  bool mPressed = false;
  TPoint mPress;
};

// The names a file-name list stream holds, read from its start; empty on -1.
inline std::vector<std::u16string> NamesIn(TStream* stream) {
  if (!stream) return {};
  TRef<TStringList> list = MakeRef<TStringList>();
  stream->SetPosition(0);
  if (ReadDragDropStrings(stream, list.Get()) < 0) return {};
  return StringsOf(list.Get());
}

}  // namespace slm::test
