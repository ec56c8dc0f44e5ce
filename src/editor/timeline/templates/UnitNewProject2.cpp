/*
 * Runs the dialog that asks for a new project's name and screen size, and makes the date, time and
 * duration texts. The aspect combo leads: each change reaches AspectChanged, which writes a
 * preset's size into the two size edits or shows them for "Custom". The size is read from those
 * edits in both cases, even while they are hidden. ShowNewProjectDialog builds the form through
 * NewProjectDialog, runs it and hands the values back only after OK. The text functions work on
 * plain numbers, with thin wrappers that supply the local clock.
 */
#include "editor/timeline/templates/UnitNewProject2.h"

#include <ctime>

#include "document/options/SlmDialogHosts.h"
#include "document/options/SlmLanguage.h"
#include "editor/controls/edits/kvSpinHelper.h"
#include "foundation/core/kxSysUtils.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

// The values behind the combo's captions. Build lists the captions separately ("5:4|4:3|..."), so
// both lists must keep the same number and order of entries.
const char16_t kNewProjectAspects[] = u"5-4,4-3,3-2,16-10,16-9,Custom";

namespace {

struct TPreset {
  const char16_t* Aspect;
  int32_t Width;
  int32_t Height;
};
// 4:3 stays at 1024 x 768, the size older shows were made for.
constexpr TPreset kPresets[] = {
    {u"5-4", 1920, 1536}, {u"4-3", 1024, 768}, {u"3-2", 1920, 1280}, {u"16-10", 1920, 1200}, {u"16-9", 1920, 1080},
};
constexpr int32_t kMinScreenSide = 1;
constexpr int32_t kMaxScreenSide = 30000;

// Null for a missing property and for one whose control is not a frame edit, so callers test the
// result.
TFrameEdit* EditOf(TOptionsProp* prop) { return prop ? dynamic_cast<TFrameEdit*>(prop->Control()) : nullptr; }

// A boxed edit taking whole numbers of the screen's range.
TOptionsProp* AddSizeEdit(TOptionsLine* line, const std::u16string& name, int32_t value) {
  TOptionsProp* prop = line->AddProp(AllocEditProp, {}, IntToStrW(value));
  prop->SetControlName(name);
  if (TFrameEdit* edit = EditOf(prop)) GetSpinHelper(edit, 2)->SetRange(kMinScreenSide, kMaxScreenSide, true);
  return prop;
}

// 0 lies below the smallest allowed side and so tells that there was no edit to read.
int32_t SizeValue(TOptionsProp* prop) {
  TFrameEdit* edit = EditOf(prop);
  return edit != nullptr ? GetSpinHelper(edit, 2)->GetValue() : 0;
}

// Only 0 to 9 get the zero: 7 gives "07", 123 stays "123" and -5 stays "-5".
std::u16string Padded2(int32_t n) { return (n >= 0 && n < 10 ? u"0" : u"") + IntToStrW(n); }

}  // namespace

// On false both numbers are left as they were; AspectChanged relies on the result to tell a preset
// from the rest.
bool PresetScreenSize(const std::u16string& aspect, int32_t& width, int32_t& height) {
  for (const TPreset& preset : kPresets)
    if (aspect == preset.Aspect) {
      width = preset.Width;
      height = preset.Height;
      return true;
    }
  return false;
}

void TSlmNewProjectFrame::Dispose() {
  // The handler is taken off while the control can still be reached through mAspect. The pointers
  // are cleared before the base class tears down, so a late resize or change event finds null and
  // does nothing with the list or combo.
  if (mAspect != nullptr && mAspect->Control() != nullptr) mAspect->Control()->Events()->RemoveHandler(kCtlChange, this);
  mList = nullptr;
  mName = mWidth = mTimes = mHeight = nullptr;
  mAspect = nullptr;
  TFrameDialogForm::Dispose();
}

// Must run once before the values are read; until then the property pointers are null and the
// getters give empty text or 0.
void TSlmNewProjectFrame::Build(const std::u16string& name, bool nameOnly) {
  mNameOnly = nameOnly;
  mList = CreateFormComponent<TFrameOptionsList>(ClientPanel(), true, true);
  mList->NoScroll = true;
  mList->MarginLeft = mList->MarginRight = Scale(15);
  mList->MarginTop = mList->MarginBottom = ScaleY(15);
  mList->BackgroundColor = ClientPanel()->GetColor();
  mList->Content->SetColor(mList->BackgroundColor);
  // Column positions in design pixels, format 1 for the name line and format 2 for the screen
  // line. Both start with 0 and 113, which lines up the captions and the fields of the two lines.
  for (int32_t x : {0, 113}) mList->GetLineFormat(1)->AddColumn(Scale(x));
  for (int32_t x : {0, 113, 200, 220, 285, 300, 365}) mList->GetLineFormat(2)->AddColumn(Scale(x));

  TOptionsLine* line = mList->AddLine(1);
  line->AddProp(AllocLinkCaptionProp, GetLangText(u"ProjectName", u"LabelProjectName", u"Project name:"), {});
  mName = line->AddProp(AllocEditProp, {}, name);

  TOptionsLine* screen = mList->AddLine(2);
  screen->AddProp(AllocLinkCaptionProp, GetLangText(u"ProjectOptions", u"Screen_Label12", u"Screen:"), {});
  const std::u16string items =
      u"5:4|4:3|3:2|16:10|16:9|" + GetLangText(u"Common", u"Custom", u"Custom");
  mAspect = static_cast<TComboProp*>(screen->AddProp(AllocComboProp, items, {}));
  mAspect->SetValueList(kNewProjectAspects);
  screen->AddProp(AllocSpacerProp, {}, {});
  // 1920 and 1080 here must match the preset of "16-9" selected below. The change handler is
  // connected only after that selection, so AspectChanged does not fill them in during Build.
  mWidth = AddSizeEdit(screen, u"spin_aspect_width", 1920);
  mTimes = screen->AddProp(AllocLinkCaptionProp, u"x", {});
  mHeight = AddSizeEdit(screen, u"spin_aspect_height", 1080);
  for (TOptionsProp* prop : {mWidth, mTimes, mHeight}) prop->SetVisible(false);
  mAspect->SetValueText(u"16-9");
  if (mAspect->Control() != nullptr) mAspect->Control()->Events()->AddHandler(kCtlChange, this);
  // The screen line is hidden, not left out, so its properties exist and can be read in both
  // modes.
  if (nameOnly) SetLinesVisible(mList, 1, 1, false);

  AddOkButton(GetLangText(u"Common", u"BtnOk", u"OK"));
  AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
  if (Services() != nullptr) Services()->SetCaption(GetLangText(u"ProjectName", u"Caption2", u"New project"));
  if (TFrameEdit* edit = EditOf(mName)) {
    // With the whole name selected, the first key typed replaces the proposal.
    edit->TextControl()->SetFocus();
    edit->TextControl()->SelectAll();
  }
}

void TSlmNewProjectFrame::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange && mAspect != nullptr && sender == mAspect->Control()) AspectChanged();
  TFrameDialogForm::HandleEvent(sender, code, param);
}

// mList is null before Build and after Dispose, and a resize can arrive at either time.
void TSlmNewProjectFrame::AfterResize() {
  TFrameDialogForm::AfterResize();
  if (mList != nullptr) mList->SetBounds(TRect{0, 0, ClientPanel()->Width(), ClientPanel()->Height()});
}

void TSlmNewProjectFrame::AspectChanged() {
  const std::u16string aspect = GetAspect();
  int32_t width = 0, height = 0;
  const bool custom = !PresetScreenSize(aspect, width, height);
  // "Custom" keeps the numbers of the last preset as its starting point: after "16-9" the edits
  // appear with 1920 and 1080.
  if (!custom) {
    mWidth->SetValueText(IntToStrW(width));
    mHeight->SetValueText(IntToStrW(height));
  }
  // An unknown value is no preset either, but its edits stay hidden because the text is not
  // "Custom".
  for (TOptionsProp* prop : {mWidth, mTimes, mHeight}) prop->SetVisible(custom && aspect == u"Custom");
  if (mList != nullptr) mList->UpdateLayout(0);
}

std::u16string TSlmNewProjectFrame::GetAspect() { return mAspect != nullptr ? mAspect->GetValueText() : std::u16string(); }

void TSlmNewProjectFrame::SetAspect(const std::u16string& aspect) {
  if (mAspect == nullptr) return;
  mAspect->SetValueText(aspect);
  // Called directly so that the size edits follow whether or not setting the text raises a change
  // event.
  AspectChanged();
}

std::u16string TSlmNewProjectFrame::GetName() { return mName != nullptr ? mName->GetValueText() : std::u16string(); }
int32_t TSlmNewProjectFrame::GetScreenWidth() { return SizeValue(mWidth); }
int32_t TSlmNewProjectFrame::GetScreenHeight() { return SizeValue(mHeight); }

// Runs a layout at the current width to get the height, so the width must be set before the call.
int32_t TSlmNewProjectFrame::PreferredHeight() {
  // The laid-out height holds the list's margins.
  const int32_t list = mList != nullptr ? mList->UpdateLayout(0) : 0;
  return list + ButtonsPanel()->GetPreferredHeight(Width());
}

TSlmNewProjectFrame* NewProjectDialog(const std::u16string& name, bool nameOnly, TRef<TFormServices>& services) {
  TFormServices* made = nullptr;
  TObject* dialog = AllocHostForm(
      made,
      [&](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSlmNewProjectFrame>(root, true, true);
      },
      kHostDialog);
  // The services are adopted before the null checks, so they are released even when no dialog was
  // made.
  services = TRef<TFormServices>::Adopt(made);
  auto* frame = static_cast<TSlmNewProjectFrame*>(dialog);
  if (frame == nullptr || !services) return nullptr;
  frame->Build(name, nameOnly);
  // The width first, so that the list lays out at it before the height is measured.
  const int32_t width = frame->Scale(396);
  // The height of 1 is only a placeholder; the next call sets the measured one.
  frame->SetSize(width, 1);
  SetDialogClientSize(frame, services.Get(), width, frame->PreferredHeight());
  return frame;
}

bool ShowNewProjectDialog(TFormServices* owner, bool nameOnly, int32_t& width, int32_t& height, std::u16string& name) {
  TRef<TFormServices> services;
  TSlmNewProjectFrame* dialog = NewProjectDialog(name, nameOnly, services);
  if (dialog == nullptr) return false;
  // The host form holds the dialog until the services go: no reference is taken on it, which
  // would make the form's closing free it twice.
  TRect area;
  SafeGetBounds(owner, area);
  services->CenterOn(area);
  services->EnsureOnScreen(false);
  // Returning here leaves name, width and height untouched on a cancel.
  if (!services->ShowModal(owner)) return false;
  // The values must be read before services leaves scope, since the dialog lives no longer than
  // its host form.
  name = dialog->GetName();
  if (!nameOnly) {
    width = dialog->GetScreenWidth();
    height = dialog->GetScreenHeight();
  }
  return true;
}

void MonthAbbrev(int32_t month, std::u16string& text) {
  static const char16_t* const kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                            u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  if (month >= 1 && month <= 12) text = kMonths[month - 1];
}

// A month outside 1 to 12 adds no text, so month 13 with day 5 of 2024 gives "5-2024" in the short
// form.
std::u16string DateTextOf(int32_t year, int32_t month, int32_t day, bool longForm) {
  std::u16string text;
  MonthAbbrev(month, text);
  if (longForm) return text + u" " + IntToStrW(day) + u", " + IntToStrW(year);
  return text + IntToStrW(day) + u"-" + IntToStrW(year);
}

namespace {
// localtime_r fills the caller's structure instead of the static buffer that localtime shares.
std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}
}  // namespace

std::u16string DateText(bool longForm) {
  // tm counts years from 1900 and months from 0: 124 and 2 stand for March 2024.
  const std::tm now = LocalNow();
  return DateTextOf(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, longForm);
}

// The hour is not padded: 9, 5, 7 gives "9-05-07".
std::u16string TimeTextOf(int32_t hour, int32_t minute, int32_t second) {
  return IntToStrW(hour) + u"-" + Padded2(minute) + u"-" + Padded2(second);
}

std::u16string TimeText() {
  const std::tm now = LocalNow();
  return TimeTextOf(now.tm_hour, now.tm_min, now.tm_sec);
}

// Minutes do not roll over into hours: 3725250 ms gives 62 minutes, 5 seconds and 250
// milliseconds. A negative time gives parts that are negative or zero, as integer division
// truncates toward zero.
void SplitMs(int64_t ms, int32_t& minutes, int32_t& seconds, int32_t& milliseconds) {
  minutes = static_cast<int32_t>(ms / 60000);
  seconds = static_cast<int32_t>(ms / 1000 % 60);
  milliseconds = static_cast<int32_t>(ms % 1000);
}

std::u16string MinSecText(int32_t minutes, int32_t seconds) { return Padded2(minutes) + u":" + Padded2(seconds); }

}  // namespace slm
