/*
 * Builds the background choices of an options list and a cell for editing a time. The radios are
 * lines of the owner's list, while the rows they switch belong to a nested page anchored to the
 * solid radio's line. Attach comes first, since it makes the cells, columns and handlers that the
 * page's other methods and BindBackgroundOptionPaths rely on. A radio's change then reaches
 * HandleEvent, UpdateControls shows the matching rows, and FollowWidth fits the columns and the
 * page's height. Binding names each cell with an option path for one of three kinds of owner.
 */
#include "editor/styles/effects/SlmColorOptions.h"

#include <charconv>
#include <string>

#include "document/options/SlmLanguage.h"
#include "document/preview/SlmProjectUtils.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/controls/edits/kvFrameSpinEditHelper.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/geometry/kvAffineUtils.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/layout/kvFrameControlAnchors.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

namespace {

constexpr const char* kColorOptionsUnit = "Slm\\Main\\SlmColorOptions";
const char16_t kProjectOptions[] = u"ProjectOptions";
const char16_t kAskSlideEffect[] = u"FormAskSlideEffect";

// A null cell, or one whose control is not a radio button, counts as unchecked, so UpdateControls
// can pass the optional from-slide radio without testing it.
bool RadioChecked(TOptionsProp* radio) {
  auto* button = radio != nullptr ? dynamic_cast<TFrameRadioButton*>(radio->Control()) : nullptr;
  return button != nullptr && button->Checked;
}

// Replaces the whole column list. FollowWidth later writes columns by index, so a format must keep
// at least as many columns as it is given in Attach.
void SetBgColumns(TOptionsLineFormat* format, std::initializer_list<int32_t> columns) {
  format->Columns.assign(columns.begin(), columns.end());
}

// A null line is skipped, because the from-slide line exists only where that choice is allowed.
void SetLineShown(TOptionsLine* line, bool shown, bool enabled) {
  if (line == nullptr) return;
  line->SetVisible(shown);
  line->SetEnabled(enabled);
}

// The browse button's picture: the program's folder drawing at the size of a small glyph.
TImage* BrowseGlyph(TFrameControl* control) {
  // Null when the drawing does not load; the button then simply has no picture.
  TImage* folder = LoadImageFile(u"RES:FOLDERWHOLE.png");
  if (folder == nullptr) return nullptr;
  const int32_t side = control->Scale(16);
  return ResizeImage(folder, side, side, true);
}

// A decimal 64-bit number and nothing else.
bool ParseInt64(const std::u16string& text, int64_t& value) {
  std::string ascii;
  for (char16_t c : text) {
    // Rejected before the narrowing cast, which would otherwise turn some wide characters into
    // digits: U+0131 would become 0x31, the digit 1.
    if (c > 0x7F) return false;
    ascii += static_cast<char>(c);
  }
  if (ascii.empty()) return false;
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  auto [end, error] = std::from_chars(first, last, value);
  // Both tests are needed: the error catches text without a leading number and values beyond 64
  // bits, the end position catches trailing text. For "12ms" the answer is false although value
  // already holds 12, so callers must not use value after a false.
  return error == std::errc() && end == last;
}

}  // namespace

// --- the background page -------------------------------------------------------------------------

TBgFrameOptionsList::TBgFrameOptionsList(TFrameControl* host, bool fitToHost) : TFrameOptionsList(host, fitToHost) {
  // FollowWidth gives the page the height of its rows, so it needs no scrolling of its own.
  NoScroll = true;
}

// The line is added to OwnerList, not to this page, so OwnerList and RadioFormat must be set
// before the call. When the page is not a direct child of the owner's content, the line goes in by
// the owner's plain AddLine.
TOptionsProp* TBgFrameOptionsList::AddRadio(const std::u16string& section, const std::u16string& key,
                                            const char16_t* defaultText, const std::u16string& controlName) {
  // Beneath the page, which overlaps the radios' lines.
  TDrawFrame* place = Parent() != nullptr && Parent() == OwnerList->Content && Frame() != nullptr
                          ? Parent()->Frame()->InsertFrameBefore(Frame())
                          : nullptr;
  TOptionsLine* line = place != nullptr ? OwnerList->AddLineInFrame(place, RadioFormat) : OwnerList->AddLine(RadioFormat);
  TOptionsProp* radio = line->AddProp(AllocRadioButtonProp, GetLangText(section, key, defaultText), {});
  radio->SetControlName(controlName);
  // The page listens itself because the radio lives in the owner's list; HandleEvent recognises it
  // by comparing the sender with the cell's control.
  if (TFrameControl* button = radio->Control()) button->Events()->AddHandler(kCtlChange, this);
  return radio;
}

void TBgFrameOptionsList::Attach(TFrameOptionsList* owner, bool allowFromSlide, bool allowDefault) {
  if (owner == nullptr) AssertFailed("Assertion failure", kColorOptionsUnit, 103);
  OwnerList = owner;
  AllowFromSlide = allowFromSlide;
  AllowDefault = allowDefault;

  // The values for the gradient, choice, image and size formats are only starting ones:
  // FollowWidth, called at the end of Attach, overwrites all but the first column. What lasts is
  // the leading 0 and the number of columns.
  if (RadioFormat == 0) {
    SetBgColumns(GetLineFormat(kBgGradientFormat), {0, Scale(100), Scale(190)});
    SetBgColumns(GetLineFormat(kBgChoiceFormat), {0, Scale(340)});
    SetBgColumns(GetLineFormat(kBgImageFormat), {0, Scale(170), Scale(340)});
    SetBgColumns(GetLineFormat(kBgImageSizeFormat), {0, Scale(270), Scale(340)});
  } else {
    SetBgColumns(GetLineFormat(kBgGradientFormat), {0, 0, 0});
    SetBgColumns(GetLineFormat(kBgChoiceFormat), {0, 0});
    SetBgColumns(GetLineFormat(kBgImageFormat), {0, 0, 0});
    SetBgColumns(GetLineFormat(kBgImageSizeFormat), {0, 0, 0});
  }
  // FollowWidth does not touch this format, so the solid colour cell keeps its fixed width.
  SetBgColumns(GetLineFormat(kBgSolidFormat), {0, Scale(100)});

  // The radios form a group of their own among the owner's cells.
  owner->NewSection();
  if (allowDefault) DefaultRadio = AddRadio(kProjectOptions, u"Screen_BgDef", u"Default", u"rad_bgmode_default");
  SolidRadio = AddRadio(kProjectOptions, u"Screen_Check5", u"Solid color", u"rad_bgmode_solid");
  GradientRadio = AddRadio(kProjectOptions, u"Screen_Check8", u"Gradient", u"rad_bgmode_gradient");
  ImageRadio = AddRadio(kProjectOptions, u"Screen_Check6", u"Image", u"rad_bgmode_image");
  if (allowFromSlide)
    FromSlideRadio = AddRadio(kAskSlideEffect, u"BgFromSlide", u"From slide", u"rad_bgmode_fromslide");
  // Closes the radios' group, so that cells the owner receives later do not join it.
  owner->NewSection();

  SolidLine = AddLine(kBgSolidFormat);
  SolidColor = SolidLine->AddProp(AllocOptionsColorProp, u"Color_INT", {});
  GradientLine = AddLine(kBgGradientFormat);
  GradientColor1 = GradientLine->AddProp(AllocOptionsColorProp, u"Color_INT", {});
  GradientColor2 = GradientLine->AddProp(AllocOptionsColorProp, u"Color_INT", {});
  GradientStyleLine = AddLine(kBgChoiceFormat);
  GradientStyle = GradientStyleLine->AddProp(AllocComboProp,
                                             GetLangText(kProjectOptions, u"Screen_Label4", u"Vertical") + u"|" +
                                                 GetLangText(kProjectOptions, u"Screen_Label5", u"Horizontal"),
                                             {});
  ImageLine = AddLine(kBgImageFormat);
  ImageFile = ImageLine->AddProp(AllocEditProp, {}, {});
  ImageFile->SetControlName(u"edit_bg_image");
  TOptionsProp* browse = ImageLine->AddProp(AllocButtonProp, {}, {});
  // HandleEvent finds the button by this name, so the two places must change together.
  if (TFrameControl* button = browse->SetControlName(u"btn_bg_image_browse")) {
    if (browse->Caption != nullptr)
      if (TImage* glyph = BrowseGlyph(this)) browse->Caption->AddImage(glyph, true);
    button->Events()->AddHandler(kCtlClick, this);
  }
  ImageSizeLine = AddLine(kBgImageSizeFormat);
  ImageSizeLine->AddProp(AllocLinkCaptionProp, GetLangText(kProjectOptions, u"Screen_Check15", u"Image size:"), {});
  ImageSize = ImageSizeLine->AddProp(AllocFloatEditProp, u"min: 10; max: 1000; dec: 1", {});
  ImageSize->SetControlName(u"spin_bg_imagesize");
  // The range and the decimals are given twice, in the cell's text and to the spin helper; keep
  // both in step.
  if (auto* edit = dynamic_cast<TFrameEdit*>(ImageSize->Control())) {
    TSpinEditHelper* spin = GetSpinEditHelper(edit);
    spin->SetRange(10, 1000);
    spin->SetMode(1);
    spin->Decimals = 1;
  }
  ImageSizeLine->AddProp(AllocLinkCaptionProp, u"%", {});
  if (allowFromSlide) {
    FromSlideLine = AddLine(kBgChoiceFormat);
    FromSlideKind = FromSlideLine->AddProp(AllocComboProp,
                                           GetLangText(kAskSlideEffect, u"Fade", u"Fade") + u"|" +
                                               GetLangText(kAskSlideEffect, u"Next_Slide", u"Next slide") + u"|" +
                                               GetLangText(kAskSlideEffect, u"Prev_Slide", u"Previous slide"),
                                           {});
    // The values pair with the items in order: Fade is 3, Next slide 2, Previous slide 1. The path
    // bound for the transition editor ends in 3, the value of Fade.
    FromSlideKind->SetValueList(u"3,2,1");
  }
  // Only the solid row stays visible until UpdateControls runs for the radio that is really
  // checked.
  for (TOptionsLine* line : {GradientLine, GradientStyleLine, ImageLine, ImageSizeLine, FromSlideLine})
    if (line != nullptr) line->SetVisible(false);

  // Anchored to the solid radio because it is made in every case, while the default radio may be
  // absent. The bottom side is left out, as FollowWidth sets the height.
  TFrameAnchor* anchor = AnchorControl(SolidRadio->Line, this, kAnchorLeft | kAnchorTop | kAnchorRight);
  anchor->SetMargins(Scale(Margins.Left), Scale(Margins.Top), Scale(Margins.Right), Scale(Margins.Bottom));
  TagList()->Add(anchor);
  if (Content != nullptr) Content->Events()->AddHandler(kCtlAfterResize, this);
  FollowWidth();
}

// Shows the rows of the checked radio and hides the others; with the default radio checked no row
// is left. When the owner has a check box "chk_pers_fon", its state decides whether radios and
// rows are enabled, but a disabled row still shows. HandleEvent calls this for radios only, so a
// change of that check box needs a call from elsewhere.
void TBgFrameOptionsList::UpdateControls() {
  bool enabled = true;
  if (OwnerList != nullptr)
    if (auto* check = dynamic_cast<TFrameCheckBox*>(OwnerList->FindControl(u"chk_pers_fon"))) enabled = check->IsChecked();
  // These fail when the method is called before Attach; the from-slide radio is demanded only
  // where Attach was told to make it.
  if (SolidRadio == nullptr) AssertFailed("Assertion failure", kColorOptionsUnit, 330);
  if (GradientRadio == nullptr) AssertFailed("Assertion failure", kColorOptionsUnit, 335);
  if (ImageRadio == nullptr) AssertFailed("Assertion failure", kColorOptionsUnit, 340);
  if (AllowFromSlide && FromSlideRadio == nullptr) AssertFailed("Assertion failure", kColorOptionsUnit, 366);
  for (TOptionsProp* radio : {SolidRadio, GradientRadio, ImageRadio, FromSlideRadio})
    if (radio != nullptr) radio->SetEnabled(enabled);
  SetLineShown(SolidLine, RadioChecked(SolidRadio), enabled);
  SetLineShown(GradientLine, RadioChecked(GradientRadio), enabled);
  SetLineShown(GradientStyleLine, RadioChecked(GradientRadio), enabled);
  SetLineShown(ImageLine, RadioChecked(ImageRadio), enabled);
  SetLineShown(ImageSizeLine, RadioChecked(ImageRadio), enabled);
  SetLineShown(FromSlideLine, RadioChecked(FromSlideRadio), enabled);
  // Showing or hiding rows changes the height they need, so the page must be laid out again.
  FollowWidth();
}

// Starts from the file named in the edit, and in its folder when there is a name. A cancelled
// dialog leaves the cell as it was.
void TBgFrameOptionsList::Browse() {
  auto* edit = dynamic_cast<TFrameEdit*>(FindControl(u"edit_bg_image"));
  if (edit == nullptr) AssertFailed("Assertion failure", kColorOptionsUnit, 384);
  TFormServices* services = OwnerList != nullptr ? OwnerList->Services() : Services();
  TRef<TFrameFormOpenDialog> dialog = CreateOpenFileDialog(services, services != nullptr ? services->RootControl() : nullptr);
  if (!dialog) return;
  dialog->Filter = GetDialogFilter(kFilterPictures);
  dialog->FileName = edit->GetText();
  if (!dialog->FileName.empty()) dialog->InitialDir = ExtractFilePathW(dialog->FileName, false);
  if (dialog->Execute()) ImageFile->SetValueText(dialog->FileName);
}

// Fits the columns to the client width, then the page's height to its rows. Needs the column
// counts set in Attach. At scale 1 and a width of 400 the gradient columns are 0, 200, 400, the
// image columns 0, 365, 400 and the size columns 0, 310, 380, which leaves 35 for the browse
// button and 20 for the percent sign.
void TBgFrameOptionsList::FollowWidth() {
  // SetSize below can lead back here through AfterResize or the content's resize event; the flag
  // ends that recursion.
  if (mLayingOut) return;
  mLayingOut = true;
  TPoint client;
  GetClientSize(client);
  const int32_t w = std::max(client.X, 0);
  std::vector<int32_t>& gradient = GetLineFormat(kBgGradientFormat)->Columns;
  gradient[2] = w;
  gradient[1] = (gradient[0] + gradient[2]) / 2;
  GetLineFormat(kBgChoiceFormat)->Columns[1] = w;
  std::vector<int32_t>& image = GetLineFormat(kBgImageFormat)->Columns;
  image[1] = w - Scale(35);
  image[2] = w;
  std::vector<int32_t>& size = GetLineFormat(kBgImageSizeFormat)->Columns;
  size[1] = w - Scale(90);
  size[2] = w - Scale(20);
  const int32_t height = UpdateLayout(0);
  if (height != mHeight) SetSize(mWidth, height);
  mLayingOut = false;
}

void TBgFrameOptionsList::AfterResize() {
  TFrameOptionsList::AfterResize();
  // A resize may come before Attach, when the formats do not yet have the columns FollowWidth
  // writes to.
  if (OwnerList != nullptr) FollowWidth();
}

void TBgFrameOptionsList::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange && sender != nullptr) {
    for (TOptionsProp* radio : {DefaultRadio, SolidRadio, GradientRadio, ImageRadio, FromSlideRadio})
      if (radio != nullptr && sender == radio->Control()) {
        UpdateControls();
        break;
      }
  } else if (code == kCtlClick && sender != nullptr && sender == FindControl(u"btn_bg_image_browse")) {
    Browse();
  } else if (code == kCtlAfterResize && sender == Content && OwnerList != nullptr) {
    FollowWidth();
  }
  // The base class gets every event, including those handled above.
  TFrameOptionsList::HandleEvent(sender, code, param);
}

// Call after Attach: cells that do not exist yet are skipped and stay unbound. Within one owner
// the radios share a key and differ in the number after the equals sign: solid 1, image 2,
// gradient 3 and, in the transition editor, from slide 4.
void BindBackgroundOptionPaths(TBgFrameOptionsList* page, TBgOptionsOwner owner) {
  if (page == nullptr) return;
  struct TBinding {
    TOptionsProp* Cell;
    const char16_t* Slide;
    const char16_t* Project;
    const char16_t* Editor;
  };
  // An empty path marks a choice the owner does not have; a cell that exists all the same gets an
  // empty name.
  const TBinding bindings[] = {
      {page->DefaultRadio, u"::bstyle=0:1", u"", u""},
      {page->SolidRadio, u"::bstyle=1", u"::opt_bstyle=1:1", u"::bstyle=1"},
      {page->GradientRadio, u"::bstyle=3", u"::opt_bstyle=3", u"::bstyle=3"},
      {page->ImageRadio, u"::bstyle=2", u"::opt_bstyle=2", u"::bstyle=2"},
      {page->FromSlideRadio, u"", u"", u"::bstyle=4:1"},
      {page->SolidColor, u"::bcolor:0", u"::opt_bcolor:0", u"::bcolor:0"},
      {page->GradientColor1, u"::bcolor1:16711680", u"::opt_bcolor1:16711680", u"::bcolor1:16711680"},
      {page->GradientColor2, u"::bcolor2:0", u"::opt_bcolor2:0", u"::bcolor2:0"},
      {page->GradientStyle, u"::bcolorStyle:0", u"::opt_bcolorStyle:0", u"::bcolorStyle:1"},
      {page->ImageFile, u"::bfn:", u"::opt_bfn:", u"::bfn:"},
      {page->ImageSize, u"::bsize:100", u"::opt_bsize:100", u"::bsize:100"},
      {page->FromSlideKind, u"", u"", u"::CustomEffBg:3"},
  };
  for (const TBinding& b : bindings) {
    if (b.Cell == nullptr) continue;
    const char16_t* path = owner == TBgOptionsOwner::SlideOptions     ? b.Slide
                           : owner == TBgOptionsOwner::ProjectOptions ? b.Project
                                                                      : b.Editor;
    b.Cell->Name = WideToUTF8(path);
  }
  // The transition editor numbers the styles from 1, so Vertical is 1 and Horizontal 2, in line
  // with the 1 at the end of its path above.
  if (owner == TBgOptionsOwner::TransitionEditor && page->GradientStyle != nullptr) page->GradientStyle->SetValueList(u"1,2");
}

// --- the time cell -------------------------------------------------------------------------------

TTimeEditOptionsProp::TTimeEditOptionsProp(TDrawFrame* frame) : TOptionsProp(frame) {
  TimeEdit = CreateFrameTimeEdit(CreateChildFrame(), {});
  TimeEdit->ShowFields = kTimeSeconds | kTimeMilliseconds;
  TimeEdit->TrimZeros = true;
  TimeEdit->SetValue(0);
  SetControls(TimeEdit, nullptr);
}

// Exchanges the time as decimal text in milliseconds. The current value is read before any write,
// so a writing caller receives the old one; an edit showing nothing reads as an empty text.
void TTimeEditOptionsProp::AccessValue(const std::u16string& newText, bool write, std::u16string& current) {
  current = TimeEdit->GetText().empty() ? std::u16string() : Int64ToStrW(TimeEdit->GetValue());
  if (!write) return;
  if (newText.empty()) {
    // The edit refuses an empty text typed or set; this one shows the slides' mixed times.
    TimeEdit->ShowEmpty();
    return;
  }
  int64_t ms = 0;
  // Text that is not a number is ignored, and an equal value is not set again: with 1500 shown,
  // "1500" does nothing and "2000" is set. An empty edit is set regardless, since its stored value
  // may equal the new one while nothing is shown.
  if (ParseInt64(newText, ms) && (TimeEdit->GetText().empty() || ms != TimeEdit->GetValue())) TimeEdit->SetValue(ms);
}

TOptionsProp* AllocTimeEditProp(TDrawFrame* frame) { return New<TTimeEditOptionsProp>(frame); }

}  // namespace slm
