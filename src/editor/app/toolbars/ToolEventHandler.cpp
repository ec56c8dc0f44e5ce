/*
 * Keeps the tool items, the comment field and the status texts matching the project, and turns
 * presses and typing in the tool bars into commands. HandleEvent splits the events: those of the
 * form's project run a group of Update methods, those of a control go to HandleControlEvent. The
 * status texts are compared with the selection, current index and slide count remembered from the
 * last update, so these three numbers decide what is rewritten. Texts set by code must not look
 * like typing, hence the handler is taken off around such writes. The slider methods are called
 * directly and choose between the slide list and the file list.
 */
#include "editor/app/toolbars/ToolEventHandler.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/timing/SlmTextComments2.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/localize/SlmLngConsts.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/controls/edits/kvScrollHelper.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/frames/kvDrawFrames.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

namespace {

// The slide list's zoom in full-window mode is the slider's percent of 160 scaled pixels.
constexpr double kSlideZoomPerPercent = 160.0 / 100.0;

std::u16string Number(int32_t value) { return UTF8ToWide(std::to_string(value)); }

// "Duration: 5.0 s" and the like; "Common"/"Seconds1" is the unit word.
std::u16string DurationText(const std::u16string& label, int32_t ms) {
  return label + u": " + TForm1::SecondsText(ms) + u" " + SlmLngConsts().Seconds1;
}

}  // namespace

TToolEventHandler::TToolEventHandler(TForm1* form) : mForm(form) {}

// The project's events are left before the base class is torn down, so that no later project event
// reaches a disposed handler.
void TToolEventHandler::Dispose() {
  ProjectEvents()->DetachHandler(this);
  TEventHandler::Dispose();
}

void TToolEventHandler::HandleEvent(TObject* sender, int32_t code, void* param) {
  TEventHandler::HandleEvent(sender, code, param);
  if (sender != nullptr && sender == mForm->GetProject()) {
    // Off the code while handling it, so that what it changes does not come back here; on again
    // afterwards, first among the handlers.
    const bool registered = ProjectEvents()->RemoveHandler(code, this);
    HandleProjectEvent(code);
    // Put back only if it was there before: a handler called directly, without being subscribed to
    // this code, stays unsubscribed.
    if (registered) ProjectEvents()->AddHandler(code, this);
    return;
  }
  if (auto* control = dynamic_cast<TFrameControl*>(sender)) HandleControlEvent(control, code, param);
}

void TToolEventHandler::HandleProjectEvent(int32_t code) {
  // In each case UpdateStatusTexts comes after UpdateSlideItems. Both write the comment field, and
  // with nothing selected the later one has to win: the current slide's comment is written first
  // and then emptied.
  switch (code) {
    case kProjectModified:
      UpdateUndoItems();
      UpdateShowItems();
      UpdateSlideItems();
      UpdateSelectionItems();
      UpdateStatusTexts();
      break;
    case kProjectCurrentSlide:
      UpdateSlideItems();
      UpdateStatusTexts();
      break;
    case kProjectSlideSelection:
      UpdateSlideItems();
      UpdateSelectionItems();
      UpdateStatusTexts();
      break;
    default:
      break;
  }
}

void TToolEventHandler::HandleControlEvent(TFrameControl* control, int32_t code, void* param) {
  // Reached by typing only, since SetCommentField lifts this handler while it writes. Without
  // that, showing a slide's comment would run the command and write it to the selected slides.
  if (code == kCtlChange && control->Name == "textcomment") {
    RunMainCommand(mForm, "SetCommentOfSelectedSlides");
    return;
  }
  if (code != kCtlMouse || param == nullptr) return;
  auto* mouse = static_cast<TMouseData*>(param);
  if (mouse->Kind != kMouseDown) return;
  // Both tests are needed: a control deeper in the tree could bear the root's name, and only the
  // parentless one stands for the bar itself. A left press on the root and a right press on an
  // item do nothing here.
  const bool toolsRoot = control->Parent() == nullptr && control->Name == kToolsRootName;
  if (!toolsRoot) {
    if (mouse->Button == kButtonLeft) mForm->SetPublishClickMark(true);
  } else if (mouse->Button == kButtonRight) {
    mForm->PopupMenuAt("PopupMenuToolbar", mouse->ScreenPt);
  }
}

void TToolEventHandler::UpdateUndoItems() {
  TToolBarStore* store = mForm->ToolbarStore();
  TSlmProject* project = mForm->GetProject();
  if (!store || !project) return;
  TAbstractSlmUndo* undo = project->GetUndo();
  // A project without an undo store disables both items.
  store->SetItemEnabled(u"undo", undo && undo->CanUndo());
  store->SetItemEnabled(u"redo", undo && undo->CanRedo());
}

void TToolEventHandler::UpdateShowItems() {
  TToolBarStore* store = mForm->ToolbarStore();
  TSlmProject* project = mForm->GetProject();
  if (!store || !project) return;
  const bool slides = project->GetSlides()->GetCount() > 0;
  store->SetItemEnabled(u"preview", slides);
  store->SetItemEnabled(u"publish", slides);
}

void TToolEventHandler::UpdateSlideItems() {
  TToolBarStore* store = mForm->ToolbarStore();
  TSlmProject* project = mForm->GetProject();
  if (!store || !project) return;
  TSlides* slides = project->GetSlides();
  const int32_t current = slides->GetCurrentIndex();
  TSlide* slide = current >= 0 && current < slides->GetCount() ? slides->GetItem(current) : nullptr;
  // One selected slide is not enough, it must also be the current one. With slide 5 selected while
  // slide 3 is current, the four items below are disabled.
  const bool single = slides->GetSelectedCount() == 1 && slide && slide->IsSelected();
  for (const char16_t* item : {u"previewslide", u"addsound", u"changepicture", u"objectsandanimation"})
    store->SetItemEnabled(item, single);
  // The comment field shows the current slide's comment; setting it is no edit of the user's.
  std::u16string comment;
  if (slide) {
    std::vector<std::u16string> lines;
    ReadTextCommentLines(slide->GetRootObject(), &lines);
    // Only the first line of the comment is shown; no current slide or no lines empties the field.
    if (!lines.empty()) comment = lines.front();
  }
  SetCommentField(comment);
}

// Safe to call before the tool bars exist: without a store or a field nothing happens. The handler
// is off for the change code only while the text is set, and goes back on only if it was on.
void TToolEventHandler::SetCommentField(const std::u16string& text) {
  TToolBarStore* store = mForm->ToolbarStore();
  TFrameControl* field = store ? store->FindItem(u"textcomment") : nullptr;
  if (!field) return;
  const bool listening = field->Events()->RemoveHandler(kCtlChange, this);
  store->SetCommentText(u"textcomment", text);
  if (listening) field->Events()->AddHandler(kCtlChange, this);
}

// These commands work on any number of slides, so one selected slide is enough, whether or not it
// is the current one.
void TToolEventHandler::UpdateSelectionItems() {
  TToolBarStore* store = mForm->ToolbarStore();
  TSlmProject* project = mForm->GetProject();
  if (!store || !project) return;
  const bool any = project->GetSlides()->GetSelectedCount() > 0;
  for (const char16_t* item : {u"textcomment", u"slideoptions", u"slidestyle", u"removeslide"})
    store->SetItemEnabled(item, any);
}

void TToolEventHandler::ShowText(const char16_t* item, const std::u16string& text) {
  mForm->SetStatusText(item, text);
}

// Three cases by the number of selected slides: none, one, several. Each compares against the
// numbers stored by the previous call, which are replaced only at the end.
void TToolEventHandler::UpdateStatusTexts() {
  TSlmProject* project = mForm->GetProject();
  if (!project) return;
  const TSlmLngConsts& texts = SlmLngConsts();
  TSlides* slides = project->GetSlides();
  const int32_t count = slides->GetCount();
  const int32_t selected = slides->GetSelectedCount();
  const int32_t current = slides->GetCurrentIndex();
  if (selected == 0) {
    // The counter follows the slide count too, so that slides added with nothing selected show.
    if (selected != mSelectedCount || count != mSlideCount)
      ShowText(u"slidelabelinbar", count == 0 ? std::u16string() : texts.LightTableLabel1 + u" " + Number(count));
    for (const char16_t* item : {u"mediafilesize", u"mediasize", u"mediafilename"}) ShowText(item, u"");
    SetCommentField(u"");
    mForm->SetToolItemText(u"addsound", GetLangText(u"MainForm", u"Button_AddSound", u""));
    ShowText(u"slideduration", u"");
    ShowText(u"fullslideduration", u"");
  } else if (selected == 1) {
    if (current != mCurrentIndex) {
      // Indexes start at 0 and the text at 1: index 2 of 7 slides reads as number 3 of 7.
      ShowText(u"slidelabelinbar",
               texts.Slide + u" " + Number(current + 1) + u" " + texts.Of + u" " + Number(count));
      TSlide* slide = count > 0 ? slides->GetItem(std::clamp(current, 0, count - 1)) : nullptr;
      // Only a slide without a main file has its media texts emptied here; for other slides this
      // method leaves them as they are.
      if (slide && slide->GetMainFileName().empty()) {
        ShowText(u"mediasize", u"");
        ShowText(u"mediafilename", u"");
      }
      if (slide) {
        ShowText(u"fullslideduration", DurationText(texts.StatusbarFullDuration, slide->GetFullDuration()));
        ShowText(u"slideduration", DurationText(texts.StatusbarDuration, slide->GetDuration()));
      }
    }
  } else if (selected != mSelectedCount) {
    ShowText(u"slidelabelinbar",
             texts.Selected + u": " + Number(selected) + u" " + texts.Of + u" " + Number(count));
    for (const char16_t* item : {u"mediasize", u"mediafilename", u"slideduration", u"fullslideduration"})
      ShowText(item, u"");
  }
  // Stored last, because the branches above need the former values to see what changed.
  mCurrentIndex = current;
  mSlideCount = count;
  mSelectedCount = selected;
}

// While the slide list fills the window the percent becomes scaled pixels: 50 gives 80, and 33
// gives 52.8, rounded to 53. The file list takes the slider's value unconverted. In full-window
// mode the method returns even without a zoom hook, so the file list is left alone.
void TToolEventHandler::SliderMoved(TScrollHelper* slider) {
  if (!slider) return;
  const double value = slider->Value();
  if (mForm->SlideListFillsWindowHook && mForm->SlideListFillsWindowHook()) {
    if (mForm->SetSlideListZoomHook) mForm->SetSlideListZoomHook(static_cast<int32_t>(std::lround(value * kSlideZoomPerPercent)));
    return;
  }
  if (TFrameFileTreeHelper* tree = mForm->FileTree()) tree->FileList()->SetZoom(value);
}

// The reverse of SliderMoved, and both must use the same factor: a zoom of 53 gives 33.125,
// rounded back to 33. A control that carries no scroll helper is ignored.
void TToolEventHandler::SyncSlider(TFrameControl* control) {
  TScrollHelper* slider = control ? control->FindTag<TScrollHelper>() : nullptr;
  if (!slider) return;
  if (mForm->SlideListFillsWindowHook && mForm->SlideListFillsWindowHook()) {
    if (mForm->SlideListZoomHook) slider->SetValue(std::round(mForm->SlideListZoomHook() / kSlideZoomPerPercent));
    return;
  }
  if (TFrameFileTreeHelper* tree = mForm->FileTree()) slider->SetValue(tree->FileList()->Zoom());
}

}  // namespace slm
