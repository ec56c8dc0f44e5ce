/*
 * Binds a decoder plug-in by copying its table of functions and asks it about streams. The
 * constructor gets the table from the replaceable loader hook, and a binding that is not valid
 * refuses every GetMediaInfo call.
 */
#include "media/audio/DllDec.h"

#include <cstring>

#include "media/audio/MusicTypes.h"

namespace slm {

namespace {

const platform::TDecoderPluginExports* LinkedPlugin(const std::string& path) {
  return platform::DecoderPluginExports(path.c_str());
}

}  // namespace

TDecoderPluginLoader DecoderPluginLoader = LinkedPlugin;

TDllDec::TDllDec(const std::string& path) : mPath(path) {
  const platform::TDecoderPluginExports* table = DecoderPluginLoader != nullptr ? DecoderPluginLoader(path) : nullptr;
  if (table == nullptr) return;
  mValid = table->GetMediaInfo != nullptr && table->CreateDecoder != nullptr && table->Decode != nullptr &&
           table->SetPosition != nullptr && table->DestroyDecoder != nullptr;
  // Copied only when complete, so callers of Api must check Valid first: otherwise the operations
  // were never filled in.
  if (mValid) mApi = *table;
}

bool TDllDec::GetMediaInfo(TStream* stream, TMediaInfo& info) {
  // Cleared before any test, so a refusal leaves no values of an earlier stream.
  info.Clear();
  if (!mValid || stream == nullptr) return false;
  int32_t duration = 0;
  int32_t second = 0;
  platform::TPluginWaveFormat format{};
  if (mApi.GetMediaInfo(stream, &StreamCallbackTable(), &duration, &second, &format) == 0) return false;
  // Checks only the sizes. The copy below also relies on both structures having the same fields in
  // the same order, so change them together.
  static_assert(sizeof(format) == sizeof(info.Format()));
  std::memcpy(static_cast<void*>(&info.Format()), &format, sizeof(format));
  info.Duration = duration;
  info.DataOffset = second;
  return true;
}

}  // namespace slm
