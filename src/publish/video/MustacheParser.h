// TMustacheParser fills a text template of double-brace tags: {{name}} takes a value, {{#name}} ..
// {{/name}} is filled when the section is on and {{^name}} .. {{/name}} when it is off, {{!text}}
// is a comment. The owner answers values and sections through two handlers. Template and output
// are UTF-8 bytes; a byte-order mark at the template's start is kept in the saved file but never
// reaches the handlers or the result.
//
// Values are written HTML-escaped (& < > " '): the filler writes web pages, and a file name or
// title must never turn into markup there.
//
// Malformed templates raise nothing: an unclosed {{ is copied as text, a closing tag without its
// section is dropped, an unclosed section runs to the end. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

class TStream;

class TMustacheParser : public TRefObject {
 public:
  using TValueHandler = std::function<void(TMustacheParser* parser, const std::u16string& name, std::u16string& text)>;
  using TSectionHandler = std::function<bool(TMustacheParser* parser, const std::u16string& name)>;

  // The text of a value tag: OnValue's, or empty without a handler.
  virtual void GetValue(const std::u16string& name, std::u16string& text);
  // Whether a section is on: OnSection's answer, or false without a handler.
  virtual bool IsSection(const std::u16string& name);

  // The whole file as the template; false (template empty) when it cannot be opened or read whole.
  bool LoadFromFile(const std::u16string& fileName);
  bool LoadFromStream(TStream* stream);
  void SetTemplate(const std::string& bytes) { mTemplate = bytes; }
  const std::string& Template() const { return mTemplate; }
  bool HasByteOrderMark() const;

  // Fills the template from the byte position start into a fresh output; a negative start skips
  // the byte-order mark.
  void Render(int32_t start = -1);
  const std::string& Output() const { return mOutput; }
  std::u16string GetResult() const;

  // The mark when the template had one, then the output; written beside the file and put in its
  // place only when complete. False when it cannot be written (the old file then stays).
  bool SaveToFile(const std::u16string& fileName);
  bool SaveToStream(TStream* stream);

  TValueHandler OnValue;
  TSectionHandler OnSection;

 protected:
  ~TMustacheParser() override = default;

 private:
  std::string mTemplate;
  std::string mOutput;
};

// The text with & < > " ' written as character references.
std::string HtmlEscape(const std::string& text);

}  // namespace slm
