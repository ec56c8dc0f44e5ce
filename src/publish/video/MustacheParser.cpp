/*
 * Fills a UTF-8 template with values asked from its owner. A load puts the template's bytes in
 * memory; Render walks its tags once, asking OnSection whether a section shows and OnValue for
 * each name, and collects the output. GetResult and the save methods deliver what the last Render
 * left, so Render must come after loading and before them.
 */
#include "publish/video/MustacheParser.h"

#include <span>
#include <vector>

#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

struct TTag {
  size_t Start = 0;  // the first "{"
  size_t End = 0;    // just after the "}}"
  std::string Content;
};

// The next complete tag from the position; false when there is none.
bool FindMustacheTag(const std::string& text, size_t from, TTag& tag) {
  const size_t open = text.find("{{", from);
  if (open == std::string::npos) return false;
  const size_t close = text.find("}}", open + 2);
  if (close == std::string::npos) return false;
  tag.Start = open;
  tag.End = close + 2;
  // Trims blanks and control characters. In "a{{ x }}b" the tag starts at 1 and ends at 8, with
  // "x" as content. The unsigned cast keeps UTF-8 bytes of 0x80 and above from counting as below
  // 32.
  size_t first = open + 2, last = close;
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  tag.Content = text.substr(first, last - first);
  return true;
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void TMustacheParser::GetValue(const std::u16string& name, std::u16string& text) {
  text.clear();
  // Without a handler the text stays empty, and Render then writes nothing for the name.
  if (OnValue) OnValue(this, name, text);
}

// Without a handler "#" sections are hidden and "^" sections shown.
bool TMustacheParser::IsSection(const std::u16string& name) { return OnSection ? OnSection(this, name) : false; }

bool TMustacheParser::LoadFromStream(TStream* stream) {
  mTemplate.clear();
  if (stream == nullptr) return false;
  const int64_t size = stream->GetRemaining();
  // Read takes a 32-bit count, so a longer remainder is refused rather than cut.
  if (size < 0 || size > INT32_MAX) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  const int32_t read = stream->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), 0,
                                    static_cast<int32_t>(size));
  if (read != size) return false;
  // Assigned after a full read, so a short one leaves an empty template, not half of one.
  mTemplate = std::move(bytes);
  return true;
}

bool TMustacheParser::LoadFromFile(const std::u16string& fileName) {
  mTemplate.clear();
  TRef<TFileStream> stream = TRef<TFileStream>::Adopt(OpenFileForRead(fileName));
  if (!stream) return false;
  try {
    return LoadFromStream(stream.Get());
  } catch (const EStreamError&) {
    mTemplate.clear();
    return false;
  }
}

bool TMustacheParser::HasByteOrderMark() const { return mTemplate.compare(0, 3, kBom) == 0; }

void TMustacheParser::Render(int32_t start) {
  mOutput.clear();
  const std::string& t = mTemplate;
  // A negative start means the beginning, past a byte order mark, which SaveToStream writes again
  // itself.
  size_t pos = start < 0 ? (HasByteOrderMark() ? 3 : 0) : static_cast<size_t>(start);
  if (pos > t.size()) pos = t.size();
  // The open sections, innermost last; the bottom one is the template itself. A stack rather than
  // recursion: a template of many nested sections cannot exhaust the call stack.
  struct TBlock {
    std::string Name;
    bool On;
  };
  std::vector<TBlock> blocks{{std::string(), true}};
  TTag tag;
  while (FindMustacheTag(t, pos, tag)) {
    // Sections are opened just inside shown ones, so the innermost flag answers for all the outer
    // ones.
    const bool on = blocks.back().On;
    if (on) mOutput.append(t, pos, tag.Start - pos);
    pos = tag.End;
    const std::string& c = tag.Content;
    if (c.empty()) continue;
    if (c[0] == '/') {
      // Other closing tags are dropped.
      if (blocks.size() > 1 && c.compare(1, std::string::npos, blocks.back().Name) == 0) blocks.pop_back();
      continue;
    }
    // A skipped block tracks no opening tags: it ends at the first closing tag of its name.
    if (!on) continue;
    if (c[0] == '#' || c[0] == '^') {
      const std::string name = c.substr(1);
      const bool set = IsSection(UTF8ToWide(name));
      blocks.push_back({name, c[0] == '#' ? set : !set});
    } else if (c[0] != '!') {
      std::u16string value;
      GetValue(UTF8ToWide(c), value);
      if (!value.empty()) mOutput += HtmlEscape(WideToUTF8(value));
    }
  }
  // Text after the last complete tag, including a "{{" that has no end, is copied as it stands.
  if (blocks.back().On && pos < t.size()) mOutput.append(t, pos, std::string::npos);
}

std::u16string TMustacheParser::GetResult() const { return UTF8ToWide(mOutput); }

bool TMustacheParser::SaveToStream(TStream* stream) {
  if (stream == nullptr) return false;
  try {
    if (HasByteOrderMark() && stream->WriteBuf(kBom, 3) != 3) return false;
    return mOutput.empty() || stream->WriteBuf(mOutput.data(), static_cast<int32_t>(mOutput.size())) ==
                                  static_cast<int32_t>(mOutput.size());
  } catch (const EStreamError&) {
    return false;
  }
}

bool TMustacheParser::SaveToFile(const std::u16string& fileName) {
  // Collected in memory first, so a failure in that step leaves the file untouched. Writing leaves
  // the position at the end, hence the rewind.
  TRef<TMemoryStream> bytes = MakeRef<TMemoryStream>();
  if (!SaveToStream(bytes.Get())) return false;
  bytes->SetPosition(0);
  return SaveStreamToFile(bytes.Get(), fileName);
}

}  // namespace slm
