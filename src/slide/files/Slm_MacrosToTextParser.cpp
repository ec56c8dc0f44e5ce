/*
 * Replaces macros in a text with values from a callback. The tables are worked through one macro
 * at a time, not from left to right in the text, and each macro's occurrences are searched without
 * regard to letter case. Derived macros ask for a broader value, the full path or the EXIF date
 * with time, and cut their part out of the answer.
 */
#include "slide/files/Slm_MacrosToTextParser.h"

#include "foundation/core/kxExceptions.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

namespace {

const std::u16string kPathNameExt = u"<%MainImg.PathNameExt%>";

size_t LastSeparator(const std::u16string& path) { return path.find_last_of(u"\\/"); }

std::u16string WithoutExtension(const std::u16string& path) {
  const size_t slash = LastSeparator(path);
  const size_t dot = path.rfind(u'.');
  // A dot before the last separator belongs to a folder: "C:\a.b\pic" stays whole, while
  // "C:\a.b\pic.jpg" loses ".jpg".
  return dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash) ? path : path.substr(0, dot);
}

std::u16string Derive(const std::u16string& macro, const std::u16string& value) {
  const size_t slash = LastSeparator(value);
  const std::u16string last = slash == std::u16string::npos ? value : value.substr(slash + 1);
  if (macro == u"<%MainImg.FileName%>") return WithoutExtension(last);
  if (macro == u"<%MainImg.PathName%>") return WithoutExtension(value);
  if (macro == u"<%MainImg.FileNameExt%>") return last;
  if (macro == u"<%MainImg.FolderPath%>") return slash == std::u16string::npos ? std::u16string() : value.substr(0, slash + 1);
  if (macro == u"<%MainImg.FolderName%>") {
    if (slash == std::u16string::npos || slash == 0) return std::u16string();
    // The name lies between the last two separators: in "C:\Pics\Rome\a.jpg" they are at 7 and 12,
    // which leaves the 4 characters "Rome".
    const size_t before = value.find_last_of(u"\\/", slash - 1);
    return before == std::u16string::npos ? std::u16string() : value.substr(before + 1, slash - before - 1);
  }
  // "2020:05:01 10:20:30" is split at its first blank. Without a blank the whole value counts as
  // the date and the time is empty.
  const size_t blank = value.find(u' ');
  if (macro == u"<%MainImg.Exif.Date%>") return blank == std::u16string::npos ? value : value.substr(0, blank);
  if (macro == u"<%MainImg.Exif.Time%>") return blank == std::u16string::npos ? std::u16string() : value.substr(blank + 1);
  return value;
}

bool IsFileNameMacro(const std::u16string& macro) {
  // The prefix covers the file and folder names. The EXIF date and time fall through, so they are
  // asked for under their own names.
  return macro.rfind(u"<%MainImg.F", 0) == 0 || macro == u"<%MainImg.PathName%>";
}

}  // namespace

const std::vector<std::u16string>& TextMacroNames() {
  static const std::vector<std::u16string> names = {
      u"<%SlideIndex%>", u"<%SlidesCount%>", u"<%MainImg.Width%>", u"<%MainImg.Height%>",
      u"<%MainImg.Exif.Comment%>", u"<%MainImg.Exif.Description%>", kPathNameExt,
      u"<%MainImg.IPTC.DocumentTitle%>", u"<%MainImg.IPTC.SpecialInstructions%>", u"<%MainImg.IPTC.AuthorByline%>",
      u"<%MainImg.IPTC.AuthorTitle%>", u"<%MainImg.IPTC.City%>", u"<%MainImg.IPTC.Sublocation%>",
      u"<%MainImg.IPTC.ProvinceState%>", u"<%MainImg.IPTC.Country%>", u"<%MainImg.IPTC.OTR%>",
      u"<%MainImg.IPTC.Headline%>", u"<%MainImg.IPTC.Credits%>", u"<%MainImg.IPTC.Source%>",
      u"<%MainImg.IPTC.Copyright%>", u"<%MainImg.IPTC.CaptionDescription%>", u"<%MainImg.IPTC.CaptionWriter%>"};
  return names;
}

const std::vector<std::u16string>& DerivedTextMacroNames() {
  static const std::vector<std::u16string> names = {
      u"<%MainImg.FileName%>",  u"<%MainImg.PathName%>",  u"<%MainImg.FileNameExt%>", u"<%MainImg.FolderPath%>",
      u"<%MainImg.FolderName%>", u"<%MainImg.Exif.Date%>", u"<%MainImg.Exif.Time%>"};
  return names;
}

void TMTParser::Expand(const std::u16string& text, std::u16string& result) {
  SLM_ASSERT(static_cast<bool>(Callback), "Assertion failure");
  result = text;
  auto handle = [&](const std::u16string& macro, bool derived) {
    const std::u16string lowerMacro = LowerCaseW(macro);
    size_t from = 0;
    for (;;) {
      // The text is lowered again in every round because a replacement changes it. The position
      // found is used in the unlowered text, so lowering has to keep the length.
      const size_t at = LowerCaseW(result).find(lowerMacro, from);
      if (at == std::u16string::npos) return;
      const std::u16string asked = derived && IsFileNameMacro(macro) ? kPathNameExt : macro;
      std::u16string value;
      if (!Callback(this, asked, value)) {
        // No answer: the macro stays and the search goes on behind it.
        from = at + macro.size();
        continue;
      }
      if (derived) value = Derive(macro, value);
      result.replace(at, macro.size(), value);
      // The search goes on behind the inserted value; otherwise a value that contains this same
      // macro would be replaced without end.
      from = at + value.size();
    }
  };
  for (const std::u16string& macro : TextMacroNames()) handle(macro, false);
  for (const std::u16string& macro : DerivedTextMacroNames()) handle(macro, true);
  if (result.empty()) result = u" ";
}

}  // namespace slm
