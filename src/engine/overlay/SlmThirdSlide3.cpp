/*
 * Draws what lies over a running show: dialogs, a logo and the pictures of the navigation bar.
 * CreateThirdSlide reads the options, adds the logo and connects a panel, whose pictures come back
 * through SetBarImage and SetSecondBarImage into Records. MouseEvent offers input to the dialogs
 * and then to the panel; Update advances the fades of one dialog and of the bar. Whatever alters
 * the picture sets ContentChanged, and Draw clears it. Dialogs are opened and closed by starting a
 * fade, so a closing dialog stays in the list until Update removes it.
 */
#include "engine/overlay/SlmThirdSlide3.h"

#include <algorithm>
#include <cmath>

#include "engine/overlay/MouseMoveDetection.h"
#include "engine/overlay/SlmAnchorPlacement.h"
#include "engine/overlay/SlmNavigationPanel3.h"
#include "engine/show/SlmRootItem.h"
#include "engine/timing/kvSlmSource2.h"
#include "foundation/core/kxRounding.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvCaseFolding.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "imaging/pixels/kvImage.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/objects/kvSlmObjects4.h"

namespace slm {
namespace {

// Progress 0..100 of a fade from start to end at now (100 once past the end).
double FadeProgress(uint32_t now, uint32_t start, uint32_t end) {
  // Subtracting unsigned and reading the result as signed survives the wrap of the tick counter:
  // from 100 ticks before the wrap to 100 after it the length is 200, and at tick 0 the progress
  // is 50.
  const int64_t length = static_cast<int32_t>(end - start);
  const int64_t done = static_cast<int32_t>(now - start);
  // A fade of no length counts as finished, so the division below never sees zero.
  if (length <= 0 || done >= length) return 100;
  return std::clamp(double(done) / double(length) * 100, 0.0, 100.0);
}

// The axes hold the scale per image pixel: an image 200 wide in a rectangle 100 wide gets an X
// axis of 0.5. Without an image both axes are zero.
void PlaceRecord(TOverlayImageRecord& record, const TRect& rect) {
  const double w = record.Image != nullptr ? record.Image->Width() : 0;
  const double h = record.Image != nullptr ? record.Image->Height() : 0;
  record.Position = TVec3{float(rect.Left), float(rect.Top), 0};
  record.Origin = TFloatPoint{0, 0};
  record.AxisX = TVec3{w > 0 ? float((rect.Right - rect.Left) / w) : 0, 0, 0};
  record.AxisY = TVec3{0, h > 0 ? float((rect.Bottom - rect.Top) / h) : 0, 0};
}

}  // namespace

// Translates the document's numbering into the directions of DirectionAnchor: 0 gives 7, the left
// edge, and 5 gives 0, the top left corner. Values outside the table give 8, which DirectionAnchor
// treats as the centre.
int32_t LogoPositionAnchor(int32_t position) {
  static const int32_t kAnchors[] = {7, 1, 3, 5, 8, 0, 2, 4, 6};
  return position >= 0 && position <= 8 ? kAnchors[position] : 8;
}

// The order of the names is the numbering of DirectionAnchor, so the two must change together. An
// unknown name means the centre.
int32_t AnchorByName(const std::u16string& name) {
  static const char16_t* const kNames[] = {u"Left-Top", u"Top",  u"Right-Top", u"Right", u"Right-Bottom",
                                           u"Bottom",   u"Left-Bottom", u"Left",  u"Center"};
  for (int32_t i = 0; i < 9; ++i)
    if (SameTextW(name, kNames[i])) return i;
  return 8;
}

TThirdSlide::TThirdSlide() : Detector(New<TMouseMoveDetector>()) { ContentChanged = 1; }

// Records, Panel and Logo hold separate references to images they share, so each releases its own.
void TThirdSlide::Dispose() {
  for (TOverlayDialog& d : Dialogs) FreeAndNil(d.Dialog);
  Dialogs.clear();
  for (TOverlayImageRecord& r : Records) FreeAndNil(r.Image);
  Records.clear();
  FreeAndNil(Panel);
  FreeAndNil(Logo);
  FreeAndNil(LogoLookup);
  FreeAndNil(LogoGrade);
  FreeAndNil(Detector);
  TDrawItem::Dispose();
}

void TThirdSlide::SetClock(std::function<uint32_t()> clock) {
  // The detector gets the same clock, so that idle time and fades are measured alike.
  mClock = clock;
  Detector->Clock = std::move(clock);
}

uint32_t TThirdSlide::Now() const { return mClock ? mClock() : GetTickMs(); }

// --- dialogs --------------------------------------------------------------------------------------

void TThirdSlide::ShowDialog(TSlmDialog* dialog) {
  if (dialog == nullptr) return;
  // The dialog belongs to this method from here on; the early returns below release it.
  TRef<TSlmDialog> held = TRef<TSlmDialog>::Adopt(dialog);
  if (FadingOut) return;
  int32_t index = -1;
  // Showing a dialog under a name that is already open works as a switch: the open one is closed
  // and the new one dropped.
  if (FindDialog(dialog->Name, index) != nullptr) {
    CloseDialog(index);
    return;
  }
  // Drawn starts as false, and Update holds the fade back until the dialog has been drawn once, so
  // slow first drawing does not eat up the fade.
  Dialogs.push_back(TOverlayDialog{held.Detach(), false});
  ContentChanged = 1;
  FadedIndex = static_cast<int32_t>(Dialogs.size()) - 1;
  FadingOut = false;
  RestartFade = true;
}

void TThirdSlide::CloseDialog(int32_t index) {
  // One fade-out runs at a time; requests during it are ignored. An index out of range means the
  // last dialog.
  if (FadingOut || Dialogs.empty()) return;
  if (index < 0 || index >= static_cast<int32_t>(Dialogs.size())) index = static_cast<int32_t>(Dialogs.size()) - 1;
  FadedIndex = index;
  // This only starts the fade. Update calls RemoveDialog once the opacity has fallen below 1.
  FadingOut = true;
  RestartFade = true;
}

void TThirdSlide::RemoveDialog(int32_t index) {
  if (index == -1) index = static_cast<int32_t>(Dialogs.size()) - 1;
  SLM_ASSERT(index >= 0 && index < static_cast<int32_t>(Dialogs.size()), "Assertion failure");
  TSlmDialog* dialog = Dialogs[static_cast<size_t>(index)].Dialog;
  Dialogs.erase(Dialogs.begin() + index);
  dialog->Free();
  ContentChanged = 1;
  FadingOut = false;
  // FadedIndex must follow its dialog as the list closes up: if it is 2 and dialog 0 goes, it
  // becomes 1. If the faded dialog itself goes, no fade is left.
  if (FadedIndex == index) FadedIndex = -1;
  else if (FadedIndex > index) --FadedIndex;
}

TSlmDialog* TThirdSlide::FindDialog(const std::u16string& name, int32_t& index) {
  for (size_t i = 0; i < Dialogs.size(); ++i)
    if (Dialogs[i].Dialog->Name == name) {
      index = static_cast<int32_t>(i);
      return Dialogs[i].Dialog;
    }
  index = -1;
  return nullptr;
}

TSlmDialog* TThirdSlide::GetTopDialog() { return Dialogs.empty() ? nullptr : Dialogs.back().Dialog; }

void TThirdSlide::CloseModalDialogs() {
  // Only the topmost pausing dialog fades out; those below it are removed at once. Going from the
  // end down keeps the indexes still to visit valid.
  int32_t lastModal = -1;
  for (int32_t i = static_cast<int32_t>(Dialogs.size()) - 1; i >= 0; --i)
    if (Dialogs[static_cast<size_t>(i)].Dialog->PausesShow) {
      if (lastModal < 0) lastModal = i;
      else RemoveDialog(i);
    }
  // The removals may have moved the remaining dialog, so it is searched again: with pausing
  // dialogs at 0 and 2, removing 0 leaves the other at 1.
  for (size_t i = 0; i < Dialogs.size(); ++i)
    if (Dialogs[i].Dialog->PausesShow) {
      CloseDialog(static_cast<int32_t>(i));
      break;
    }
}

bool TThirdSlide::HasModalDialog() {
  return std::any_of(Dialogs.begin(), Dialogs.end(), [](const TOverlayDialog& d) { return d.Dialog->PausesShow; });
}

// --- pointer ------------------------------------------------------------------------------------

bool TThirdSlide::MouseEvent(uint32_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind,
                             TSlmActionInfo& action, TSlmObject*& hit) {
  SLM_ASSERT(kind <= 3, "Assertion failure");
  action = TSlmActionInfo{};
  hit = nullptr;
  // The last dialog lies on top and is asked first; the search ends at the first one that reports
  // a hit.
  for (int32_t i = static_cast<int32_t>(Dialogs.size()) - 1; i >= 0 && hit == nullptr; --i) {
    TSlmDialog* dialog = Dialogs[static_cast<size_t>(i)].Dialog;
    TSlmActionInfo dialogAction;
    hit = dialog->HandleMouse(shift, float(x), float(y), button, kind, dialogAction, true);
    if (dialog->IsChanged()) ContentChanged = 1;
    if (hit != nullptr) action = dialogAction;
  }
  // The detector is told of the position even when a dialog took the event, so the bar's idle time
  // starts anew with movement anywhere.
  Detector->Move(x, y);
  // Kinds 0, 1 and 2 go to the panel as move, down and up; kind 3 reaches the dialogs only.
  if (Panel != nullptr && kind != 3) {
    TSlmActionInfo panelAction;
    if (kind == 0) panelAction = Panel->MouseMove(shift, x, y);
    else if (kind == 1) panelAction = Panel->MouseDown(button, shift, x, y);
    else panelAction = Panel->MouseUp(button, shift, x, y);
    // The panel wins over a dialog below the same point. Merely being over the bar is an action
    // too, so this also clears the dialog's hit.
    if (panelAction.Kind != kActionNone) {
      action = panelAction;
      hit = nullptr;
    }
  }
  return hit != nullptr || (Panel != nullptr && Panel->Hover) || action.Kind != kActionNone;
}

int32_t TThirdSlide::GetPointerArea() {
  // Without a panel there is no bar to show or hide, so the pointer counts as idle.
  if (Panel == nullptr) return kPointerIdle;
  if (Panel->Hover) return kPointerOverBar;
  return Detector->IsIdle() ? kPointerIdle : kPointerMoving;
}

// --- updates ------------------------------------------------------------------------------------

void TThirdSlide::Update(double showTime) {
  const uint32_t now = Now();
  if (FadedIndex >= 0 && FadedIndex < static_cast<int32_t>(Dialogs.size()) &&
      Dialogs[static_cast<size_t>(FadedIndex)].Drawn) {
    TSlmDialog* dialog = Dialogs[static_cast<size_t>(FadedIndex)].Dialog;
    // Time holds the dialog's opacity from 0 to 100. Removal waits for the update after the one
    // that brought it below 1.
    if (FadingOut && dialog->Time < 1) {
      RemoveDialog(FadedIndex);
    } else {
      if (RestartFade) {
        DialogFadeStart = now;
        // Both directions take 200 ms: after 50 ms the progress is 25, giving an opacity of 25
        // when opening and 75 when closing.
        DialogFadeEnd = now + 200;
        RestartFade = false;
      }
      const double c = FadeProgress(now, DialogFadeStart, DialogFadeEnd);
      const double value = FadingOut ? 100 - c : c;
      // Ignoring tiny differences spares a redraw on updates in which the fade has not moved.
      if (std::fabs(value - dialog->Time) > 0.001) {
        dialog->Time = static_cast<float>(value);
        DialogOpacity = dialog->Time;
        ContentChanged = 1;
      }
    }
  }
  if (Panel == nullptr) return;
  // The bar's state is kept current even when it does not hide itself, so this comes before the
  // AutoHide test.
  Panel->UpdateState(showTime);
  if (!AutoHide) return;
  // The progress is taken before Hidden can change, because the reversal below needs how far the
  // old fade had come.
  const double d = FadeProgress(now, BarFadeStart, BarFadeEnd);
  // Resetting before IsIdle is asked keeps the bar visible while the pointer rests on it.
  if (Panel->Hover) Detector->Reset(false);
  const bool idle = Detector->IsIdle();
  if (idle != Hidden) {
    const int32_t time = Hidden ? FadeInTime : FadeOutTime;
    Hidden = idle;
    // A fade reversed half-way continues from the opacity it has reached.
    BarFadeEnd = now + static_cast<uint32_t>(RoundHalfEven(d * time / 100));
    // Example: a fade-in at 30 turns into a fade-out of 1000 ms. The end is 300 ms ahead and the
    // start 700 ms back, so the progress is 70 and the opacity 100 - 70 = 30, as before.
    BarFadeStart = BarFadeEnd - static_cast<uint32_t>(time);
    return;
  }
  const float opacity = static_cast<float>(Hidden ? 100 - d : d);
  if (std::fabs(opacity - BarOpacity) <= 0.001) return;
  BarOpacity = opacity;
  // Both bar pictures share one opacity. An index of -1 means that picture has not been handed
  // over yet.
  for (int32_t index : {BarIndex, SecondBarIndex})
    if (index >= 0 && index < static_cast<int32_t>(Records.size()))
      Records[static_cast<size_t>(index)].Params.Opacity = opacity;
  ContentChanged = 1;
}

// --- pictures -----------------------------------------------------------------------------------

int32_t TThirdSlide::StoreBarRecord(TImage* image, const TImageDrawParams& params, int32_t index, const TRect& rect) {
  // The record holds its own reference beside the panel's. A null image is allowed and leaves an
  // empty record, which Draw passes over.
  if (image != nullptr) image->AddRef();
  if (index < 0 || index >= static_cast<int32_t>(Records.size())) {
    TOverlayImageRecord record;
    record.Image = image;
    record.Params = params;
    // A bar that starts hidden must not flash at full opacity before its first fade.
    if (AutoHide) record.Params.Opacity = BarOpacity;
    PlaceRecord(record, rect);
    Records.push_back(record);
    index = static_cast<int32_t>(Records.size()) - 1;
  } else {
    TOverlayImageRecord& record = Records[static_cast<size_t>(index)];
    // The panel sends default parameters with each redraw, so the opacity reached by the fade is
    // carried over; otherwise a redraw in mid-fade would make the bar jump.
    const float opacity = record.Params.Opacity;
    FreeAndNil(record.Image);
    record.Image = image;
    record.Params = params;
    record.Params.Opacity = opacity;
    PlaceRecord(record, rect);
  }
  ContentChanged = 1;
  return index;
}

int32_t TThirdSlide::SetBarImage(TImage* image, const TImageDrawParams& params, int32_t index, const TRect& rect) {
  // Records are appended or replaced in place and not erased before Dispose, so the indexes kept
  // here and in the panel stay valid.
  BarIndex = StoreBarRecord(image, params, index, rect);
  BarRect = rect;
  return BarIndex;
}

int32_t TThirdSlide::SetSecondBarImage(TImage* image, const TImageDrawParams& params, int32_t index,
                                       const TRect& rect) {
  SecondBarIndex = StoreBarRecord(image, params, index, rect);
  return SecondBarIndex;
}

void TThirdSlide::AddLogo(const std::u16string& fileName, const TImageDrawParams& params,
                          TColorProfile* displayProfile, float size, const TFloatPoint& alignment,
                          const TFloatPoint& position) {
  // A logo that is not there is left out; the rest of the overlay does not need it.
  {
    TRef<TStream> probe = TRef<TStream>::Adopt(Accessor->OpenStream(fileName));
    if (!probe) return;
  }
  TRef<TImage> image = TRef<TImage>::Adopt(Accessor->LoadImage(fileName));
  if (!image || image->Width() <= 0 || image->Height() <= 0) return;
  TColorProfile* profile = image->Store() != nullptr ? image->Store()->ColorProfile() : nullptr;
  // Without a transform no table is made and the logo is drawn in its own colours.
  if (TRef<TColorTransform> transform = TRef<TColorTransform>::Adopt(CreateColorTransform(profile, displayProfile))) {
    TRef<TSysBitmap> lookup = TRef<TSysBitmap>::Adopt(CreateSysBitmap(32, 1024, FormatR8G8B8));
    if (lookup) {
      // A table of unchanged colours sent through the transform becomes the conversion itself,
      // which Draw applies to the logo while its stored pixels stay as they are.
      FillIdentityLookup(lookup.Get());
      transform->Transform(lookup.Get());
      FreeAndNil(LogoLookup);
      LogoLookup = lookup.Detach();
    }
  }
  const double areaHeight = ShowArea.Bottom - ShowArea.Top;
  const double targetHeight = areaHeight * size / 100;
  const double targetWidth = targetHeight * image->Width() / image->Height();
  int32_t w = image->Width(), h = image->Height();
  // Halves while the result is still at least as large as the target: 4000 x 2000 for a target of
  // 600 x 300 goes to 2000 x 1000, then 1000 x 500, and stops. Odd sizes round up, and an empty
  // target skips the loop.
  while (targetWidth > 0 && targetHeight > 0 && w >= 2 * targetWidth && h >= 2 * targetHeight && (w > 1 || h > 1)) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  if (w != image->Width() || h != image->Height()) {
    const bool alpha = image->PixelFormat() != nullptr && image->PixelFormat()->HasAlpha();
    TPixelFormat* format = alpha ? FormatA8R8G8B8 : FormatR8G8B8;
    auto* level = dynamic_cast<TSysBitmap*>(image->Store()->GetMipLevel(0, format, TSysBitmap::Class()));
    // If the level or the reduced image cannot be made, the full-size image stays in use.
    if (level != nullptr) {
      TRef<TSysBitmap> reduced = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(w, h, format));
      if (alpha) StretchBilinear32(level, reduced.Get());
      else StretchBilinear24(level, reduced.Get());
      if (TImage* small = ImageFromBitmap(reduced.Detach(), true, u"Logo: " + fileName))
        image = TRef<TImage>::Adopt(small);
    }
  }
  const int32_t destHeight = RoundHalfEven(areaHeight * size / 100);
  // Built from the rounded height: a 1000 x 500 logo at height 108 is 216 wide, or 270 with an
  // AspectCorrection of 1.25.
  const int32_t destWidth = RoundHalfEven(double(image->Width()) * destHeight / image->Height() * AspectCorrection);
  TRect rect;
  // PlaceBox takes the height before the width; swapping them would compile unnoticed.
  PlaceBox(position, alignment, ShowArea, destHeight, destWidth, rect);
  FreeAndNil(Logo);
  // Logo takes a second reference, while the record below receives the one held by image.
  Logo = image.Get();
  Logo->AddRef();
  TOverlayImageRecord record;
  record.Image = image.Detach();
  record.Params = params;
  PlaceRecord(record, rect);
  Records.push_back(record);
  LogoIndex = static_cast<int32_t>(Records.size()) - 1;
}

// --- drawing ------------------------------------------------------------------------------------

void TThirdSlide::DrawHider(TDeviceDrawer* drawer) {
  if (Root != nullptr) Root->DrawHiderArea(drawer);
}

void TThirdSlide::Draw(TDeviceDrawer* drawer) {
  for (TOverlayDialog& d : Dialogs) {
    drawer->DrawItem(d.Dialog);
    // Tells Update that the fade of this dialog may begin.
    d.Drawn = true;
  }
  bool hiderDrawn = false;
  for (size_t i = 0; i < Records.size(); ++i) {
    TOverlayImageRecord& record = Records[i];
    if (record.Image == nullptr) continue;
    const bool bar = static_cast<int32_t>(i) == BarIndex || static_cast<int32_t>(i) == SecondBarIndex;
    // Captures leave the bar out, but the logo and the dialogs stay in.
    if (bar && Capturing) continue;
    // The hider is drawn once, just before the first bar picture, so that the bar is drawn after
    // it.
    if (bar && !hiderDrawn) {
      DrawHider(drawer);
      hiderDrawn = true;
    }
    // Works on a copy, so the grade settings for the logo do not stay in the record.
    TImageDrawParams params = record.Params;
    if (static_cast<int32_t>(i) == LogoIndex && LogoLookup != nullptr) {
      // The wrapper is made at the first draw that needs it and kept until Dispose.
      if (LogoGrade == nullptr) LogoGrade = New<TColorGradeWrapper>(nullptr);
      LogoGrade->PrepareGrade(drawer, 1, LogoLookup);
      params.GradeMode = 1;
      params.GradeMix = 0;
      params.GradeTable1 = LogoGrade->Texture;
      params.GradeTable2 = LogoGrade->Texture;
    }
    drawer->DrawImage(record.Image, record.Position, record.Origin, record.AxisX, record.AxisY, params);
  }
  // Without a bar picture drawn (no panel, no bar yet, a capture) the hider comes last.
  if (!hiderDrawn) DrawHider(drawer);
  // Cleared at the end, so a change made from here on asks for a new drawing.
  ContentChanged = 0;
  StateChanged = 0;
}

// --- creation -------------------------------------------------------------------------------------

TThirdSlide* CreateThirdSlide(const TShowOverlayParams& p) {
  SLM_ASSERT(p.Accessor != nullptr, "Assertion failure");
  TRef<TThirdSlide> overlay = MakeRef<TThirdSlide>();
  if (p.Clock) overlay->SetClock(p.Clock);
  overlay->OnIsPlaying = p.IsPlaying;
  overlay->OnSeek = p.SeekTo;
  overlay->OnSetVolume = p.SetVolume;
  overlay->Accessor = p.Accessor;
  overlay->ShowArea = p.ShowArea;
  overlay->WindowSize = p.WindowSize;
  overlay->Root = p.Root;
  // The correction compares the horizontal and vertical stretch: a 1600 x 1200 show in a 1920 x
  // 1080 area gives 1.2 / 0.9, about 1.33. An empty area or show size is left out, as it would
  // divide by zero.
  const double areaWidth = p.ShowArea.Right - p.ShowArea.Left, areaHeight = p.ShowArea.Bottom - p.ShowArea.Top;
  if (areaWidth > 0 && areaHeight > 0 && p.ShowSize.X > 0 && p.ShowSize.Y > 0)
    overlay->AspectCorrection = static_cast<float>((areaWidth / p.ShowSize.X) / (areaHeight / p.ShowSize.Y));
  TIniFile* doc = p.Document;
  // Without a document the overlay has neither logo nor bar but can still show dialogs.
  if (doc == nullptr) return overlay.Detach();
  const std::u16string main = u"main";

  const std::u16string logo = doc->ReadString(main, u"opt_logo_fn", u"");
  if (!logo.empty() && doc->ReadBool(main, u"opt_logo", false)) {
    TFloatPoint position, alignment;
    DirectionAnchor(LogoPositionAnchor(doc->ReadInteger(main, u"opt_logo_pos", 0)),
                    static_cast<float>(doc->ReadFloat(main, u"opt_logo_offset", 0)), position, alignment);
    TImageDrawParams params;
    params.Opacity = static_cast<float>(doc->ReadFloat(main, u"opt_logo_opacity", 100));
    overlay->AddLogo(logo, params, p.Profile, static_cast<float>(doc->ReadFloat(main, u"opt_logo_size", 10)),
                     alignment, position);
  }

  // The logo is already in place here, so it appears even where navigation is off. Its record also
  // comes before those of the bar.
  if (p.NoNavigation || p.VideoOutput || !doc->ReadBool(main, u"opt_fcp", false)) return overlay.Detach();
  TThirdSlide* o = overlay.Get();
  o->AutoHide = doc->ReadBool(main, u"opt_hidenavbar", false);
  // A bar that hides itself starts hidden, and StoreBarRecord gives its first pictures this zero
  // opacity.
  o->Hidden = o->AutoHide;
  o->BarOpacity = o->AutoHide ? 0 : 100;
  // The limits keep negative or huge values out of the tick arithmetic in Update, which works in
  // 32 bits.
  o->FadeOutTime = std::clamp(doc->ReadInteger(main, u"opt_nav_hidefadeout", 1000), 0, 600000);
  o->FadeInTime = std::clamp(doc->ReadInteger(main, u"opt_nav_fadein", 500), 0, 600000);
  o->BarAtWindowBottom = doc->ReadBool(main, u"opt_nav_wndbottom", true);
  const int64_t interval = std::clamp<int64_t>(doc->ReadInteger(main, u"opt_nav_hideinterval", 0), 0, 86400);
  // Seconds become milliseconds; the upper limit gives 86,400,000, which still fits in 32 bits.
  o->Detector->Interval = static_cast<uint32_t>(interval * 1000);
  o->Detector->Reset(true);

  // CreateNavPanel
  TRef<TNavPanel> panel = MakeRef<TNavPanel>();
  // This chooses only the frame, the whole window or the show's area; where the bar sits in it
  // comes from opt_cp.
  const TRect area = o->BarAtWindowBottom ? TRect{0, 0, p.WindowSize.X, p.WindowSize.Y} : p.ShowArea;
  TFloatPoint position, alignment;
  DirectionAnchor(AnchorByName(doc->ReadString(main, u"opt_cp", u"")),
                  static_cast<float>(doc->ReadFloat(main, u"opt_nav_offset", 0)), position, alignment);
  panel->Place(position, alignment, area, static_cast<float>(doc->ReadFloat(main, u"opt_nav_viewscale", 10)));
  // The count comes from the document: never more names than keys.
  TIniSection* mainSection = doc->FindSection(main);
  const int32_t count = std::min(doc->ReadInteger(main, u"opt_newnavbuttons_count", 0),
                                 mainSection != nullptr ? mainSection->Count() : 0);
  for (int32_t i = 1; i <= count; ++i)
    panel->ButtonNames.push_back(doc->ReadString(main, u"opt_newnavbutton" + IntToStrW(i), u""));
  panel->ShowBackground = doc->ReadBool(main, u"opt_nav_showbg", false);
  panel->Hue = doc->ReadInteger(main, u"opt_nav_hue", 0);
  panel->OnIsPlaying = p.IsPlaying;
  panel->OnSeek = p.SeekTo;
  panel->OnSetVolume = p.SetVolume;
  panel->Accessor = p.Accessor;
  // The callbacks hold a plain pointer because the overlay owns the panel; a counted reference
  // back would keep both alive forever.
  panel->OnSetBarImage = [o](TImage* image, const TImageDrawParams& params, int32_t index, const TRect& rect) {
    return o->SetBarImage(image, params, index, rect);
  };
  panel->OnSetSecondBarImage = [o](TImage* image, const TImageDrawParams& params, int32_t index, const TRect& rect) {
    return o->SetSecondBarImage(image, params, index, rect);
  };
  o->Panel = panel.Detach();
  // LoadBar comes last: it uses the placement, names and callbacks set above and may hand over
  // pictures before it returns.
  o->Panel->LoadBar(doc->ReadString(main, u"opt_nav_inifile", u""), doc->ReadBool(main, u"opt_nav_usevideoscale", false),
                    doc->ReadBool(main, u"opt_nav_videoexit", true), p.Volume, p.ShowLength);
  return overlay.Detach();
}

// The engine's overlays are these from the start.
TShowOverlayCreator ShowOverlayCreator = [](const TShowOverlayParams& params) -> TShowOverlay* {
  // The caller receives the reference that CreateThirdSlide detaches and has to release it.
  return CreateThirdSlide(params);
};

}  // namespace slm
