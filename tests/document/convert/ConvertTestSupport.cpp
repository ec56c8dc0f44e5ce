/*
 * Sets up a small program folder, writes project texts to disk, opens them through OpenProjectFile
 * and turns the resulting documents into text that compares equal from run to run. A text goes in
 * through OpenProjectText, and the document that comes back is searched with NodeAt or flattened
 * with NormalizedText. The program folder is made once per process and shared by the tests, while
 * project folders are numbered.
 */
#include "document/convert/ConvertTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/convert/OpenSlmProject.h"
#include "document/convert/SlmProjectConverter1.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm::test {

namespace {
TPoint FullHdScreen() { return TPoint{1920, 1080}; }
}  // namespace

const std::u16string& ConvertButtonsFolder() {
  // The lambda runs on the first call only, so the screen size and the text services are also
  // installed just once, at that moment.
  static const std::u16string folder = [] {
    const std::string all = DocumentTestHome() + "/convert-program/All";
    std::filesystem::create_directories(all + "/Buttons/Silver");
    std::filesystem::create_directories(all + "/Mods");
    WriteBytes(all + "/Buttons/Silver/btn.ini", "[NormalState]\r\nRightBottom=0,0,12,12,40\r\n");
    WriteBytes(all + "/Mods/mods.ini",
               "[Speed]\r\nobject Speed:SpeedFolder\r\n"
               "  object P1:SpeedModifier\r\n    x1=42\r\n    x2=42\r\n    Preset=EaseInOut\r\n    kind=bezier\r\n  end\r\n"
               "  object P2:SpeedModifier\r\n    x1=31\r\n    x2=32\r\n    Preset=Quarter\r\n  end\r\n"
               "  object P3:SpeedModifier\r\n    x1=0\r\n    x2=58\r\n    Preset=EaseOut\r\n  end\r\n"
               "end\r\n");
    // Converters fit full-screen shows to this screen; texts are measured with the real fonts.
    SetPrimaryScreenProc(FullHdScreen);
    InstallTextServices();
    return UTF8ToWide(all + "/Buttons/");
  }();
  return folder;
}

std::string ConvertProjectFolder() {
  static int counter = 0;
  const std::string folder = DocumentTestHome() + "/convert-projects/" + std::to_string(++counter);
  std::filesystem::create_directories(folder);
  return folder;
}

TOpenResult OpenProjectText(const std::string& text, bool customEffect, const std::string& folder, const std::string& name) {
  // Asked for before the open, because the first call also installs the screen and text services
  // that converters use.
  const std::u16string& buttons = ConvertButtonsFolder();
  const std::string path = (folder.empty() ? ConvertProjectFolder() : folder) + "/" + name;
  WriteBytes(path, text);
  TOpenResult result;
  result.Document = TRef<TIniFile>::Adopt(OpenProjectFile(UTF8ToWide(path), buttons, u"9.01", false, result.Converted,
                                                          result.Newer, customEffect, &result.Warnings));
  return result;
}

TIniObject* NodeAt(TIniList* from, const std::u16string& path) {
  TIniObject* node = nullptr;
  size_t start = 0;
  // "Container:Pic:K1" is cut at 9 and 13: "Container" and "Pic" become the next parent, and "K1",
  // with no colon after it, is returned. A missing parent ends the loop with null.
  while (from != nullptr) {
    const size_t end = path.find(u':', start);
    node = FindObject(from, path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) return node;
    from = node;
    start = end + 1;
  }
  return nullptr;
}

std::string NormalizedText(TIniFile* document) {
  std::string text = IniText(document);
  const std::string buttons = WideToUTF8(ConvertButtonsFolder());
  // Searching from the start again ends, because the replacement does not contain the folder's
  // path.
  for (size_t at; (at = text.find(buttons)) != std::string::npos;) text.replace(at, buttons.size(), "{BUTTONS}/");
  static const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  std::vector<std::string> seen;
  std::string result;
  auto begin = std::sregex_iterator(text.begin(), text.end(), guid);
  size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    const std::string found = it->str();
    // A GUID seen before keeps its first index, so A, B, A becomes 1, 2, 1. Two places that must
    // share a GUID therefore still show it in the compared text.
    size_t n = std::find(seen.begin(), seen.end(), found) - seen.begin();
    if (n == seen.size()) seen.push_back(found);
    result += text.substr(last, static_cast<size_t>(it->position()) - last) + "{GUID-" + std::to_string(n + 1) + "}";
    last = static_cast<size_t>(it->position() + it->length());
  }
  // The rest after the last GUID; without any GUID, last is 0 and this is the whole text.
  return result + text.substr(last);
}

}  // namespace slm::test
