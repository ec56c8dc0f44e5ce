// TMTParser: the text macros of text objects ("<%SlideIndex%>", "<%MainImg.Exif.Date%>" ...).
// The parser finds the macros, without regard to letter case, and asks its owner for their values;
// the five file-name macros and the EXIF date and time are derived from what the owner answers.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TMTParser;

// (parser, macro as the table writes it, out value) -> whether the owner answered.
using TMacroValueCallback = std::function<bool(TMTParser* parser, const std::u16string& macro, std::u16string& value)>;

class TMTParser : public TRefObject {
 public:
  explicit TMTParser(TMacroValueCallback callback) : Callback(std::move(callback)) {}

  // The text with every macro replaced; an empty result becomes " ". Asserts a callback. A value
  // is inserted as it stands and never expanded again.
  void Expand(const std::u16string& text, std::u16string& result);

  TMacroValueCallback Callback;

 protected:
  ~TMTParser() override = default;
};

// The macros asked for by their own name, in the order they are handled, then the derived ones.
const std::vector<std::u16string>& TextMacroNames();
const std::vector<std::u16string>& DerivedTextMacroNames();

}  // namespace slm
