/*
 * Runs the colour dialog and ties a button to it. A click on the button makes its helper open a
 * modal form, whose panel holds one current colour: a change in one part is taken into that
 * colour, passed to the other parts and then reported to the live callback. A counter raised
 * during such an update keeps the parts' change events from starting another. A further helper
 * places Ok and Cancel and closes the form with their result.
 */
#include "editor/controls/colours/kvFrameColorHelper.h"

#include <algorithm>

#include "document/options/SlmDialogHosts.h"
#include "editor/controls/colours/kvColorCache.h"
#include "editor/controls/colours/kvColorSamplePanel.h"
#include "editor/controls/colours/kvColorUtils.h"
#include "editor/controls/colours/kvFrameColorPage.h"
#include "editor/controls/colours/kvFrameColorPanel.h"
#include "editor/controls/colours/kvFrameColorPanel_Edits.h"
#include "editor/controls/colours/kvFrameColorSamplePanel.h"
#include "foundation/core/kxExceptions.h"
#include "editor/controls/colours/kvFramePipette.h"
#include "foundation/locale/kvLocal.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/kvDrawFrames.h"
#include "toolkit/tabs/kvFrameTabControl.h"

namespace slm {

namespace {

constexpr int32_t kEscapeKey = 27;
// Push buttons at least their minimum width and as wide as their caption.
constexpr uint8_t kModalButtonWidth = kSizeAtLeastMin | kSizeFitCaption;

TArgbColor Opaque(TArgbColor colour) { return colour | 0xFF000000u; }

// Uses just the top byte of alpha, so a whole colour may be passed for it, and just the channels
// of rgb.
TArgbColor WithAlpha(TArgbColor alpha, const TRgbColor& rgb) {
  return (alpha & 0xFF000000u) | (RGB24ToColor32(0, rgb) & 0x00FFFFFFu);
}

}  // namespace

// --- modal buttons -------------------------------------------------------------------------------

TModalFormHelper::TModalFormHelper(TFrameControl* host, uint8_t buttons) : Host(host) {
  auto makeButton = [this](const char* name) {
    TFrameButton* button = AllocFrameButton(Host->CreateChildFrame(), nullptr);
    button->Name = name;
    button->SetWidthFlags(kModalButtonWidth);
    button->Events()->AddHandler(kCtlClick, this);
    return button;
  };
  // A button not asked for stays null, and the other methods test for that.
  if (buttons & kModalOkButton) {
    OkButton = makeButton("btnok");
    OkButton->SetDefault(true);
  }
  if (buttons & kModalCancelButton) {
    CancelButton = makeButton("btncancel");
    CancelButton->SetCancel(true);
  }
  Host->Events()->AddHandler(kCtlAfterResize, this);
  mRoot = Host->TopControl();
  if (mRoot) mRoot->Events()->AddHandler(kCtlUnhandledKey, this);
  // Captions come before the layout because the buttons' widths depend on them.
  Localise();
  Layout();
}

void TModalFormHelper::Dispose() {
  // The handler's own clean-up ends its subscriptions.
  OkButton = CancelButton = nullptr;
  Host = mRoot = nullptr;
  TEventHandler::Dispose();
}

void TModalFormHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlAfterResize && sender == Host) {
    Layout();
  } else if (code == kCtlClick && sender != nullptr && sender == OkButton) {
    Result(kModalResultOk);
  } else if (code == kCtlClick && sender != nullptr && sender == CancelButton) {
    Result(kModalResultCancel);
  } else if (code == kCtlUnhandledKey && param != nullptr) {
    auto* key = static_cast<TKeyboardData*>(param);
    if (key->Kind == kKeyRecordDown && key->Key == kEscapeKey && !key->Handled) {
      key->Handled = true;
      // The root's button handler clicks a cancel button itself, which gives the result once.
      if (CancelButton == nullptr || !CancelButton->IsCancel()) Result(kModalResultCancel);
    }
  }
  TEventHandler::HandleEvent(sender, code, param);
}

// Clicks and Escape both end here. TColorModalHelper's own version calls this one first, so
// OnResult hears of the result before the form is closed.
void TModalFormHelper::Result(int32_t result) {
  if (OnResult) OnResult(this, result);
}

void TModalFormHelper::Localise() {
  auto text = [this](const char16_t* key, const char16_t* def) {
    // The built-in text stands unless OnTranslate replaces it.
    std::u16string result = def;
    if (OnTranslate) OnTranslate(key, def, result);
    return result;
  };
  if (OkButton) OkButton->Caption()->SetCaption(text(u"BtnOK_nohotkey", u"Ok"));
  if (CancelButton) CancelButton->Caption()->SetCaption(text(u"BtnCancel_nohotkey", u"Cancel"));
}

void TModalFormHelper::Layout() {
  if (!Host) return;
  const int32_t m = Host->Scale(10);
  const int32_t height = Host->Height();
  // The running edge from which the next button is placed, Cancel first. Right-aligned in a width
  // of 300 at 100 %, a Cancel of 80 gets 210 to 290 and an Ok of 60 gets 140 to 200; left-aligned
  // they get 10 to 90 and 100 to 160.
  int32_t x = RightAligned ? Host->Width() : 0;
  for (TFrameButton* button : {CancelButton, OkButton}) {
    if (!button) continue;
    const int32_t w = button->Width(), h = button->Height();
    const int32_t left = RightAligned ? x - m - w : x + m;
    const int32_t top = (height - h) / 2;
    button->SetBounds(TRect{left, top, left + w, top + h});
    x = RightAligned ? left : left + w;
  }
}

int32_t TModalFormHelper::GetButtonsHeight() {
  const int32_t tallest = std::max(OkButton ? OkButton->Height() : 0, CancelButton ? CancelButton->Height() : 0);
  return tallest + 2 * (Host ? Host->Scale(10) : 10);
}

TColorModalHelper::TColorModalHelper(TFrameControl* host, TFormServices* services, TFrameColorDlgPanel* panel)
    : TModalFormHelper(host, kModalOkButton | kModalCancelButton), Services(services), Panel(panel) {}

void TColorModalHelper::Result(int32_t result) {
  TModalFormHelper::Result(result);
  const bool ok = result == kModalResultOk;
  // Only an accepted colour joins the recent ones, alpha included. It is read from the panel
  // before the form is told to close.
  if (ok && Panel) GetColorCache()->AddColor(Panel->Color());
  if (Services) Services->CloseForm(ok);
}

// --- dialog panel --------------------------------------------------------------------------------

namespace {

// The preset grid, row by row.
constexpr TArgbColor kPresets[TFrameColorSamplePanel::kCells] = {
    0xFF8080, 0xFFFF80, 0x80FF80, 0x00FF80, 0x80FFFF, 0x0080FF, 0xFF80C0, 0xFF80FF,  //
    0xFF0000, 0xFFFF00, 0x80FF00, 0x00FF40, 0x00FFFF, 0x0080C0, 0x8080C0, 0xFF00FF,  //
    0x804040, 0xFF8040, 0x00FF00, 0x008080, 0x004080, 0x8080FF, 0x800040, 0xFF0080,  //
    0x800000, 0xFF8000, 0x008000, 0x008040, 0x0000FF, 0x0000A0, 0x800080, 0x8000FF,  //
    0x400000, 0x804000, 0x004000, 0x004040, 0x000080, 0x000040, 0x400040, 0x400080,  //
    0x000000, 0x808000, 0x808040, 0x808080, 0x408080, 0xC0C0C0, 0x400040, 0xFFFFFF,
};

struct TSheetText {
  const char* Name;
  const char16_t* Key;  // the name, in the language section
  const char16_t* Caption;
};
// The order matters: entry i describes Sheets[i], and ActiveSheet returns the same index for
// comparison with the sheet constants.
constexpr TSheetText kSheets[3] = {{"colorid_rgb", u"colorid_rgb", u"RGB"},
                                   {"colorid_hsl", u"colorid_hsl", u"HSL"},
                                   {"colorid_preset", u"colorid_preset", u"Presets"}};

// The display needs colour management and the program does it.
bool ColorManagementUseful() {
  TColorProfile* display = DisplayColorProfile();
  return ColorTransformFactory != nullptr && display != nullptr && display != SRGBProfile;
}

}  // namespace

bool& TFrameColorDlgPanel::OfferColorManagement() {
  // Static, so a setting holds for later dialogs of the same run.
  static bool offer = true;
  return offer;
}

bool& TFrameColorDlgPanel::ColorManagedChoice() {
  static bool checked = true;
  return checked;
}

TFrameColorDlgPanel::TFrameColorDlgPanel(TDrawFrame* frame) : TFramePanel(frame, nullptr) {
  // The parts are made first, then filled, and their change handlers are added last, so that
  // setting them up does not run the update code on a half-built panel.
  Tabs = CreateFrameTabControl(CreateChildFrame(), nullptr);
  SLM_ASSERT(Tabs, "TFrameColorDlgPanel: no tab control (install the themed controls)");
  for (int32_t i = 0; i < 3; ++i) {
    Sheets[i] = Tabs->AddPage();
    Sheets[i]->Name = kSheets[i].Name;
    Sheets[i]->Events()->AddHandler(kCtlAfterResize, this);
  }
  Tabs->SetActivePage(Sheets[kHueSheet]);
  HuePage = New<TFrameColorPage>(Sheets[kHueSheet]->CreateChildFrame(), kComponentHue, kColorModelHSV);
  HuePage->Name = "style1";
  ValuePage = New<TFrameColorPage>(Sheets[kValueSheet]->CreateChildFrame(), kComponentValue, kColorModelHSV);
  ValuePage->Name = "style2";
  Presets = New<TFrameColorSamplePanel>(Sheets[kPresetSheet]->CreateChildFrame());
  Presets->Name = "style3";
  for (int32_t i = 0; i < TFrameColorSamplePanel::kCells; ++i)
    Presets->SetCell(i % TFrameColorSamplePanel::kColumns, i / TFrameColorSamplePanel::kColumns, kPresets[i]);

  // Where the check box would have no effect it is not made. ManageCheck then stays null, which
  // the layout, the sizes and Dispose allow for.
  if (OfferColorManagement() && ColorManagementUseful()) {
    ManageCheck = _AllocFrameCheckBox(CreateChildFrame(), nullptr);
    std::u16string text;
    GetLocalText(u"FormProgramSettings", u"ColorManEnable", u"Enable Color Management", text);
    ManageCheck->CaptionControl()->SetCaption(text);
  }

  Pipette = New<TFramePipette>(CreateChildFrame());
  for (TFrameColorPage* page : {HuePage, ValuePage}) {
    Pipette->AddHideControl(page->Caret());
    Pipette->AddHideControl(page->Bar());
  }
  RecentList = New<TFrameColorList>(CreateChildFrame());
  RecentList->SetMaxCount(kRecentCount);
  FillRecentList();
  Comparison = New<TColorSamplePanel>(CreateChildFrame(), nullptr, mColor);
  Comparison->Name = "colorsample";
  Edits = New<TFrameColorPanel_Edits>(CreateChildFrame());
  // Multiplied before dividing to keep precision: a scaled 10 gives 7 and a scaled 15 gives 10.
  Edits->SetMargin(ScaleDown(10) * 7 / 10);
  Edits->ShowAlpha(true);
  ShowInEdits(mColor);

  if (ManageCheck) {
    // The remembered choice is set and applied by hand before the handler is added, so the parts
    // start in the right mode without a change event.
    ManageCheck->SetChecked(ColorManagedChoice());
    ApplyColorManaged(ManageCheck->IsChecked());
    ManageCheck->Events()->AddHandler(kCtlChange, this);
  }
  for (TFrameControl* part : std::initializer_list<TFrameControl*>{HuePage, ValuePage, Presets, Pipette, RecentList,
                                                                   Comparison, Edits, Tabs})
    part->Events()->AddHandler(kCtlChange, this);
  // Records the starting sheet, so the first tab change knows which sheet was left.
  mSheet = ActiveSheet();
  Localise();
}

void TFrameColorDlgPanel::Dispose() {
  // Saves the choice for the next dialog while the check box is still there to be read.
  if (ManageCheck) ColorManagedChoice() = ManageCheck->IsChecked();
  ManageCheck = nullptr;
  TFramePanel::Dispose();
}

int32_t TFrameColorDlgPanel::ActiveSheet() {
  TFramePage* page = Tabs ? Tabs->ActivePage() : nullptr;
  for (int32_t i = 0; i < 3; ++i)
    if (page != nullptr && page == Sheets[i]) return i;
  // No known sheet is active. Callers compare with the sheet constants, so -1 takes none of their
  // sheet-specific paths.
  return -1;
}

void TFrameColorDlgPanel::Localise() {
  for (int32_t i = 0; i < 3; ++i) {
    std::u16string text;
    GetLocalText(u"ColorForm", kSheets[i].Key, kSheets[i].Caption, text);
    if (TFrameCaption* caption = Sheets[i]->TabCaption()) caption->SetCaption(text);
  }
  Comparison->Localise();
  Layout();
}

void TFrameColorDlgPanel::ApplyColorManaged(bool managed) {
  Pipette->ColorManaged = managed;
  RecentList->SetColorManaged(managed);
  Comparison->Registry->ColorManaged = managed;
  // The flag is a plain field of the registry, so the swatches have to be refreshed explicitly
  // after it changes.
  Comparison->Registry->RefreshAll();
  HuePage->SetColorManaged(managed);
  ValuePage->SetColorManaged(managed);
  Presets->SetColorManaged(managed);
}

// The recent colours are first filled before the edits exist.
bool TFrameColorDlgPanel::AlphaShown() const { return Edits != nullptr && Edits->AlphaShown(); }

void TFrameColorDlgPanel::FillRecentList() {
  RecentList->Clear();
  TColorCache* cache = GetColorCache();
  const int32_t count = std::min(cache->Count(), kRecentCount);
  // Oldest first, so that the most recent ends at the front.
  for (int32_t i = count - 1; i >= 0; --i) {
    const TArgbColor colour = cache->Color(i);
    // Without an alpha field a translucent colour is left out: 0x80FF0000 has alpha 128 and is
    // skipped, 0xFFFF0000 is listed.
    if ((colour >> 24) < 255 && !AlphaShown()) continue;
    RecentList->AddColor(colour);
  }
}

void TFrameColorDlgPanel::SetUseAlpha(bool flag) {
  mUseAlpha = flag;
  // Must come before the refill, because FillRecentList asks the edits whether alpha is shown.
  Edits->ShowAlpha(flag);
  FillRecentList();
}

void TFrameColorDlgPanel::SetColor(TArgbColor colour) {
  // TakeWhole sets the new swatch, the pages and the edits but never the old swatch, so that one
  // is set here.
  Comparison->SetOldColor(colour);
  TakeWhole(colour, nullptr);
}

void TFrameColorDlgPanel::ShowInEdits(TArgbColor colour) {
  // The edits take the alpha of their own field.
  Edits->SetAlpha(static_cast<int32_t>(colour >> 24));
  Edits->SetColor(colour);
}

// Passes hue and saturation on as picked, since they cannot be recovered from the RGB value of a
// grey, for which RGB2HSV gives hue -1 and saturation 0. Note that SetHSV of the edits takes value
// first and hue last.
void TFrameColorDlgPanel::ShowHSVInEdits(double hue, double saturation, double value, TArgbColor alpha) {
  Edits->SetAlpha(static_cast<int32_t>(alpha >> 24));
  Edits->SetHSV(value, saturation, hue);
}

void TFrameColorDlgPanel::Changed() {
  if (OnLiveChange) OnLiveChange(this);
}

void TFrameColorDlgPanel::TakeFromPage(TFrameColorPage* page) {
  double hue, saturation, value;
  page->PickedHSV(hue, saturation, value);
  TRgbColor rgb;
  // The result can be ignored: for a negative hue rgb still receives the grey of that value.
  HSV2RGB(hue, saturation, value, rgb);
  // While this counter is above 0 HandleEvent ignores change events, so setting the other parts
  // cannot lead back into an update. Each increment needs its decrement before Changed is called.
  ++mUpdating;
  mColor = WithAlpha(Alpha(), rgb);
  Comparison->SetNewColor(mColor);
  ShowHSVInEdits(hue, saturation, value, mColor);
  --mUpdating;
  // Called last, so the callback finds the colour, the swatch and the edits in agreement and the
  // guard lifted.
  Changed();
}

void TFrameColorDlgPanel::TakeFromPresets() {
  TArgbColor cell = 0;
  if (!Presets->SelectedColor(cell)) return;
  ++mUpdating;
  // The presets carry no alpha, so the current one is kept: alpha 0x80 with cell 0xFF8040 gives
  // 0x80FF8040.
  mColor = Alpha() | (cell & 0x00FFFFFFu);
  Comparison->SetNewColor(mColor);
  ShowInEdits(mColor);
  --mUpdating;
  Changed();
}

void TFrameColorDlgPanel::TakeFromEdits() {
  // A shown field decides the alpha: 128 becomes 0x80000000. A hidden field is not consulted and
  // the present alpha stays.
  const TArgbColor alpha = Edits->AlphaShown() ? TArgbColor(Edits->GetAlpha() & 0xFF) << 24 : Alpha();
  ++mUpdating;
  const int32_t sheet = ActiveSheet();
  // On the two HSV sheets the edits are read as HSV and passed to the pages unconverted, so the
  // hue survives a grey or black. Elsewhere the RGB values are read and the pages derive their own
  // state from the colour.
  if (sheet == kHueSheet || sheet == kValueSheet) {
    double hue, saturation, value;
    Edits->GetHSV(hue, saturation, value);
    TRgbColor rgb;
    HSV2RGB(hue, saturation, value, rgb);
    mColor = WithAlpha(alpha, rgb);
    HuePage->SetHSV(hue, saturation, value);
    ValuePage->SetHSV(hue, saturation, value);
  } else {
    TRgbColor rgb;
    Edits->GetRGB(rgb);
    mColor = WithAlpha(alpha, rgb);
    HuePage->SetColor(mColor);
    ValuePage->SetColor(mColor);
  }
  Comparison->SetNewColor(mColor);
  --mUpdating;
  Changed();
}

void TFrameColorDlgPanel::TakeWhole(TArgbColor colour, TFrameControl* source) {
  ++mUpdating;
  mColor = colour;
  // The comparison already put the old colour into its new swatch before it reported the click, so
  // it is not set again.
  if (source != Comparison) Comparison->SetNewColor(colour);
  HuePage->SetColor(colour);
  ValuePage->SetColor(colour);
  ShowInEdits(colour);
  --mUpdating;
  Changed();
}

// Takes over the colour of the sheet being left. The preset sheet and -1 do nothing, so the
// current colour stays as it is.
void TFrameColorDlgPanel::LeaveSheet(int32_t sheet) {
  if (sheet == kHueSheet) {
    ++mUpdating;
    mColor = Alpha() | (HuePage->PickedColor() & 0x00FFFFFFu);
    Comparison->SetNewColor(mColor);
    ShowInEdits(mColor);
    --mUpdating;
    Changed();
  } else if (sheet == kValueSheet) {
    TakeFromPage(ValuePage);
  }
}

void TFrameColorDlgPanel::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlAfterResize) {
    for (TFramePage* sheet : Sheets)
      if (sender == sheet) FitSheetContent(sheet);
  } else if (code == kCtlChange && mUpdating == 0) {
    if (sender == HuePage || sender == ValuePage) {
      TakeFromPage(static_cast<TFrameColorPage*>(sender));
    } else if (sender == Presets) {
      TakeFromPresets();
    } else if (sender == Edits) {
      TakeFromEdits();
    } else if (sender == RecentList) {
      // A recent colour brings its own alpha, whereas the pipette's pick below supplies channels
      // only and keeps the current alpha.
      TakeWhole(RecentList->SelectedColor(), RecentList);
    } else if (sender == Pipette) {
      TakeWhole(Alpha() | (Pipette->Picked & 0x00FFFFFFu), Pipette);
    } else if (sender == Comparison) {
      TakeWhole(Comparison->OldColor(), Comparison);
    } else if (sender == Tabs) {
      // The sheet left gives its colour, as it would have before the switch.
      const int32_t now = ActiveSheet();
      if (now != mSheet) {
        const int32_t left = mSheet;
        // Stored before LeaveSheet, which calls out through Changed: a further tab event from
        // there then compares with the new sheet and does not leave the old one twice.
        mSheet = now;
        LeaveSheet(left);
      }
    } else if (ManageCheck && sender == ManageCheck) {
      ApplyColorManaged(ManageCheck->IsChecked());
    }
  }
  TFramePanel::HandleEvent(sender, code, param);
}

void TFrameColorDlgPanel::FitSheetContent(TFramePage* sheet) {
  for (TFrameControl* c = sheet->FirstChild(); c; c = c->NextSibling())
    c->SetBounds(TRect{0, 0, sheet->Width(), sheet->Height()});
}

int32_t TFrameColorDlgPanel::GetPreferredWidth() {
  const int32_t m = ScaleDown(10), e = ScaleDown(25);
  // At 100 % this is 256 + 25 + 80 + 208 = 569.
  return ScaleDown(256) + e + 8 * m + ScaleDown(208);
}

int32_t TFrameColorDlgPanel::GetPreferredHeight(int32_t width) {
  (void)width;
  const int32_t m = ScaleDown(10), e = ScaleDown(25);
  const int32_t cb = ManageCheck ? m + ManageCheck->Height() : 0;
  // At 100 % this is 256 + 60 + 50 = 366; a check box 20 high adds its height and a margin, giving
  // 396.
  return ScaleDown(256) + 6 * m + 2 * e + cb;
}

void TFrameColorDlgPanel::ConstrainSize(int32_t& width, int32_t& height) {
  // The width may grow beyond the preferred one, while the height is fixed to the preferred one.
  width = std::max(width, GetPreferredWidth());
  height = GetPreferredHeight(width);
}

void TFrameColorDlgPanel::AfterResize() {
  Layout();
  TFramePanel::AfterResize();
}

void TFrameColorDlgPanel::Layout() {
  // The edits are the last part the constructor makes, so once they exist all other parts placed
  // below exist too.
  if (!Tabs || !Edits) return;
  const int32_t m = ScaleDown(10), b = ScaleDown(2), e = ScaleDown(25);
  const int32_t cb = ManageCheck ? m + ManageCheck->Height() : 0;
  // The tabs get what the right column and the bottom row leave. At 569 x 366 and 100 %, without a
  // check box, they span 10 to 337 across and 10 to 317 down, the bottom row starts at 327, and
  // the right column runs from 347 to 559. The max calls keep a very small panel from giving
  // negative sizes.
  const int32_t tabsRight = m + std::max(0, mWidth - ScaleDown(208) - 3 * m - 2 * b);
  const int32_t tabsBottom = m + std::max(0, mHeight - cb - 3 * m - e - 2 * b);
  Tabs->SetBounds(TRect{m, m, tabsRight, tabsBottom});
  for (TFramePage* sheet : Sheets) FitSheetContent(sheet);
  if (ManageCheck) {
    const int32_t h = ManageCheck->Height();
    ManageCheck->SetBounds(TRect{m, tabsBottom + m, tabsRight, tabsBottom + m + h});
  }
  const int32_t row = tabsBottom + cb + m;
  Pipette->SetBounds(TRect{m, row, m + e, row + e});
  RecentList->SetBounds(TRect{m + e + m, row, std::max(m + e + m, tabsRight), row + e});
  const int32_t right = tabsRight + m, rightEnd = std::max(right, mWidth - m);
  const int32_t comparisonBottom = m + Comparison->GetPreferredHeight(rightEnd - right);
  Comparison->SetBounds(TRect{right, m, rightEnd, comparisonBottom});
  // The edits fill the right column from the comparison down to the lower edge of the tabs.
  Edits->SetBounds(TRect{right, comparisonBottom, rightEnd, std::max(comparisonBottom, tabsBottom)});
}

// --- running the dialog --------------------------------------------------------------------------

bool RunColorDialog(TFormServices* caller, TArgbColor& colour, bool useAlpha,
                    const std::function<void(TFrameColorDlgPanel* panel)>& liveChange) {
  if (caller == nullptr) return false;
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* { return New<TFrameColorDlgPanel>(root->CreateChildFrame()); },
      kHostDialog);
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* panel = static_cast<TFrameColorDlgPanel*>(object);
  if (panel == nullptr || !services) return false;
  // The panel lives until the host form goes, which releasing the services does.
  TRef<TFrameColorDlgPanel> keep = TRef<TFrameColorDlgPanel>::Share(panel);

  const int32_t w = panel->GetPreferredWidth();
  const int32_t h = panel->GetPreferredHeight(w);
  SetDialogClientSize(panel, services.Get(), w, h);
  TRect area;
  SafeGetBounds(caller, area);
  services->CenterOn(area);
  services->EnsureOnScreen(false);

  panel->SetColor(colour);
  panel->SetUseAlpha(useAlpha);
  // Set after SetColor, whose call of Changed would otherwise report the starting colour as a live
  // change.
  panel->OnLiveChange = liveChange;
  panel->Localise();

  TFramePanel* row = CreateFramePanel(panel->CreateChildFrame(), nullptr);
  row->SetColor(0);
  row->MouseMode = 0;
  // The button row lies over the panel's lowest strip, which it shares with the pipette and the
  // recent colours: at 100 % and height 366 it starts at 314 and they start at 327.
  const int32_t rowHeight = static_cast<int32_t>(52 * panel->GetStyles()->ScaleX);
  row->SetBounds(TRect{0, h - rowHeight, w, h});
  auto buttons = TRef<TColorModalHelper>::Adopt(New<TColorModalHelper>(row, services.Get(), panel));

  std::u16string caption;
  GetLocalText(u"ColorForm", u"caption", u"Color Dialog", caption);
  services->SetCaption(caption);
  const bool ok = services->ShowModal(caller);
  // On cancel the caller's colour is left untouched, whatever the live callback was told
  // meanwhile.
  if (ok) colour = panel->Color();
  // Result tests both pointers, so a result arriving after this neither closes the form nor adds a
  // recent colour.
  buttons->Services = nullptr;
  buttons->Panel = nullptr;
  panel->OnLiveChange = nullptr;
  return ok;
}

// --- colour buttons ------------------------------------------------------------------------------

TColorDlgHelper::TColorDlgHelper(TFrameButton* button) : TFrameControl(button->CreateChildFrame()), Button(button) {
  Button->Events()->AddHandler(kCtlClick, this);
  // The swatch is sized from the button, so it has to follow the button's resizing.
  Button->Events()->AddHandler(kCtlAfterResize, this);
  LayoutSwatch();
}

void TColorDlgHelper::Dispose() {
  Button = nullptr;
  ReleaseImageRef(mSwatch);
  TFrameControl::Dispose();
}

void TColorDlgHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender != nullptr && sender == Button) {
    if (code == kCtlClick) RunDialog();
    else if (code == kCtlAfterResize) LayoutSwatch();
  }
  TFrameControl::HandleEvent(sender, code, param);
}

TArgbColor TColorDlgHelper::GetColor() const {
  // An empty helper answers with DefaultColor exactly as set, without forcing it opaque.
  if (mEmpty) return DefaultColor;
  return UseAlpha ? mColor : Opaque(mColor);
}

void TColorDlgHelper::SetColor(TArgbColor colour) {
  // Alpha is forced here and again in GetColor, so a colour stored with alpha also reads as opaque
  // once UseAlpha is off.
  mColor = UseAlpha ? colour : Opaque(colour);
  mEmpty = false;
  RebuildSwatch();
  if (Button) Button->Invalidate();
}

void TColorDlgHelper::SetEmpty(bool empty) {
  mEmpty = empty;
  if (empty) RebuildSwatch();
}

void TColorDlgHelper::LayoutSwatch() {
  if (!Button) return;
  // The whole inset, half of it on each side: at 100 % a button of 80 x 30 gets a swatch of 70 x
  // 20 at 5, 5.
  const int32_t inset = Scale(10);
  const int32_t w = std::max(0, Button->Width() - inset), h = std::max(0, Button->Height() - inset);
  const int32_t x = (Button->Width() - w) / 2, y = (Button->Height() - h) / 2;
  SetBounds(TRect{x, y, x + w, y + h});
}

void TColorDlgHelper::AfterResize() {
  TFrameControl::AfterResize();
  // The bitmap is made at the control's exact pixel size, so a new size needs a new one.
  RebuildSwatch();
}

void TColorDlgHelper::RebuildSwatch() {
  ReleaseImageRef(mSwatch);
  if (mWidth <= 0 || mHeight <= 0) {
    Invalidate();
    return;
  }
  TArgbColor colour = mColor;
  TColorProfile* display = DisplayColorProfile();
  // Converts the channels for the display and keeps the alpha byte. This touches the local copy
  // only, so GetColor still returns the unconverted colour.
  if (display != nullptr && display != SRGBProfile)
    colour = (colour & 0xFF000000u) | (RGB24ToColor32(0, ColorToProfile(nullptr, colour)) & 0x00FFFFFFu);
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(mWidth, mHeight, FormatA8R8G8B8));
  constexpr int32_t kSquare = 6;
  for (int32_t y = 0; y < mHeight; ++y) {
    uint32_t* row = bitmap->Row32(y);
    for (int32_t x = 0; x < mWidth; ++x) {
      TArgbColor pixel;
      if (mEmpty) {
        pixel = 0;
      } else if (UseAlpha && (colour >> 24) < 255) {
        // A chequerboard under translucent colours: squares whose column and row numbers add up to
        // an odd number are grey. Pixel 7, 0 gives 1 + 0, grey; pixel 7, 7 gives 1 + 1, white.
        pixel = ((x / kSquare + y / kSquare) & 1) ? 0xFFCCCCCCu : 0xFFFFFFFFu;
        BlendColor32Over(&pixel, colour);
      } else {
        pixel = Opaque(colour);
      }
      row[x] = pixel;
    }
  }
  // The outline: black at a quarter's opacity over whatever the edge holds.
  constexpr TArgbColor kOutline = 0x40000000u;
  for (int32_t x = 0; x < mWidth; ++x) {
    BlendColor32Over(&bitmap->Row32(0)[x], kOutline);
    // The test keeps a swatch one pixel high from having its single row darkened twice.
    if (mHeight > 1) BlendColor32Over(&bitmap->Row32(mHeight - 1)[x], kOutline);
  }
  // Starts at 1 and stops before the last row because the corners were blended with the top and
  // bottom edges.
  for (int32_t y = 1; y + 1 < mHeight; ++y) {
    BlendColor32Over(&bitmap->Row32(y)[0], kOutline);
    if (mWidth > 1) BlendColor32Over(&bitmap->Row32(y)[mWidth - 1], kOutline);
  }
  SLM_ASSERT(ImageFromBitmap, "kvImage.ImageFromBitmap Not Assigned (link SysImage)");
  mSwatch = ImageFromBitmap(bitmap.Detach(), true, std::u16string());
  Invalidate();
}

void TColorDlgHelper::Paint(TDrawSurface* surface) {
  if (mSwatch) surface->DrawBitmap(mSwatch, TRect{0, 0, mWidth, mHeight}, 0, 0);
}

void TColorDlgHelper::FireChanged() {
  // The helper's own listeners hear of the change first, then the button reports it as well.
  Notify(kCtlChange, nullptr);
  if (Button) Button->Change(this);
}

void TColorDlgHelper::RunDialog() {
  // A click while this helper's dialog is up must not open a second one.
  if (!Button || DialogState == kColorDialogRunning) return;
  TFormServices* services = OnGetServices ? OnGetServices() : nullptr;
  if (services == nullptr) services = GetControlFormServices(Button);
  if (services == nullptr) return;
  // The button may go while the dialog runs.
  TRef<TColorDlgHelper> keep = TRef<TColorDlgHelper>::Share(this);
  const bool wasEmpty = mEmpty;
  // For an empty helper this is DefaultColor, which is also where the dialog then starts.
  const TArgbColor was = GetColor();
  TArgbColor colour = was;
  DialogState = kColorDialogRunning;
  std::function<void(TFrameColorDlgPanel*)> live;
  if (LivePreview) {
    live = [this, services](TFrameColorDlgPanel* panel) {
      // Makes the previewed colour the helper's own while DialogState is still running, which lets
      // listeners tell a preview from the final colour.
      SetColor(panel->Color());
      services->PaintPending();
      FireChanged();
    };
  }
  if (RunColorDialog(services, colour, UseAlpha, live)) {
    // The state is set before FireChanged so that listeners can read how the dialog ended; it
    // returns to idle afterwards.
    DialogState = kColorDialogAccepted;
    SetColor(colour);
    FireChanged();
  } else if (LivePreview) {
    SetColor(was);
    // Must follow SetColor, which clears the empty state. Without a live preview nothing was
    // changed, so a cancelled dialog needs no restoring and sends no event.
    SetEmpty(wasEmpty);
    DialogState = kColorDialogCancelled;
    FireChanged();
  }
  DialogState = kColorDialogIdle;
}

TColorDlgHelper* GetColorDlgHelper(TFrameButton* button) {
  if (button == nullptr) return nullptr;
  for (TFrameControl* c = button->FirstChild(); c; c = c->NextSibling())
    if (auto* helper = dynamic_cast<TColorDlgHelper*>(c)) return helper;
  // The new helper makes itself a child of the button, so the search above finds it on the next
  // call and the button keeps a single helper.
  return New<TColorDlgHelper>(button);
}

}  // namespace slm
