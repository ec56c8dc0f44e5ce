// A show document for player tests, made from its INI text.
#pragma once
#include <string>

#include "foundation/core/SysObj2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"

namespace slm::test {

// The document of the INI text (sections and keys as written); nil when it does not load.
inline TRef<TIniFile> MakePlayerDocument(const std::string& text) {
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  TRef<TStringStream> stream = MakeRef<TStringStream>("\xEF\xBB\xBF" + text);
  if (!ini->LoadFromStream(stream.Get())) return nullptr;
  return ini;
}

}  // namespace slm::test
