// The converter of sources that a decoder plug-in decodes (WMA, Ogg): the plug-in reads the stream
// itself through the stream callbacks and writes 16-bit PCM into the decode buffer.
#pragma once
#include <memory>

#include "media/audio/WavConverter.h"

namespace slm {

class TDllDec;

class TDllConverter : public TWavConverter {
 public:
  explicit TDllConverter(std::shared_ptr<TDllDec> plugin);
  void Dispose() override;
  bool Open(const TMediaInfo& info) override;
  // Always true: the plug-in reads for itself.
  bool ReadInput() override;
  // The plug-in's next portion; false when it gave nothing (the end of the source).
  bool ConvertBlock(TLocalBuffer* buffer) override;
  // The plug-in positions itself; the position it reached becomes the current time.
  void Reset(int32_t ms) override;

 protected:
  ~TDllConverter() override = default;

 private:
  static void Write(void* context, const void* data, int32_t bytes);

  std::shared_ptr<TDllDec> mPlugin;
  TLocalBuffer* mDecode = nullptr;
  void* mHandle = nullptr;
};

}  // namespace slm
