/*
 * Translates texts through one ini document held in a process-wide state. SetLangIniFile changes
 * the path and drops the loaded document, and the next GetLangIniText loads the new one. The
 * language name is stored beside them but is independent: a new path leaves it as it is.
 */
#include "foundation/locale/kvLang.h"

#include "foundation/documents/kvIni.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

namespace {

const std::u16string kSectionPrefix = u"VidConv_";

struct TLangState {
  std::u16string Path = u"English.ini";
  std::u16string Name = u"English";
  TIniFile* Document = nullptr;  // loaded on first use
  bool Loaded = false;

  TLangState() {
    const std::u16string localName = GetLanguageNameW(u"");
    if (!localName.empty() && FileExistsW(localName + u".ini")) Path = localName + u".ini";
  }
  ~TLangState() { FreeAndNil(Document); }

  void Drop() {
    FreeAndNil(Document);
    Loaded = false;
  }

  TIniFile* Get() {
    if (!Loaded) {
      // Set before the attempt, so a file that fails to load is not read again on every lookup;
      // the cleared document serves until Drop.
      Loaded = true;
      Document = New<TIniFile>();
      if (!Document->LoadFromFile(Path)) Document->Clear();
    }
    return Document;
  }
};

TLangState& LangState() {
  static TLangState state;
  return state;
}

}  // namespace

void SetLangIniFile(const std::u16string& path) {
  if (path.empty() || !FileExistsW(path)) return;
  TLangState& s = LangState();
  s.Path = path;
  s.Drop();
}

std::u16string LangIniFile() { return LangState().Path; }

std::u16string& LangName() { return LangState().Name; }

void GetLangIniText(const std::u16string& section, const std::u16string& text, std::u16string& result) {
  std::u16string key = text;
  // The key alone is changed: "Save as" is looked up as "Save_as", while the default keeps its
  // blank.
  for (char16_t& c : key)
    if (c <= 32) c = u'_';
  const std::u16string sectionName = kSectionPrefix.empty() && section.empty() ? std::u16string() : kSectionPrefix + section;
  result = LangState().Get()->ReadString(sectionName, key, text);
}

}  // namespace slm
