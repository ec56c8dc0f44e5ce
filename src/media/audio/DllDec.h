// The binding of one decoder plug-in (Windows Media audio, Ogg) and its five operations.
//
// The plug-ins are linked, never loaded from a path: the path names where the library would lie
// and the loader hook hands out the linked plug-in of that file name, so nothing a show names can
// bring code of its own. The binding is valid when all five operations are there.
#pragma once
#include <string>

#include "foundation/core/SysObj2.h"
#include "platform/audio/DecoderPlugins.h"

namespace slm {

class TStream;
struct TMediaInfo;

// The plug-in of a library path; nil when there is none. Filled with the linked plug-ins; tests
// replace it.
using TDecoderPluginLoader = const platform::TDecoderPluginExports* (*)(const std::string& path);
extern TDecoderPluginLoader DecoderPluginLoader;

class TDllDec : public TObject {
 public:
  explicit TDllDec(const std::string& path);
  ~TDllDec() override = default;
  bool Valid() const { return mValid; }
  const std::string& Path() const { return mPath; }
  const platform::TDecoderPluginExports& Api() const { return mApi; }

  // Clears the record; on success the plug-in's format, the duration and the second value (as the
  // data offset); true when the plug-in decodes the stream.
  bool GetMediaInfo(TStream* stream, TMediaInfo& info);

 private:
  std::string mPath;
  bool mValid = false;
  platform::TDecoderPluginExports mApi{};
};

}  // namespace slm
