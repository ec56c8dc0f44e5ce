// The XML reader on arbitrary bytes: encoding detection, the analyzer and the tree it builds, then
// a walk over every node that reads names, attributes (references decoded), texts and the look-ups
// by name. The analyzer's syntax assertions are the declared failures; an assertion anywhere else,
// and any other exception, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/documents/kvDOM.h"
#include "foundation/streams/kvStream.h"
#include "foundation/core/kxExceptions.h"

using namespace slm;

namespace {

// Quiet for the analyzer's own assertions (no report, no box); any other one stops the run.
void AssertHook(const std::string& message, const char* sourceFile, int line) {
  if (sourceFile != nullptr && std::strcmp(sourceFile, "kvXMLAnalyzer.cpp") == 0) throw EAbort(message);
  std::fprintf(stderr, "assertion outside the analyzer: '%s' (%s, line %d)\n", message.c_str(),
               sourceFile ? sourceFile : "", line);
  std::abort();
}

uint32_t Sum(const std::u16string& text) {
  uint32_t sum = static_cast<uint32_t>(text.size());
  for (char16_t c : text) sum = sum * 31 + c;
  return sum;
}

// Every node once, without recursion (the depth is the input's).
uint32_t Walk(TXMLElement* root) {
  uint32_t sum = Sum(root->GetText());
  std::vector<TXMLElement*> pending{root};
  while (!pending.empty()) {
    TXMLElement* e = pending.back();
    pending.pop_back();
    const std::u16string name = e->GetName();
    sum += Sum(name);
    for (int32_t i = 0; i < e->AttributeCount(); ++i) {
      TAttribute record;
      if (e->GetAttributeRecord(i, record)) {
        std::u16string value;
        e->GetAttribute(record.Name, value);
        sum += Sum(value) + static_cast<uint32_t>(e->AttributeIndex(record.Name));
      }
    }
    const int32_t count = e->ChildCount();
    if (count == 0) sum += Sum(e->GetText());
    for (int32_t i = 0; i < count; ++i) {
      TXMLElement* child = e->GetChild(i);
      if (child == nullptr) continue;
      // The name look-ups from the first child only: each is linear in the children.
      if (i == 0) {
        const std::u16string childName = child->GetName();
        if (e->FindChild(childName) == nullptr) std::abort();
        sum += e->FindNextChild(childName, child) != nullptr;
      }
      if (child->Parent() != e) std::abort();
      pending.push_back(child);
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetAssertHook(&AssertHook);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  volatile uint32_t sink = 0;
  TNamedXMLElement* root = NewXMLRoot(u"root");
  try {
    sink = sink + static_cast<uint32_t>(LoadXMLDocument(stream, root));
  } catch (const EAbort&) {
  }
  // Whatever was built before a failure is a tree too.
  sink = sink + Walk(root);
  root->Free();
  stream->Free();
  return 0;
}
