// Navigation-bar definitions on arbitrary bytes, as a show's "NavBar.ini": read as an extended-INI
// document and loaded by the classic and the video bar (every texture name gives a small picture,
// names beginning with "x" none), sized, built with every offered button (one of them twice), fed
// the show time, the volume and presses, drags and moves across and around the bar. A definition
// may be refused with one of the documented errors; any other exception or assertion, a bitmap
// beyond the bars' bounds or a crash is a finding.
// Links: slm_engine
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/overlay/CustomNavBar.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "imaging/pixels/SysBitmap.h"
#include "toolkit/text/ToolkitTextServices.h"

using namespace slm;

namespace {

// The errors a damaged definition is documented to give.
void DefinitionAssertions(const std::string& message, const char* sourceFile, int line) {
  for (const char* allowed : {"Bounds should contains 4 values", "Incorrect number of parameters in field",
                              "Path delimiter nof found!"})
    if (message.rfind(allowed, 0) == 0) return;  // AssertFailed then aborts the load
  fuzz::AbortOnAssertion(message, sourceFile, line);
}

TSysBitmap* Texture(const std::u16string& name) {
  const size_t slash = name.find_last_of(u"\\/");
  const std::u16string file = slash == std::u16string::npos ? name : name.substr(slash + 1);
  if (!file.empty() && (file[0] == u'x' || file[0] == u'X')) return nullptr;
  const int32_t w = 8 + static_cast<int32_t>(file.size() % 64), h = 8 + static_cast<int32_t>(file.size() % 32);
  TSysBitmap* bitmap = CreateDirectSysBitmap(w, h, FormatA8R8G8B8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) bitmap->ScanLine32(y)[x] = 0x80000000u | uint32_t(x * 4) << 16 | uint32_t(y * 8);
  return bitmap;
}

void CheckBitmap(TSysBitmap* bitmap) {
  if (bitmap == nullptr) return;
  if (bitmap->Width() > kMaxNavBarSide || bitmap->Height() > kMaxNavBarSide ||
      int64_t(bitmap->Width()) * bitmap->Height() > kMaxNavBarPixels)
    fuzz::Finding("a bar bitmap beyond the bounds");
  fuzz::Touch(bitmap, 1 << 16);
}

void Exercise(TIniFile* document, const std::u16string& kind, bool byHeight) {
  TRef<TCustomNavBar> bar = TRef<TCustomNavBar>::Adopt(CreateNavBar(kind));
  bool playing = true;
  int32_t redraws = 0;
  bar->OnLoadBitmap = [](TCustomNavBar*, const std::u16string& name) { return Texture(name); };
  bar->OnRedrawn = [&](TCustomNavBar* b, const TRect&) {
    ++redraws;
    CheckBitmap(b->Bitmap());
  };
  bar->OnSecondRedrawn = [&](TCustomNavBar* b, const TRect&) { CheckBitmap(b->SecondBitmap()); };
  bar->OnButton = [&](TCustomNavBar*, int32_t index) { playing = index == -1 ? !playing : playing; };
  bar->OnIsPlaying = [&] { return playing; };
  bar->OnLength = [](TCustomNavBar*) { return 4000000.0; };
  bar->OnSeek = [](TCustomNavBar*, double) {};
  bar->OnSetVolume = [](TCustomNavBar*, double) {};
  bar->OnSecondPart = [](TCustomNavBar*) { return false; };
  bar->ShowBackground = true;
  bar->Hue = 40;
  try {
    bar->Load(document, u"bars/");
    bar->SetWidth(640);
    if (byHeight) bar->FitHeight(40);
    else bar->SetScale(1);
    std::vector<int32_t> selected;
    for (size_t i = 0; i < bar->ButtonNames.size() && i < 16; ++i) selected.push_back(static_cast<int32_t>(i));
    if (!selected.empty()) selected.push_back(selected.front());
    bar->Build(selected);
  } catch (const ENavBarError&) {
    return;
  } catch (const EAbort&) {
    return;
  }
  bar->UpdateState(0);
  bar->SetVolume(0.7);
  const int32_t width = bar->Bitmap() != nullptr ? bar->Bitmap()->Width() : 64;
  const int32_t height = bar->Bitmap() != nullptr ? bar->Bitmap()->Height() : 16;
  for (int32_t y = -2; y <= height + 2; y += std::max(1, height / 4))
    for (int32_t x = -3; x <= width + 3; x += std::max(1, width / 12)) {
      bar->MouseEvent(1, 0, x, y, kNavMouseMove);
      bar->MouseEvent(1, 0, x, y, kNavMouseDown);
      bar->MouseEvent(1, 0, x + 7, y, kNavMouseMove);
      bar->MouseEvent(1, 0, x + 7, y + 1, kNavMouseUp);
      bar->MouseEvent(2, 0x20, x, y, kNavMouseDown);
      bar->MouseEvent(2, 0x20, x, y, kNavMouseUp);
    }
  for (double t : {1000.0, 3599999.0, 3600000.0, 7300000.5, -5.0}) bar->UpdateState(t);
  bar->SetVolume(0);
  bar->SetVolume(1);
  (void)redraws;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  static const bool ready = [] {
    SetAssertHook(&DefinitionAssertions);
    fuzz::SilenceDebugOutput();
    InstallToolkitTextServices();
    return true;
  }();
  (void)ready;
  auto document = MakeRef<TIniFile>();
  auto stream = TRef<TMemoryStream>::Adopt(fuzz::InputStream(data, size));
  if (stream) document->LoadFromStream(stream.Get());
  Exercise(document.Get(), u"", false);
  Exercise(document.Get(), u"video", true);
  Exercise(document.Get(), u"video", false);
  return 0;
}
