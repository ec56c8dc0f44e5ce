/*
 * Lets the user choose which part of a video plays and how fast, while keeping two time scales in
 * step. The strip holds the start, end and position in video milliseconds, and the edits show
 * those times divided by Speed. Control events come in through HandleEvent, and each handler sets
 * Guard while it updates the other controls, then calls Changed, which writes the data node and
 * tells the owner. Nothing is handled or stored until LoadObject has set Loaded. Frames asked for
 * with RequestFrame come back through FrameArrived.
 */
#include "editor/objecteditor/video/SlmVideoTimesFrame.h"

#include <algorithm>
#include <cmath>

#include "document/options/SlmDialogHosts.h"
#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "document/tree/kvSlmUtils.h"
#include "editor/controls/edits/kvScrollHelper.h"
#include "editor/objecteditor/video/kvFrameSegmentEditor.h"
#include "editor/objecteditor/video/kvSimpleExtractor.h"
#include "editor/objecteditor/video/kvSlmVideoTrackHelper.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorControls.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "media/video/kvVideoSource.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/edits/kvFrameEdit.h"

namespace slm {

TVideoTimesModalHook VideoTimesModalHook = nullptr;

namespace {

constexpr const char* kTimesUnitPath = "Slm\\Main\\SlmVideoTimesFrame";
constexpr char16_t kTimesEscape = 27;
// The order is shared with Opening: LoadObject saves and RestoreOpening writes back by the same
// index.
const char16_t* const kTimesKeys[3] = {u"StartVideoTime", u"Duration", u"FPSMultiplier"};

// Halves go to the even neighbour in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
// The value must fit an int32_t.
int32_t TimesRound(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

// A missing node, a missing item and a stored infinity or NaN all give the default, so callers can
// calculate with the result unchecked.
double TimesNumber(TIniObject* node, const char16_t* key, double def) {
  TIniItem* item = node != nullptr ? node->FindKey(key) : nullptr;
  const double value = item != nullptr ? item->ReadFloat(def) : def;
  return std::isfinite(value) ? value : def;
}

}  // namespace

void TVideoTimesComponent::Dispose() {
  // The extractor's callback holds this panel, so it has to stop before the base class takes the
  // panel apart.
  StopExtractor();
  TFormComponent::Dispose();
}

// Clearing the pointer makes a second call harmless; LoadObject and Dispose both rely on that.
void TVideoTimesComponent::StopExtractor() {
  if (Extractor == nullptr) return;
  // Closing the post box first: no frame reaches a panel that is going.
  Extractor->Terminate();
  Extractor->Free();
  Extractor = nullptr;
}

void TVideoTimesComponent::CreateContent() {
  const int32_t m = ScaleX(10), w = ScaleX(320), editW = ScaleX(89);
  const std::u16string texts[4] = {GetLangText(u"ClipTimes", u"StartTime", u"!StartTime"),
                                   GetLangText(u"ClipTimes", u"EndTime", u"!EndTime"),
                                   GetLangText(u"Objects", u"LabelVideoDuration", u"!LabelVideoDuration"),
                                   GetLangText(u"Objects", u"VideoSpeedMultiplier", u"!VideoSpeedMultiplier")};
  StartEdit = CreateFrameTimeEdit(CreateChildFrame(), "StartEdit");
  EndEdit = CreateFrameTimeEdit(CreateChildFrame(), "EndEdit");
  DurEdit = CreateFrameTimeEdit(CreateChildFrame(), "DurEdit");
  SpeedEdit = CreateFrameEdit(CreateChildFrame(), nullptr);
  SpeedEdit->Name = "SpeedEdit";
  // The slider is optional. Its limits are percent like the edit's text, and they bind only the
  // slider, so SpeedEdited checks typed values itself.
  if (TScrollHelper* slider = AttachEditSlider(this, SpeedEdit)) {
    slider->Min = 10;
    slider->Max = 200;
    slider->SetDecimals(2);
  }
  // The row order is also the label number that LabelClicked expects, so the texts, the edits and
  // its branches must change together.
  TFrameControl* edits[4] = {StartEdit, EndEdit, DurEdit, SpeedEdit};
  int32_t y = ScaleY(10);
  for (int32_t i = 0; i < 4; ++i) {
    TFrameCaption* label = CreateFrameCaption(CreateChildFrame());
    label->SetCaption(texts[i]);
    GetHyperlinkHelper(label);
    label->Events()->AddHandler(kCtlClick, this);
    Labels[i] = label;
    const int32_t editH = std::max(edits[i]->GetPreferredHeight(editW), ScaleY(21));
    const int32_t labelH = label->GetPreferredHeight(w - editW);
    // The taller of label and edit sets the row height and the other is centred in it: an edit of
    // 21 and a label of 15 put the label 3 pixels below the row's top.
    const int32_t rowH = std::max(editH, labelH);
    label->SetBounds(TRect{m, y + (rowH - labelH) / 2, m + w - editW, y + (rowH - labelH) / 2 + labelH});
    edits[i]->SetBounds(TRect{m + w - editW, y + (rowH - editH) / 2, m + w, y + (rowH - editH) / 2 + editH});
    edits[i]->Events()->AddHandler(kCtlChange, this);
    y += rowH + ScaleY(6);
  }
  Preview = CreateFrameImage(CreateChildFrame());
  Preview->Name = "Preview";
  Preview->SetBackground(0xFF000000u);
  Preview->SetBounds(TRect{m, y, m + w, y + ScaleY(240)});
  y += ScaleY(240);
  Strip = New<TFrameSegmentEditor>(CreateChildFrame());
  Strip->SetBackground(0xFFFAFAFAu);
  Strip->SetBounds(TRect{m, y, m + w, y + ScaleY(25)});
  // While dragging, only the edits and the preview follow; the data node is written once, when the
  // drag ends.
  Strip->OnChange = [this](TFrameSegmentEditor*) { StripChanged(false); };
  Strip->OnDragEnd = [this](TFrameSegmentEditor*) { StripChanged(true); };
  y += ScaleY(25);
  SetSize(2 * m + w, y + ScaleY(10));
}

void TVideoTimesComponent::SetTime(TFrameTimeEdit* edit, double ms) {
  if (edit != nullptr) edit->SetValue(TimesRound(ms));
}

void TVideoTimesComponent::ShowSpeed() {
  if (SpeedEdit == nullptr) return;
  // Speed is a factor and the edit shows percent, so 1.5 is shown as 150 with two decimals.
  SpeedEdit->SetText(UTF8ToWide(FixedPointText(2, Speed * 100)));
}

bool TVideoTimesComponent::LoadObject(TSlmProject* project, TIniObject* video) {
  if (project == nullptr || video == nullptr) return false;
  ObjectNode = video;
  // The clip holds the values of a linked object; GetTracksSection makes "Tracks" when missing.
  if (!KeyText(video, u"ClipGUID").empty() && project->GetTracksSection() == nullptr)
    AssertFailed("Assertion failure", kTimesUnitPath, 327);
  DataNode = VideoDataNode(project, video);
  // The old extractor goes and Loaded is cleared before the file is opened. If opening fails,
  // Store, RestoreOpening and the handlers all return early, although DataNode is already set.
  StopExtractor();
  Loaded = false;
  FileName = KeyText(DataNode, u"FileName");
  TFrameSource* source = OpenVideoFrameSource(FileName);
  if (source == nullptr) return false;
  const TVideoParams params = source->Params();
  Extractor = New<TSimpleExtractor>(source, [this](int32_t id, TObject*& object) {
    if (id == kExtractorFrame)
      if (auto* wrapper = dynamic_cast<TYUVWrapper*>(object)) FrameArrived(wrapper);
  });
  Length = VideoDurationMs(params);
  // The raw texts are taken before anything can be stored. Whether an item was present is kept
  // too, since a missing item must be missing again after Cancel.
  for (int32_t i = 0; i < 3; ++i) {
    TIniItem* item = DataNode->FindKey(kTimesKeys[i]);
    Opening[i] = TSavedItem{item != nullptr, item != nullptr ? item->GetValue() : std::u16string()};
  }
  const double start = TimesNumber(DataNode, u"StartVideoTime", 0);
  // A missing duration means the whole file, and the end is cut to Length below: start 2000 in a
  // file of 10000 gives 12000, cut to 10000.
  const double duration = TimesNumber(DataNode, u"Duration", Length);
  Speed = TimesNumber(DataNode, u"FPSMultiplier", 1);
  // A stored speed that is no positive number would divide by zero: it plays at 100 %.
  if (!(Speed > 0)) Speed = 1;
  PreviewPosition = start;
  Loaded = true;
  // Filling the controls must not count as an edit, so opening the dialog writes nothing to the
  // node.
  Guard = true;
  if (Strip) {
    // The range comes before the position because SetPosition limits the marker to the duration
    // set here.
    Strip->SetRange(TimesRound(start), TimesRound(std::min(start + duration, Length)), TimesRound(Length));
    Strip->SetPosition(TimesRound(PreviewPosition));
  }
  EditsFromStrip();
  ShowSpeed();
  Guard = false;
  RequestPreview();
  return true;
}

// Converts the strip's video time to slide time: 1000 to 5000 at Speed 2 shows start 500, end 2500
// and duration 2000. The duration is taken from the two rounded values, so the three edits always
// add up. Speed must be above zero, which LoadObject and SpeedEdited ensure.
void TVideoTimesComponent::EditsFromStrip() {
  if (Strip == nullptr) return;
  const int32_t startEdit = TimesRound(Strip->Start() / Speed);
  const int32_t endEdit = TimesRound(Strip->End() / Speed);
  SetTime(StartEdit, startEdit);
  SetTime(EndEdit, endEdit);
  SetTime(DurEdit, endEdit - startEdit);
}

void TVideoTimesComponent::RequestPreview() {
  if (Strip) Strip->SetPosition(TimesRound(PreviewPosition));
  if (Extractor) Extractor->RequestFrame(PreviewPosition);
}

// Start and duration are stored in video time, straight from the strip and not divided by Speed. A
// speed change therefore alters only the multiplier.
void TVideoTimesComponent::Store() {
  if (!Loaded || DataNode == nullptr || Strip == nullptr) return;
  DataNode->FindOrAddKey(u"StartVideoTime")->WriteFloat(Strip->Start());
  DataNode->FindOrAddKey(u"Duration")->WriteFloat(Strip->End() - Strip->Start());
  DataNode->FindOrAddKey(u"FPSMultiplier")->WriteFloat(Speed);
}

void TVideoTimesComponent::Changed() {
  // Storing comes first so that the callback finds the new values in the node.
  Store();
  if (OnChange) OnChange(this);
}

void TVideoTimesComponent::RestoreOpening() {
  if (!Loaded || DataNode == nullptr) return;
  for (int32_t i = 0; i < 3; ++i) {
    // Writing the saved text back, not a parsed number, keeps its exact form. An item that the
    // dialog added is freed.
    if (Opening[i].Present) DataNode->WriteString(kTimesKeys[i], Opening[i].Text);
    else if (TIniItem* item = DataNode->FindKey(kTimesKeys[i])) item->Free();
  }
  if (OnChange) OnChange(this);
}

// The edit is in slide time, so 1000 typed at Speed 2 moves the strip's start to 2000. Guard drops
// change events that setting the duration may raise; without it DurationEdited could run in the
// middle of this update.
void TVideoTimesComponent::StartEdited() {
  if (Guard || !Loaded) return;
  Guard = true;
  Strip->SetStart(TimesRound(StartEdit->GetValue() * Speed));
  SetTime(DurEdit, EndEdit->GetValue() - StartEdit->GetValue());
  PreviewPosition = StartEdit->GetValue() * Speed;
  Guard = false;
  RequestPreview();
  Changed();
}

void TVideoTimesComponent::EndEdited() {
  if (Guard || !Loaded) return;
  Guard = true;
  Strip->SetEnd(TimesRound(EndEdit->GetValue() * Speed));
  SetTime(DurEdit, EndEdit->GetValue() - StartEdit->GetValue());
  // The preview jumps to the edge being edited, here the end, converted back to video time.
  PreviewPosition = EndEdit->GetValue() * Speed;
  Guard = false;
  RequestPreview();
  Changed();
}

// Keeps the start and moves the end: start 500 and duration 2000 at Speed 2 put the strip's end at
// 5000. The end edit is read back from the strip, so it shows the limited value: in a file of 4000
// the strip stops there and the edit shows 2000.
void TVideoTimesComponent::DurationEdited() {
  if (Guard || !Loaded) return;
  Guard = true;
  Strip->SetEnd(TimesRound((DurEdit->GetValue() + StartEdit->GetValue()) * Speed));
  SetTime(EndEdit, TimesRound(Strip->End() / Speed));
  PreviewPosition = EndEdit->GetValue() * Speed;
  Guard = false;
  RequestPreview();
  Changed();
}

void TVideoTimesComponent::SpeedEdited() {
  if (Guard || !Loaded) return;
  double percent = 0;
  // Text that is no number leaves this default, so it sets the speed to 100 %.
  double speed = 1;
  if (StrToFloatAnySep(SpeedEdit->GetText(), percent)) {
    // Zero or less (typed: the slider keeps to 10 .. 200) would divide by zero: refused, the
    // speed stays.
    if (!(percent > 0) || !std::isfinite(percent)) return;
    speed = percent / 100;
  }
  Speed = speed;
  Guard = true;
  // The strip and preview stay, since the chosen part of the video is the same; only the slide
  // times change. Going from 100 to 200 percent turns a shown 1000 to 5000 into 500 to 2500.
  EditsFromStrip();
  Guard = false;
  Changed();
}

void TVideoTimesComponent::StripChanged(bool store) {
  if (Guard || !Loaded) return;
  Guard = true;
  // The strip has already moved its marker to the dragged edge, so its position is the frame to
  // show. The extractor is asked directly, as RequestPreview would only set that same position
  // again.
  PreviewPosition = Strip->Position();
  EditsFromStrip();
  Guard = false;
  if (Extractor) Extractor->RequestFrame(PreviewPosition);
  if (store) Changed();
}

// Resets one value: start goes to 0, end to the end of the file, duration to the whole file and
// speed to 100 %. The duration link differs from the end link only in setting the start to 0
// first.
void TVideoTimesComponent::LabelClicked(int32_t label) {
  if (Guard || !Loaded) return;
  Guard = true;
  if (label == 3) {
    Speed = 1;
    ShowSpeed();
    EditsFromStrip();
  } else {
    if (label == 0) {
      SetTime(StartEdit, 0);
      SetTime(DurEdit, EndEdit->GetValue());
      PreviewPosition = 0;
    } else {
      if (label == 2) SetTime(StartEdit, 0);
      SetTime(EndEdit, TimesRound(Length / Speed));
      SetTime(DurEdit, EndEdit->GetValue() - StartEdit->GetValue());
      PreviewPosition = EndEdit->GetValue() * Speed;
    }
    const int32_t length = TimesRound(Length);
    // Converting to slide time and back can overshoot: Length 9999 at Speed 2 gives 4999.5,
    // rounded to 5000, and then 10000, which the clamp brings back to 9999.
    const int32_t start = std::clamp(TimesRound(StartEdit->GetValue() * Speed), 0, length);
    const int32_t end = std::clamp(TimesRound(EndEdit->GetValue() * Speed), 0, length);
    // Both ends are set in one call because SetStart and SetEnd each limit against the other end's
    // old value.
    Strip->SetRange(start, end, length);
    RequestPreview();
  }
  Guard = false;
  Changed();
}

void TVideoTimesComponent::FrameArrived(TYUVWrapper* wrapper) {
  ShowExtractedFrame(Preview, wrapper->Bitmap());
  ++FramesShown;
  // The bitmap goes back to the extractor for reuse, so it is shown before TakeBitmap removes it
  // from the wrapper.
  if (Extractor) Extractor->RecycleBitmap(wrapper->TakeBitmap());
}

void TVideoTimesComponent::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange) {
    if (sender == StartEdit) return StartEdited();
    if (sender == EndEdit) return EndEdited();
    if (sender == DurEdit) return DurationEdited();
    if (sender == SpeedEdit) return SpeedEdited();
  }
  if (code == kCtlClick)
    for (int32_t i = 0; i < 4; ++i)
      if (sender == Labels[i]) {
        // The link order is start, end, duration, speed; the handling numbers them alike.
        return LabelClicked(i);
      }
  // Events from other senders, and other codes, go on to the base class.
  TFormComponent::HandleEvent(sender, code, param);
}

void TVideoTimesComponent::UnhandledKey(TKeyboardData* key) {
  if (key && !key->Handled && key->Key == kTimesEscape && key->Kind == kKeyRecordDown && Services()) {
    key->Handled = true;
    Services()->CloseForm(false);
    return;
  }
  TFormComponent::UnhandledKey(key);
}

void PlaceVideoDialog(TFormServices* services, TFrameControl* anchor) {
  if (services == nullptr) return;
  if (anchor == nullptr) {
    services->CenterOnScreen();
    return;
  }
  TPoint corner;
  anchor->ClientToScreen(anchor->Width(), anchor->Height(), corner);
  TRect bounds;
  services->GetBounds(bounds);
  // The size is subtracted from the anchor's corner: a 340 by 400 dialog at corner 800, 600 moves
  // to 460, 200. The dialog must therefore have its final size before this call.
  services->MoveTo(corner.X - (bounds.Right - bounds.Left), corner.Y - (bounds.Bottom - bounds.Top));
  services->EnsureOnScreen(false);
}

bool ShowVideoTimesDialog(TFormServices* owner, TIniObject* video, TSlmProject* project, TFrameControl* anchor,
                          std::function<void(TVideoTimesComponent* panel)> onChange) {
  if (video == nullptr) AssertFailed("Assertion failure", kTimesUnitPath, 92);
  if (project == nullptr) AssertFailed("Assertion failure", kTimesUnitPath, 93);
  TRef<TFormServices> services;
  TFrameDialogForm* dialog = NewEditorDialog(services, GetLangText(u"Objects", u"Video_Times", u"!Video_Times"));
  if (dialog == nullptr) return false;
  // The host form holds the dialog until the services go: no reference is taken on it, which
  // would make the form's closing free it twice.
  auto* panel = CreateFormComponent<TVideoTimesComponent>(dialog->ClientPanel(), false, true);
  panel->OnChange = std::move(onChange);
  // The result is not needed: when the file cannot be opened the dialog still appears, and its
  // handlers do nothing.
  panel->LoadObject(project, video);
  // The window gets the panel's size and the buttons' row below it.
  SetDialogClientSize(dialog, services.Get(), panel->Width(),
                      panel->Height() + dialog->ButtonsPanel()->GetPreferredHeight(panel->Width()));
  dialog->Layout();
  PlaceVideoDialog(services.Get(), anchor);
  const bool ok = VideoTimesModalHook ? VideoTimesModalHook(panel, services.Get(), owner) : services->ShowModal(owner);
  // This runs while services still holds the dialog, as the panel goes with it.
  if (!ok) panel->RestoreOpening();
  return ok;
}

}  // namespace slm
