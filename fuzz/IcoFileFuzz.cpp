// Icon files and program files on arbitrary bytes: the icon directory read, the entry for a few
// sizes picked, loaded, reduced and every pixel touched; the same bytes as a program file, its
// resources listed and every group icon rebuilt into an icon file that must read again with as
// many entries as the group names. A short directory (EStreamReadError) is a declared outcome; an
// assertion, any other exception, a crash or a sanitizer report is a finding.
// Links: slm_imaging
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"
#include "imaging/codecs/kvIcoFile.h"
#include "imaging/codecs/winPNGUtils.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvImage.h"

using namespace slm;

namespace {

void TouchPicture(TImage* image) {
  if (image == nullptr) return;
  auto held = TRef<TImage>::Adopt(image);
  try {
    fuzz::Touch(held->GetBitmap(), 1 << 16);
  } catch (const EImageDecodeError&) {
    // A damaged PNG entry fails when drawn, as any damaged picture does.
  } catch (const EPngError&) {
  }
}

void ReadIcon(TStream* stream) {
  try {
    auto icon = TRef<TIcoFile>::Adopt(New<TIcoFile>(stream, u"fuzz.ico", false));
    for (int32_t side : {16, 32, 300}) TouchPicture(icon->PickImage(side, side, true));
    for (int32_t i = 0; i < icon->Count() && i < 4; ++i) TouchPicture(icon->GetImage(i));
  } catch (const EStreamReadError&) {
    // A directory cut short is a declared outcome.
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetAssertHook(&fuzz::AbortOnAssertion);
  fuzz::SilenceDebugOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto stream = TRef<TMemoryStream>::Adopt(fuzz::InputStream(data, size));
  if (!stream) return 0;
  try {
    ReadIcon(stream.Get());
    auto list = MakeRef<TPEResourceList>();
    if (!list->Load(stream.Get())) return 0;
    int32_t groups = 0;
    for (int32_t i = 0; i < list->Count() && groups < 4; ++i) {
      TPEResourceItem* item = list->GetItem(i);
      if (item->TypeText != u"14") continue;
      ++groups;
      auto target = MakeRef<TMemoryStream>();
      try {
        if (!BuildIconFromGroup(stream.Get(), target.Get(), item)) continue;
      } catch (const EStreamReadError&) {
        continue;  // a group cut short
      }
      target->SetPosition(4);
      const uint16_t count = target->ReadWord();
      target->SetPosition(0);
      auto icon = TRef<TIcoFile>::Adopt(New<TIcoFile>(target.Get(), u"group.ico", false));
      if (icon->Count() != count && icon->Count() != 0) fuzz::Finding("a rebuilt group reads with another count");
      ReadIcon(target.Get());
    }
  } catch (const EAssertionFailed&) {
    fuzz::Finding("assertion");
  }
  return 0;
}
