/*
 * Checks that the loader knows both decoder plug-ins before it loads either of them, then loads
 * the video library.
 */
#include "media/audio/MusicExtensions.h"

#include <atomic>

#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvFileUtils.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/DllDec.h"
#include "media/audio/MediaInfoExtractor3.h"

namespace slm {

namespace {
std::atomic<bool> gLocated{false};
}  // namespace

std::string MusicExtensionPath(const char* fileName) {
  return WideToUTF8(ExpandRelativePath(u"../Common/" + UTF8ToWide(fileName), true));
}

void LocateMusicExtensions() {
  // The flag is set before the work starts, so a later or concurrent call returns at once, even if
  // the first is still running or ended at a plug-in that was not found.
  if (gLocated.exchange(true)) return;
  const std::string wma = MusicExtensionPath("wma.dll");
  const std::string ogg = MusicExtensionPath("ogg.dll");
  // The plug-ins are linked: "there" means the loader knows the file.
  for (const std::string& path : {wma, ogg}) {
    if (DecoderPluginLoader == nullptr || DecoderPluginLoader(path) == nullptr) {
      SLM_REPORT_FAILURE(path + " file does not exists.");
      return;
    }
  }
  LoadWmaPlugin(wma);
  LoadOggPlugin(ogg);
  LoadVideoLibrary();
}

}  // namespace slm
