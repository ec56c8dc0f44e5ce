/*
 * Connects a navigation bar to its surroundings. LoadBar reads a definition, wires the bar's
 * callbacks and builds the wanted buttons; when the bar reports a redraw, its picture is copied,
 * placed in the window and passed to the owner's callback. Mouse events take the other way: Route
 * converts the point to bar pixels, the bar answers through ButtonAction, and the action collected
 * there is returned. Place must run before LoadBar, and the owner's callbacks must be set by then
 * too.
 */
#include "engine/overlay/SlmNavigationPanel3.h"

#include <cmath>

#include "engine/overlay/CustomNavBar.h"
#include "engine/overlay/ScreenDpi.h"
#include "engine/overlay/SlmAnchorPlacement.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxRounding.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {
namespace {

// A window point in the pixels of a picture shown in rect.
TPoint ToBitmapPixels(int32_t x, int32_t y, const TRect& rect, const TSysBitmap* bitmap) {
  // Without a picture or with an empty rectangle the point (-1, -1) stands for outside, which also
  // avoids a division by zero.
  if (bitmap == nullptr || rect.Right <= rect.Left || rect.Bottom <= rect.Top) return TPoint{-1, -1};
  // A 400 pixel wide picture shown from 100 to 300 maps x = 150 to 50 / 200 * 400 = 100.
  return TPoint{RoundHalfEven(double(x - rect.Left) / (rect.Right - rect.Left) * bitmap->Width()),
                RoundHalfEven(double(y - rect.Top) / (rect.Bottom - rect.Top) * bitmap->Height())};
}

}  // namespace

void TNavPanel::Dispose() {
  FreeAndNil(mBar);
  FreeAndNil(BarImage);
  FreeAndNil(SecondBarImage);
  TRefObject::Dispose();
}

void TNavPanel::Place(const TFloatPoint& position, const TFloatPoint& alignment, const TRect& area, float viewScale) {
  Position = position;
  Alignment = alignment;
  Area = area;
  ViewScale = viewScale;
  // Until this is set, redraw reports are ignored, since there is no area to place a picture in.
  Placed = true;
}

void TNavPanel::LoadBar(const std::u16string& fileName, bool useVideoScale, bool videoExit, double volume,
                        double showLength) {
  SLM_ASSERT(Accessor != nullptr, "Assertion failure");
  FreeAndNil(mBar);
  ShowLength = showLength;
  LoadError.clear();
  VideoExit = videoExit;
  TRef<TStream> stream = TRef<TStream>::Adopt(Accessor->OpenStream(fileName));
  if (!stream) return;
  TRef<TIniFile> document = MakeRef<TIniFile>();
  try {
    if (!document->LoadFromStream(stream.Get())) throw ENavBarError("the definition cannot be read");
    VideoStyle = document->ReadBool(u"Common", u"VideoStyle", false);
    mBar = CreateNavBar(VideoStyle ? u"video" : u"");
    const bool secondPart = VideoStyle && videoExit;
    // The callbacks go in before Load and Build, because the bar gets its pictures through them.
    mBar->OnRedrawn = [this](TCustomNavBar*, const TRect& rect) { BarRedrawn(rect); };
    if (secondPart) {
      mBar->OnSecondRedrawn = [this](TCustomNavBar*, const TRect& rect) { SecondBarRedrawn(rect); };
      mBar->OnSecondPart = [this](TCustomNavBar*) { return InSecondPart; };
    }
    mBar->OnLoadBitmap = [this](TCustomNavBar*, const std::u16string& name) { return LoadBitmap(name); };
    mBar->OnButton = [this](TCustomNavBar*, int32_t index) { ButtonAction(index); };
    mBar->OnLength = [this](TCustomNavBar*) { return ShowLength; };
    // The bar receives OnIsPlaying as it is now, and seek and volume are connected only if already
    // set, so assigning them on the panel after LoadBar does not connect them.
    mBar->OnIsPlaying = OnIsPlaying;
    if (OnSeek) mBar->OnSeek = [this](TCustomNavBar*, double ms) { OnSeek(ms); };
    if (OnSetVolume) mBar->OnSetVolume = [this](TCustomNavBar*, double value) { OnSetVolume(value); };
    mBar->ShowBackground = ShowBackground;
    mBar->Hue = Hue;
    mBar->Load(document.Get(), ExtractFolder(fileName));
    mBar->SetWidth(Area.Right - Area.Left);
    // ViewScale is a percentage of the area's height: 10 in an area 1080 high asks for a bar 108
    // high. Otherwise the bar follows the screen's vertical resolution.
    if (useVideoScale) mBar->FitHeight(RoundHalfEven((Area.Bottom - Area.Top) * ViewScale * 0.01));
    else mBar->SetScale(static_cast<float>(ScreenDpi().YTo96));
    // Collects indexes into the bar's ButtonNames in the order the panel's names were given. Names
    // the definition does not know are skipped, and a name listed twice is selected twice.
    std::vector<int32_t> selected;
    for (const std::u16string& name : ButtonNames)
      for (size_t i = 0; i < mBar->ButtonNames.size(); ++i)
        if (LowerCaseW(mBar->ButtonNames[i]) == LowerCaseW(name)) {
          selected.push_back(static_cast<int32_t>(i));
          break;
        }
    mBar->Build(selected);
    mBar->UpdateState(0);
    mBar->SetVolume(volume);
  } catch (const std::exception& e) {
    // A damaged definition: no bar, and the reason where the user can find it.
    LoadError = UTF8ToWide(e.what());
    GetLog()->Write(u"Navigation bar \"" + fileName + u"\" not shown: " + LoadError);
    FreeAndNil(mBar);
    // Pictures handed over before the failure are taken back.
    if (BarIndex >= 0 && OnSetBarImage) OnSetBarImage(nullptr, TImageDrawParams{}, BarIndex, TRect{});
    // A null image empties the record but keeps its place. The indexes are not reset, so the bar
    // of a later LoadBar reuses the same records.
    if (SecondBarIndex >= 0 && OnSetSecondBarImage) OnSetSecondBarImage(nullptr, TImageDrawParams{}, SecondBarIndex, TRect{});
    FreeAndNil(BarImage);
    FreeAndNil(SecondBarImage);
    // Empty rectangles make HitTest fail, so no point counts as over a bar that is gone.
    BarRect = SecondBarRect = TRect{};
  }
}

void TNavPanel::UpdateState(double time) {
  if (mBar != nullptr) mBar->UpdateState(time);
}

void TNavPanel::HandOver(TSysBitmap* bitmap, const TRect& rect, TImage*& slot, int32_t& index,
                         const TBarImageCallback& callback) {
  // The image gets its own copy of the pixels, so the bar can go on drawing into its bitmap
  // without changing a picture already handed over.
  TImage* image = ImageFromBitmap(bitmap->CreateCopy(), true, u"NavBar");
  if (image == nullptr) return;
  index = callback(image, TImageDrawParams{}, index, rect);
  // The old image is released only after the callback has put the new one in its place.
  FreeAndNil(slot);
  slot = image;
}

void TNavPanel::BarRedrawn(const TRect&) {
  if (!OnSetBarImage || !Placed || mBar == nullptr || mBar->Bitmap() == nullptr) return;
  TSysBitmap* bitmap = mBar->Bitmap();
  if (VideoStyle) {
    // A video bar keeps its own pixel size and sits at the bottom centre of the area, whatever
    // Place was told.
    PlaceBox(TFloatPoint{0, 100}, TFloatPoint{0, 100}, Area, bitmap->Height(), bitmap->Width(), BarRect);
  } else {
    // The height comes from ViewScale and the width from the picture's ratio: with an area 1080
    // high and a scale of 10, a 600 x 60 picture is shown 1080 x 108.
    const int32_t height = RoundHalfEven((Area.Bottom - Area.Top) * ViewScale / 100);
    const int32_t width = RoundHalfEven(double(height) * bitmap->Width() / bitmap->Height());
    PlaceBox(Position, Alignment, Area, height, width, BarRect);
  }
  HandOver(bitmap, BarRect, BarImage, BarIndex, OnSetBarImage);
}

void TNavPanel::SecondBarRedrawn(const TRect&) {
  if (!OnSetSecondBarImage || !Placed || mBar == nullptr || mBar->SecondBitmap() == nullptr) return;
  TSysBitmap* bitmap = mBar->SecondBitmap();
  // The second picture goes unscaled into the top right corner of the area.
  SecondBarRect = TRect{Area.Right - bitmap->Width(), Area.Top, Area.Right, Area.Top + bitmap->Height()};
  HandOver(bitmap, SecondBarRect, SecondBarImage, SecondBarIndex, OnSetSecondBarImage);
}

bool TNavPanel::CheckSecondPart(int32_t y) const {
  // The upper half of the area belongs to the second part: for an area from 0 to 1080, y = 539
  // does and 540 does not.
  return mBar != nullptr && VideoStyle && VideoExit && y < (Area.Top + Area.Bottom) / 2;
}

bool TNavPanel::HitTest(int32_t x, int32_t y) const {
  auto inside = [x, y](const TRect& r) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; };
  return inside(BarRect) || (VideoStyle && inside(SecondBarRect));
}

TSlmActionInfo TNavPanel::Route(int32_t button, uint32_t shift, int32_t x, int32_t y, int32_t kind, bool toBar) {
  Action = TSlmActionInfo{};
  if (toBar && mBar != nullptr) {
    // Must be set before MouseEvent, as the bar asks for it through OnSecondPart while it handles
    // the event.
    InSecondPart = CheckSecondPart(y);
    const TPoint p = InSecondPart ? ToBitmapPixels(x, y, SecondBarRect, mBar->SecondBitmap())
                                  : ToBitmapPixels(x, y, BarRect, mBar->Bitmap());
    mBar->MouseEvent(button, shift, p.X, p.Y, kind);
  }
  Hover = HitTest(x, y);
  // A button's action has priority; a point merely over the bar is reported only when no button
  // set one.
  if (Hover && Action.Kind == kActionNone) Action.Kind = kActionOverBar;
  return Action;
}

TSlmActionInfo TNavPanel::MouseMove(uint32_t shift, int32_t x, int32_t y) {
  // The old Hover lets the bar see the move that leaves it, and Pressed keeps a drag going outside
  // its picture.
  return Route(1, shift, x, y, kNavMouseMove, HitTest(x, y) || Hover || Pressed);
}

TSlmActionInfo TNavPanel::MouseDown(int32_t button, uint32_t shift, int32_t x, int32_t y) {
  const bool toBar = button == 1 && (HitTest(x, y) || Hover);
  if (toBar) Pressed = true;
  return Route(button, shift, x, y, kNavMouseDown, toBar);
}

TSlmActionInfo TNavPanel::MouseUp(int32_t button, uint32_t shift, int32_t x, int32_t y) {
  // Pressed lets a release outside the picture reach the bar, so a button held down there is let
  // go.
  const bool toBar = button == 1 && (HitTest(x, y) || Hover || Pressed);
  if (toBar) Pressed = false;
  return Route(button, shift, x, y, kNavMouseUp, toBar);
}

void TNavPanel::ButtonAction(int32_t index) {
  if (mBar == nullptr) return;
  if (index >= 0) {
    if (index >= static_cast<int32_t>(mBar->Selected.size())) return;
    // The index counts the built buttons and Selected leads back to the name: with names home,
    // forward, exit and Selected {2, 0}, index 0 is exit. A name not in the table below leaves the
    // action as it is.
    const int32_t nameIndex = mBar->Selected[static_cast<size_t>(index)];
    if (nameIndex < 0 || nameIndex >= static_cast<int32_t>(mBar->ButtonNames.size())) return;
    const std::u16string name = LowerCaseW(mBar->ButtonNames[static_cast<size_t>(nameIndex)]);
    const std::pair<const char16_t*, uint8_t> kinds[] = {
        {u"home", kActionGotoSlide}, {u"forward", kActionNextSlide}, {u"backward", kActionPrevSlide},
        {u"print", kActionPrint},    {u"pause", kActionPause},       {u"help", kActionHelp},
        {u"exit", kActionExit}};
    for (const auto& [text, kind] : kinds)
      if (name == text) Action.Kind = kind;
  } else if (VideoStyle && index == -1) {
    Action.Kind = kActionPause;
  } else if (VideoStyle && index == -2) {
    Action.Kind = kActionExit;
  }
}

TSysBitmap* TNavPanel::LoadBitmap(const std::u16string& fileName) {
  SLM_ASSERT(Accessor != nullptr, "Assertion failure");
  // Held here until the pixels are copied: a loader may decode lazily from it.
  TRef<TStream> stream = TRef<TStream>::Adopt(Accessor->OpenStream(fileName));
  if (!stream) return nullptr;
  try {
    TRef<TImage> image = TRef<TImage>::Adopt(LoadImageFromStream(stream.Get(), fileName, false));
    return NavBarBitmapOfImage(image.Get());
  } catch (const std::exception& e) {
    // Ending the error here keeps one damaged picture from reaching the handler in LoadBar, which
    // would drop the whole bar.
    GetLog()->Write(u"Navigation bar picture \"" + fileName + u"\" unreadable: " + UTF8ToWide(e.what()));
    return nullptr;
  }
}

}  // namespace slm
