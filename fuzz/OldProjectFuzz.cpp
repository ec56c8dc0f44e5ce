// The readers of old project files on arbitrary bytes: the quick lookup of "MinorVersion" and the
// text scanner under it, then the converter chain with the upgrade pass (and, for versions 1 to
// 9, the 4.48-era converter) and the document built from its output. An empty stream or one that
// ends inside the byte-order mark raises EStreamReadError, a declared outcome; any other exception
// or assertion is a finding, and so is an upgraded document that does not say "MinorVersion" 33.
// Links: slm_document
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "document/convert/SlmProjectConverter1.h"
#include "document/convert/kvIniScanner.h"
#include "document/convert/kvSlmConverter.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"

using namespace slm;

namespace {

std::u16string gButtons;
std::u16string gProject;

void Services(void*, int32_t kind, std::u16string& text) {
  if (kind == 0) text = gButtons;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetAssertHook(&fuzz::AbortOnAssertion);
  fuzz::SilenceDebugOutput();
  std::string pattern = "/tmp/slm-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  std::filesystem::create_directories(pattern + "/All/Buttons/Silver");
  std::filesystem::create_directories(pattern + "/All/Mods");
  std::ofstream(pattern + "/All/Buttons/Silver/btn.ini") << "[NormalState]\r\nRightBottom=0,0,12,12,40\r\n";
  std::ofstream(pattern + "/All/Mods/mods.ini")
      << "[Speed]\r\nobject Speed:F\r\n  object P1:SpeedModifier\r\n    x1=42\r\n    x2=42\r\n    Preset=A\r\n  end\r\nend\r\n";
  gButtons = UTF8ToWide(pattern + "/All/Buttons/");
  gProject = UTF8ToWide(pattern + "/Show.slm");
  RegisterSlmConverter1();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream* raw = fuzz::InputStream(data, size);
  if (raw == nullptr) return 0;
  TRef<TMemoryStream> stream = TRef<TMemoryStream>::Adopt(raw);
  std::u16string version;
  try {
    scan::IniQuickReadValue(stream.Get(), u"Main", u"MinorVersion", version, u"0");
  } catch (const EStreamReadError&) {
    return 0;
  }
  stream->SetPosition(0);
  TRef<TSlmConverter> converter =
      TRef<TSlmConverter>::Adopt(RunConverterChain(stream.Get(), 901, gProject, Services, nullptr));
  if (!converter) return 0;
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(LoadConvertedDocument(converter.Get()));
  if (document && dynamic_cast<TSlmConverter1*>(converter.Get()) != nullptr &&
      converter->SourceVersion() < converter->TargetVersion() &&
      document->ReadString(u"Main", u"MinorVersion", u"") != u"33")
    fuzz::Finding("an upgraded document is not of the current version");
  return 0;
}
