/*
 * Turns paths into text that can stand as a key or value on one INI line, and back. The two
 * conversions mirror each other because the escape character is itself escaped. Path macros go
 * through a replaceable hook, and a small polling loop waits for a file to vanish.
 */
#include "imaging/cache/CacheFilesUtils.h"

#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

uint32_t FileGonePollMs = 500;
TExpandPathModifiersHook ExpandPathModifiers = ExpandPathModifiersIdentity;

namespace {

bool NeedsEscape(char16_t c) {
  switch (c) {
    case u' ':
    case u'%':
    case u';':
    case u'=':
    case u'[':
    case u']':
      return true;
    default:
      return c < 0x20 || c == 0x7F;
  }
}

}  // namespace

void EscapeCacheKey(const std::u16string& text, std::u16string& result) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  // The result is built apart and moved in at the end, so text and result may be the same string.
  out.reserve(text.size());
  for (char16_t c : text) {
    if (NeedsEscape(c)) {
      out.push_back(u'%');
      // Every escaped character is below 0x80, so two digits suffice: "]" is 0x5D and gives "%5D".
      out.push_back(kHex[(c >> 4) & 0xF]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  result = std::move(out);
}

void UnescapeCacheKey(const std::u16string& text, std::u16string& result) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An incomplete "%4" at the end stays as it is. Decoded text is not decoded again: "%2541"
    // gives "%41".
    if (text[i] == u'%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char16_t>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  result = std::move(out);
}

std::u16string EscapedCacheKey(const std::u16string& text) {
  std::u16string r;
  EscapeCacheKey(text, r);
  return r;
}

std::u16string UnescapedCacheKey(const std::u16string& text) {
  std::u16string r;
  UnescapeCacheKey(text, r);
  return r;
}

void WaitForFileGone(const std::u16string& path) {
  while (FileAPI->GetAttributes(path) != -1) SleepMs(FileGonePollMs);
}

void ExpandPathModifiersIdentity(const std::u16string& path, std::u16string& result) { result = path; }

std::u16string ExpandedPath(const std::u16string& path) {
  std::u16string r;
  // An empty hook behaves like the identity function.
  if (ExpandPathModifiers != nullptr) ExpandPathModifiers(path, r);
  else r = path;
  return r;
}

}  // namespace slm
