// The zip archiver on arbitrary bytes: the directory read (or the local-header scan when it is
// damaged), every entry extracted through the call-back, then an update that deletes the first
// entry and adds one, which must either succeed and open again with the new entry or fail and
// leave the bytes as they were. Errors of our own (broken archive, zlib, stream, unsupported
// method) are declared outcomes; an assertion, another exception or a changed failed update is a
// finding.
// Links: slm_document
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "document/archives/kxZipArchiver.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"

using namespace slm;

namespace {

std::vector<uint8_t> ZipBytes(TMemoryStream* s) { return std::vector<uint8_t>(s->Memory(), s->Memory() + s->GetSize()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetAssertHook(&fuzz::AbortOnAssertion);
  fuzz::SilenceDebugOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto stream = TRef<TMemoryStream>::Adopt(fuzz::InputStream(data, size));
  if (!stream) return 0;
  auto callBack = MakeRef<TDefaultCallBack>();
  callBack->OnError = [](TArchItem*, const std::u16string&) {};
  callBack->OnWarning = callBack->OnError;
  callBack->OnExtractItemData = [](TArchItem*, TStream* s) {
    std::vector<uint8_t> buffer(65536);
    int64_t total = 0;
    for (int32_t got; total < (8 << 20) && (got = s->Read(buffer, 0, 65536)) > 0;) total += got;
  };
  callBack->OnWriteItemData = [](TArchItem*, TStream* s) { s->WriteBuf("fuzz", 4); };
  try {
    auto archive = MakeRef<TZipArchive>();
    archive->Limits.MaxTotalSize = 64 << 20;
    archive->CallBack = callBack.Get();
    archive->SetStream(stream.Get());
    archive->Open();
    archive->MarkSelected();
    archive->ExtractSelected();
    const std::vector<uint8_t> before = ZipBytes(stream.Get());
    if (archive->GetCount() > 0) archive->GetItem(0)->MarkDeleted();
    archive->ReplaceItem(u"added.txt", 4);
    archive->ApplyChanges(3);
    if (!archive->LastUpdateSucceeded()) {
      if (ZipBytes(stream.Get()) != before) fuzz::Finding("a failed update changed the archive");
      return 0;
    }
    auto again = MakeRef<TZipArchive>();
    again->CallBack = callBack.Get();
    again->SetStream(stream.Get());
    again->Open();
    if (!again->FindOrAddItem(u"added.txt", TArchive::FindOnly)) fuzz::Finding("the added entry is missing");
  } catch (const EAssertionFailed&) {
    fuzz::Finding("assertion");
  } catch (const Exception&) {
    // A refused archive is a declared outcome.
  }
  return 0;
}
