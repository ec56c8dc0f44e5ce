// What the publishing tests share: the sample show of scripts/sample-show.sh (pictures drawn by
// ImageMagick) as a project file of the current format, with a white text on its plain second slide
// or cut to two short slides; and made-up desktops for the display list.
#pragma once
#include <cstdint>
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

// The sample show cut to two slides of seconds each (a picture, then a plain colour), as name.slm
// in the folder; its path, or empty when ImageMagick failed.
inline std::string WriteShortShow(const std::string& folder, const std::string& name, int32_t seconds) {
  bool ok = false;
  const std::string sample = RunOutput({PublishScript("sample-show.sh"), folder}, &ok);
  if (!ok) return std::string();
  std::string text = ReadBytes(sample);
  const auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  replace("opt_slidescount=3", "opt_slidescount=2");
  replace("opt_synchpos1=60000", "opt_synchpos1=" + std::to_string(seconds * 1000));
  replace("opt_synchpos2=120000", "opt_synchpos2=" + std::to_string(seconds * 2000));
  const size_t third = text.find("[Slide3]");
  if (third == std::string::npos) return std::string();
  text.erase(third);
  const std::string project = folder + "/" + name + ".slm";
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
