// The program and bundle builder: turns the open project into a published program or screen saver
// (the player followed by the packed show), a zip holding the player and a show file in a folder of
// the show's name, a bundle for the Mac player, or the document the full preview plays. This unit
// decides what goes into a pack, under which names, with which method and in which order; the
// container itself is TSlmPack's.
//
// Outputs are written beside their target and put in its place only when complete: a build that
// fails leaves no partial file and the old output byte for byte. The builder's own temporary files
// lie in a fresh folder of the per-user temporary root (mode 0700) under fixed names, never made
// from the project's, and go when the call ends.
//
// Main thread only: the builders block it for the whole build and report progress synchronously.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

class TCacheConvertor;
class TFormServices;
class TGetProjFiles;
class TIniFile;
class TSlmPack;
class TSlmProject;

// A build that could not be completed; the message says why and names the file.
class EBuildError : public TCommonException {
 public:
  using TCommonException::TCommonException;
};

// What the builders ask and tell.
class TBuildCallback : public TRefObject {
 public:
  // A question; true means go on.
  virtual bool Ask(const std::u16string& text, const std::u16string& caption) = 0;
  virtual void ShowError(const std::u16string& text, const std::u16string& caption) = 0;

 protected:
  ~TBuildCallback() override = default;
};

// Answers every question with yes and shows nothing; a builder given no callback uses one.
class TSilentBuildCallback : public TBuildCallback {
 public:
  bool Ask(const std::u16string&, const std::u16string&) override { return true; }
  void ShowError(const std::u16string&, const std::u16string&) override {}

 protected:
  ~TSilentBuildCallback() override = default;
};

// Message boxes over the owner: a question with OK and Cancel (true only for OK), an error with
// the error icon.
class TVCLBuildCallback : public TBuildCallback {
 public:
  explicit TVCLBuildCallback(TFormServices* owner) : mOwner(owner) {}
  bool Ask(const std::u16string& text, const std::u16string& caption) override;
  void ShowError(const std::u16string& text, const std::u16string& caption) override;

 protected:
  ~TVCLBuildCallback() override = default;

 private:
  TFormServices* mOwner;
};
// Where TVCLBuildCallback's boxes go instead of the frame message box while set (tests): the index
// of the button pressed; icon 0 question, 1 error.
extern std::function<int32_t(const std::u16string& text, const std::u16string& caption, int32_t buttons, int32_t icon)>
    BuildMessageBoxHook;

// The build kinds the shared steps are told.
constexpr int32_t kBuildProgram = 0;  // program or screen saver: the stub first, then the show
constexpr int32_t kBuildZipShow = 1;  // the show file beside the player in the program zip
constexpr int32_t kBuildPreview = 2;  // the preview's document; no pack
constexpr int32_t kBuildMacShow = 4;  // the show file of a Mac bundle

// Progress kinds: 0 and 3 "creating", 1 the sound export, 4 packing. The percent is clamped to
// 0..100 and goes with its language text to the main window's ProgramProgressHook.
void ReportBuildProgress(int32_t kind, int32_t percent);
// The expected size of the pack being written, which its progress is measured against.
int64_t& BuildByteCounter();

// Whether a file of the project's music has the extension ".wma" or ".ogg" (any case).
void ProjectUsesWmaOgg(TSlmProject* project, bool& usesWma, bool& usesOgg);

// The document a show carries, into the given empty document. Writes the total duration, the
// decoder options (not for kind 4) and "IsTemplate" off into the project itself; "ColorManagement"
// in "Main" is empty with colour management off, the display profile's name for the preview, else
// "?" (mode 4) or "*".
void BuildShowProject(TIniFile* document, TSlmProject* project, TCacheConvertor* cache, int32_t kind);

// The builders. The callback may be nil (a silent one is used). Failures raise (EBuildError, or the
// error of the file that could not be read or written) after the temporary files are gone and the
// old output is left as it was; false answers a refused name.
//
// The preview document, into the given empty document; files are those the converted-file map
// covers (may be nil); flags are passed along unused.
void BuildPreviewIni(TIniFile* document, TSlmProject* project, TGetProjFiles* files, int32_t flags,
                     TBuildCallback* callback, TCacheConvertor* cache);
// A program, or a screen saver when the caller's name ends in ".scr": an executable file (mode
// 0755) that begins with the stub's bytes. The file list is not used.
void BuildWindowsProgram(TSlmProject* project, const std::u16string& output, TGetProjFiles* files,
                         TBuildCallback* callback, TCacheConvertor* cache);
// A zip holding one folder, named like the zip, with the player and the show file. A zip name
// outside 7-bit ASCII is asked about once: OK builds with the name "Slideshow" inside, Cancel
// builds nothing and answers false.
bool BuildProgramZip(TSlmProject* project, const std::u16string& zip, TGetProjFiles* files, TBuildCallback* callback,
                     TCacheConvertor* cache);
// A bundle folder (or, for a target ending in ".zip", a zip of one) holding a copy of the Mac player
// bundle as base + ".app" and the show as base + ".slmshow", base being the folder's name without
// its last extension. An existing bundle folder is replaced only by a complete new one; when it
// cannot be moved away the "CanNotDeleteMacFolder" error is shown and the answer is false.
bool BuildMacApp(TSlmProject* project, const std::u16string& target, TGetProjFiles* files, TBuildCallback* callback,
                 TCacheConvertor* cache);

// One packed show of the kind (0, 1 or 4) into the output.
void BuildShowPack(TSlmProject* project, const std::u16string& output, TCacheConvertor* cache,
                   TBuildCallback* callback, int32_t kind);
// The stub with the project's icon at the target; false unless "::opt_useicon:0" is on and an
// existing icon file with the extension ".ico" (exactly) is named, or when the icon could not be
// applied (always, for our executables).
bool MakeIconStub(TSlmProject* project, const std::u16string& stub, const std::u16string& target);
// The name unchanged when it is plain 7-bit text; otherwise the question: OK gives "Slideshow",
// Cancel an empty name.
std::u16string CheckLatinFileName(const std::u16string& name, TBuildCallback* callback);
// A pack item from a file: a picture the image cache converts goes in as its converted file; the
// item name is the given one, else the (converted) file's name; the file read has its path macros
// expanded.
void PackFileItem(TSlmPack* pack, const std::u16string& file, const std::u16string& itemName, TBuildCallback* callback,
                  TCacheConvertor* cache, int32_t method);

// The window-side entry points: each shows the builder's questions and errors in message boxes over
// the owner (nil: centred on the screen). The error of a failed build is shown here, and the answer
// is then false.
void BuildPreviewProject(TIniFile* document, TSlmProject* project, TGetProjFiles* files, int32_t flags,
                         TCacheConvertor* cache, TFormServices* owner = nullptr);
bool PublishWindowsProgram(TSlmProject* project, const std::u16string& output, TGetProjFiles* files,
                           TCacheConvertor* cache, TFormServices* owner = nullptr);
bool PublishProgramZip(TSlmProject* project, const std::u16string& zip, TGetProjFiles* files, TCacheConvertor* cache,
                       TFormServices* owner = nullptr);
bool PublishMacApp(TSlmProject* project, const std::u16string& target, TGetProjFiles* files, TCacheConvertor* cache,
                   TFormServices* owner = nullptr);

}  // namespace slm
