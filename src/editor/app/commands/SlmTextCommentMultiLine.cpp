/*
 * A modal dialog that edits slide comments as lines of text. RunCommentLinesDialog creates the
 * host and form, calls Build to make and fill the controls, sizes the dialog and runs it. The text
 * shown comes from the current slide, but OK writes the memo's paragraphs to every selected slide.
 * Clicks on the link and both buttons arrive in HandleEvent, where the link opens a macro menu
 * that inserts into the memo.
 */
#include "editor/app/commands/SlmTextCommentMultiLine.h"

#include <algorithm>

#include "document/options/SlmDialogHosts.h"
#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/commands/TextCommentsUtils.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/objecteditor/controls/SlmTextMacrosMenu.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {

std::function<bool(TSlmCommentMultiLine* dialog, TFormServices* services, TFormServices* owner)>
    CommentDialogModalHook;

namespace {

// Design pixels of the dialog and its margins.
constexpr int32_t kCommentDialogWidth = 424;
constexpr int32_t kCommentDialogHeight = 308;
constexpr int32_t kCommentMargin = 16;
constexpr int32_t kBelowLink = 8;
// Counted from the dialog's bottom edge, not from the client panel's.
constexpr int32_t kMemoBottomRoom = 70;

// HandleEvent tells the buttons apart by these names, not by their captions.
const char kCommentOkName[] = "btn_ok";
const char kCommentCancelName[] = "btn_cancel";

}  // namespace

void TSlmCommentMultiLine::Dispose() {
  if (mMacros != nullptr) {
    // The callback holds a plain pointer to the memo, so it is dropped before the menu and the
    // memo go.
    mMacros->Insert = nullptr;
    FreeAndNil(mMacros);
  }
  // With these pointers null, PlaceControls, MemoLines and WriteLines return early if something
  // still calls them during teardown.
  mLink = nullptr;
  mMemo = nullptr;
  mOk = mCancel = nullptr;
  mProject = nullptr;
  TFrameDialogForm::Dispose();
}

void TSlmCommentMultiLine::Build(TSlmProject* project) {
  mProject = project;
  TFramePanel* client = ClientPanel();
  mLink = CreateFrameCaption(client->CreateChildFrame());
  mLink->Truncate = false;
  mLink->SetCaption(GetLangText(u"TextEdit", u"Label3", u"Insert a text macro..."));
  GetHyperlinkHelper(mLink);
  mLink->Events()->AddHandler(kCtlClick, this);
  mMemo = New<TFrameMemo>(client->CreateChildFrame());
  std::vector<std::u16string> lines;
  TSlides* slides = project->GetSlides();
  const int32_t current = slides->GetCurrentIndex();
  // Without a valid current slide the lines stay empty and the memo starts blank.
  if (current >= 0 && current < slides->GetCount()) GetSlideCommentLines(current, &lines, project);
  std::u16string text;
  // The break goes between lines and not after the last, so "a" and "b" become two paragraphs
  // without an empty third.
  for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? u"\r\n" : u"") + lines[i];
  mMemo->SetText(text);
  mOk = ButtonsPanel()->AddButton(CommonLanguageText("BtnOK", u"OK"), kCommentOkName, this);
  mOk->SetDefault(true);
  mCancel = ButtonsPanel()->AddButton(CommonLanguageText("BtnCancel", u"Cancel"), kCommentCancelName, this);
  mCancel->SetCancel(true);
  // PlaceControls reads the client panel's size, so the form is laid out first.
  Layout();
  PlaceControls();
  mMemo->SetFocus();
}

void TSlmCommentMultiLine::PlaceControls() {
  // AfterResize can run before Build has made the controls.
  if (mLink == nullptr || mMemo == nullptr) return;
  const TFramePanel* client = ClientPanel();
  const int32_t linkHeight = mLink->GetPreferredHeight(client->Width());
  const int32_t top = ScaleY(kCommentMargin);
  mLink->SetBounds(TRect{Scale(kCommentMargin), top, Scale(kCommentMargin) + mLink->GetPreferredWidth(), top + linkHeight});
  // Unscaled, with a link 20 high, the memo starts at 16 + 20 + 8 = 44. In a dialog 308 high it
  // ends at 308 - 70 = 238, or sooner if the client panel is shorter. In a very low dialog the
  // bottom is held at the top, giving height 0 instead of a negative one.
  const int32_t memoTop = top + linkHeight + ScaleY(kBelowLink);
  // The memo ends the same distance above the dialog's bottom edge whatever the buttons take.
  const int32_t memoBottom = std::max(memoTop, std::min(client->Height(), Height() - ScaleY(kMemoBottomRoom)));
  mMemo->SetBounds(TRect{Scale(kCommentMargin), memoTop, client->Width() - Scale(kCommentMargin), memoBottom});
}

void TSlmCommentMultiLine::AfterResize() {
  TFrameDialogForm::AfterResize();
  PlaceControls();
}

std::vector<std::u16string> TSlmCommentMultiLine::MemoLines() const {
  std::vector<std::u16string> lines;
  if (mMemo == nullptr) return lines;
  for (int32_t i = 0; i < mMemo->ParagraphCount(); ++i) lines.push_back(mMemo->GetParagraphText(i));
  return lines;
}

void TSlmCommentMultiLine::WriteLines() {
  if (mProject == nullptr) return;
  const std::vector<std::u16string> lines = MemoLines();
  // The targets are looked up when OK is pressed, and each gets the same complete set of lines.
  std::vector<int32_t> selected;
  mProject->GetSlides()->GetSelectedIndices(selected);
  for (const int32_t index : selected) SetSlideCommentLines(index, &lines, mProject);
}

void TSlmCommentMultiLine::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The null test matters because mLink is null before Build and after Dispose, when a null sender
  // would otherwise match it.
  if (code == kCtlClick && sender != nullptr && sender == mLink) {
    // The menu is made on the first click and kept for later ones, with its items rebuilt before
    // each popup.
    if (mMacros == nullptr) mMacros = New<TSlmTextMacrosMenu>();
    TFrameMemo* memo = mMemo;
    mMacros->Insert = [memo](const std::u16string& macro) {
      if (memo == nullptr) return;
      memo->SetFocus();
      memo->ReplaceSelection(macro);
    };
    mMacros->Rebuild();
    TPoint below;
    // The menu opens at the link's lower left corner, converted to screen coordinates.
    mLink->ClientToScreen(0, mLink->Height(), below);
    mMacros->Popup(Services(), below.X, below.Y);
    return;
  }
  if (code == kCtlClick && Services() != nullptr) {
    if (auto* button = dynamic_cast<TFrameButton*>(sender)) {
      if (button->Name == kCommentOkName) {
        // The lines are written before the form closes, while the memo and project are still at
        // hand.
        WriteLines();
        Services()->CloseForm(true);
        return;
      }
      if (button->Name == kCommentCancelName) {
        Services()->CloseForm(false);
        return;
      }
    }
  }
  TFrameDialogForm::HandleEvent(sender, code, param);
}

bool RunCommentLinesDialog(TFormServices* owner, TSlmProject* project) {
  if (project == nullptr) return false;
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSlmCommentMultiLine>(root, true, true);
      },
      kHostDialog);
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* dialog = static_cast<TSlmCommentMultiLine*>(object);
  if (dialog == nullptr || !services) return false;
  // Keeps the dialog alive until this function returns, whatever the modal loop does with it.
  TRef<TSlmCommentMultiLine> keep = TRef<TSlmCommentMultiLine>::Share(dialog);
  services->SetCaption(GetLangText(u"TextEdit", u"Caption", u"Text comment"));
  dialog->Build(project);
  SetDialogClientSize(dialog, services.Get(), dialog->Scale(kCommentDialogWidth), dialog->ScaleY(kCommentDialogHeight));
  // Placed again because Build laid the controls out for the size before this one.
  dialog->PlaceControls();
  services->CenterOnScreen();
  // A hook replaces the modal loop entirely, and its answer becomes the result.
  if (CommentDialogModalHook) return CommentDialogModalHook(dialog, services.Get(), owner);
  return services->ShowModal(owner);
}

}  // namespace slm
