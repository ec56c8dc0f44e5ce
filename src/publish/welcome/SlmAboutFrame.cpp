/*
 * Builds the about dialog and runs it modally: a title with picture and version, a credits text
 * with translated headings, and an OK button. ShowAboutDialog drives the order: Build fills the
 * option list and reserves an empty row, the window is sized from that list's layout, and only
 * then does AddCredits lay a read-only memo over the reserved room. Later resizes go through
 * AfterResize, which places list and memo again. Picture and credits come from built-in data, and
 * either may be absent.
 */
#include "publish/welcome/SlmAboutFrame.h"

#include <vector>

#include "document/options/SlmDialogHosts.h"
#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

namespace {

std::string ToStdString(const TByteString& bytes) {
  return bytes.Length() > 0 ? std::string(reinterpret_cast<const char*>(bytes.Data()), static_cast<size_t>(bytes.Length()))
                            : std::string();
}

// The room the credits take below the title, in design pixels.
constexpr int32_t kCreditsHeight = 220;

}  // namespace

// Version "1" and an empty or "0" build are left out: a name with "2" and "35" ends in " 2.35",
// while "1" and "0" leave the bare name.
std::u16string AboutTitle(const std::u16string& name, const std::u16string& version, const std::u16string& build) {
  std::u16string text = name;
  if (version != u"1") text += u" " + version;
  if (!build.empty() && build != u"0") text += u"." + build;
  return text;
}

std::u16string AboutCredits(const std::string& utf8) {
  std::string bytes = utf8;
  // A byte order mark left in place would become part of the first line and keep a heading there
  // from matching.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  const std::u16string text = UTF8ToWide(bytes);
  struct TReplaced {
    const char16_t* Line;
    const char16_t* Key;
  };
  const TReplaced replaced[] = {{u"Developed by:", u"5"}, {u"Special thanks:", u"6"}, {u"Translators:", u"7"}};
  std::u16string out;
  size_t start = 0;
  // The test includes the end position, so a text ending in a line feed gets one last pass with an
  // empty line. "a\n" has size 2: the passes start at 0 and 2, then start becomes 3 and the loop
  // ends.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    // The carriage return is dropped before the comparison, so headings match with either kind of
    // line end; every break is written back as CR LF.
    const bool cr = !line.empty() && line.back() == u'\r';
    if (cr) line.pop_back();
    for (const TReplaced& r : replaced)
      if (line == r.Line) GetLocalText(u"About", r.Key, r.Line, line);
    out += line;
    if (end < text.size()) out += u"\r\n";
    start = end + 1;
  }
  return out;
}

void TSlmAboutFrame::Dispose() {
  // AfterResize and PlaceMemo test these pointers, so a resize during the base class's teardown
  // finds nothing to move.
  mList = nullptr;
  mLastLine = nullptr;
  mTitle = nullptr;
  mMemo = nullptr;
  mOk = nullptr;
  TFrameDialogForm::Dispose();
}

void TSlmAboutFrame::Build() {
  TSlmProgram* program = GetSlmProgram();
  mList = CreateOptionsList(ClientPanel());
  mList->MarginLeft = mList->MarginRight = Scale(15);
  mList->MarginTop = mList->MarginBottom = ScaleY(15);
  mList->BackgroundColor = ClientPanel()->GetColor();
  mList->Content->SetColor(mList->BackgroundColor);
  mList->GetLineFormat(0)->Columns.clear();
  // The title row: the picture before two blanks and the name with its version.
  TOptionsProp* title = mList->AddLine(0)->AddProp(AllocLinkCaptionProp, {}, {});
  mTitle = title->Caption;
  mTitle->SetCaption(u"  " + AboutTitle(program->ProductName, program->GetVersionText(false), program->Release));
  TFontParams font;
  font.Size = 16;
  font.TextColor = TRgbColor{192, 128, 0};
  font.BackMode = kFontBackIgnored;
  mTitle->SetFontOverride(font, static_cast<uint8_t>(kFontPartSize | kFontPartColors));
  const std::vector<TByteString>& pictures = BuiltInDataItems1();
  if (!pictures.empty() && pictures[0].Length() > 0)
    if (TImage* picture = LoadImageFromBytes(ToStdString(pictures[0]), u"about.png")) mTitle->AddImage(picture, true);
  // The credits stand beside this line, from its top down.
  TOptionsProp* room = mList->AddLine(0)->AddProp(AllocLinkCaptionProp, {}, {});
  // The memo is not part of the list, so this margin is what makes the list's layout, and with it
  // the window height, include the credits.
  room->MarginBottom = Scale(kCreditsHeight);
  mLastLine = mList->LastLine();
  mOk = AddOkButton(CommonLanguageText("BtnOK", u"OK"));
  mOk->SetCancel(true);
  mOk->SetFocus();
  Layout();
}

void TSlmAboutFrame::AddCredits() {
  if (mMemo) return;
  mMemo = New<TFrameMemo>(ClientPanel()->CreateChildFrame());
  mMemo->ReadOnly = true;
  mMemo->SetWordWrap(true);
  const std::vector<TByteString>& items = BuiltInDataItems2();
  const std::string bytes = items.empty() ? std::string() : ToStdString(items[0]);
  mMemo->SetText(AboutCredits(bytes));
  // Resizes before this point found no memo to place.
  PlaceMemo();
  // The view starts at the top.
  mMemo->ResetPosition();
  mMemo->ScrollToCaret();
  if (mOk) mOk->SetFocus();
}

void TSlmAboutFrame::PlaceMemo() {
  if (!mMemo || !mLastLine || !mList) return;
  TPoint at;
  mLastLine->GetPosition(at);
  const TFramePanel* client = ClientPanel();
  // The list fills the client panel from 0,0, so the line's position plus the list's top margin
  // gives panel coordinates. At scale 1, a panel 500 wide puts the memo from 220 to 480.
  mMemo->SetBounds(TRect{Scale(220), at.Y + mList->MarginTop, client->Width() - Scale(20), client->Height() - ScaleY(20)});
}

void TSlmAboutFrame::AfterResize() {
  TFrameDialogForm::AfterResize();
  if (mList) mList->SetBounds(TRect{0, 0, ClientPanel()->Width(), ClientPanel()->Height()});
  PlaceMemo();
}

bool ShowAboutDialog(TFormServices* owner) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSlmAboutFrame>(root, true, true);
      },
      kHostDialog);
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* dialog = static_cast<TSlmAboutFrame*>(object);
  if (!dialog || !services) return false;
  // Held until return, so the dialog is still there throughout the modal run.
  TRef<TSlmAboutFrame> keep = TRef<TSlmAboutFrame>::Share(dialog);
  dialog->Build();
  TSlmProgram* program = GetSlmProgram();
  services->SetCaption(program->ProductName + u" " + program->GetVersionText(true));
  const int32_t width = dialog->Scale(500);
  // The width comes first because the height is then computed from the layout.
  dialog->SetSize(width, dialog->Height());
  const int32_t height = dialog->List()->UpdateLayout(0) + dialog->ButtonsPanel()->GetPreferredHeight(width);
  SetDialogClientSize(dialog, services.Get(), width, height);
  if (owner) {
    TRect area;
    SafeGetBounds(owner, area);
    services->CenterOn(area);
  }
  dialog->AddCredits();
  return services->ShowModal(owner);
}

}  // namespace slm
