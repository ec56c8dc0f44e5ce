// Sound capture: the capture devices, and a looping capture ring over one SDL2 capture device with
// notification positions on one auto-reset event, as the recorder above expects of a capture
// buffer.
//
// - The ring is filled by SDL's audio thread in the buffer's own PCM format. A ring that the reader
//   has not emptied makes the filler wait a while for it (so a device faster than real time, SDL's
//   disk driver without delay, loses nothing while the reader keeps up), then overwrite.
// - Every call may come from any thread.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/SoundOutput.h"

namespace slm::platform {

struct TCaptureDevice {
  std::string Description;
  // A stable identifier made from the device's name; none for the default device.
  std::optional<std::array<uint8_t, 16>> Guid;
  std::string Name;  // SDL's name (empty: the default device)
};

// The default device first, then every capture device SDL names; empty when audio cannot start.
std::vector<TCaptureDevice> EnumerateCaptureDevices();

struct TCaptureState;

class TCaptureBuffer {
 public:
  ~TCaptureBuffer();  // stops the device
  TCaptureBuffer(const TCaptureBuffer&) = delete;
  TCaptureBuffer& operator=(const TCaptureBuffer&) = delete;

  // Starts filling the ring (looping).
  bool Start();
  void Stop();
  // Waits up to ms for a notification position to be passed; true when one was (the event resets).
  bool WaitNotification(uint32_t ms);
  // Copies bytes from offset of the ring (wrapping) into out and frees them for the filler.
  bool Read(uint32_t offset, uint8_t* out, uint32_t bytes);
  uint32_t Size() const;

 private:
  friend std::unique_ptr<TCaptureBuffer> CreateCaptureBuffer(const std::string&, const TSoundFormat&, uint32_t,
                                                             const std::vector<uint32_t>&);
  explicit TCaptureBuffer(TCaptureState* state) : mState(state) {}
  TCaptureState* mState;
};

// The named device (empty: the default) capturing in the format into a ring of that size, with
// notifications when the filler passes each position; nil when the device or format is refused.
std::unique_ptr<TCaptureBuffer> CreateCaptureBuffer(const std::string& deviceName, const TSoundFormat& format,
                                                    uint32_t bytes, const std::vector<uint32_t>& positions);

}  // namespace slm::platform
