#include "toolkit/dialogs/vclMessageBox.h"

#include <algorithm>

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

bool IsSpace(char16_t c) { return c <= u' '; }

std::u16string WithoutTrailingSpaces(std::u16string text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  return text;
}

// The longest start of word (one character at least, a surrogate pair whole) within maxWidth.
size_t FittingPrefix(const std::u16string& word, int32_t maxWidth,
                     const std::function<int32_t(const std::u16string&)>& measure) {
  size_t fits = 0;
  for (size_t end = 0; end < word.size();) {
    size_t next = end + 1;
    if (next < word.size() && (word[end] & 0xFC00) == 0xD800 && (word[next] & 0xFC00) == 0xDC00) ++next;
    if (fits > 0 && measure(word.substr(0, next)) > maxWidth) break;
    fits = end = next;
  }
  return fits;
}

}  // namespace

std::vector<std::u16string> WrapTextLine(const std::u16string& text, int32_t wrapWidth, int32_t maxWidth,
                                         const std::function<int32_t(const std::u16string&)>& measure) {
  // Pieces: a word with the spaces after it (spaces at the start are a piece of their own).
  std::vector<std::u16string> pieces;
  for (size_t i = 0; i < text.size();) {
    size_t end = i;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    while (end < text.size() && IsSpace(text[end])) ++end;
    pieces.push_back(text.substr(i, end - i));
    i = end;
  }
  std::vector<std::u16string> lines;
  std::u16string line;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::u16string longer = line + pieces[i];
    if (measure(WithoutTrailingSpaces(longer)) <= wrapWidth) {
      line = longer;
      continue;
    }
    if (!WithoutTrailingSpaces(line).empty()) {
      lines.push_back(WithoutTrailingSpaces(line));
      line.clear();
      --i;  // the piece starts the next line
      continue;
    }
    // A word wider than a line: whole on a line of its own up to maxWidth; wider, it is cut and
    // what remains of it starts the next line.
    line = longer;
    while (measure(WithoutTrailingSpaces(line)) > maxWidth) {
      const size_t fits = FittingPrefix(line, maxWidth, measure);
      lines.push_back(line.substr(0, fits));
      line.erase(0, fits);
    }
    if (measure(WithoutTrailingSpaces(line)) > wrapWidth) {
      lines.push_back(WithoutTrailingSpaces(line));
      line.clear();
    }
  }
  if (!WithoutTrailingSpaces(line).empty() || lines.empty()) lines.push_back(WithoutTrailingSpaces(line));
  return lines;
}

namespace {

// Points of the box's layout at 96 DPI.
constexpr int32_t kTextMargin = 12;
constexpr int32_t kMinTextWidth = 160;
// Lines wrap at this width, or at the work area's where that is narrower.
constexpr int32_t kWrapWidth = 420;

class TMessageBoxDialog : public TFrameDialogForm {
 public:
  TMessageBoxDialog(TFrameControl* host, bool fitToHost, TVclForm* form, const p::TMessageBoxRequest& request,
                    const TRect& work)
      : TFrameDialogForm(host, fitToHost), mForm(form), mRequest(request), mWork(work) {}

  void CreateContent() override {
    TFrameDialogForm::CreateContent();
    const bool rtl = (mRequest.Flags & p::MB_RTLREADING) != 0;
    // A carriage return alone breaks the line too, as the pair and a line feed do.
    std::u16string text = UTF8ToWide(mRequest.Text);
    for (size_t at = text.find(u'\r'); at != std::u16string::npos; at = text.find(u'\r', at)) {
      if (at + 1 < text.size() && text[at + 1] == u'\n') text.erase(at, 1);
      else text[at] = u'\n';
    }
    const int32_t maxWidth = std::max(1, MaxBoxWidth() - 2 * Scale(kTextMargin));
    const int32_t wrapWidth = std::min(Scale(kWrapWidth), maxWidth);
    TFrameCaption* probe = nullptr;
    const auto measure = [&](const std::u16string& piece) {
      if (!probe) probe = CreateFrameCaption(ClientPanel()->CreateChildFrame());
      probe->SetCaption(piece);
      return probe->GetPreferredWidth();
    };
    size_t start = 0;
    for (;;) {
      const size_t end = text.find(u'\n', start);
      const std::u16string paragraph =
          text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
      for (std::u16string& line : WrapTextLine(paragraph, wrapWidth, maxWidth, measure)) {
        // An empty line keeps its height.
        if (line.empty()) line = u" ";
        TFrameCaption* caption = probe ? probe : CreateFrameCaption(ClientPanel()->CreateChildFrame());
        probe = nullptr;
        caption->SetCaption(line);
        caption->SetAlignment(rtl ? kCaptionAlignRight : kCaptionAlignLeft);
        mLines.push_back(caption);
      }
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
  TPoint WantedSize() {
    const int32_t margin = Scale(kTextMargin);
    int32_t textWidth = Scale(kMinTextWidth);
    int32_t textHeight = 0;
    for (TFrameCaption* line : mLines) {
      textWidth = std::max(textWidth, line->GetPreferredWidth());
      textHeight += line->GetPreferredHeight(0);
    }
    int32_t width = std::max(textWidth + 2 * margin, ButtonsPanel()->GetPreferredWidth());
    width = std::min(width, MaxBoxWidth());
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
  // The box takes at most three quarters of the work area's width.
  int32_t MaxBoxWidth() const { return std::max(1, (mWork.Right - mWork.Left) * 3 / 4); }

  void LayoutLines() {
    const int32_t margin = Scale(kTextMargin);
    int32_t y = margin;
    for (TFrameCaption* line : mLines) {
      const int32_t height = line->GetPreferredHeight(0);
      line->SetBounds(TRect{margin, y, std::max(margin, ClientPanel()->Width() - margin), y + height});
      y += height;
    }
  }

  TVclForm* mForm;
  p::TMessageBoxRequest mRequest;
  TRect mWork;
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
  // The box belongs to the window the caller names, or else to the program's (one rule for all).
  const HWND owner = BoxOwnerWindow(request.Owner);
  TRect ownerRect;
  const TRect work = owner && p::GetWindowRect(owner, ownerRect) ? WorkAreaOf(ownerRect) : PrimaryWorkArea();
  auto* dialog = CreateFormComponent<TMessageBoxDialog>(form->RootControl(), true, true, form, request, work);
  const TPoint size = dialog->WantedSize();
  services->SetBounds(TRect{0, 0, size.X, size.Y});
  services->CenterOn(work);
  if (TFrameButton* button = dialog->DefaultButton()) button->SetFocus();
  TRef<TMessageBoxDialog> keep = TRef<TMessageBoxDialog>::Share(dialog);
  return dialog->Answer(form->ShowModalForWindow(owner));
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
