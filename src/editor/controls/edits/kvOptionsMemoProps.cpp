#include "editor/controls/edits/kvOptionsMemoProps.h"

#include "editor/controls/edits/kvFrameMemo.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/text/kvByteString.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

// Design pixels: about four lines of the default font inside the margins.
constexpr double kMemoCellHeight = 80;

void MultilineValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  auto* text = static_cast<TFrameMultiline*>(control);
  current = text->Text();
  if (!write || newText == current) return;
  text->SetText(newText);
  text->SetSelection(text->Length() + 1, 0);
}

void MemoValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  auto* memo = static_cast<TFrameMemo*>(control);
  current = EscapeIniValue(memo->GetText()).ToWide();
  if (!write || newText == current) return;
  const std::string bytes = WideToUTF8(newText);
  memo->SelectAll();
  memo->ReplaceSelection(UnescapeIniText(TByteString{MakeDynByteArray(bytes.data(), static_cast<int32_t>(bytes.size()))}));
  memo->ResetPosition();
}

}  // namespace

TOptionsProp* AllocOptionsMultilineProp(TDrawFrame* frame) {
  auto* prop = New<TOptionsPropProxy>(frame, &MultilineValue);
  auto* text = New<TFrameMultiline>(prop->CreateChildFrame());
  text->SetWordWrap(true);
  text->Alignment = kMemoAlignLeft;
  prop->SetControls(text, nullptr);
  return prop;
}

TOptionsProp* AllocOptionsMemoProp(TDrawFrame* frame) {
  auto* prop = New<TOptionsPropProxy>(frame, &MemoValue);
  auto* memo = New<TFrameMemo>(prop->CreateChildFrame());
  memo->SetWordWrap(true);
  memo->SetAlignment(kMemoAlignLeft);
  // Lists may make controls that leave the wheel to them; the memo scrolls itself.
  memo->TakesWheel = true;
  // A fixed box of a few lines: longer text scrolls inside it.
  memo->SetSize(memo->Width(), memo->Scale(kMemoCellHeight));
  prop->SetControls(memo, nullptr);
  return prop;
}

void InstallOptionsMemoProps() {
  AllocMultilineProp = &AllocOptionsMultilineProp;
  AllocMemoProp = &AllocOptionsMemoProp;
}

}  // namespace slm
