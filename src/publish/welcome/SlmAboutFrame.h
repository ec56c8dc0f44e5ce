// The About dialog of the Help menu: the program's name and version over the credits. Main
// thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TFrameMemo;
class TFrameOptionsList;
class TOptionsLine;

// The title text: the name, " " and the version text unless it is "1", "." and the build text
// unless it is empty or "0".
std::u16string AboutTitle(const std::u16string& name, const std::u16string& version, const std::u16string& build);
// The credits text with the lines "Developed by:", "Special thanks:" and "Translators:" in the
// interface language; a byte-order mark at the start is dropped.
std::u16string AboutCredits(const std::string& utf8);

class TSlmAboutFrame : public TFrameDialogForm {
 public:
  TSlmAboutFrame(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  void AfterResize() override;
  // The list with the title row, the OK button and the caption.
  void Build();
  // The credits memo beside the list's last line, the view at its top.
  void AddCredits();

  TFrameOptionsList* List() const { return mList; }
  TFrameCaption* Title() const { return mTitle; }
  TFrameMemo* Credits() const { return mMemo; }
  TFrameButton* OkButton() const { return mOk; }

 protected:
  ~TSlmAboutFrame() override = default;

 private:
  void PlaceMemo();
  TFrameOptionsList* mList = nullptr;
  TOptionsLine* mLastLine = nullptr;
  TFrameCaption* mTitle = nullptr;
  TFrameMemo* mMemo = nullptr;
  TFrameButton* mOk = nullptr;
};

// Runs the dialog modally centred on the owner; its modal result (true for OK).
bool ShowAboutDialog(TFormServices* owner);

}  // namespace slm
