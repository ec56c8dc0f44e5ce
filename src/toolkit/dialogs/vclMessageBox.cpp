#include "toolkit/dialogs/vclMessageBox.h"

#include <algorithm>
#include <cmath>

#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/forms/vclForms.h"

namespace slm {

namespace p = platform;

std::vector<TMessageBoxButton> MessageBoxButtons(uint32_t flags) {
  const TMessageBoxButton ok{CommonLanguageText("BtnOk", u"OK"), p::kAnswerOk};
  const TMessageBoxButton cancel{CommonLanguageText("BtnCancel", u"Cancel"), p::kAnswerCancel};
  const TMessageBoxButton abort{CommonLanguageText("BtnAbort", u"&Abort"), p::kAnswerAbort};
  const TMessageBoxButton retry{CommonLanguageText("BtnRetry", u"&Retry"), p::kAnswerRetry};
  const TMessageBoxButton ignore{CommonLanguageText("BtnIgnore", u"&Ignore"), p::kAnswerIgnore};
  const TMessageBoxButton yes{CommonLanguageText("BtnYes", u"&Yes"), p::kAnswerYes};
  const TMessageBoxButton no{CommonLanguageText("BtnNo", u"&No"), p::kAnswerNo};
  switch (flags & 0x0F) {
    case p::MB_OKCANCEL: return {ok, cancel};
    case p::MB_ABORTRETRYIGNORE: return {abort, retry, ignore};
    case p::MB_YESNOCANCEL: return {yes, no, cancel};
    case p::MB_YESNO: return {yes, no};
    case p::MB_RETRYCANCEL: return {retry, cancel};
    default: return {ok};
  }
}

int32_t MessageBoxDefaultIndex(uint32_t flags) {
  const int32_t index = static_cast<int32_t>((flags >> 8) & 0x0F);
  return index < static_cast<int32_t>(MessageBoxButtons(flags).size()) ? index : 0;
}

int32_t MessageBoxCloseAnswer(uint32_t flags) {
  const std::vector<TMessageBoxButton> buttons = MessageBoxButtons(flags);
  for (const TMessageBoxButton& b : buttons)
    if (b.Answer == p::kAnswerCancel) return p::kAnswerCancel;
  if (buttons.size() == 1) return buttons.front().Answer;
  return buttons[static_cast<size_t>(MessageBoxDefaultIndex(flags))].Answer;
}

namespace {

// Points of the box's layout at 96 DPI.
constexpr int32_t kTextMargin = 12;
constexpr int32_t kMinTextWidth = 160;

class TMessageBoxDialog : public TFrameDialogForm {
 public:
  TMessageBoxDialog(TFrameControl* host, bool fitToHost, TVclForm* form, const p::TMessageBoxRequest& request)
      : TFrameDialogForm(host, fitToHost), mForm(form), mRequest(request) {}

  void CreateContent() override {
    TFrameDialogForm::CreateContent();
    const bool rtl = (mRequest.Flags & p::MB_RTLREADING) != 0;
    std::u16string text = UTF8ToWide(mRequest.Text);
    std::erase(text, u'\r');
    size_t start = 0;
    for (;;) {
      const size_t end = text.find(u'\n', start);
      std::u16string line = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
      // An empty line keeps its height.
      if (line.empty()) line = u" ";
      TFrameCaption* caption = CreateFrameCaption(ClientPanel()->CreateChildFrame());
      caption->SetCaption(line);
      caption->SetAlignment(rtl ? kCaptionAlignRight : kCaptionAlignLeft);
      mLines.push_back(caption);
      if (end == std::u16string::npos) break;
      start = end + 1;
    }
    std::vector<TMessageBoxButton> buttons = MessageBoxButtons(mRequest.Flags);
    const int32_t defaultIndex = MessageBoxDefaultIndex(mRequest.Flags);
    const int32_t closeAnswer = MessageBoxCloseAnswer(mRequest.Flags);
    for (size_t i = 0; i < buttons.size(); ++i) mAnswers.push_back(buttons[i].Answer);
    // Right to left, the row reads from the right: the first button is the rightmost.
    std::vector<size_t> order(buttons.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = rtl ? order.size() - 1 - i : i;
    mButtons.assign(buttons.size(), nullptr);
    for (size_t i : order) {
      TFrameButton* button = ButtonsPanel()->AddButton(buttons[i].Caption, "mb" + std::to_string(i), this);
      mButtons[i] = button;
      if (static_cast<int32_t>(i) == defaultIndex) button->SetDefault(true);
      // Esc answers as closing does, where a button gives that answer.
      if (buttons[i].Answer == closeAnswer && (closeAnswer == p::kAnswerCancel || buttons.size() == 1))
        button->SetCancel(true);
    }
  }

  void HandleEvent(TObject* sender, int32_t code, void* param) override {
    if (code == kCtlClick)
      for (size_t i = 0; i < mButtons.size(); ++i)
        if (sender == mButtons[i]) {
          mForm->ModalResult = mAnswers[i];
          return;
        }
    TFrameDialogForm::HandleEvent(sender, code, param);
  }

  void AfterResize() override {
    TFrameDialogForm::AfterResize();
    LayoutLines();
  }

  // The outer size that shows every line whole, within the work area's width.
  TPoint WantedSize(const TRect& work) {
    const TControlStyles* styles = GetStyles();
    const int32_t margin = static_cast<int32_t>(std::lround(kTextMargin * styles->ScaleX));
    int32_t textWidth = static_cast<int32_t>(std::lround(kMinTextWidth * styles->ScaleX));
    int32_t textHeight = 0;
    for (TFrameCaption* line : mLines) {
      textWidth = std::max(textWidth, line->GetPreferredWidth());
      textHeight += line->GetPreferredHeight(0);
    }
    int32_t width = std::max(textWidth + 2 * margin, ButtonsPanel()->GetPreferredWidth());
    width = std::min(width, std::max(1, (work.Right - work.Left) * 3 / 4));
    const int32_t height = textHeight + 2 * margin + ButtonsPanel()->GetPreferredHeight(width);
    return TPoint{width, height};
  }

  // The answer of a run that ended with the result: the window's close is the close answer.
  int32_t Answer(int32_t modalResult) const {
    for (int32_t answer : mAnswers)
      if (answer == modalResult) return answer;
    return MessageBoxCloseAnswer(mRequest.Flags);
  }

  TFrameButton* DefaultButton() const {
    const int32_t index = MessageBoxDefaultIndex(mRequest.Flags);
    return mButtons.empty() ? nullptr : mButtons[static_cast<size_t>(index)];
  }

 protected:
  ~TMessageBoxDialog() override = default;

 private:
  void LayoutLines() {
    const TControlStyles* styles = GetStyles();
    const int32_t margin = static_cast<int32_t>(std::lround(kTextMargin * styles->ScaleX));
    int32_t y = margin;
    for (TFrameCaption* line : mLines) {
      const int32_t height = line->GetPreferredHeight(0);
      line->SetBounds(TRect{margin, y, std::max(margin, ClientPanel()->Width() - margin), y + height});
      y += height;
    }
  }

  TVclForm* mForm;
  p::TMessageBoxRequest mRequest;
  std::vector<TFrameCaption*> mLines;
  std::vector<TFrameButton*> mButtons;  // in the order of MessageBoxButtons
  std::vector<int32_t> mAnswers;
};

constexpr uint8_t kBoxBorderKind = 3;

p::MessageBoxHandler gPreviousBoxHandler;
bool gBoxHandlerInstalled = false;

}  // namespace

int32_t ShowMessageBoxForm(const p::TMessageBoxRequest& request) {
  if (!p::GetNativeWindowHost()) return 0;
  auto* form = New<TVclForm>();
  form->SetBorderStyle(kBoxBorderKind);
  form->SetCaption(UTF8ToWide(request.Caption));
  // The services own the form from here on.
  TRef<TVclFormServices> services = MakeRef<TVclFormServices>(form);
  auto* dialog = CreateFormComponent<TMessageBoxDialog>(form->RootControl(), true, true, form, request);
  TRect ownerRect;
  const TRect work = request.Owner && p::GetWindowRect(request.Owner, ownerRect) ? WorkAreaOf(ownerRect)
                                                                                 : PrimaryWorkArea();
  const TPoint size = dialog->WantedSize(work);
  services->SetBounds(TRect{0, 0, size.X, size.Y});
  services->CenterOn(work);
  if (TFrameButton* button = dialog->DefaultButton()) button->SetFocus();
  TRef<TMessageBoxDialog> keep = TRef<TMessageBoxDialog>::Share(dialog);
  return dialog->Answer(form->ShowModal());
}

void InstallMessageBoxForms() {
  if (gBoxHandlerInstalled) return;
  gBoxHandlerInstalled = true;
  gPreviousBoxHandler = p::SetMessageBoxHandler(&ShowMessageBoxForm);
}

void FinalizeMessageBoxForms() {
  if (!gBoxHandlerInstalled) return;
  gBoxHandlerInstalled = false;
  p::SetMessageBoxHandler(std::move(gPreviousBoxHandler));
  gPreviousBoxHandler = nullptr;
}

}  // namespace slm
