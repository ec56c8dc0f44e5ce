/*
 * Runs a modal dialog that asks which program should edit a picture, sound or video file: the
 * desktop's default or one whose path is typed or browsed for. ChooseEditor creates the host and
 * frame, has Setup fill in the texts and the current path, waits for the dialog and then reads the
 * result, where an empty path stands for the default program. HandleEvent keeps the radio buttons
 * exclusive and passes clicks on; Accept and Cancel both end in Close. Browsing goes through a
 * global hook, a plain input box until InstallProgramFileChooser puts the open-file dialog there.
 */
#include "editor/timeline/forms/SlmChooseEditorFrame.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "document/options/SlmDialogHosts.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "editor/controls/dialogs/kvFrameInputBox.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "foundation/desktop/winExec.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/edits/kvFrameEdit.h"

namespace slm {
namespace {

constexpr uint16_t kKeyEnter = 13;
constexpr uint16_t kKeyEscape = 27;

// Design pixels.
constexpr int32_t kDialogWidth = 381;
constexpr int32_t kDialogHeight = 170;
constexpr int32_t kTopPanelHeight = 120;
constexpr int32_t kBrowseSize = 29;
constexpr TArgbColor kTopPanelColour = 0xFFFAFAFA;

const char16_t kSection[] = u"ChooseEditor";

struct TKindTexts {
  const char16_t* CaptionKey;
  const char16_t* CaptionDefault;
  const char16_t* FirstSetting;
};
// Indexed by the kind given to Setup: 0 picture, 1 sound, 2 video. Setup's clamp has to follow the
// number of rows.
const TKindTexts kKinds[] = {
    {u"PictureCaption", u"Picture editor", u":Main:GfxEditorFirst:1"},
    {u"SoundCaption", u"Sound editor", u":Main:SndEditorFirst:1"},
    {u"VideoCaption", u"Video editor", u":Main:VideoEditorFirst:1"},
};

std::u16string Text(const char16_t* key, const char16_t* fallback) { return GetLangText(kSection, key, fallback); }

// The browse button's picture: three dots on a transparent ground.
TImage* CreateBrowseGlyph() {
  EnsurePixelFormats();
  TDirectBitmap* bitmap = New<TDirectBitmap>(16, 16, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, 16, 16}, 0x00000000);
  // Three dots of 2 by 2 pixels, 5 apart, in the lower half of the picture.
  for (int32_t x : {2, 7, 12}) bitmap->FillRect(TRect{x, 9, x + 2, 11}, 0xFF303030);
  return ImageFromBitmap(bitmap, true, u"ChooseEditorBrowse");
}

// The filter has no use here, as an input box lists no files.
bool AskForProgramPath(TFormServices* owner, const std::u16string&, std::u16string& fileName) {
  return FrameInputBox(owner, fileName, {}, Text(u"ProgramFile", u"Program file:"),
                       Text(u"BrowseCaption", u"Choose a program"), GetLangText(u"Common", u"BtnOk", u"OK"),
                       GetLangText(u"Common", u"BtnCancel", u"Cancel"), false);
}

// The open-file dialog with one file, starting at the name shown.
bool OpenProgramFile(TFormServices* owner, const std::u16string& filter, std::u16string& fileName) {
  std::vector<std::u16string> files;
  // An empty list counts as a cancelled dialog, and the name passed in is then not replaced from
  // it.
  if (!RunOpenFileDialog(owner, files, fileName, filter) || files.empty()) return false;
  fileName = files.front();
  return true;
}

}  // namespace

// Returns the hook that was set before, so that the caller can put it back.
TChooseProgramFileHook InstallProgramFileChooser() { return std::exchange(ChooseProgramFileHook, &OpenProgramFile); }

// Programs here carry no extension: the chooser lists every file and the execute right decides.
const char16_t kProgramFileFilter[] = u"Executable files (*) |*";
TChooseProgramFileHook ChooseProgramFileHook = &AskForProgramPath;

void TChooseEditorFrame::Dispose() {
  // A null mTop makes HandleEvent and AfterResize return early, so events during the base's
  // teardown do not reach controls that are gone.
  mTop = nullptr;
  mLabel = nullptr;
  mDefault = mCustom = nullptr;
  mEdit = nullptr;
  mBrowse = mOk = mCancel = nullptr;
  TFormComponent::Dispose();
}

void TChooseEditorFrame::CreateContent() {
  TControlStyles* styles = GetStyles();
  mTop = CreateFramePanel(CreateChildFrame(), styles);
  mTop->SetColor(kTopPanelColour);
  mLabel = CreateFrameCaption(mTop->CreateChildFrame());
  mLabel->SetCaption(Text(u"ConfigLabel", u"Which program should edit the file?"));
  auto radio = [&](const char16_t* key, const char16_t* fallback) {
    TFrameRadioButton* button = _AllocFrameRadioButton(mTop->CreateChildFrame(), styles);
    button->CaptionControl()->SetCaption(Text(key, fallback));
    button->SetTabStop(true);
    button->Events()->AddHandler(kCtlChange, this);
    return button;
  };
  mDefault = radio(u"ProgDefault", u"The desktop's default program");
  mCustom = radio(u"ProgCustom", u"Another program:");
  mEdit = CreateFrameEdit(mTop->CreateChildFrame(), styles);
  mBrowse = AllocFrameButton(mTop->CreateChildFrame(), styles);
  mBrowse->SetWidthFlags(0);
  mBrowse->SetHeightFlags(0);
  // Tab passes over this button, going from the edit straight on to the dialog's own buttons.
  mBrowse->SetTabStop(false);
  mBrowse->Caption()->AddImage(CreateBrowseGlyph(), true);
  mBrowse->Events()->AddHandler(kCtlClick, this);
  auto button = [&](const char16_t* key, const char16_t* fallback) {
    TFrameButton* b = AllocFrameButton(CreateChildFrame(), styles);
    b->Caption()->SetCaption(GetLangText(u"Common", key, fallback));
    b->Events()->AddHandler(kCtlClick, this);
    return b;
  };
  mOk = button(u"BtnOk", u"OK");
  mCancel = button(u"BtnCancel", u"Cancel");
  mOk->SetDefault(true);
  mCancel->SetCancel(true);
  // Resizes that came before mTop existed placed nothing. The layout tests only mTop but uses all
  // the controls, so it is run by hand once the last one is made.
  AfterResize();
}

void TChooseEditorFrame::Setup(int32_t kind, const std::u16string& path) {
  // A kind out of range takes the nearest row: -1 reads as picture, 7 as video.
  const TKindTexts& texts = kKinds[std::clamp(kind, 0, 2)];
  // Stored at once, so that a cancelled dialog gives back the path it was opened with.
  mResult = path;
  if (mEdit) mEdit->SetText(path);
  // A path that is already set selects the custom program, an empty one the default.
  if (mCustom) {
    (path.empty() ? mDefault : mCustom)->SetChecked(true);
    (path.empty() ? mCustom : mDefault)->SetChecked(false);
  }
  UpdateEnabled();
  if (Services()) Services()->SetCaption(Text(texts.CaptionKey, texts.CaptionDefault));
  // The question above the choices appears only while the kind's setting is on; the other controls
  // keep their places either way.
  if (mLabel) mLabel->SetVisible(GetSlmProgram()->GetBool(texts.FirstSetting));
}

void TChooseEditorFrame::UpdateEnabled() {
  if (!mCustom) return;
  mEdit->SetEnabled(mCustom->Checked);
  mBrowse->SetEnabled(mCustom->Checked);
}

void TChooseEditorFrame::AfterResize() {
  TFormComponent::AfterResize();
  if (!mTop) return;
  const int32_t w = mWidth, h = mHeight;
  mTop->SetBounds(TRect{0, 0, w, Scale(kTopPanelHeight)});
  const int32_t left = Scale(16);
  mLabel->SetBounds(
      TRect{left, Scale(16), left + mLabel->GetPreferredWidth(), Scale(16) + mLabel->GetPreferredHeight(mLabel->GetPreferredWidth())});
  int32_t top = Scale(40);
  // The first button stands at 40 and the second at 64, both in design pixels.
  for (TFrameRadioButton* radio : {mDefault, mCustom}) {
    const int32_t width = radio->GetPreferredWidth();
    radio->SetBounds(TRect{left, top, left + width, top + radio->GetPreferredHeight(width)});
    top = Scale(64);
  }
  // At the design width of 381 the edit ends at 328; the browse button then spans 336 to 365,
  // which leaves 16 on the right, as on the left.
  mEdit->SetBounds(TRect{left, Scale(89), w - Scale(kBrowseSize + 24), Scale(110)});
  // The edit may keep a height of its own: the button centres on what it took.
  const TRect edit = mEdit->BoundsRect();
  const int32_t size = Scale(kBrowseSize), browseTop = edit.Top + (edit.Bottom - edit.Top - size) / 2;
  mBrowse->SetBounds(TRect{edit.Right + Scale(8), browseTop, edit.Right + Scale(8) + size, browseTop + size});
  const int32_t okWidth = mOk->Width(), cancelWidth = mCancel->Width(), bottom = h - Scale(8);
  mCancel->SetBounds(TRect{w - Scale(8) - cancelWidth, bottom - mCancel->Height(), w - Scale(8), bottom});
  // The 12 is the right margin of 8 plus a gap of 4 between the two buttons.
  const int32_t okLeft = w - Scale(12) - okWidth - cancelWidth;
  mOk->SetBounds(TRect{okLeft, bottom - mOk->Height(), okLeft + okWidth, bottom});
}

void TChooseEditorFrame::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFormComponent::HandleEvent(sender, code, param);
  if (!mTop) return;
  if (code == kCtlChange && (sender == mDefault || sender == mCustom)) {
    // Clearing the partner can raise a change of its own. That one finds Checked false and clears
    // nothing, so the exchange ends there.
    auto* radio = static_cast<TFrameRadioButton*>(sender);
    // The pair is one group: checking one clears the other.
    if (radio->Checked) (radio == mDefault ? mCustom : mDefault)->SetChecked(false);
    UpdateEnabled();
  } else if (code == kCtlClick) {
    if (sender == mBrowse) Browse();
    else if (sender == mOk) Accept();
    else if (sender == mCancel) Cancel();
  }
}

void TChooseEditorFrame::UnhandledKey(TKeyboardData* key) {
  if (key->Kind == kKeyRecordDown && (key->Key == kKeyEnter || key->Key == kKeyEscape)) {
    key->Handled = true;
    if (key->Key == kKeyEnter) Accept();
    else Cancel();
    return;
  }
  TFormComponent::UnhandledKey(key);
}

void TChooseEditorFrame::Accept() {
  // An empty result stands for the default program, also when the custom choice is checked with
  // nothing typed.
  mResult = mCustom && mCustom->Checked ? mEdit->GetText() : std::u16string();
  Close(true);
}

void TChooseEditorFrame::Cancel() { Close(false); }

void TChooseEditorFrame::Close(bool ok) {
  // Only the first call closes the form: a second click or key while it is closing changes nothing
  // about the answer passed to CloseForm.
  if (mClosing || !Services()) return;
  mClosing = true;
  Services()->CloseForm(ok);
}

void TChooseEditorFrame::Browse() {
  if (!ChooseProgramFileHook || !mEdit) return;
  // The chooser works on a copy, so a cancelled or refused choice leaves the edit's text as it
  // was.
  std::u16string fileName = mEdit->GetText();
  if (!ChooseProgramFileHook(Services(), kProgramFileFilter, fileName)) return;
  // The filter lets any file through, so the choice is tested here, and one that cannot be run is
  // reported instead of entered.
  if (!IsRunnableProgram(fileName)) {
    FrameMessageDlg(Services(), Text(u"NotProgram", u"This file is not a program that can be run:") + u"\r" + fileName,
                    Text(u"BrowseCaption", u"Choose a program"), {}, GetDialogIconImage(kDlgIconError), 0, 0);
    return;
  }
  mEdit->SetText(fileName);
}

void ChooseEditor(TFormServices* owner, int32_t kind, const std::u16string& currentPath, bool& ok,
                  std::u16string& path) {
  // Set before anything can fail: if no frame is made, the caller gets false and the path it
  // passed in.
  ok = false;
  path = currentPath;
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TChooseEditorFrame>(root, true, true);
      },
      kHostDialog);
  auto services = TRef<TFormServices>::Adopt(made);
  auto* frame = static_cast<TChooseEditorFrame*>(object);
  if (!frame || !services) return;
  // The host form holds the frame until the services go: no reference is taken on it, which
  // would make the form's closing free it twice.
  frame->Setup(kind, currentPath);
  // The size is set before centring, which depends on it.
  SetDialogClientSize(frame, services.Get(), frame->Scale(kDialogWidth), frame->Scale(kDialogHeight));
  if (owner) {
    TRect area;
    SafeGetBounds(owner, area);
    services->CenterOn(area);
  }
  ok = services->ShowModal(owner);
  // Read while services still holds the frame; after Cancel this is the path that Setup stored.
  path = frame->Result();
}

}  // namespace slm
