// The video times dialog: which part of a video file plays (start and end in the video), how long
// that is and at which speed. Four labelled edits (start, end and duration in slide time, the
// speed in percent), a preview of the frame at the current position and the segment strip in
// video time. Every change is written into the data node at once (the clip when the object is
// linked to one) so the editor shows it; Cancel writes back the values from opening. Main thread
// only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TFrameCaption;
class TFrameDialogForm;
class TFrameEdit;
class TFrameImage;
class TFrameSegmentEditor;
class TFrameTimeEdit;
class TIniItem;
class TIniObject;
class TSimpleExtractor;
class TSlmProject;
class TSysBitmap;
class TYUVWrapper;

// The value of one item at opening: its raw text, or missing.
struct TSavedItem {
  bool Present = false;
  std::u16string Text;
};

class TVideoTimesComponent : public TFormComponent {
 public:
  TVideoTimesComponent(TFrameControl* host, bool fitToHost) : TFormComponent(host, fitToHost) {}
  // Stops the extractor and releases it.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // The labels, edits, preview and strip, placed; the panel sized to them.
  void CreateContent() override;
  // Escape closes the dialog with Cancel.
  void UnhandledKey(TKeyboardData* key) override;

  // Reads the object's values (from its clip when linked) and opens its file; false when the file
  // cannot be opened (the panel then shows and stores nothing).
  bool LoadObject(TSlmProject* project, TIniObject* video);
  // Writes the three values read at opening back into the data node, then the callback.
  void RestoreOpening();

  // The edits' and labels' handling (each also runs for the matching control event).
  void StartEdited();
  void EndEdited();
  void DurationEdited();
  void SpeedEdited();
  // A strip change during a drag (store false) or at its end (store true).
  void StripChanged(bool store);
  // A click on a label: 0 start, 1 end, 2 duration, 3 speed.
  void LabelClicked(int32_t label);
  // A frame from the extractor (main thread).
  void FrameArrived(TYUVWrapper* wrapper);

  TFrameCaption* Labels[4] = {};
  TFrameTimeEdit* StartEdit = nullptr;
  TFrameTimeEdit* EndEdit = nullptr;
  TFrameTimeEdit* DurEdit = nullptr;
  TFrameEdit* SpeedEdit = nullptr;
  TFrameImage* Preview = nullptr;
  TFrameSegmentEditor* Strip = nullptr;
  TSimpleExtractor* Extractor = nullptr;  // owned

  TIniObject* ObjectNode = nullptr;
  TIniObject* DataNode = nullptr;
  std::u16string FileName;
  bool Loaded = false;
  double Length = 0;         // ms of video
  double Speed = 1;
  double PreviewPosition = 0;  // ms of video
  int32_t FramesShown = 0;
  bool Guard = false;
  TSavedItem Opening[3];  // "StartVideoTime", "Duration", "FPSMultiplier"
  std::function<void(TVideoTimesComponent* panel)> OnChange;

 protected:
  ~TVideoTimesComponent() override = default;

 private:
  void StopExtractor();
  // StartEdit, EndEdit and DurEdit from the strip.
  void EditsFromStrip();
  void ShowSpeed();
  void RequestPreview();
  void Store();
  void Changed();
  void SetTime(TFrameTimeEdit* edit, double ms);
};

// What ShowVideoTimesDialog runs between building the dialog and freeing it (the modal run when
// empty); tests act on the dialog there and answer its result.
using TVideoTimesModalHook = bool (*)(TVideoTimesComponent* panel, TFormServices* services, TFormServices* owner);
extern TVideoTimesModalHook VideoTimesModalHook;

// The modal dialog "Objects"/"Video_Times" for the video object of the project: with an anchor its
// bottom-right corner at the anchor's, else centred. On Cancel the values from opening are written
// back and the callback runs. True for OK. Object and project are required (assertions).
bool ShowVideoTimesDialog(TFormServices* owner, TIniObject* video, TSlmProject* project, TFrameControl* anchor,
                          std::function<void(TVideoTimesComponent* panel)> onChange);

// Places a dialog for an anchor control (its bottom-right corner at the anchor's bottom-right
// corner on the screen, kept on screen) or, without one, centres it.
void PlaceVideoDialog(TFormServices* services, TFrameControl* anchor);

}  // namespace slm
