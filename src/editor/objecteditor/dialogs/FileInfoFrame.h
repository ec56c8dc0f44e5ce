// TSlmFileInfo: the modal file information dialog of the editor. For a picture it lists the general
// file data, the picture's size and colour profile, its EXIF and IPTC data; for a sound or video
// file the general data and what the media information tells of the container, the video stream
// and each audio stream. Captions are language texts of section "FileInfoFormEx". Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TFormServices;
class TFrameOptionsList;

// Kinds of file the dialog describes.
constexpr uint8_t kFileInfoPicture = 0;
constexpr uint8_t kFileInfoAudio = 1;
constexpr uint8_t kFileInfoVideo = 2;

// One row of the dialog: a group heading, or a caption with its value.
struct TFileInfoRow {
  bool Group = false;
  // The caption's language key ("Profile" or a number) and its text; a group heading of an audio
  // stream carries " " and the stream's number after the text.
  std::u16string Key;
  std::u16string Caption;
  std::u16string Value;
};

// The dialog's rows for the file (path macros already expanded) in order; none for a file that
// does not exist. A file whose data cannot be read keeps its general rows empty, and a media file
// the video library cannot open shows the general group alone.
std::vector<TFileInfoRow> BuildFileInfoRows(const std::u16string& fileName, uint8_t kind);

// The kind callers give for a file: video (the video extensions) 2, sound 1, anything else 0.
uint8_t FileInfoKindOf(const std::u16string& fileName);

// The container's name as the dialog shows it: "matroska" as "MKV", names longer than 4
// characters as they are, shorter ones in upper case.
std::u16string ContainerDisplayName(const std::string& formatName);
// "16 : 9" for aspect class 1, "4 : 3" for 2, else width and height divided by their greatest
// common divisor, "a : b"; empty for a missing size.
std::u16string AspectDisplayText(int32_t aspectClass, int32_t width, int32_t height);

class TSlmFileInfo : public TFrameDialogForm {
 public:
  TSlmFileInfo(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // Esc closes the dialog.
  void UnhandledKey(TKeyboardData* key) override;

  // Sizes the window (385 x 647 scaled pixels, at least 300 x 400), sets its caption, fills the
  // list with the rows of FileName and Kind and adds the close button.
  void BuildContent();
  const std::vector<TFileInfoRow>& Rows() const { return mRows; }

  TFrameOptionsList* InfoList = nullptr;
  std::u16string FileName;
  uint8_t Kind = kFileInfoPicture;
  TFrameButton* CloseButton = nullptr;

 protected:
  ~TSlmFileInfo() override = default;

 private:
  std::vector<TFileInfoRow> mRows;
};

// Shows the dialog for the file modally over the owner, centred on the screen; path macros are
// expanded first, and a file that does not exist opens nothing. False when no dialog was shown.
bool ShowFileInfo(const std::u16string& fileName, uint8_t kind, TFormServices* owner);

// What ShowFileInfo runs between making the dialog and freeing it (the modal loop by default);
// tests look at the dialog and close it here.
using TFileInfoModalHook = void (*)(TSlmFileInfo* dialog, TFormServices* services, TFormServices* owner);
extern TFileInfoModalHook FileInfoModalHook;

}  // namespace slm
