// What the converter tests share: a program folder with a button theme and the speed presets,
// old projects opened through the real opener, and documents compared with their GUIDs named
// by order of appearance.
#pragma once
#include <string>
#include <vector>

#include "foundation/documents/kvIni.h"

namespace slm::test {

// ".../All/Buttons/" with the theme "Silver" (height 40) and ".../All/Mods/mods.ini" with three
// speed presets: (42, 42) "EaseInOut", (31, 32) "Quarter", (0, 58) "EaseOut".
const std::u16string& ConvertButtonsFolder();
// A fresh folder for project files of one test.
std::string ConvertProjectFolder();

struct TOpenResult {
  TRef<TIniFile> Document;
  bool Converted = false;
  bool Newer = false;
  std::vector<std::u16string> Warnings;
};
// Writes the text as a project file (into folder, or a fresh one) and opens it for version 9.0.1.
TOpenResult OpenProjectText(const std::string& text, bool customEffect = false, const std::string& folder = "",
                            const std::string& name = "Show.slm");
// The object at a path of names ("Container:Pic:K1") below a node, without making anything; null
// when some name is missing.
TIniObject* NodeAt(TIniList* from, const std::u16string& path);
// The document's text with every GUID replaced by "{GUID-n}" in order of first appearance, and the
// buttons folder by "{BUTTONS}/".
std::string NormalizedText(TIniFile* document);

}  // namespace slm::test
