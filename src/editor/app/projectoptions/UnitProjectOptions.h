// The project options dialog: TSlmProjectOptionsFrame edits the show options of one project
// document on six tabbed pages (Main, Music, Control, Effects, Screen, Advanced). Option lists are
// bound to option paths of the project; the sound-track list works on a model of its own. Nothing
// reaches the project before OK; OK stores every page and commits one undo state. The opener
// ShowOptionsNew runs it modally at a remembered placement and, after a cancel, puts the project
// back to its current undo state. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TBgFrameOptionsList;
class TFrameAudioList;
class TFrameButton;
class TFrameOptionsList;
class TFrameTabListHelper;
class TOptionsLine;
class TOptionsProp;
class TSLMProjEffectHelper;
class TMenuDesc;
class TSlmProject;

// The opening modes.
constexpr int32_t kProjectOptionsCurrent = 0;
constexpr int32_t kProjectOptionsTemplate = 1;
constexpr int32_t kProjectOptionsDefaultTemplate = 2;

// ShowOptionsNew's answer after the reset link.
constexpr int32_t kProjectOptionsResetResult = 789;

// The pages in tab order (the tab list starts with a divider).
enum TProjectOptionsPage : int32_t {
  kPageMain = 0,
  kPageMusic = 1,
  kPageControl = 2,
  kPageEffects = 3,
  kPageScreen = 4,
  kPageAdvanced = 5,
  kProjectOptionsPageCount = 6
};

// The dialog's host form size in design pixels (also its minimum) and the opener's default size.
constexpr int32_t kProjectOptionsMinWidth = 670;
constexpr int32_t kProjectOptionsMinHeight = 520;
constexpr int32_t kProjectOptionsDefaultWidth = 730;
constexpr int32_t kProjectOptionsDefaultHeight = 600;

class TSlmProjectOptionsFrame : public TFrameDialogForm {
 public:
  TSlmProjectOptionsFrame(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  // The sound-track list forgets its owner and the current page is remembered.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // Builds the buttons, tabs and pages for the store in the mode and loads them.
  void Build(TSlmProject* store, int32_t mode);
  void Load();
  // The close handler of the host form (the opener calls it after the modal run too): applies the
  // pages once with the OK flag; always true.
  bool CloseQuery();
  void ApplyChanges();
  void AddMusicFiles(const std::vector<std::u16string>& files);

  // The buttons' actions (also what a click does).
  void OkClick();
  void CancelClick();
  void ResetClick();
  // Shows the page (0-based, kPage*).
  void ShowPage(int32_t page);
  // The page whose tab is current; -1 for none.
  int32_t CurrentPage() const;

  // A cell of a page changed or was clicked (also while loading).
  void PageEvent(TObject* sender, int32_t code);

  TSlmProject* Store() const { return mStore; }
  int32_t Mode() const { return mMode; }
  bool OkFlag() const { return mOk; }
  bool ResetFlag() const { return mReset; }
  bool ApplyDurationFlag() const { return mApplyDuration; }
  TFrameOptionsList* PageList(int32_t page) const;
  TBgFrameOptionsList* BackgroundList() const { return mBackground; }
  TFrameAudioList* AudioList() const { return mAudio; }
  TSLMProjEffectHelper* Transitions() const { return mEffects; }
  // The transition commands at the manage button (or any screen point).
  void PopupEffectMenu(int32_t x, int32_t y);
  TFrameTabListHelper* Tabs() const { return mTabs; }
  TFrameButton* OkButton() const { return mOkButton; }
  TFrameButton* CancelButton() const { return mCancelButton; }
  TFrameButton* ManageEffectsButton() const { return mManageButton; }
  // The manage button's menu, made when it first opens.
  TMenuDesc* EffectMenu() const { return mEffectMenu; }
  TFrameCaption* ResetLink() const { return mResetLink; }
  // The named cell of any page; nil when there is none.
  TOptionsProp* FindCell(const std::u16string& controlName) const;

  // Called with the sharpening amount while it is edited; unset by default.
  std::function<void(float amount)> SharpeningCallback;
  // The sound file to select on the Music page while loading.
  std::u16string MusicFileToSelect;
  // Opens the navigation bar and custom dialogs dialogs (tests record them); unset: the real ones.
  std::function<void(TSlmProjectOptionsFrame* dialog)> OpenNavBarDialogHook;
  std::function<void(TSlmProjectOptionsFrame* dialog)> OpenCustomDialogsHook;

 protected:
  ~TSlmProjectOptionsFrame() override = default;

 private:
  void BuildMainPage(TFrameOptionsList* list);
  void BuildScreenPage(TFrameOptionsList* list);
  void BuildControlPage(TFrameOptionsList* list);
  void BuildAdvancedPage(TFrameOptionsList* list);
  TFrameOptionsList* MakePageList(int32_t page);
  // The rules of the pages; each runs when its cell changes.
  void AspectRatioChanged(bool applySize);
  void MirrorSize(bool fromMain, bool width);
  void ScreenModeChanged();
  void SharpeningChoiceChanged();
  void SharpeningAmountChanged();
  void WatermarkChanged();
  void CursorChanged();
  void PasswordChanged();
  void IconChanged();
  void RunAppChanged();
  void ToggleApplyDuration();
  void BrowseIntoEdit(TFrameOptionsList* list, const std::u16string& editName, const std::u16string& filter, bool relative);
  void TabChanged();
  void ApplyDurationToSlides();

  TSlmProject* mStore = nullptr;
  int32_t mMode = 0;
  bool mOk = false;
  bool mReset = false;
  bool mApplyDuration = false;
  bool mClosed = false;
  bool mWritingMain = false;
  bool mWritingScreen = false;
  bool mUpdatingSharpening = false;
  TFrameTabListHelper* mTabs = nullptr;
  TFrameOptionsList* mLists[kProjectOptionsPageCount] = {};
  TBgFrameOptionsList* mBackground = nullptr;
  TFrameAudioList* mAudio = nullptr;
  TSLMProjEffectHelper* mEffects = nullptr;
  TMenuDesc* mEffectMenu = nullptr;
  TFrameButton* mOkButton = nullptr;
  TFrameButton* mCancelButton = nullptr;
  TFrameButton* mManageButton = nullptr;
  TFrameCaption* mResetLink = nullptr;
  // Cells the rules read.
  TOptionsProp* mAspect = nullptr;
  TOptionsLine* mSizeLine = nullptr;
  TOptionsProp* mMainWidth = nullptr;
  TOptionsProp* mMainHeight = nullptr;
  TOptionsProp* mDuration = nullptr;
  TOptionsProp* mApplyButton = nullptr;
  TFrameControl* mApplyTick = nullptr;
  TOptionsProp* mScreenMode = nullptr;
  TOptionsLine* mWindowSizeLine = nullptr;
  TOptionsLine* mCaptionLine = nullptr;
  TOptionsProp* mScreenWidth = nullptr;
  TOptionsProp* mScreenHeight = nullptr;
  TOptionsProp* mSharpChoice = nullptr;
  TOptionsProp* mSharpAmount = nullptr;
  TOptionsProp* mWatermark = nullptr;
  std::vector<TOptionsProp*> mWatermarkCells;
  TOptionsProp* mCursor = nullptr;
  TOptionsProp* mHideInterval = nullptr;
  TOptionsProp* mNavBar = nullptr;
  TOptionsProp* mNavBarButton = nullptr;
  TOptionsLine* mHintLine = nullptr;
  TOptionsProp* mUsePassword = nullptr;
  TOptionsProp* mPassword = nullptr;
  TOptionsProp* mDialogsButton = nullptr;
  TOptionsProp* mUseIcon = nullptr;
  TOptionsProp* mIconEdit = nullptr;
  TOptionsProp* mIconBrowse = nullptr;
  TOptionsProp* mRunApp = nullptr;
  TOptionsProp* mRunAppEdit = nullptr;
  TOptionsProp* mRunAppBrowse = nullptr;
  TOptionsLine* mVariantLines[2] = {};
  TOptionsProp* mWatermarkBrowse = nullptr;
};

// Creates the dialog in the host control (the client control of the host's form when nil), builds
// and loads it, shows the remembered page and makes CloseQuery the host form's close handler.
TSlmProjectOptionsFrame* OpenProjectOptionsDialog(TSlmProject* store, int32_t mode, TFormServices* host,
                                                  TFrameControl* hostControl);

// Every slide takes the duration; with the program setting to keep slide durations the transition
// into the next slide (wrapping) is subtracted, 2 ms at least.
void ApplyDurationToAllSlides(TSlmProject* project, int32_t duration);

// Runs the dialog for the project; how the modal run goes (tests replace it): true for OK.
using TRunProjectOptionsHook = std::function<bool(TFormServices* host, TFormServices* owner, TSlmProjectOptionsFrame* dialog)>;
extern TRunProjectOptionsHook RunProjectOptionsHook;
// Told once the dialog is built and bound, before the modal run (the main window binds its sound
// chooser here).
extern std::function<void(TSlmProjectOptionsFrame* dialog)> ProjectOptionsOpenedHook;
// Told after OK in the current-project mode and after OK in every mode (the slide count).
extern std::function<void(TSlmProject* project)> ProjectOptionsModifiedHook;
extern std::function<void(TSlmProject* project)> ProjectOptionsSlideCountHook;

// The main window's opening road: the dialog in a sizeable host form at the placement of
// ":Forms:ProjectOptions" relative to the owner, run modally, the placement stored back, the undo
// state restored after a cancel; 1 for OK, 0 for cancel, 789 after the reset link. Sound files, when
// given, are added to the Music page. The sharpening callback receives the project's amount at the
// end (and every edited amount).
int32_t ShowOptionsNew(TFormServices* owner, TSlmProject* store, const std::vector<std::u16string>* sounds,
                       const std::function<void(float amount)>& sharpening, int32_t mode,
                       const std::u16string& musicFileToSelect = {});

}  // namespace slm
