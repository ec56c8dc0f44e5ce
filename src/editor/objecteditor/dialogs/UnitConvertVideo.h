// TFormAskConvertVideo: the small dialog that offers to convert videos the video library plays badly
// into AVI files in the background. The main window adds each video to it: one converted already is
// offered for replacement by its converted copy, any other for conversion, next to the sources or
// into a folder the user chose (project options "::opt_videoconvert_userfolder:0" and
// "::opt_videoconvertfolder:"). OK starts the conversions of the files to convert and closes with
// mrOk; Cancel, Esc and the close box start nothing. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/project/ProjectForm.h"

namespace slm {

class TEventHandler;
class TFrameButton;
class TFrameCaption;
class TFrameEdit;
class TFramePanel;
class TFrameRadioButton;

// The designed client size.
constexpr int32_t kConvertVideoClientWidth = 321;
constexpr int32_t kConvertVideoClientHeight = 174;

class TFormAskConvertVideo : public TProjectForm {
 public:
  // The designed form over the project (borrowed), translated, the radios and the folder as the
  // project's options say (FormCreate).
  explicit TFormAskConvertVideo(TSlmProject* project);
  // Frees the lists and the handlers (FormDestroy).
  void Dispose() override;

  // A video the main window brings: already converted, or to convert (see the .cpp).
  void AddVideo(const std::u16string& fileName);
  // The targets of the files to convert (EditFolder's folder when a new file can be made there,
  // else the user's video folder, + the source's name with ".converted.avi" for its extension),
  // their conversions started; then the form closes with mrOk.
  void BtnOkClick();
  // The folder dialog from EditFolder's folder; an existing folder chosen is stored and shown.
  void BtnBrowseClick();
  // Near: the folder of the last file to convert, option off. Folder: the option's folder (or the
  // project file's), option on.
  void RadioClick(TFrameRadioButton* radio);
  // Esc closes the form with mrCancel; true when the key was taken.
  bool FormKeyDown(uint16_t key);

  // The question's text as it stands (the label shows it wrapped into lines).
  const std::u16string& LabelText() const { return mLabelText; }
  void SetLabelText(const std::u16string& text);

  // Results for the caller: the files to convert, the files converted already and, in step, their
  // converted files; the targets BtnOkClick chose for the files to convert.
  const std::vector<std::u16string>& FilesToConvert() const { return mToConvert; }
  const std::vector<std::u16string>& ConvertedFiles() const { return mConverted; }
  const std::vector<std::u16string>& ConvertedOutputs() const { return mConvertedOutputs; }
  const std::vector<std::u16string>& Targets() const { return mTargets; }

  // The designed controls.
  TFramePanel* Label1 = nullptr;
  TFrameButton* BtnOk = nullptr;
  TFrameButton* BtnCancel = nullptr;
  TFrameRadioButton* RadioButtonNear = nullptr;
  TFrameRadioButton* RadioButtonFolder = nullptr;
  TFrameEdit* EditFolder = nullptr;
  TFrameButton* BtnBrowse = nullptr;

  // What the form reaches outside; tests replace them. The folder dialog (in: where to start; true
  // with the folder chosen); the conversions (sources and targets in step; the number queued).
  std::function<bool(std::u16string& folder)> ChooseFolder;
  std::function<int32_t(const std::vector<std::u16string>& sources, std::vector<std::u16string>& targets)>
      StartConversions;

 protected:
  ~TFormAskConvertVideo() override = default;

 private:
  // The option store the form works on: the project, or nothing without one.
  bool UserFolderOption();
  void SetUserFolderOption(bool on);
  std::u16string FolderOption();
  // The folder of the project's file when that file exists; empty otherwise.
  std::u16string ProjectFolder();
  void SetFolderEnabled(bool on);

  std::vector<std::u16string> mToConvert;
  std::vector<std::u16string> mConverted;
  std::vector<std::u16string> mConvertedOutputs;
  std::vector<std::u16string> mTargets;
  std::vector<TFrameCaption*> mLabelLines;
  std::u16string mLabelText;
  TEventHandler* mClicks = nullptr;
};

}  // namespace slm
