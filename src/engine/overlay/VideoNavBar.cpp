/*
 * Lays out, paints and runs a playback bar with a play button, extra buttons, a seek track, a time
 * text, a sound button and a volume slider, plus an exit button in a bitmap of its own. Load reads
 * the definition and its pictures, Fit settles the scale or sets Collapsed, and Build then takes
 * the extra buttons and the length and paints the first picture. That order matters because the
 * track's ends are computed afresh from these values. Mouse events, UpdateState and SetVolume
 * change the state, gather a mask of touched parts and hand it to Redraw, which paints them and
 * reports through the callbacks. While Collapsed is set these calls do nothing, until a later Fit
 * clears it.
 */
#include "engine/overlay/VideoNavBar.h"

#include <algorithm>
#include <cmath>

#include "engine/overlay/NavBar2.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextProducer2.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {
namespace {

// The parts that live in the main bitmap. The exit part is left out because it has its own square
// bitmap and callback, so rebuilding the bar does not repaint it.
constexpr uint32_t kBarParts = kVideoPartPlay | kVideoPartExtra | kVideoPartTrack | kVideoPartSound | kVideoPartVolume;
// Button states double as row numbers of Faces: 0 is the normal row, then this one, then kPressed.
// Load fills the rows in the same order.
constexpr uint8_t kHover = 1;
// Higher bars come only from damaged definitions; they would cost memory, not show anything.
constexpr int32_t kMaxVideoBarHeight = 1024;
constexpr uint8_t kPressed = 2;

// A missing picture or an empty rectangle draws nothing, so a definition without some texture
// still gives a working bar.
void DrawPatch(TSysBitmap* target, const TRect& rect, const T9Patch& patch) {
  TDirectBitmap* direct = NavBarDirectBitmap(target);
  if (direct == nullptr || patch.Bitmap == nullptr || IsEmptyRect(rect)) return;
  DrawNinePatch(direct, rect, patch);
}

// Pixel counts of a definition, kept where sums cannot overflow.
int32_t Side(int32_t value) { return std::clamp(value, 0, kMaxNavBarSide); }
TPoint SidePoint(const TPoint& p) { return TPoint{Side(p.X), Side(p.Y)}; }

// Both ends count. Callers that test a button of a given width pass the right end less 1, so a
// pixel between two neighbours belongs to one of them.
bool Within(int32_t x, int32_t from, int32_t to) { return x >= from && x <= to; }

}  // namespace

// The match is exact and case-sensitive; any other kind, an empty one included, gives a TNavBar.
TCustomNavBar* CreateStandardNavBar(const std::u16string& kind) {
  if (kind == u"video") return New<TVideoNavBar>();
  return New<TNavBar>();
}

// Lets go of the patches, the two cached bitmaps and the glyphs before the base's Dispose runs.
void TVideoNavBar::Dispose() {
  ClearNinePatch(Background);
  ClearNinePatch(TrackLine);
  ClearNinePatch(Knob);
  for (auto& row : Faces)
    for (T9Patch& face : row) ClearNinePatch(face);
  FreeAndNil(mStretchedBackground);
  FreeAndNil(mTrackImage);
  for (TImage*& glyph : mGlyphs) FreeAndNil(glyph);
  TCustomNavBar::Dispose();
}

// Reads the whole definition. Missing pixel values become 0, and values out of range are clamped
// by Side, so a broken file ends in a collapsed bar or in missing pieces rather than in
// overflowing sums.
void TVideoNavBar::Load(TIniFile* document, const std::u16string& folder) {
  SLM_ASSERT(!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/'), "Path delimiter nof found!");
  SLM_ASSERT(document != nullptr, "Assertion failure");
  // The new reference is taken before the old one is dropped, so loading the same document again
  // cannot free it in between.
  document->AddRef();
  FreeAndNil(mDocument);
  mDocument = document;
  Folder = folder;
  // The order is tied to the faces: Redraw adds an index from this list to kFaceBackward to choose
  // the picture.
  ButtonNames = {u"backward", u"forward"};
  SuggestedScale = static_cast<float>(document->ReadFloat(u"Common", u"DefaultScale", 10));

  const std::u16string pixels = u"Pixel positions";
  const TPoint barSize = SidePoint(ParsePoint(document->ReadString(pixels, u"BarSize", u"")));
  Width = barSize.X;
  UnscaledHeight = barSize.Y;
  TrackHeight = Side(document->ReadInteger(pixels, u"TrackHeight", 0));
  VolumeLength = Side(document->ReadInteger(pixels, u"VolumeControlLength", 0));
  ButtonSize = SidePoint(ParsePoint(document->ReadString(pixels, u"BtnSize", u"")));
  DigitSize = SidePoint(ParsePoint(document->ReadString(pixels, u"DigitSize", u"")));
  LeftSpace = Side(document->ReadInteger(pixels, u"LeftSpace", 0));
  ButtonsTrackSpace = Side(document->ReadInteger(pixels, u"ButtonsTrackSpace", 0));
  TrackDigitsSpace = Side(document->ReadInteger(pixels, u"TrackDigitsSpace", 0));
  DigitsSoundSpace = Side(document->ReadInteger(pixels, u"DigitsSoundBtnSpace", 0));
  SoundTrackSpace = Side(document->ReadInteger(pixels, u"SoundBtnTrackSpace", 0));
  RightSpace = Side(document->ReadInteger(pixels, u"RightSpace", 0));

  auto texture = [&](const std::u16string& section, const std::u16string& key) {
    // Adopt takes over the reference that LoadTexture returns, so the local TRef releases it when
    // it goes out of scope.
    return TRef<TSysBitmap>::Adopt(LoadTexture(folder, document->ReadString(section, key, u"")));
  };
  TRef<TSysBitmap> back = texture(u"Common", u"flnm_back");
  SetNinePatch(Background, back.Get(), Side(document->ReadInteger(u"Common", u"BgLeft", 0)), 0,
               Side(document->ReadInteger(u"Common", u"BgRight", 0)), 0);
  TRef<TSysBitmap> line = texture(u"Trackbar", u"flnm_Line");
  SetNinePatch(TrackLine, line.Get(), Side(document->ReadInteger(u"Common", u"TrackLineLeft", 0)), 0,
               Side(document->ReadInteger(u"Common", u"TrackLineRight", 0)), 0);
  TRef<TSysBitmap> knob = texture(u"Trackbar", u"flnm_Polzun");
  SetNinePatch(Knob, knob.Get(), 0, 0, 0, 0);
  // Without a knob picture the knob still needs a size for layout and hit tests, so it counts as a
  // square as high as the track.
  KnobSize = knob ? SidePoint(knob->Size()) : TPoint{TrackHeight, TrackHeight};
  const char16_t* const states[] = {u"flnm_Normal", u"flnm_Hover", u"flnm_Click"};
  for (int32_t s = 0; s < 3; ++s) {
    TRef<TSysBitmap> faces = texture(u"Buttons", states[s]);
    for (int32_t i = 0; i < 7; ++i) {
      // The seven faces of one state stand side by side in a single picture. With buttons 40 wide,
      // face 2 covers x from 80 to 120; the rectangle is then cut to the real picture.
      TRect rect{i * ButtonSize.X, 0, (i + 1) * ButtonSize.X, ButtonSize.Y};
      if (faces) rect = IntersectRects(rect, TRect{0, 0, faces->Width(), faces->Height()});
      SetNinePatchRect(Faces[s][i], faces.Get(), rect, 0, 0, 0, 0);
    }
  }
  Fit();
}

// --- layout ---------------------------------------------------------------------------------------

int32_t TVideoNavBar::Scaled(int32_t value) const { return static_cast<int32_t>(std::nearbyint(value * double(Scale))); }

// The play button and the extra ones come first, hence the + 1. The spaces are not scaled, while
// button widths are. With buttons 40 wide, two extras, LeftSpace 10 and ButtonsTrackSpace 8, the
// track starts at 40 * 3 + 18 = 138.
int32_t TVideoNavBar::TrackStart() const {
  return ButtonWidth() * (ExtraCount() + 1) + LeftSpace + ButtonsTrackSpace;
}

// Counted back from the right edge: right space, volume slider, space, sound button, space.
int32_t TVideoNavBar::DigitsEnd() const {
  return Width - RightSpace - Scaled(VolumeLength) - SoundTrackSpace - ButtonWidth() - DigitsSoundSpace;
}

// The text needs 8 digits and 2 colons, or 12 and 4 with hours; the other two digit widths are
// room for the separator. DrawTime takes TrackDigitsSpace out of this room, it is not added here.
int32_t TVideoNavBar::TrackEnd() const { return DigitsEnd() - Scaled(DigitSize.X) * (ShowHours ? 18 : 12); }

// Wraps the position of a looping show: with Length 10000, position 25000 gives 5000 and exactly
// 10000 gives 0. A negative position or a length near zero is returned unchanged, which also
// avoids the division.
double TVideoNavBar::LoopPosition() const {
  if (Length >= 0.000001 && Position >= 0) return Position - std::floor(Position / Length) * Length;
  return Position;
}

// The centre travels the track less one knob width, so the knob stays inside. For a track from 100
// to 500, a knob 20 wide and half the length played, it is 110 + 380 / 2 = 300. With no usable
// length or a negative position the knob rests at the start.
int32_t TVideoNavBar::KnobCentre() const {
  int32_t centre = TrackStart() + KnobWidth() / 2;
  if (Length >= 0.000001 && Position >= 0)
    centre += static_cast<int32_t>(std::trunc((TrackEnd() - TrackStart() - KnobWidth()) * LoopPosition() / Length));
  return centre;
}

// Works like KnobCentre on the volume slider; a volume outside 0..1 leaves the knob at the left
// end.
int32_t TVideoNavBar::VolumeKnobCentre() const {
  int32_t centre = VolumeStart() + KnobWidth() / 2;
  if (Volume >= 0 && Volume <= 1)
    centre += static_cast<int32_t>(std::nearbyint((Scaled(VolumeLength) - KnobWidth()) * Volume));
  return centre;
}

// Settles Scale for the current Width. A bar without room for the knob at the scale given
// collapses at once; otherwise the scale is halved until the track leaves more than 100 pixels
// beside the knob. With a start of 138, a knob of 20 and an end of 250, 258 >= 250 asks for
// another halving.
void TVideoNavBar::Fit() {
  const int32_t height = BarHeight();
  Collapsed = Width <= 0 || height <= 0 || height > kMaxVideoBarHeight || Width > kMaxNavBarSide ||
              KnobWidth() + TrackStart() >= TrackEnd();
  if (Collapsed) return;
  while (KnobWidth() + TrackStart() + 100 >= TrackEnd()) {
    const int32_t start = TrackStart(), end = TrackEnd(), knob = KnobWidth();
    Scale /= 2;
    // The unscaled spaces alone may leave no room: halving then changes nothing.
    if (start == TrackStart() && end == TrackEnd() && knob == KnobWidth()) {
      Collapsed = true;
      return;
    }
  }
}

// The height asked for is an upper wish: 48 pixels for a bar defined 64 high give 0.75, but Fit
// may halve that to 0.375. An undefined height gives scale 1.
void TVideoNavBar::FitHeight(int32_t pixels) {
  Scale = UnscaledHeight > 0 ? static_cast<float>(pixels) / UnscaledHeight : 1.0f;
  Fit();
}

void TVideoNavBar::SetScale(float scale) {
  Scale = scale;
  Fit();
}

bool TVideoNavBar::InTrackBand(int32_t y) const {
  const int32_t top = (BarHeight() - Scaled(TrackHeight)) / 2;
  return Within(y, top, top + Scaled(TrackHeight));
}

bool TVideoNavBar::InButtonBand(int32_t y) const {
  const int32_t top = (BarHeight() - ButtonHeight()) / 2;
  return Within(y, top, top + ButtonHeight());
}

// Coordinates are those of the exit square, whose side is the bar's height, not those of the bar.
TRect TVideoNavBar::ExitFaceRect() const {
  const int32_t h = BarHeight(), left = (h - ButtonWidth()) / 2, top = (h - ButtonHeight()) / 2;
  return TRect{left, top, left + ButtonWidth(), top + ButtonHeight()};
}

// The inverse of KnobCentre: on a track from 100 to 500 with a knob of 20, a centre at 300 gives
// 190 / 380, half of Length.
double TVideoNavBar::PositionFromX(int32_t x) const {
  const int32_t k = KnobWidth() / 2, start = TrackStart(), end = TrackEnd();
  // The grab offset keeps the knob from jumping when it is caught off its centre; a press farther
  // away than half a knob ignores it, and the centre goes to the pointer. The inner max keeps the
  // upper bound from falling below the lower one, which std::clamp does not allow.
  const int32_t c = std::clamp(KnobGrab < -k || KnobGrab > k ? x : x - KnobGrab, start + k, std::max(start + k, end - k));
  const int32_t range = end - start - KnobWidth();
  return range > 0 ? Length * (c - start - k) / range : 0;
}

double TVideoNavBar::VolumeFromX(int32_t x) const {
  const int32_t k = KnobWidth() / 2, start = VolumeStart(), end = VolumeEnd();
  const int32_t c = std::clamp(VolumeGrab < -k || VolumeGrab > k ? x : x - VolumeGrab, start + k, std::max(start + k, end - k));
  const int32_t range = end - start - KnobWidth();
  // The clamp matters for odd knobs: one 21 wide on a slider of 100 has a range of 79, yet the
  // centre can move 80, which would give a volume above 1.
  return range > 0 ? std::clamp(double(c - start - k) / range, 0.0, 1.0) : 0;
}

// --- drawing --------------------------------------------------------------------------------------

void TVideoNavBar::RestoreBackground(int32_t left, int32_t right) {
  // Cut to the bar, because callers pass strips computed from the layout that may reach past its
  // edges.
  const TRect rect = IntersectRects(TRect{left, 0, right, BarHeight()}, TRect{0, 0, Width, BarHeight()});
  if (IsEmptyRect(rect)) return;
  if (mStretchedBackground != nullptr) mBitmap->CopyRect(rect, mStretchedBackground, TPoint{rect.Left, 0});
  else mBitmap->FillRect(rect, 0x00000000);
}

// The bounds check guards the 3 by 7 table against a state or face number outside it.
void TVideoNavBar::DrawFace(TSysBitmap* target, uint8_t state, int32_t face, const TRect& rect) {
  if (state > kPressed || face < 0 || face > 6) return;
  DrawPatch(target, rect, Faces[state][face]);
}

// Paints the requested parts into the bitmaps, then notifies. Each bar part restores its own strip
// of background first, so nothing of its former look remains under the new one.
void TVideoNavBar::Redraw(uint32_t parts) {
  if (Collapsed || parts == 0) return;
  const int32_t h = BarHeight(), bw = ButtonWidth(), bh = ButtonHeight(), th = Scaled(TrackHeight);
  const int32_t buttonTop = (h - bh) / 2, trackTop = (h - th) / 2;
  const TRect whole{0, 0, Width, h};
  // When EnsureBitmap returns true, everything made for the former bitmap goes: the stretched
  // background, the track image and the remembered knob and seconds. The whole background is
  // painted anew, so all bar parts have to follow.
  if ((parts & kBarParts) != 0 && EnsureBitmap(mBitmap, Width, h)) {
    FreeAndNil(mStretchedBackground);
    if (Background.Bitmap != nullptr) {
      mStretchedBackground = CreateDirectSysBitmap(Width, h, FormatA8R8G8B8);
      mStretchedBackground->FillRect(whole, 0x00000000);
      DrawPatch(mStretchedBackground, whole, Background);
    }
    FreeAndNil(mTrackImage);
    LastKnobX = -1;
    LastShownSeconds = -1;
    RestoreBackground(0, Width);
    parts |= kBarParts;
  }
  if (parts & kVideoPartPlay) {
    RestoreBackground(LeftSpace, LeftSpace + bw);
    // A drag forces Paused on, so the button keeps showing the state from before the drag instead
    // of flickering.
    const bool playing = DraggingKnob ? !PausedBeforeDrag : !Paused;
    DrawFace(mBitmap, PlayState, playing ? kFacePause : kFacePlay, TRect{LeftSpace, buttonTop, LeftSpace + bw, buttonTop + bh});
  }
  if (parts & kVideoPartExtra) {
    RestoreBackground(LeftSpace + bw, LeftSpace + bw * (ExtraCount() + 1));
    for (int32_t i = 1; i <= ExtraCount(); ++i) {
      const int32_t left = LeftSpace + bw * i;
      DrawFace(mBitmap, ExtraStates[static_cast<size_t>(i - 1)], kFaceBackward + Selected[static_cast<size_t>(i - 1)],
               TRect{left, buttonTop, left + bw, buttonTop + bh});
    }
  }
  if (parts & kVideoPartTrack) {
    const int32_t knobX = KnobCentre(), start = TrackStart(), end = TrackEnd();
    // The track is repainted when the knob has moved by a pixel or the track image is gone.
    if (knobX != LastKnobX || mTrackImage == nullptr) {
      RestoreBackground(start, end);
      if (mTrackImage == nullptr && end > start && th > 0) {
        mTrackImage = CreateDirectSysBitmap(end - start, th, FormatA8R8G8B8);
        mTrackImage->FillRect(TRect{0, 0, end - start, th}, 0x00000000);
        DrawPatch(mTrackImage, TRect{0, 0, end - start, th}, TrackLine);
      }
      DrawPieceOver(mBitmap, start, trackTop, mTrackImage, TRect{0, 0, end - start, th}, whole);
      const int32_t kw = KnobWidth(), kh = KnobHeight();
      // Adding the full width to the left edge keeps odd sizes whole: a knob 21 wide centred on
      // 100 covers 90 to 111.
      DrawPatch(mBitmap, TRect{knobX - kw / 2, (h - kh) / 2, knobX - kw / 2 + kw, (h - kh) / 2 + kh}, Knob);
      LastKnobX = knobX;
    }
    // Outside the knob test on purpose: in a two-hour show on 380 pixels of travel the knob moves
    // about every 19 seconds, but the text changes each second.
    DrawTime();
  }
  if (parts & kVideoPartSound) {
    const int32_t left = SoundLeft();
    RestoreBackground(left, left + bw);
    DrawFace(mBitmap, SoundState, Volume == 0 ? kFaceMuted : kFaceSound, TRect{left, buttonTop, left + bw, buttonTop + bh});
  }
  if (parts & kVideoPartVolume) {
    const int32_t start = VolumeStart(), end = VolumeEnd(), x = VolumeKnobCentre(), kw = KnobWidth(), kh = KnobHeight();
    RestoreBackground(start, end);
    DrawPatch(mBitmap, TRect{start, trackTop, end, trackTop + th}, TrackLine);
    DrawPatch(mBitmap, TRect{x - kw / 2, (h - kh) / 2, x - kw / 2 + kw, (h - kh) / 2 + kh}, Knob);
  }
  if (parts & kVideoPartExit) {
    EnsureBitmap(mSecondBitmap, h, h);
    mSecondBitmap->FillRect(TRect{0, 0, h, h}, 0x00000000);
    DrawFace(mSecondBitmap, ExitState, kFaceExit, ExitFaceRect());
  }
  // The callbacks come after all painting and name the full area, even when a single part changed.
  if ((parts & kBarParts) != 0 && OnRedrawn) OnRedrawn(this, whole);
  if ((parts & kVideoPartExit) != 0 && OnSecondRedrawn) OnSecondRedrawn(this, TRect{0, 0, h, h});
}

// Paints the played time and the length, at most once per shown second. Needs the track's layout,
// since the text fills the room between TrackEnd and DigitsEnd.
void TVideoNavBar::DrawTime() {
  const int64_t shown = static_cast<int64_t>(std::trunc(LoopPosition() / 1000));
  if (shown == LastShownSeconds && !mGlyphs.empty()) return;
  // Digits taller than the bar would only be clipped: they are not made.
  const int32_t digitHeight = Scaled(DigitSize.Y);
  if (digitHeight <= 0 || digitHeight > BarHeight()) return;
  if (mGlyphs.empty()) {
    // The order is an index used below: a digit is its own index, 10 is the colon and 11 the
    // separator.
    for (const char16_t* text : {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u":", u" / "}) {
      TImage* glyph = RenderVectorTextLabel(text, DefaultFontParams(), 0xFFFFFFFF, 0x00FFFFFF, digitHeight);
      SLM_ASSERT(glyph != nullptr, "Assertion failure");
      mGlyphs.push_back(glyph);
    }
  }
  LastShownSeconds = shown;
  std::vector<int32_t> glyphs;
  auto addTime = [&](int64_t seconds) {
    // With hours, 3725 seconds become 1, 2 and 5, shown as 01:02:05. Hours are kept to two digits.
    const int64_t parts[] = {seconds / 3600 % 100, seconds / 60 % 60, seconds % 60};
    for (int32_t i = ShowHours ? 0 : 1; i < 3; ++i) {
      // A colon goes between pairs, but not at the very start nor right after the separator.
      if (glyphs.size() > 0 && glyphs.back() != 11) glyphs.push_back(10);
      glyphs.push_back(static_cast<int32_t>(parts[i] / 10));
      glyphs.push_back(static_cast<int32_t>(parts[i] % 10));
    }
  };
  addTime(std::max<int64_t>(0, shown));
  glyphs.push_back(11);
  addTime(std::max<int64_t>(0, static_cast<int64_t>(std::trunc(Length / 1000))));

  const int32_t left = TrackEnd() + TrackDigitsSpace, right = DigitsEnd(), h = BarHeight();
  RestoreBackground(left, right);
  std::vector<TSysBitmap*> bitmaps;
  int32_t total = 0;
  for (int32_t index : glyphs) {
    TImage* glyph = mGlyphs[static_cast<size_t>(index)];
    bitmaps.push_back(dynamic_cast<TSysBitmap*>(glyph->Store()->GetMipLevel(0, FormatA8R8G8B8, TSysBitmap::Class())));
    total += glyph->Width();
  }
  // Centred by the real glyph widths, which can differ from the DigitSize used for the layout.
  int32_t x = left + (right - left - total) / 2;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    TImage* glyph = mGlyphs[static_cast<size_t>(glyphs[i])];
    DrawPieceOver(mBitmap, x, (h - glyph->Height()) / 2, bitmaps[i], TRect{0, 0, glyph->Width(), glyph->Height()},
                  TRect{left, 0, right, h});
    x += glyph->Width();
  }
}

// --- state ----------------------------------------------------------------------------------------

void TVideoNavBar::Build(const std::vector<int32_t>& selected) {
  if (Collapsed) return;
  // Unknown indexes are dropped before ExtraStates is sized, so both lists stay parallel and
  // Redraw can use one position for both.
  Selected.clear();
  for (int32_t index : selected)
    if (index >= 0 && index < static_cast<int32_t>(ButtonNames.size())) Selected.push_back(index);
  ExtraStates.assign(Selected.size(), 0);
  PlayState = SoundState = ExitState = 0;
  Length = OnLength ? OnLength(this) : 0;
  // Length is in milliseconds, so hours appear from one hour on. This must be settled before the
  // check below, because it moves TrackEnd.
  ShowHours = Length >= 3600000;
  // Extra buttons and the hours narrow the track that the fitting measured without them.
  if (KnobWidth() + TrackStart() >= TrackEnd()) {
    Collapsed = true;
    return;
  }
  Redraw(kBarParts | (OnSecondPart ? kVideoPartExit : 0));
}

// Sets all buttons to normal and returns the parts to repaint. With pressedOnly the other states
// are cleared as well but ask for no repaint.
uint32_t TVideoNavBar::ResetStates(bool pressedOnly) {
  uint32_t parts = 0;
  auto reset = [&](uint8_t& state, uint32_t part) {
    if (pressedOnly ? state == kPressed : state != 0) parts |= part;
    state = 0;
  };
  reset(PlayState, kVideoPartPlay);
  reset(SoundState, kVideoPartSound);
  reset(ExitState, kVideoPartExit);
  for (uint8_t& state : ExtraStates) reset(state, kVideoPartExtra);
  return parts;
}

// Handles one event in three steps: reset the button looks, act by kind, then compare knob and
// volume with their old values to find what to repaint. Presses and releases of a button other
// than 1 are ignored. When OnSecondPart says so, x and y are matched against the exit square.
void TVideoNavBar::MouseEvent(int32_t button, uint32_t, int32_t x, int32_t y, int32_t kind) {
  SLM_ASSERT(kind >= kNavMouseMove && kind <= kNavMouseUp, "Assertion failure");
  if (Collapsed || (kind != kNavMouseMove && button != 1)) return;
  const bool second = OnSecondPart && OnSecondPart(this);
  if (kind == kNavMouseMove) {
    const bool pressed = PlayState == kPressed || SoundState == kPressed || ExitState == kPressed ||
                         std::find(ExtraStates.begin(), ExtraStates.end(), kPressed) != ExtraStates.end();
    // A pressed button keeps its look until the release; moves in between change nothing.
    if (pressed) return;
  }
  uint32_t parts = ResetStates(kind == kNavMouseUp);
  const int32_t bw = ButtonWidth();
  const int32_t oldKnob = KnobCentre();
  const double oldVolume = Volume;
  // Marks the button under x and returns its code: -1 play, -3 sound, -4 none, otherwise the place
  // among the extra buttons shown, which is not an index into ButtonNames.
  auto buttonUnder = [&](uint8_t state) {
    if (Within(x, LeftSpace, LeftSpace + bw - 1)) {
      PlayState = state;
      parts |= kVideoPartPlay;
      return -1;
    }
    if (Within(x, SoundLeft(), SoundLeft() + bw - 1)) {
      SoundState = state;
      parts |= kVideoPartSound;
      return -3;
    }
    for (int32_t i = 1; i <= ExtraCount(); ++i)
      if (Within(x, LeftSpace + bw * i, LeftSpace + bw * (i + 1) - 1)) {
        ExtraStates[static_cast<size_t>(i - 1)] = state;
        parts |= kVideoPartExtra;
        return i - 1;
      }
    return -4;
  };
  const bool onTrack = Within(x, TrackStart(), TrackEnd());
  const bool onVolume = Within(x, VolumeStart(), VolumeEnd());

  if (kind == kNavMouseDown) {
    if (second) {
      const TRect face = ExitFaceRect();
      if (Within(x, face.Left, face.Right) && Within(y, face.Top, face.Bottom)) {
        ExitState = kPressed;
        parts |= kVideoPartExit;
        if (OnButton) OnButton(this, -2);
      }
    } else if (InTrackBand(y) && onTrack) {
      DraggingKnob = true;
      // Saved before Paused is overwritten: Redraw needs it for the face and the release for the
      // way back. The press itself does not seek; the next move or the release does.
      PausedBeforeDrag = Paused;
      Paused = true;
      KnobGrab = x - KnobCentre();
      // Code -1 goes out only if the show was playing, and the release sends it again under the
      // same condition, so the two calls pair up.
      if (!PausedBeforeDrag && OnButton) OnButton(this, -1);
    } else if (InTrackBand(y) && onVolume) {
      DraggingVolume = true;
      VolumeGrab = x - VolumeKnobCentre();
    } else if (InButtonBand(y)) {
      const int32_t hit = buttonUnder(kPressed);
      if (hit == -1) {
        Paused = !Paused;
        if (OnButton) OnButton(this, -1);
      } else if (hit == -3) {
        if (Volume != 0) {
          // Remembers the level for the next click: 0.6 goes to 0 and then back to 0.6.
          VolumeBeforeMute = Volume;
          Volume = 0;
        } else {
          Volume = VolumeBeforeMute;
        }
        if (OnSetVolume) OnSetVolume(this, Volume);
      } else if (hit >= 0 && OnButton) {
        OnButton(this, hit);
      }
    }
  } else if (kind == kNavMouseMove) {
    // While dragging, the height of the pointer does not matter. Beyond the track's ends the knob
    // stays at its last place and the drag goes on.
    if (DraggingKnob && onTrack) {
      Position = PositionFromX(x);
      if (OnSeek) OnSeek(this, Position);
    } else if (DraggingVolume && onVolume) {
      Volume = VolumeFromX(x);
      if (OnSetVolume) OnSetVolume(this, Volume);
    } else if (second) {
      const TRect face = ExitFaceRect();
      if (Within(x, face.Left, face.Right) && Within(y, face.Top, face.Bottom)) {
        ExitState = kHover;
        parts |= kVideoPartExit;
      }
    } else if (!DraggingKnob && !DraggingVolume && InButtonBand(y)) {
      buttonUnder(kHover);
    }
  } else {
    const bool knob = DraggingKnob, volume = DraggingVolume;
    if (knob) {
      Paused = PausedBeforeDrag;
      parts |= kVideoPartPlay;
      if (!Paused && OnButton) OnButton(this, -1);
    }
    const bool band = InTrackBand(y) && !second;
    // The release of a drag seeks at any height; without a drag it has to fall into the track band
    // of the bar itself, not of the exit square.
    if (onTrack && (band || knob)) {
      Position = PositionFromX(x);
      if (OnSeek) OnSeek(this, Position);
    }
    if (onVolume && (band || volume)) {
      Volume = VolumeFromX(x);
      if (OnSetVolume) OnSetVolume(this, Volume);
    }
    DraggingKnob = DraggingVolume = false;
  }
  if (KnobCentre() != oldKnob) parts |= kVideoPartTrack;
  // The sound button changes its face only when the volume crosses zero: 0.4 to 0 repaints both
  // parts, 0.4 to 0.7 just the slider.
  if (Volume != oldVolume) parts |= kVideoPartVolume | ((Volume == 0) != (oldVolume == 0) ? kVideoPartSound : 0);
  Redraw(parts);
}

// Takes over the show's time and playing state. Cheap to call often: without a visible change the
// mask stays 0 and Redraw returns at once.
void TVideoNavBar::UpdateState(double time) {
  if (Collapsed) return;
  const bool wasPaused = Paused;
  if (OnIsPlaying) Paused = !OnIsPlaying();
  // During a drag the pointer decides Position, so the show's time must not pull the knob back.
  if ((time == Position && Paused == wasPaused) || DraggingKnob) return;
  const int32_t oldKnob = KnobCentre();
  const int64_t oldSeconds = static_cast<int64_t>(std::trunc(LoopPosition() / 1000));
  Position = time;
  uint32_t parts = 0;
  // A time step counts as visible when it moves the knob by a pixel or changes the shown second.
  if (KnobCentre() != oldKnob || static_cast<int64_t>(std::trunc(LoopPosition() / 1000)) != oldSeconds)
    parts |= kVideoPartTrack;
  if (Paused != wasPaused) parts |= kVideoPartPlay;
  Redraw(parts);
}

// Sets the volume from outside without calling OnSetVolume, so the value is not echoed to its
// source. A running volume drag wins over it.
void TVideoNavBar::SetVolume(double volume) {
  if (Collapsed || volume == Volume || DraggingVolume) return;
  const double old = Volume;
  const int32_t oldKnob = VolumeKnobCentre();
  Volume = volume;
  uint32_t parts = 0;
  if ((old == 0) != (volume == 0)) parts |= kVideoPartSound;
  if (VolumeKnobCentre() != oldKnob) parts |= kVideoPartVolume;
  Redraw(parts);
}

}  // namespace slm
