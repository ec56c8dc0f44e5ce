// The background converter: "Transcodia [-minimize]" converts every waiting task of the tasks
// folder (see kvConvertUtils) into an AVI file of MPEG-4 video and PCM sound, then ends. A task goes
// from "state" 0 to 1 while it converts, then to 3 (complete) or 4 (error); a converted file is
// announced by a line "input,output" appended to "converted.log" in the converter's folder.
// Paused (2) and stopped (5) tasks wait for the user. Outputs are written beside their target and
// renamed over it only when complete.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "media/tasks/kvConvertUtils.h"
#include "media/tasks/kvTaskMonitor.h"
#include "platform/video/VideoLibrary.h"

namespace {

using namespace slm;
using namespace slm::platform;

constexpr uint32_t kLockMs = 10000;

// Converts the input into the output file; false when nothing complete was written.
bool Convert(const std::u16string& input, const std::u16string& output) {
  const TVideoLibraryExports& api = VideoLibraryExports();
  TMediaFile* media = api.OpenMediaFile2(WideToUTF8(input).c_str());
  if (media == nullptr) return false;
  bool ok = false;
  TFrameBuffer* buffer = media->VideoStream >= 0 ? api.AllocBuffer(media, kVideoYUV420P) : nullptr;
  TAudioInfo audio;
  const bool withAudio = media->HasAudio > 0 && api.GetAudioInfo(media, 0, &audio) >= 0 &&
                         api.OpenAudioStream(media, 0) > 0;
  TWriterParams params;
  if (buffer != nullptr) {
    params.Width = media->Width;
    params.Height = media->Height;
    params.FrameRateNum = media->FrameRateNum;
    params.FrameRateDen = media->FrameRateDen;
    params.PixelFormat = kVideoYUV420P;
  }
  if (withAudio) {
    params.SampleRate = audio.SampleRate;
    params.Channels = audio.Channels;
  }
  // Written beside the target under a name of its own, then renamed over it.
  const std::u16string temp = ExtractFilePathW(output, true) + u"." + GUIDToStrW(NewGUID()) + u".avi";
  TMediaWriter* writer = api.CreateVideoAudioFile(WideToUTF8(temp).c_str(), &params);
  if (writer != nullptr) {
    ok = true;
    std::vector<uint8_t> sound(kAudioBufferSize);
    int64_t frames = 0, samples = 0;
    bool videoEnded = buffer == nullptr, audioEnded = !withAudio;
    while (ok && (!videoEnded || !audioEnded)) {
      if (!videoEnded) {
        if (api.GetNextVideoFrame(media, buffer, 0) == kNoPts) {
          videoEnded = true;
        } else {
          ok = writer->WriteVideo(writer, buffer->Picture);
          ++frames;
        }
      }
      // Sound up to the time of the pictures written.
      const double videoSeconds = videoEnded ? 1e300 : double(frames) * params.FrameRateDen / params.FrameRateNum;
      while (ok && !audioEnded && double(samples) / audio.SampleRate <= videoSeconds) {
        int32_t bytes = 0;
        if (api.GetNextAudioFrame(media, sound.data(), &bytes) < 0) {
          audioEnded = true;
          break;
        }
        const int32_t count = bytes / (2 * audio.Channels);
        ok = writer->WriteAudio(writer, reinterpret_cast<const int16_t*>(sound.data()), count);
        samples += count;
      }
    }
    ok = writer->Close(writer) && ok && (frames > 0 || samples > 0);
  }
  api.FreeBuffer(buffer);
  api.CloseMediaFile(media);
  if (ok) ok = ReplaceFileWith(temp, output);
  if (!ok) FileAPI->DeleteFile(temp);
  return ok;
}

void AppendToLog(const std::u16string& input, const std::u16string& output) {
  const std::u16string log = ConvertFolders().ConverterFolder + u"converted.log";
  const std::string line = WideToUTF8(input) + "," + WideToUTF8(output) + "\r\n";
  try {
    auto file = TRef<TFileStream>::Adopt(
        TFileStream::CreateOpen(log, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS));
    file->SetPosition(file->GetSize());
    // One write: the editor reads the log while it grows.
    file->WriteBuf(line.data(), static_cast<int32_t>(line.size()));
  } catch (const Exception&) {
    // The output is there all the same; the editor finds it through the task.
  }
}

// Takes the next waiting task (state 0 becomes 1); false when none waits.
bool TakeTask(TRef<TTask>& taken) {
  const std::u16string tasksFolder = ConvertFolders().TasksFolder;
  auto list = MakeRef<TList>();
  try {
    ListFolder(tasksFolder, list.Get());
  } catch (const Exception&) {
    return false;
  }
  bool found = false;
  for (int32_t i = 0; i < list->Count() && !found; ++i) {
    const auto* info = static_cast<const TFileInfo*>(list->GetItem(i));
    if (info->IsFile || info->Params.Name.empty() || info->Params.Name[0] == u'.') continue;
    auto task = MakeRef<TTask>(nullptr, 0, tasksFolder + info->Params.Name);
    if (!task->LockForWrite(kLockMs)) continue;
    if (task->GetInt("state") == kTaskPending && !task->GetText("in").empty()) {
      task->SetInt("state", kTaskConverting);
      taken = task;
      found = true;
    }
    task->Unlock();
  }
  list->FreeItems();
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) != "-minimize") return 2;  // nothing to show: a window would be minimised
  }
  ForceDirectoriesW(ConvertFolders().TasksFolder);
  TRef<TTask> task;
  while (TakeTask(task)) {
    const std::u16string input = task->GetWide("in");
    std::u16string output = task->GetWide("out");
    if (output.empty()) output = ChangeFileExtW(input, u".converted") + u".avi";
    const bool done = Convert(input, output);
    if (task->LockForWrite(kLockMs)) {
      task->SetInt("state", done ? kTaskComplete : kTaskError);
      task->Unlock();
    }
    if (done) AppendToLog(input, output);
    task.Reset();
  }
  return 0;
}
