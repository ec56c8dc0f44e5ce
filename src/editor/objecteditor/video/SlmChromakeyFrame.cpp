/*
 * Lets a user pick the key colour and tolerance of a video object in a modal dialog with a preview
 * of the video. LoadObject reads the stored key and tolerance, opens the video and asks the
 * extractor for a frame, which comes back through FrameArrived into the preview. The pipette and
 * the tolerance field both end in Store, which writes straight to the object's node, so changes
 * take effect while the dialog is still open. For that reason the opening values are saved first,
 * and a dialog that ends without acceptance puts them back. Guard is set while the panel fills its
 * own controls, so that filling them does not count as a user's edit.
 */
#include "editor/objecteditor/video/SlmChromakeyFrame.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "document/options/SlmDialogHosts.h"
#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "document/tree/kvSlmUtils.h"
#include "editor/controls/edits/kvScrollHelper.h"
#include "editor/objecteditor/video/kvSimpleExtractor.h"
#include "editor/objecteditor/video/kvSlmVideoTrackHelper.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorControls.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "media/video/kvVideoSource.h"
#include "platform/display/PlatformDisplay.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/edits/kvFrameEdit.h"

namespace slm {

// When set, it runs in place of ShowModal and its result decides whether the edits stay.
TChromakeyModalHook ChromakeyModalHook = nullptr;

namespace {

constexpr const char* kChromaUnitPath = "Slm\\Main\\SlmChromakeyFrame";
constexpr char16_t kChromaEscape = 27;
// The single nearest -0.18110293, about 1 / (0.831 x 0.391 - 2.427 x 2.409).
constexpr float kChromaK = -0.18110293f;
// A fraction, shown as 5 percent. It stands in for a tolerance field without a finite number; a
// missing ChromaDelta key reads as 0 instead.
constexpr double kDefaultTolerance = 0.05;
// The order matches Opening, where LoadObject saves the two values and RestoreOpening reads them
// back by index.
const char16_t* const kChromaKeys[2] = {u"Chromakey", u"ChromaDelta"};

// Rounds before clamping, so 277.2 becomes 255 and -3 becomes 0 rather than wrapping in the cast.
uint8_t ChromaChannel(double value) { return static_cast<uint8_t>(std::clamp(std::nearbyint(value), 0.0, 255.0)); }

// Answers def for a nil node, a missing key or a value that is not finite, so the time arithmetic
// in LoadObject never starts from an infinity or NaN.
double ChromaNumber(TIniObject* node, const char16_t* key, double def) {
  TIniItem* item = node != nullptr ? node->FindKey(key) : nullptr;
  const double value = item != nullptr ? item->ReadFloat(def) : def;
  return std::isfinite(value) ? value : def;
}

// The whole text (blanks around it aside) as a number.
bool ChromaParseNumber(const std::u16string& text, double& value) {
  std::string bytes;
  for (char16_t c : text) {
    // Refused before the cast to char, which would otherwise turn a wide character into some
    // unrelated byte.
    if (c > 127) return false;
    bytes += static_cast<char>(c);
  }
  const size_t first = bytes.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = bytes.find_last_not_of(" \t");
  const char* begin = bytes.data() + first;
  const char* end = bytes.data() + last + 1;
  const auto [at, error] = std::from_chars(begin, end, value);
  // from_chars ignores the locale and stops at the first character it cannot use, so "0.5x" is
  // caught by at != end. It also accepts "inf" and "nan", which the last test turns down.
  return error == std::errc() && at == end && std::isfinite(value);
}

}  // namespace

// Luma is a weighted sum of the channels over 256; chroma comes from the differences to green,
// shifted so that a colour without hue lands on 0.5. Gray 128 gives 0.5, 0.5, 0.5. Pure green (0,
// 255, 0) gives a Y of about 0.585, a Cb of (406.98 x k + 128) / 256, about 0.212, and a Cr of
// about 0.136.
TChromaKeyColour ChromaKeyOfColour(uint8_t red, uint8_t green, uint8_t blue) {
  const double r = red, g = green, b = blue;
  const double k = kChromaK;
  TChromaKeyColour key;
  key.Y = static_cast<float>((0.299 * r + 0.587 * g + 0.114 * b) / 256);
  key.Cb = static_cast<float>((((r - g) * 0.831 - (b - g) * 2.427) * k + 128) / 256);
  key.Cr = static_cast<float>((((b - g) * 0.391 - (r - g) * 2.409) * k + 128) / 256);
  return key;
}

// Takes luma 0.0625 as black and stretches it by 255 / 219; with both chromas at 0.5 the three
// channels are equal. A luma of 0.5 then gives 0.4375 x 255 / 219 x 255, rounded to 130. Sums
// beyond the byte range are clamped per channel.
TArgbColor ChromaKeyDisplayColour(const TChromaKeyColour& key) {
  const double y = (key.Y - 0.0625) * 255 / 219;
  const double cb = key.Cb - 0.5, cr = key.Cr - 0.5;
  return RGBAToColor32(ChromaChannel((y + cr * 1.596) * 255), ChromaChannel((y - cr * 0.831 - cb * 0.391) * 255),
                       ChromaChannel((y + cb * 2.018) * 255), 255);
}

// The order Y, Cb, Cr and the bare commas are what ParseChromaKey expects; change both together.
std::u16string FormatChromaKey(const TChromaKeyColour& key) {
  return UTF8ToWide(FixedPointText(16, key.Y) + "," + FixedPointText(16, key.Cb) + "," + FixedPointText(16, key.Cr));
}

// Needs exactly three numbers. Any failure gives a default key, never a partly filled one.
TChromaKeyColour ParseChromaKey(const std::u16string& text) {
  double values[3] = {};
  size_t from = 0;
  for (int32_t i = 0; i < 3; ++i) {
    const size_t comma = text.find(u',', from);
    // True in both bad cases: a comma missing after the first or second number, or one found after
    // the third. "0.5,0.2" stops at the second number, "1,2,3,4" at the third.
    if ((i < 2) == (comma == std::u16string::npos)) return {};
    const std::u16string part = text.substr(from, i < 2 ? comma - from : std::u16string::npos);
    if (!ChromaParseNumber(part, values[i])) return {};
    from = comma + 1;
  }
  return TChromaKeyColour{static_cast<float>(values[0]), static_cast<float>(values[1]), static_cast<float>(values[2])};
}

// --- the slider and the pipette ------------------------------------------------------------------

TVideoPolzun::TVideoPolzun(TDrawFrame* frame, TControlStyles* styles) : TFrameMediaTracker(frame, styles) {
  // Picks the thumb picture by scale: up to 124 percent the 100 one, from 125 to 149 the 125 one,
  // from 150 the 150 one. If the picture does not load, CreateContent falls back on a fixed slider
  // height.
  const int32_t percent = Scale(100);
  const char16_t* thumb = percent <= 124 ? u"RES:VIDEOTHUMB100.png"
                          : percent >= 150 ? u"RES:VIDEOTHUMB150.png"
                                           : u"RES:VIDEOTHUMB125.png";
  if (TImage* image = LoadImageFile(thumb)) SetThumbImage(image, true);
}

void TVideoPolzun::Change(void* param) {
  TFrameMediaTracker::Change(param);
  if (OnPosition) OnPosition(Position);
}

// Reads one pixel off the screen, and asks Fallback when the capture fails or does not deliver
// three bytes. The bytes lie blue first: 10, 20, 30 become 0x1E140A. The alpha bits stay 0, so a
// caller that draws the colour must add them.
bool TFramePipetteEx::ColourAt(const TPoint& screenPoint, TArgbColor& colour) {
  platform::TScreenCapture capture;
  if (platform::CaptureScreenRect(screenPoint.X, screenPoint.Y, 1, 1, capture) && capture.Pixels.size() == 3) {
    colour = TArgbColor{capture.Pixels[2]} << 16 | TArgbColor{capture.Pixels[1]} << 8 | capture.Pixels[0];
    return true;
  }
  return Fallback && Fallback(screenPoint, colour);
}

void TFramePipetteEx::MouseEvent(TMouseData* mouse) {
  TFramePipette::MouseEvent(mouse);
  // Picks all along a left drag and once more on release, so the key follows the pointer; the
  // press alone picks nothing.
  const bool dragging = mouse->Kind == kMouseMove && mouse->Captured && mouse->CapturedButton == kButtonLeft;
  const bool released = mouse->Kind == kMouseUp && mouse->Button == kButtonLeft;
  if (!dragging && !released) return;
  TArgbColor colour = 0;
  if (OnColour && ColourAt(mouse->ScreenPt, colour)) OnColour(colour);
}

// --- the panel -----------------------------------------------------------------------------------

void TChromakeyComponent::Dispose() {
  // Goes first because the extractor's callback holds this panel and draws into its preview.
  StopExtractor();
  TFormComponent::Dispose();
}

// Can be called repeatedly: the pointer is cleared, and the other methods test it before asking
// for frames.
void TChromakeyComponent::StopExtractor() {
  if (Extractor == nullptr) return;
  Extractor->Terminate();
  Extractor->Free();
  Extractor = nullptr;
}

void TChromakeyComponent::CreateContent() {
  const int32_t m = ScaleX(5), w = ScaleX(320), s = ScaleX(21), g = ScaleX(6), e = ScaleX(60), t = ScaleY(5);
  Label = CreateFrameCaption(CreateChildFrame());
  Label->SetCaption(GetLangText(u"Objects", u"VideoChromaKey", u"!VideoChromaKey"));
  const int32_t labelW = Label->GetPreferredWidth(), labelH = Label->GetPreferredHeight(labelW);
  Label->SetBounds(TRect{m, t + (s - labelH) / 2, m + labelW, t + (s - labelH) / 2 + labelH});
  // Laid out from the right edge: unscaled, the pipette starts at 5 + 320 - 60 - 42 - 12 = 211,
  // the swatch at 238 and the field at 265, ending at 325 like the preview below.
  const int32_t pipetteX = m + w - e - 2 * s - 2 * g;
  Pipette = New<TFramePipetteEx>(CreateChildFrame());
  Pipette->SetBounds(TRect{pipetteX, t, pipetteX + s, t + s});
  Pipette->OnColour = [this](TArgbColor colour) { ColourPicked(colour); };
  Pipette->Fallback = [this](const TPoint& at, TArgbColor& colour) { return PreviewColourAt(at, colour); };
  Swatch = CreateFramePanel(CreateChildFrame(), nullptr);
  Swatch->SetBounds(TRect{pipetteX + s + g, t, pipetteX + 2 * s + g, t + s});
  ToleranceEdit = CreateFrameEdit(CreateChildFrame(), nullptr);
  ToleranceEdit->Name = "ToleranceEdit";
  if (TScrollHelper* slider = AttachEditSlider(this, ToleranceEdit)) {
    // The field holds percent while Delta is a fraction; LoadObject multiplies by 100 and
    // ReadTolerance divides.
    slider->Min = 0;
    slider->Max = 100;
    slider->SetDecimals(2);
  }
  const int32_t editX = pipetteX + 2 * s + 2 * g;
  const int32_t editH = std::max(ToleranceEdit->GetPreferredHeight(e), s);
  ToleranceEdit->SetBounds(TRect{editX, t, editX + e, t + editH});
  ToleranceEdit->Events()->AddHandler(kCtlChange, this);
  int32_t y = t + editH + ScaleY(6);
  Preview = CreateFrameImage(CreateChildFrame());
  Preview->Name = "Preview";
  Preview->SetBackground(0xFF000000u);
  Preview->SetBounds(TRect{m, y, m + w, y + ScaleY(240)});
  y += ScaleY(240) + ScaleY(6);
  Slider = New<TVideoPolzun>(CreateChildFrame(), nullptr);
  const int32_t sliderH = Slider->Thumb ? Slider->Thumb->Height() : ScaleY(16);
  Slider->SetBounds(TRect{m, y, m + w, y + sliderH});
  Slider->OnPosition = [this](float position) { SliderMoved(position); };
  y += sliderH;
  // ShowChromakeyDialog sizes the window from this, so it must follow the last control placed.
  SetSize(w + 2 * m, y + ScaleY(5));
}

// "12.5" gives 0.125; empty or unreadable text gives the default, so a half-typed value still
// stores a usable number.
double TChromakeyComponent::ReadTolerance() {
  double percent = 0;
  if (ToleranceEdit == nullptr || !StrToFloatAnySep(ToleranceEdit->GetText(), percent) || !std::isfinite(percent))
    return kDefaultTolerance;
  return percent / 100;
}

// The object is bound and its values saved before the video is opened. A false answer for a video
// that does not open therefore still leaves colour and tolerance editable, only without a preview.
bool TChromakeyComponent::LoadObject(TSlmProject* project, TIniObject* video, double slideTime) {
  if (project == nullptr || video == nullptr) return false;
  ObjectNode = video;
  if (!KeyText(video, u"ClipGUID").empty() && project->GetTracksSection() == nullptr)
    AssertFailed("Assertion failure", kChromaUnitPath, 356);
  DataNode = VideoDataNode(project, video);
  FileName = KeyText(DataNode, u"FileName");
  for (int32_t i = 0; i < 2; ++i) {
    TIniItem* item = video->FindKey(kChromaKeys[i]);
    // Present tells a missing key from an empty one, since RestoreOpening must remove the first
    // and rewrite the second.
    Opening[i] = TSavedItem{item != nullptr, item != nullptr ? item->GetValue() : std::u16string()};
  }
  Key = ParseChromaKey(KeyText(video, u"Chromakey"));
  Delta = ChromaNumber(video, u"ChromaDelta", 0);
  // Without the guard, a change event from SetText would reach ToleranceEdited and write both keys
  // to an object nobody has edited.
  Guard = true;
  if (ToleranceEdit) ToleranceEdit->SetText(UTF8ToWide(FixedPointText(2, Delta * 100)));
  if (Swatch) Swatch->SetColor(ChromaKeyDisplayColour(Key));
  Guard = false;
  // A second load must drop the earlier extractor before its pointer is overwritten below.
  StopExtractor();
  TFrameSource* source = OpenVideoFrameSource(FileName);
  if (source == nullptr) return false;
  const TVideoParams params = source->Params();
  Extractor = New<TSimpleExtractor>(source, [this](int32_t id, TObject*& object) {
    if (id == kExtractorFrame)
      if (auto* wrapper = dynamic_cast<TYUVWrapper*>(object)) FrameArrived(wrapper);
  });
  Length = VideoDurationMs(params);
  const double startInSlide = ChromaNumber(DataNode, u"StartSLMTime", 0);
  const double startInVideo = ChromaNumber(DataNode, u"StartVideoTime", 0);
  const double speed = ChromaNumber(DataNode, u"FPSMultiplier", 1);
  // Maps slide time to video time, in milliseconds like Length. At slide time 5000, with a start
  // of 2000, a multiplier of 2 and a video start of 1000, the preview shows 7000.
  PreviewPosition = (slideTime - startInSlide) * speed + startInVideo;
  Extractor->RequestFrame(PreviewPosition);
  Guard = true;
  // A length of 0 puts the slider at the start instead of dividing by it. The guard keeps
  // SliderMoved from requesting another frame for a position set here.
  if (Slider) Slider->SetPosition(Length > 0 ? static_cast<float>(PreviewPosition / Length) : 0.0f);
  Guard = false;
  return true;
}

// Both keys are written together, so editing just the tolerance also stores the current colour.
void TChromakeyComponent::Store() {
  if (ObjectNode == nullptr) return;
  ObjectNode->WriteString(u"Chromakey", FormatChromaKey(Key));
  ObjectNode->FindOrAddKey(u"ChromaDelta")->WriteFloat(Delta);
}

// Undoes what Store wrote: a key present at opening gets its old text, one that was absent is
// freed. Listeners are told afterwards, so they see the restored state.
void TChromakeyComponent::RestoreOpening() {
  if (ObjectNode == nullptr) return;
  for (int32_t i = 0; i < 2; ++i) {
    if (Opening[i].Present) ObjectNode->WriteString(kChromaKeys[i], Opening[i].Text);
    else if (TIniItem* item = ObjectNode->FindKey(kChromaKeys[i])) item->Free();
  }
  if (OnChange) OnChange(this);
}

void TChromakeyComponent::ColourPicked(TArgbColor colour) {
  if (Guard || ObjectNode == nullptr) return;
  Key = ChromaKeyOfColour(RedOf(colour), GreenOf(colour), BlueOf(colour));
  // Read from the field again, so a pick stores the tolerance as displayed, with two decimals of
  // percent.
  Delta = ReadTolerance();
  // Shows the picked colour itself, not the key converted back; the alpha is added because the
  // pipette delivers none.
  if (Swatch) Swatch->SetColor(colour | 0xFF000000u);
  Store();
  if (OnChange) OnChange(this);
}

void TChromakeyComponent::ToleranceEdited() {
  if (Guard || ObjectNode == nullptr) return;
  Delta = ReadTolerance();
  Store();
  if (OnChange) OnChange(this);
}

void TChromakeyComponent::SliderMoved(float position) {
  if (Guard) return;
  // Written as a negated comparison so that NaN fails too.
  if (!(position >= 0)) AssertFailed("Assertion failure", kChromaUnitPath, 427);
  if (!(position <= 1)) AssertFailed("Assertion failure", kChromaUnitPath, 428);
  PreviewPosition = position * Length;
  if (Extractor) Extractor->RequestFrame(PreviewPosition);
}

void TChromakeyComponent::FrameArrived(TYUVWrapper* wrapper) {
  ShowExtractedFrame(Preview, wrapper->Bitmap());
  ++FramesShown;
  // Comes after the frame has been shown, because it takes the bitmap out of the wrapper and hands
  // it back to the extractor for reuse.
  if (Extractor) Extractor->RecycleBitmap(wrapper->TakeBitmap());
}

// The pipette's fallback when the screen cannot be read. Screen points map one to one onto bitmap
// pixels from the preview's top left corner; a point outside the bitmap, or no frame yet, answers
// false and leaves the colour untouched.
bool TChromakeyComponent::PreviewColourAt(const TPoint& screenPoint, TArgbColor& colour) {
  if (Preview == nullptr || Preview->Image == nullptr) return false;
  TPoint origin;
  Preview->ClientToScreen(0, 0, origin);
  const int32_t x = screenPoint.X - origin.X, y = screenPoint.Y - origin.Y;
  TSysBitmap* bitmap = GetImageSysBitmap(Preview->Image, false, false);
  if (bitmap == nullptr || x < 0 || y < 0 || x >= bitmap->Width() || y >= bitmap->Height()) return false;
  const TRgbColor pixel = bitmap->ScanLine24(y)[x];
  colour = TArgbColor{pixel.R} << 16 | TArgbColor{pixel.G} << 8 | pixel.B;
  return true;
}

void TChromakeyComponent::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange && sender == ToleranceEdit) return ToleranceEdited();
  TFormComponent::HandleEvent(sender, code, param);
}

void TChromakeyComponent::UnhandledKey(TKeyboardData* key) {
  if (key && !key->Handled && key->Key == kChromaEscape && key->Kind == kKeyRecordDown && Services()) {
    // Marked before the form closes, and the base class is skipped, so Escape is used up here.
    key->Handled = true;
    Services()->CloseForm(false);
    return;
  }
  TFormComponent::UnhandledKey(key);
}

// Runs the dialog and answers whether the edits were accepted. The node already holds them by
// then, so acceptance needs no further write and a refusal rolls them back. Both video and project
// are required.
bool ShowChromakeyDialog(TFormServices* owner, TIniObject* video, TSlmProject* project, TFrameControl* anchor,
                         std::function<void(TChromakeyComponent* panel)> onChange, double slideTime) {
  if (video == nullptr) AssertFailed("Assertion failure", kChromaUnitPath, 118);
  if (project == nullptr) AssertFailed("Assertion failure", kChromaUnitPath, 119);
  TRef<TFormServices> services;
  TFrameDialogForm* dialog = NewEditorDialog(services, GetLangText(u"Objects", u"Chromakey_Options", u"!Chromakey_Options"));
  if (dialog == nullptr) return false;
  // The host form holds the dialog until the services go: no reference is taken on it, which
  // would make the form's closing free it twice.
  auto* panel = CreateFormComponent<TChromakeyComponent>(dialog->ClientPanel(), false, true);
  panel->OnChange = std::move(onChange);
  // The result is not needed: without a preview the dialog still opens for the colour and
  // tolerance.
  panel->LoadObject(project, video, slideTime);
  // The window gets the panel's size and the buttons' row below it.
  SetDialogClientSize(dialog, services.Get(), panel->Width(),
                      panel->Height() + dialog->ButtonsPanel()->GetPreferredHeight(panel->Width()));
  dialog->Layout();
  // Placed only after sizing and layout, when the window has its final size.
  PlaceVideoDialog(services.Get(), anchor);
  const bool ok = ChromakeyModalHook ? ChromakeyModalHook(panel, services.Get(), owner) : services->ShowModal(owner);
  // The panel is still used after the modal run, so services must be held until here.
  if (!ok) panel->RestoreOpening();
  return ok;
}

}  // namespace slm
