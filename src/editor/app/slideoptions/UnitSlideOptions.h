// The Customize Slide dialog: the options of one slide, or of the selected slides at once, as option
// lists bound to option paths (duration, end action, background, the slide's own sound) and on a
// second page the slide's own transition. It edits the project document directly and relies on
// the undo store: OK commits one state, Cancel (by the opener) restores the last committed one. With
// one slide the arrow pair (and F11, F12) steps to the previous and next slide without closing.
//
// TMultiSlide, the option store standing for several slides: a value the slides do not share reads
// as the mixed marker and shows as an empty cell (a check box in its third state), which is not
// written back unless the user changed it. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/options/kvOptionsStore.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TBgFrameOptionsList;
class TFrameButton;
class TFrameLeftRightButton;
class TFrameOptionsList;
class TFrameTabListHelper;
class TMenuDesc;
class TOptionsProp;
class TSLMProjEffectHelper;
class TSlide;
class TSlmProject;

class TMultiSlide : public TIniOptionsStore {
 public:
  // The slides in list order; the store holds a reference to each.
  explicit TMultiSlide(const std::vector<TSlide*>& slides);
  void Dispose() override;
  void StoreProp(TOptionsCell* cell) override;
  void LoadProp(TOptionsCell* cell) override;
  // A cell showing the mixed marker as its empty form is unchanged.
  void IsPropChanged(TOptionsCell* cell, bool& changed) override;
  // The first slide's value; the very marker object when another slide's differs byte for byte.
  void GetValue(const std::u16string& path, TByteString& value) override;
  // Written to every slide in order.
  void SetValue(const std::u16string& path, const TByteString& value) override;

  int32_t Count() const { return static_cast<int32_t>(mSlides.size()); }
  TSlide* Slide(int32_t index) const { return mSlides[static_cast<size_t>(index)]; }
  // "?": told from a value of that text by identity only.
  const TByteString& Marker() const { return mMarker; }
  bool IsMarker(const TByteString& value) const { return SameByteStringRef(value, mMarker); }

 protected:
  ~TMultiSlide() override = default;

 private:
  std::vector<TSlide*> mSlides;  // one reference each
  TByteString mMarker;
};

// What the main window's sound chooser is asked: pick sound or video files, or record a voice
// comment (record), starting from the current file; true with at least one file.
using TSlideSoundChooser =
    std::function<bool(TFormServices* owner, bool record, const std::u16string& current, std::vector<std::u16string>& files)>;

class TSlmSlideOptionsFrame : public TFrameDialogForm {
 public:
  TSlmSlideOptionsFrame(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  void UnhandledKey(TKeyboardData* key) override;

  // Builds the dialog for the project's selection and shows the slide at the index (the
  // several-slides mode with more than one selected slide).
  void Build(TSlmProject* project, int32_t index);
  // Loads both lists from the store of the slide at the index (or of the selected slides).
  void ShowSlide(int32_t index);
  // The lists into the store (and the effects into the project); see the .cpp for the order.
  void ApplyPage();
  // The arrow pair: one slide back or on, after applying the page; false when there is none.
  bool StepSlide(bool next);
  // The close check of both OK and Cancel: after OK the page is applied and one undo state is
  // committed. Runs once; the host's close query ends here too.
  void Closing(bool ok);
  // The sound buttons.
  void AddSound(bool record);
  void RemoveSound();
  void UpdateSoundRow();
  // The page shown (1 main, 2 transition) and its change.
  int32_t ActivePage() const;
  void SetActivePage(int32_t page);
  void PageChanged();
  void ShowEffectsMenu(int32_t x, int32_t y);
  // The end of the run, while the controls still exist: the page shown is remembered, the user's
  // transitions saved and the transition chooser let go of. The opener calls it before it frees the
  // dialog's form; idempotent.
  void Finish();

  TSlmProject* Project() const { return mProject; }
  TOptionsStore* Store() const { return mStore; }
  TSlide* ShownSlide() const { return mSlide; }
  int32_t ShownIndex() const { return mIndex; }
  bool SeveralSlides() const { return mSeveral; }
  bool OkPressed() const { return mOkPressed; }
  TFrameOptionsList* MainList() const { return mMainList; }
  TFrameOptionsList* EffectsList() const { return mEffectsList; }
  TBgFrameOptionsList* Background() const { return mBackground; }
  TFrameTabListHelper* Tabs() const { return mTabs; }
  TFrameButton* OkButton() const { return mOk; }
  TFrameButton* CancelButton() const { return mCancel; }
  TFrameButton* ManageButton() const { return mManage; }
  // The manage button's menu, made when it first opens.
  TMenuDesc* EffectMenu() const { return mEffectMenu; }
  TFrameLeftRightButton* Arrows() const { return mArrows; }
  TOptionsProp* DurationProp() const { return mDuration; }
  TOptionsProp* EndActionProp() const { return mEndAction; }
  TOptionsProp* SoundProp() const { return mSound; }
  TSLMProjEffectHelper* EffectHelper() const { return mEffects; }

  // The main window's sound chooser (nothing happens without one).
  TSlideSoundChooser SoundChooser;
  // Set by ApplyPage and Closing for the last page applied.
  bool OptionsChanged = false;
  bool EffectsChanged = false;

 protected:
  ~TSlmSlideOptionsFrame() override = default;

 private:
  void BuildMainPage(TFramePanel* page);
  void BuildEffectsPage(TFramePanel* page);
  void SetLayouts(TFrameOptionsList* list);
  void FollowWidth(TFrameOptionsList* list);
  void DetermineFlags();
  void PlaceArrows();
  void PlaceManageButton();
  std::vector<TSlide*> SelectedSlides() const;

  TSlmProject* mProject = nullptr;
  TFrameTabListHelper* mTabs = nullptr;
  TFrameOptionsList* mMainList = nullptr;
  TFrameOptionsList* mEffectsList = nullptr;
  TBgFrameOptionsList* mBackground = nullptr;
  TFrameButton* mOk = nullptr;
  TFrameButton* mCancel = nullptr;
  TFrameButton* mManage = nullptr;
  TFrameLeftRightButton* mArrows = nullptr;
  TOptionsProp* mDuration = nullptr;
  TOptionsProp* mEndAction = nullptr;
  TOptionsProp* mSound = nullptr;
  TOptionsProp* mSoundAdd = nullptr;
  TOptionsProp* mSoundDelete = nullptr;
  TSLMProjEffectHelper* mEffects = nullptr;
  TMenuDesc* mEffectMenu = nullptr;
  TOptionsStore* mStore = nullptr;  // the shown slide (the project's) or our own TMultiSlide
  TRef<TMultiSlide> mMulti;
  TSlide* mSlide = nullptr;
  int32_t mIndex = 0;
  bool mSeveral = false;
  bool mOkPressed = false;
  bool mClosed = false;
  bool mFinished = false;
  int32_t mPage = 1;
};

// A new dialog for the project's selection in a host form of kind 4 (the services' reference is
// the caller's), showing the slide at the index; nil without a host-form factory.
TSlmSlideOptionsFrame* CreateSlideOptionsDialog(TSlmProject* project, int32_t index, TRef<TFormServices>& services);
// The dialog while one is open, else nil (tests and the main window's keys).
TSlmSlideOptionsFrame* OpenSlideOptionsDialog();

// The duration of the slide's sound as two-digit minutes ":" two-digit seconds; "00:00" for 0.
std::u16string SlideSoundDurationText(int32_t ms);

}  // namespace slm
