// The extended-INI reader on arbitrary bytes: a load from a stream (mark detection and the text
// readers included), then the promises of the document: whatever was read, its written form reads
// back to the same bytes, and so does its escaped form; every section, object and key is found by
// its own name (the last of several equal names, ignoring case); the same bytes read as the
// escaped form either fail cleanly or give a document. Any exception or assertion is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"

using namespace slm;

namespace {

std::string Written(TIniFile* ini) {
  TRef<TMemoryStream> out = MakeRef<TMemoryStream>();
  if (!ini->SaveToStream(out.Get(), true)) fuzz::Finding("a document could not be written to memory");
  return std::string(reinterpret_cast<const char*>(out->Memory()), static_cast<size_t>(out->GetSize()));
}

TRef<TIniFile> Read(const uint8_t* data, size_t size) {
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  TRef<TMemoryStream> in = TRef<TMemoryStream>::Adopt(fuzz::InputStream(data, size));
  if (in) ini->LoadFromStream(in.Get());
  return ini;
}

// Every named child of a list is found by its name as the last child of that name; and the lists
// below are walked the same way (without recursion: the depth is the input's).
uint32_t Lookups(TIniList* root) {
  uint32_t sum = 0;
  std::vector<TIniList*> pending{root};
  while (!pending.empty()) {
    TIniList* list = pending.back();
    pending.pop_back();
    for (int32_t i = 0; i < list->Count(); ++i) {
      TIniItem* item = list->Items(i);
      if (auto* child = dynamic_cast<TIniList*>(item)) pending.push_back(child);
      const std::u16string name = item->GetName();
      if (name.empty() || !item->IsKey()) continue;
      // A damaged name (bytes that are no UTF-8) compares by its invalid sequences, not by the
      // U+FFFD its WideString shows: only whole names are found by their WideString.
      const TByteString& raw = item->RawName();
      if (!IsDecodableUTF8(raw.Data(), static_cast<size_t>(raw.Length()))) continue;
      TIniItem* found = list->FindKey(name);
      if (found == nullptr || !SameTextW(found->GetName(), name) || found->Index() < item->Index())
        fuzz::Finding("a key is not found by its own name");
      sum += static_cast<uint32_t>(found->Index());
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  static const bool hooked = (SetAssertHook(&fuzz::AbortOnAssertion), true);
  (void)hooked;
  volatile uint32_t sink = 0;

  TRef<TIniFile> first = Read(data, size);
  const std::string written = Written(first.Get());
  TRef<TIniFile> second = Read(reinterpret_cast<const uint8_t*>(written.data()), written.size());
  if (Written(second.Get()) != written) fuzz::Finding("the written form does not read back to itself");
  sink = sink + Lookups(first.Get());
  for (int32_t i = 0; i < GetCount(first->Sections()); ++i) {
    TIniSection* section = first->Sections()->GetSection(i);
    const TByteString& raw = section->RawName();
    if (section->GetName().empty() || !IsDecodableUTF8(raw.Data(), static_cast<size_t>(raw.Length()))) continue;
    TIniSection* found = first->FindSection(section->GetName());
    if (found == nullptr || !SameTextW(found->GetName(), section->GetName()))
      fuzz::Finding("a section is not found by its own name");
  }

  TByteString escaped;
  if (!first->SaveToEscapedBytes(escaped)) fuzz::Finding("the escaped form could not be made");
  TRef<TIniFile> third = MakeRef<TIniFile>();
  if (!third->LoadFromEscapedBytes(escaped)) fuzz::Finding("the escaped form does not read back");
  if (Written(third.Get()) != written) fuzz::Finding("the escaped form reads back to another document");

  // The input as an escaped form.
  TRef<TIniFile> fourth = MakeRef<TIniFile>();
  if (!fourth->LoadFromEscapedBytes(BufferToByteString(data, 0, static_cast<int32_t>(size))) && fourth->Count() != 0)
    fuzz::Finding("a refused escaped form left a document behind");
  sink = sink + static_cast<uint32_t>(Written(fourth.Get()).size());
  return 0;
}
