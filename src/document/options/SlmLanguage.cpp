/*
 * Holds the two language documents and answers text lookups from them, together with small
 * routines for keys, versions and file names. LoadLanguageDocuments fills both documents, and a
 * lookup goes to the current one first and to the English one after it. Until that call, and again
 * after FreeLanguageDocuments, GetLangText can only hand back the caller's default. The documents
 * and the language name are process-wide and have no lock.
 */
#include "document/options/SlmLanguage.h"

#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/LocalizeUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"

namespace slm {

namespace {

// Replaced only on the main thread, when a language is loaded.
TIniFile* gCurrentLanguage = nullptr;
// Stays loaded across language changes, so only FreeLanguageDocuments lets go of it.
TIniFile* gEnglish = nullptr;
std::string gLanguageName = "English";

// Passed as the default when reading the current language, so that a missing key can be told from
// one whose text is empty.
const char16_t kNoString[] = u"-errornostring-";

// The first folder holding the file wins, and later ones are not merged in. Without a file the
// result is an empty document, never null, and the caller owns it.
TIniFile* LoadFromFolders(const std::u16string& fileName, const std::vector<std::u16string>& folders) {
  TIniFile* document = New<TIniFile>();
  for (const std::u16string& folder : folders) {
    std::u16string path = JoinPathW(folder, fileName);
    if (FileExistsW(path)) {
      document->LoadFromFile(path);
      break;
    }
  }
  return document;
}

bool ExistsInFolders(const std::u16string& fileName, const std::vector<std::u16string>& folders) {
  for (const std::u16string& folder : folders)
    if (FileExistsW(JoinPathW(folder, fileName))) return true;
  return false;
}

}  // namespace

std::u16string LanguageFileName(const std::string& language) {
  return UTF8ToWide(LanguageDisplayName(language)) + u".ini";
}

void LoadLanguageDocuments(const std::string& language, const std::vector<std::u16string>& folders) {
  std::u16string file = LanguageFileName(language);
  gLanguageName = language.empty() ? std::string("English") : language;
  // The file is looked for before anything is freed, because its absence changes both the name to
  // load and the name reported by CurrentLanguageName.
  if (!ExistsInFolders(file, folders)) {
    file = u"English.ini";
    gLanguageName = "English";
  }
  // This document is replaced on every call, so a section obtained from FindLangSection must not
  // be kept across a language load.
  FreeAndNil(gCurrentLanguage);
  gCurrentLanguage = LoadFromFolders(file, folders);
  if (gEnglish == nullptr) gEnglish = LoadFromFolders(u"English.ini", folders);
}

void FreeLanguageDocuments() {
  FreeAndNil(gCurrentLanguage);
  FreeAndNil(gEnglish);
}

const std::string& CurrentLanguageName() { return gLanguageName; }

std::u16string GetLangText(const std::u16string& section, const std::u16string& key, const std::u16string& def) {
  if (section.empty() && key.empty()) return gLanguageName.empty() ? def : UTF8ToWide(gLanguageName);
  if (gCurrentLanguage == nullptr || gEnglish == nullptr) return def;
  // Fallback works per key: a section that is only partly translated still gets its missing texts
  // from English.
  std::u16string text = gCurrentLanguage->ReadString(section, key, kNoString);
  if (text != kNoString) return text;
  return gEnglish->ReadString(section, key, def);
}

std::u16string GetLangTextNoAmp(const std::u16string& section, const std::u16string& key, const std::u16string& def) {
  std::u16string text = GetLangText(section, key, def);
  size_t amp = text.find(u'&');
  if (amp != std::u16string::npos) text.erase(amp, 1);
  return text;
}

// Fallback here is for the whole section. A section found in the current language hides the
// English one, including keys that only English has.
TIniSection* FindLangSection(const std::u16string& section) {
  if (TIniSection* found = FindSection(gCurrentLanguage, section)) return found;
  return FindSection(gEnglish, section);
}

std::u16string MakeLangKey(const std::u16string& text) {
  static const char16_t kDigits[] = u"0123456789KLMNOP";
  std::u16string key;
  key.reserve(text.size());
  for (const char16_t c : text) {
    if (c == u' ') {
      key += u'_';
    } else if (c < 32 || c == u'&' || c == u';' || c == u'=' || c == u'[' || c == u'_') {
      // The code always takes four digits, so the text after it cannot be mistaken for part of it.
      // "A=B" becomes "A&003NB": "=" is 0x003D, and 13 is written as "N".
      key += u'&';
      for (int shift = 12; shift >= 0; shift -= 4) key += kDigits[(c >> shift) & 15];
    } else {
      key += c;
    }
  }
  return key;
}

std::u16string UnmakeLangKey(const std::u16string& key) {
  auto digit = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'K' && c <= u'P') return c - u'K' + 10;
    return -1;
  };
  std::u16string text;
  text.reserve(key.size());
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] == u'_') {
      text += u' ';
      continue;
    }
    int code = 0;
    // Four more characters must follow the "&". In "&003N" at i = 0, 4 < 5 holds; one character
    // less and the "&" is kept as plain text.
    bool escaped = key[i] == u'&' && i + 4 < key.size();
    for (size_t j = 1; escaped && j <= 4; ++j) {
      const int d = digit(key[i + j]);
      // A character that is no digit ends the loop and drops the escape; the half-built code is
      // then not used.
      escaped = d >= 0;
      code = code * 16 + d;
    }
    if (escaped) {
      text += static_cast<char16_t>(code);
      i += 4;
      continue;
    }
    text += key[i];
  }
  return text;
}

std::u16string FormatLangText(const std::u16string& text, const std::vector<std::u16string>& arguments) {
  std::u16string result = text;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::u16string mark = u"%" + IntToStrW(static_cast<int32_t>(i + 1));
    size_t at = result.find(mark);
    if (at != std::u16string::npos) result.replace(at, mark.size(), arguments[i]);
  }
  return result;
}

int32_t ParseVersionNumber(const std::u16string& text) {
  std::u16string digits;
  for (char16_t c : text.substr(0, text.find(u' ')))
    if (c != u'.') digits += c;
  // "9.0 Beta" is cut to "9.0", gives the digits "90" and is padded once to 900. Text without a
  // number stays 0 through the padding.
  int32_t value = StrToIntDefW(digits, 0);
  for (size_t n = digits.size(); n < 3; ++n) value *= 10;
  return value;
}

double StrToFloatDef0(const std::string& text) {
  if (text.empty()) return 0;
  return WideToByteString(UTF8ToWide(text)).ToFloat();
}

std::string NewGUIDText() {
  std::u16string guid = GUIDToStrW(NewGUID());
  // Cuts off the first and last character, the braces around the GUID.
  return WideToUTF8(guid.substr(1, guid.size() - 2));
}

std::u16string MakeFileNameSafe(const std::u16string& text) {
  static const std::u16string kUnsafe = u":?\"\\/|*><";
  std::u16string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kUnsafe.find(text[i]) == std::u16string::npos) {
      // The test goes by position: "?a:b" gives "a b", the leading "?" vanishing and the inner ":"
      // turning into a blank.
      result += text[i];
    } else if (i != 0 && i + 1 != text.size()) {
      result += u' ';
    }
  }
  return result;
}

bool IsAscii(const std::string& text) {
  // Read as unsigned, since with a signed char the bytes above 127 would be negative and pass the
  // test.
  for (unsigned char c : text)
    if (c > 127) return false;
  return true;
}

}  // namespace slm
