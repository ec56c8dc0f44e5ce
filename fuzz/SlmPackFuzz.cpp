// The packed-show reader on arbitrary bytes, as a file on its own: the trailer search, the index,
// the position check and every item the index names read in full. A file that holds no container
// is a declared outcome, and so are our own errors while an item is read; an assertion, another
// exception, or ReadShowVersion raising is a finding.
// Links: slm_document
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "document/archives/kvSlmUnpack.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"

using namespace slm;

namespace {

std::string gPackFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetAssertHook(&fuzz::AbortOnAssertion);
  fuzz::SilenceDebugOutput();
  std::string pattern = "/tmp/slm-fuzz-pack-XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) std::abort();
  ::close(fd);
  gPackFile = pattern;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 24)) return 0;
  FILE* f = std::fopen(gPackFile.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::u16string name = UTF8ToWide(gPackFile);
  std::u16string version;
  (void)ReadShowVersion(name, version);  // never raises
  try {
    auto unpack = MakeRef<TSlmUnpack>(name);
    if (!unpack->IsOpen()) return 0;
    TIniFile* index = unpack->Structure()->Index();
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < index->Sections()->Count(); ++i) names.push_back(index->Sections()->GetSection(i)->GetName());
    for (const std::u16string& item : names) {
      int64_t position = 0, itemSize = 0;
      int method = 0;
      if (!unpack->FindItem(item, position, method, itemSize)) continue;
      try {
        auto stream = TRef<TStream>::Adopt(unpack->OpenItemStream(method, position, itemSize));
        std::vector<uint8_t> buffer(65536);
        while (stream && stream->Read(buffer, 0, 65536) > 0) {
        }
      } catch (const EAssertionFailed&) {
        throw;
      } catch (const Exception&) {
        // An item outside the file or damaged data is refused.
      }
    }
  } catch (const EAssertionFailed&) {
    std::abort();
  } catch (const Exception&) {
    // A damaged index is a declared outcome.
  }
  return 0;
}
