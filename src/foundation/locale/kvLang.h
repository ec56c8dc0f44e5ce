// Texts of the video converter, looked up in a language document by the English text itself:
// the key is the text with blanks and control characters turned into "_", in the section
// "VidConv_" + the caller's section, and the English text is the default.
#pragma once
#include <string>

namespace slm {

// When the file exists it becomes the language document (the loaded one is dropped); a missing
// file is ignored. At first use the document is "English.ini", or the file named after the
// English name of the thread locale's language ("German (Standard).ini") when that exists.
void SetLangIniFile(const std::u16string& path);
// The document's path and the language's name ("English" at first).
std::u16string LangIniFile();
std::u16string& LangName();

// The translation of text in section (loaded from the document on first use), or the text.
void GetLangIniText(const std::u16string& section, const std::u16string& text, std::u16string& result);

}  // namespace slm
