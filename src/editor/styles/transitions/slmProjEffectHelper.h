// The transitions page of the slide and project options: TSLMProjEffectHelper joins the transition
// chooser with a project. It fills the chooser from the three libraries (the program's store, the
// user's transitions, the project's), runs the transition menu (create, change, clone, import,
// export, move between the libraries, remove), plays a looping preview of the focused transition,
// and on OK writes the result into the user's library file, the project's library and the
// transition of every selected slide. Nothing reaches the project or the user's library before
// ApplyTransitions and SaveUserEffects.
//
// Single choice (the slide options): one transition for the selected slides, editing allowed.
// Multiple choice (the project options): the transitions the project may pick from.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app/kvEvents.h"
#include "foundation/core/SysObj2.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TEffectProp;
class TFormServices;
class TFrameShowViewer;
class TIniFile;
class TIniSection;
class TMenuDesc;
class TSLMEffectHelper;
class TSLMEffectManager;
class TSlmProject;

// The thin bar under the preview: the played part of the loop from the left, in the button-shadow
// colour.
class TViewerProgress : public TFrameControl {
 public:
  explicit TViewerProgress(TDrawFrame* frame);
  void Paint(TDrawSurface* surface) override;
  // Stores the fraction (kept within 0..1) and repaints.
  void SetProgress(double fraction);
  double Fraction() const { return mFraction; }

  TArgbColor Colour;

 protected:
  ~TViewerProgress() override = default;

 private:
  double mFraction = 0;
};

// How long after the last change the preview plays again, and how much of the slides around the
// transition the loop shows.
constexpr uint32_t kPreviewRestartMs = 200;
constexpr int32_t kPreviewMarginMs = 800;

// What the transition editor is asked (a seam: the real dialog when empty).
struct TEditTransitionRequest {
  std::vector<std::u16string> Groups;
  std::vector<std::u16string> StorePlaces;
  bool CreateMode = false;
  bool EditContent = false;
  int32_t ShowWidth = 1920;
  int32_t ShowHeight = 1080;
};

class TSLMProjEffectHelper : public TEventHandler {
 public:
  // The chooser goes on a new frame of the host; the libraries are read from "effectstore.ini"
  // and "effectuser.ini" (a missing file is an empty library). The project is not held.
  TSLMProjEffectHelper(TFrameControl* host, TSlmProject* project, bool singleChoice);
  // Saves the splitter places, then frees the libraries and the preview.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // The chooser filled afresh from the three libraries; in single choice the selected slides'
  // transition is chosen. IsModified becomes false.
  void ReloadEffectList();
  bool IsModified();

  // The transition menu for the focused transition (the menu is emptied first).
  void BuildMenu(TMenuDesc* menu);
  // Runs the menu's chosen item.
  void ExecuteMenuCommand(TMenuDesc* menu);
  // Runs the command of a menu key; the name to select afterwards (empty: nothing changed).
  std::u16string RunCommand(const std::string& key);

  // OK: the choice into the project, its library and its selected slides (see the .cpp).
  void ApplyTransitions();
  // The project's section "Effects": the collapsed groups that still exist.
  void WriteEffectGroups();
  // Drops the variant sections no user transition owns and writes "effectuser.ini"; false when
  // the file could not be written.
  bool SaveUserEffects();

  // The commands of the menu; each answers the name to select afterwards.
  std::u16string EditTransition(TEffectProp* effect, bool editContent);
  // Each file through OpenTransitionPack; the custom transitions of each become new transitions
  // of the global library under new names. Files that give nothing are named in one message.
  std::u16string Import(const std::vector<std::u16string>& files);
  // A custom transition into a transition archive at the path (".slmeff" appended when the
  // extension differs); false when nothing was written.
  bool Export(TEffectProp* effect, const std::u16string& target);
  std::u16string Clone(TEffectProp* effect, const std::u16string& caption);
  std::u16string Move(TEffectProp* effect);
  std::u16string Remove(const std::u16string& name);

  // The preview.
  void SetPreviewVisible(bool flag);
  // The next preview rebuilds its document (the current slide changed).
  void DiscardPreviewDocument();
  // Main's show size of the project into the preview document.
  void CopyScreenSize();
  // A change: the preview plays again kPreviewRestartMs after the last one.
  void SchedulePreview();
  // One display-refresh tick.
  void PreviewTick();
  void PlayPreview();
  void OnPreviewPosition(int32_t positionMs);

  // The package document written in a new temporary folder with copies of its media, zipped with
  // the folder's files at the archive root.
  static bool WriteTransitionPackage(TIniFile* document, const std::u16string& target);

  TFrameControl* Host;
  TFormServices* Services = nullptr;
  TSLMEffectHelper* Chooser = nullptr;
  TFrameShowViewer* Viewer = nullptr;
  TViewerProgress* ProgressBar = nullptr;
  TSlmProject* Project;
  TRef<TIniFile> StoreDocument;
  TRef<TIniFile> UserDocument;
  TRef<TSLMEffectManager> StoreEffects;
  TRef<TSLMEffectManager> UserEffects;
  // The project's library (over the project's document).
  TRef<TSLMEffectManager> ProjectEffects;
  bool RefreshSubscribed = false;
  uint32_t LastChange = 0;
  bool PreviewVisible = false;
  int32_t PreviewStart = 0;
  int32_t PreviewEnd = 0;
  TRef<TIniFile> PreviewDocument;
  // The start of the current slide in the preview document (single choice).
  int32_t PreviewSlideStart = 0;
  bool PlayDeferred = false;
  // Names created, imported, cloned, moved, deleted or edited here ("1").
  TRef<TIniSection> Marks;
  bool EditingAllowed = true;
  bool SingleChoice;
  std::function<void(TFrameControl* control, int32_t x, int32_t y)> OnContextMenu;

  // Seams (tests); each empty: the real dialog.
  // (text, caption, icon kind, buttons, default, cancel) -> the index of the button pressed.
  std::function<int32_t(const std::u16string& text, const std::u16string& caption, int32_t kind,
                        const std::vector<std::u16string>& buttons)>
      MessageBoxHook;
  std::function<bool(std::vector<std::u16string>& files)> OpenFilesHook;
  // In: the proposed name; out: the chosen one.
  std::function<bool(std::u16string& file)> SaveFileHook;
  // Edits the transition in place; the library index (0 user, 1 project) may change.
  std::function<bool(const TEditTransitionRequest& request, TEffectProp* effect, int32_t& libraryIndex)> EditDialogHook;

 protected:
  ~TSLMProjEffectHelper() override = default;

 private:
  int32_t ShowWidth();
  int32_t ShowHeight();
  std::u16string MenuText(const std::u16string& key, const std::u16string& def);
  int32_t Ask(const std::u16string& text, const std::u16string& caption, int32_t kind,
              const std::vector<std::u16string>& buttons, int32_t defaultIndex, int32_t cancelIndex);
  TFormServices* FormServices();
  TEffectProp* FindForChooser(const std::u16string& name);
  void SelectSlideTransition();
  std::vector<int32_t> SelectedSlides();
  bool IsMarked(const std::u16string& name);
  void Mark(const std::u16string& name);
  void Subscribe(bool flag);
  void CreatePreview();
  void FreePreview();
  void SizePreview();
  void BuildPreviewDocument();
  bool RunEditDialog(const TEditTransitionRequest& request, TEffectProp* effect, int32_t& libraryIndex);
  std::u16string ImportOne(const std::u16string& file, bool& loaded);
  void CommitTransition(TEffectProp* effect, bool toProject, bool changed);
  void CopyIntoProject(const std::u16string& name);
  void ReportVariantsChanged(TEffectProp* effect);
  void AfterCommand(const std::u16string& name);

  TRootControl* mRoot = nullptr;
};

}  // namespace slm
