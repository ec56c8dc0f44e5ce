// What the publishing tests share: the sample show of scripts/sample-show.sh (pictures drawn by
// ImageMagick) as a project file of the current format, with a white text on its plain second slide;
// and made-up desktops for the display list.
#pragma once
#include <string>
#include <vector>

#include "platform/gl/GlDisplays.h"
#include "render/device/kxScreen.h"
#include "support/FileTestSupport.h"

namespace slm::test {

inline std::string PublishScript(const std::string& name) { return std::string(SLM_SOURCE_DIR) + "/scripts/" + name; }

// Writes the show into the folder; its project file's path, or empty when ImageMagick failed.
inline std::string WriteSampleWithText(const std::string& folder) {
  bool ok = false;
  const std::string project = RunOutput({PublishScript("sample-show.sh"), folder}, &ok);
  if (!ok) return std::string();
  std::string text = ReadBytes(project);
  const std::string plain = "[Slide2]\r\nbstyle=1\r\nbcolor=4227327\r\n";
  const size_t at = text.find(plain);
  if (at == std::string::npos) return std::string();
  text.insert(at + plain.size(),
              "object Container:Root\r\n  object Title:Text\r\n    Text=Hello\r\n    FontName=Arial\r\n"
              "    TextColor=#FFFFFF\r\n    object K:KeyPoint\r\n      Time=0\r\n      ScaleX=40\r\n"
              "      ScaleY=40\r\n    end\r\n  end\r\nend\r\n");
  text.insert(text.find("[Main]\r\n") + 8, "globalversion=1\r\n");
  WriteBytes(project, text);
  return project;
}

// A primary 1280 x 1024 monitor, and a 1920 x 1080 one to its right.
inline std::vector<platform::TDisplayInfo> OneMonitor() {
  platform::TDisplayInfo a;
  a.Bounds = a.WorkArea = TRect{0, 0, 1280, 1024};
  return {a};
}
inline std::vector<platform::TDisplayInfo> TwoMonitors() {
  std::vector<platform::TDisplayInfo> list = OneMonitor();
  platform::TDisplayInfo b;
  b.Bounds = b.WorkArea = TRect{1280, 0, 3200, 1080};
  list.push_back(b);
  return list;
}

// Puts a desktop in place for the scope.
class TDesktop {
 public:
  explicit TDesktop(kxscreen::TDisplayLister lister) : mPrevious(kxscreen::SetDisplayLister(lister)) {}
  ~TDesktop() { kxscreen::SetDisplayLister(mPrevious); }
  TDesktop(const TDesktop&) = delete;
  TDesktop& operator=(const TDesktop&) = delete;

 private:
  kxscreen::TDisplayLister mPrevious;
};

}  // namespace slm::test
