/*
 * Control events from the list, the bar and the root all arrive in HandleEvent, which passes them
 * to the small methods that do the work. Zoom travels both ways between slider and list, and two
 * flags stop one from answering the other. An owner creates the view, sets its callbacks, calls
 * Localize and CopyFromPane, then ShowModal, which runs until EndModal closes the host form.
 * Dispose clears the control pointers before it lets the form go, and several methods test those
 * pointers so that a late call does nothing.
 */
#include "editor/filebrowser/screenview/kvFileScreenView.h"

#include <algorithm>
#include <string>

#include "editor/controls/edits/kvFrameBorder.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/usedfiles/SLMFileViewManager.h"
#include "foundation/core/kxSysUtils.h"
#include "render/device/kxScreen.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/kvForms.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {

namespace {

constexpr uint16_t kF3Key = 0x72;
// The form layer's border kind without a frame.
constexpr uint8_t kNoBorder = 0;
// Design pixels of the bar.
constexpr double kBarGap = 10;
constexpr double kSliderWidth = 200;
constexpr double kCountWidth = 125;

}  // namespace

// Linear and not clamped: zoom 30 gives 0, 240 gives (240 - 30) / 420 = 0.5 and 450 gives 1. A
// zoom outside 30..450 gives a position outside 0..1.
double ScreenViewSliderFromZoom(double zoom) { return (zoom - kScreenViewMinZoom) / kScreenViewZoomSpan; }

// Exact inverse of the function above: 0.5 * 420 + 30 = 240. Change both together, or the slider
// and the list drift apart.
double ScreenViewZoomFromSlider(double position) { return position * kScreenViewZoomSpan + kScreenViewMinZoom; }

// --- the bar -------------------------------------------------------------------------------------

TModalFileViewHelper::TModalFileViewHelper(TFrameControl* bar) : TModalFormHelper(bar, kModalOkButton) {
  RightAligned = false;
  CountLabel = CreateFramePanel(bar->CreateChildFrame(), nullptr);
  CountLabel->Name = "slidecount";
  CountLabel->SetColor(0);
  CountLabel->MouseMode = 0;
  CountLabel->SetCaptionAlignment(kPanelCaptionLeft);
  AddButton = AllocFrameButton(bar->CreateChildFrame(), nullptr);
  AddButton->Name = "addslide";
  AddButton->SetWidthFlags(kSizeAtLeastMin | kSizeFitCaption);
  NamesCheck = _AllocFrameCheckBox(bar->CreateChildFrame(), nullptr);
  NamesCheck->Name = "shownames";
  ZoomSlider = CreateFrameMediaTracker(bar->CreateChildFrame(), nullptr, 1.0, 1.0);
  ZoomSlider->Name = "zoom";
  // The base made its texts and layout before these controls existed.
  Localise();
  Layout();
}

// Only the pointers are dropped here; the controls are children of the bar and are not freed by
// the helper. They are cleared before the base cleans up, so Localise, SetSlideCount and Layout
// skip them from then on.
void TModalFileViewHelper::Dispose() {
  CountLabel = nullptr;
  AddButton = nullptr;
  NamesCheck = nullptr;
  ZoomSlider = nullptr;
  TModalFormHelper::Dispose();
}

std::u16string TModalFileViewHelper::Text(const char16_t* key, const char16_t* def) {
  // Preset with the default, so a handler that leaves the text alone still yields a usable
  // caption.
  std::u16string text = def;
  if (OnTranslate) OnTranslate(key, def, text);
  return text;
}

void TModalFileViewHelper::Localise() {
  if (OkButton) OkButton->Caption()->SetCaption(Text(u"BtnClose", u"Close"));
  if (AddButton) AddButton->Caption()->SetCaption(Text(u"Button2", u"Add Slide"));
  if (NamesCheck) NamesCheck->CaptionControl()->SetCaption(Text(u"Label2", u"Show FileNames"));
  // Writes the stored count again, so a language change renews the label's words and keeps its
  // number.
  SetSlideCount(mSlideCount);
}

void TModalFileViewHelper::SetSlideCount(int32_t count) {
  mSlideCount = count;
  if (CountLabel) CountLabel->SetCaption(Text(u"Label1", u"slide(-s): ") + u" " + IntToStrW(count));
}

void TModalFileViewHelper::Layout() {
  TModalFormHelper::Layout();
  // The slider is the last control the constructor makes, so testing it covers the label, the
  // button and the check box too.
  if (!Host || !ZoomSlider) return;
  const int32_t height = Host->Height();
  const int32_t g = Host->ScaleDown(kBarGap);
  auto centred = [height](TFrameControl* c, int32_t left, int32_t width, int32_t h) {
    const int32_t top = (height - h) / 2;
    c->SetBounds(TRect{left, top, left + width, top + h});
  };
  // x is the right edge still free and moves left after each control. With a width of 1000, a gap
  // of 10 and a slider of 200, the slider takes 790..990 and x becomes 780, where the check box
  // ends.
  int32_t x = Host->Width() - g;
  const int32_t sliderWidth = Host->ScaleDown(kSliderWidth);
  centred(ZoomSlider, x - sliderWidth, sliderWidth, ZoomSlider->GetPreferredHeight(sliderWidth));
  x -= sliderWidth + g;
  const int32_t checkWidth = NamesCheck->GetPreferredWidth();
  x -= checkWidth;
  centred(NamesCheck, x, checkWidth, NamesCheck->GetPreferredHeight(checkWidth));
  x -= g;
  const int32_t addWidth = AddButton->GetPreferredWidth();
  x -= addWidth;
  centred(AddButton, x, addWidth, AddButton->GetPreferredHeight(addWidth));
  x -= g;
  const int32_t countWidth = Host->ScaleDown(kCountWidth);
  // The label takes the bar's full height instead of being centred by its preferred height like
  // the others.
  CountLabel->SetBounds(TRect{x - countWidth, 0, x, height});
}

// --- the view ------------------------------------------------------------------------------------

TFileScreenView* TFileScreenView::Create() {
  // A window the window manager keeps, without a frame, as the player's full screen is: the
  // top-most popup kind would float over the desktop unmanaged and never get the keyboard.
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(CreateHostForm(kHostSizeable));
  if (!services) return nullptr;
  if (auto* form = dynamic_cast<TKvForm*>(services->GetForm())) form->SetBorderStyle(kNoBorder);
  // The view adds its own reference to the services, so the form outlives the local one released
  // on return.
  return New<TFileScreenView>(services.Get());
}

TFileScreenView::TFileScreenView(TFormServices* host) : Host(host) {
  SLM_ASSERT(host != nullptr && host->RootControl() != nullptr, "kvFileScreenView: no host form");
  // Balanced by the Free in Dispose.
  Host->AddRef();
  mRoot = Host->RootControl();

  FileList = New<TFrameFileListHelper>(mRoot->CreateChildFrame());
  FileList->Events()->AddHandlers({kFileListActivated, kFileListZoomChanged}, this);

  Border = New<TFrameBorder>(mRoot->CreateChildFrame());
  Border->SetStyle(kBorderFlat);
  Border->SetSides(kBorderBottom);
  Border->SetWidth(1);
  Bar = CreateFramePanel(mRoot->CreateChildFrame(), nullptr);
  Bar->Name = "bar";
  BarHelper = New<TModalFileViewHelper>(Bar);
  BarHelper->OnTranslate = [this](const std::u16string& key, const std::u16string& def, std::u16string& text) {
    GetText(key, def, text);
  };
  // The helper's constructor ran before OnTranslate was set and used the defaults. OnGetText is
  // still empty at this point too, so the owner has to call Localize after setting it to get
  // translated texts.
  BarHelper->Localise();
  // Enter belongs to the list, where it opens a folder or adds slides: the root's button handler
  // would click a default Close button on every Enter, whoever took the key first.
  BarHelper->CloseButton()->SetDefault(false);

  BarHelper->AddButton->Events()->AddHandler(kCtlClick, this);
  // The check box and the slider get their starting values before their change handlers are added,
  // so the set-up is not taken for a user's change.
  BarHelper->NamesCheck->SetChecked(FileList->ShowCaptions());
  BarHelper->NamesCheck->Events()->AddHandler(kCtlChange, this);
  SliderFromZoom();
  BarHelper->ZoomSlider->Events()->AddHandler(kCtlChange, this);

  // The bar frees the helper with its tags.
  Bar->TagList()->Add(BarHelper);
  // Any result other than OK closes the form as not OK.
  BarHelper->OnResult = [this](TModalFormHelper*, int32_t result) { EndModal(result == kModalResultOk); };

  mRoot->Events()->AddHandlers({kCtlAfterResize, kCtlUnhandledKey}, this);
  // The resize handler covers later changes only, so the first layout is made by hand.
  Layout();
  CreateManager();
}

void TFileScreenView::CreateManager() { Manager = New<TSLMFileViewManager>(FileList); }

void TFileScreenView::Dispose() {
  // The manager works on the file list, so it goes while the list still exists.
  if (Manager) {
    Manager->Free();
    Manager = nullptr;
  }
  // The callback captures this view, so it is cut before the form and its bar are released.
  if (BarHelper) BarHelper->OnResult = nullptr;
  // The host form frees its controls with it; the handler's own clean-up ends the subscriptions.
  FileList = nullptr;
  Border = nullptr;
  Bar = nullptr;
  BarHelper = nullptr;
  mRoot = nullptr;
  if (Host) {
    Host->Free();
    Host = nullptr;
  }
  TEventHandler::Dispose();
}

void TFileScreenView::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Needed because mRoot and FileList are null after Dispose: a null sender would otherwise match
  // them.
  if (sender == nullptr) {
  } else if (BarHelper && sender == BarHelper->NamesCheck && code == kCtlChange) {
    FileList->SetShowCaptions(BarHelper->NamesCheck->IsChecked());
  } else if (BarHelper && sender == BarHelper->ZoomSlider && code == kCtlChange) {
    if (!mSettingSlider) ZoomFromSlider();
  } else if (BarHelper && sender == BarHelper->AddButton && code == kCtlClick) {
    AddSlides();
  } else if (sender == mRoot && code == kCtlAfterResize) {
    Layout();
  } else if (sender == mRoot && code == kCtlUnhandledKey) {
    HandleKey(static_cast<TKeyboardData*>(param));
  } else if (sender == FileList && code == kFileListActivated) {
    FileActivated();
  } else if (sender == FileList && code == kFileListZoomChanged) {
    if (!mSettingZoom) SliderFromZoom();
  }
  TEventHandler::HandleEvent(sender, code, param);
}

void TFileScreenView::Localize() {
  if (!BarHelper) return;
  // Texts come first, because the layout takes the widths of the button and the check box from
  // their captions.
  BarHelper->Localise();
  BarHelper->Layout();
}

void TFileScreenView::CopyFromPane(TFrameFileListHelper* pane) {
  if (pane == nullptr || FileList == nullptr) return;
  FileList->Name = "fullscreen";
  FileList->SetMask(pane->Entries().Mask());
  FileList->SetSortKey(pane->Entries().SortKey());
  FileList->SetSortAscending(pane->Entries().SortAscending());
  FileList->SetShownAttributes(pane->Entries().ShownAttributes());
  FileList->SetShowCaptions(pane->ShowCaptions());
  // SetFolder asks for a fresh listing, so AssignFrom has to come last for the pane's own entries
  // and selection to stand.
  FileList->SetFolder(pane->CurrentFolder());
  FileList->AssignFrom(pane, true, true);
}

void TFileScreenView::SetSlideCount(int32_t count) {
  if (BarHelper) BarHelper->SetSlideCount(count);
}

bool TFileScreenView::ShowModal(TFormServices* owner) {
  if (!Host) return false;
  TRect bounds;
  Host->GetBounds(bounds);
  Host->SetBounds(BestMonitor(bounds));
  // CopyFromPane changes the list's names flag without touching the check box, so the two are
  // matched here before the form shows.
  BarHelper->NamesCheck->SetChecked(FileList->ShowCaptions());
  // Keys go to the list first: Enter there adds slides, not the Close button's click.
  if (FileList->ListBox())
    FileList->ListBox()->List->SetFocus();
  else
    FileList->SetFocus();
  return Host->ShowModal(owner);
}

void TFileScreenView::GetText(const std::u16string& key, const std::u16string& def, std::u16string& text) {
  text = def;
  if (OnGetText) OnGetText(key, def, text);
}

void TFileScreenView::ZoomFromSlider() {
  if (!FileList || !BarHelper) return;
  // SetZoom makes the list report a zoom change; the flag keeps that report from moving the slider
  // while the user is working it.
  mSettingZoom = true;
  FileList->SetZoom(ScreenViewZoomFromSlider(BarHelper->ZoomSlider->Position));
  mSettingZoom = false;
}

void TFileScreenView::SliderFromZoom() {
  if (!FileList || !BarHelper) return;
  // Without the flag the new position would be written back as a zoom. Zoom 100 becomes 70 / 420
  // as a float, which may not convert back to exactly 100.
  mSettingSlider = true;
  BarHelper->ZoomSlider->SetPosition(static_cast<float>(ScreenViewSliderFromZoom(FileList->Zoom())));
  mSettingSlider = false;
}

void TFileScreenView::AddSlides() {
  if (OnAddSlides) OnAddSlides(this);
}

void TFileScreenView::FileActivated() {
  if (!FileList) return;
  const TFileItemData* focused = FileList->GetItem(FileList->FocusedIndex());
  // Nothing focused or a focused folder adds no slides. Only the focused item is tested, not the
  // rest of the selection.
  if (focused && !focused->IsFolder) AddSlides();
}

void TFileScreenView::HandleKey(TKeyboardData* key) {
  // The view hears keys before the bar's helper: one left unhandled (Escape) goes on to it.
  if (key == nullptr || key->Handled || key->Kind != kKeyRecordDown) return;
  // F3 and Enter return with this mark standing; for other keys OnKey's answer replaces it, and
  // without OnKey the key counts as unhandled again.
  key->Handled = true;
  if (key->Key == kF3Key) {
    EndModal(true);
    return;
  }
  // Enter in the list is the list's (a folder opens, files become slides), before the host's
  // shortcuts see it; the character after a taken key-down never comes, so the list acts now.
  if (key->Key == platform::VK_RETURN && ListHasFocus()) {
    FileList->Activate();
    return;
  }
  key->Handled = OnKey ? OnKey(this, key->Modifiers, key->Key) : false;
}

bool TFileScreenView::ListHasFocus() const {
  // Follows the chain of focused children down from the root, so focus on a control inside the
  // list counts as well. Enter with the focus on the bar therefore goes to OnKey.
  for (TFrameControl* c = mRoot ? mRoot->FocusedChild() : nullptr; c; c = c->FocusedChild())
    if (c == FileList) return true;
  return false;
}

void TFileScreenView::EndModal(bool ok) {
  if (Host) Host->CloseForm(ok);
}

void TFileScreenView::Layout() {
  if (!mRoot || !Bar || !BarHelper) return;
  const int32_t width = mRoot->Width(), height = mRoot->Height();
  // The bar never gets taller than the root, so the list's height cannot fall below zero. With a
  // height of 1080 and a bar of 40, the bar takes 1040..1080 and the list 0..1040.
  const int32_t barHeight = std::min(height, BarHelper->GetButtonsHeight());
  Bar->SetBounds(TRect{0, height - barHeight, width, height});
  const TRect rest{0, 0, width, height - barHeight};
  Border->SetBounds(rest);
  FileList->SetBounds(rest);
}

TRect TFileScreenView::BestMonitor(const TRect& bounds) {
  TRect monitor;
  kxscreen::FindLargestOverlapMonitor(bounds, monitor);
  return monitor;
}

}  // namespace slm
