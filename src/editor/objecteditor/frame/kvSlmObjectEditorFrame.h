// What the rest of the editor opens to edit the objects of a slide: a window holding one objects
// editor, bound to a slide of a project through its own data source. It restores the editor's
// settings from the program settings (":ObjectEditor:" keys) and stores them again, places the
// window over the window it was opened from, runs it modally and switches slides when the user
// steps to the previous or next one. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TOptionsStore;
class TSlmObjectEditor;
class TSlmProject;
class TSlmProjectEditorSrc;

// Values of the process that other parts of the objects editor read.
struct TObjectEditorProcessState {
  int32_t KeyFrameMarkSize = 100;  // percent, for new timelines
  std::u16string FullVersion;
  bool FrameCreated = false;
  std::u16string ToolbarConfPath;       // "toolbarconf.ini" in the program folder
  std::u16string DefaultToolbarPath;    // "toolbar-editor-default.ini" in the program folder
};
TObjectEditorProcessState& ObjectEditorProcessState();

class TSlmObjectEditorFrame : public TFormComponent {
 public:
  static constexpr int32_t kFlagFull = 1;     // the editor's bottom-left tool bar runs commands
  static constexpr int32_t kFlagCaption = 2;  // the editor writes the window caption

  TSlmObjectEditorFrame(TFrameControl* host, bool fitToHost, int32_t flags);
  // Releases the data source.
  void Dispose() override;
  // The slide switch buttons step through the slides.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // The first tick hands a slide bound before it to the editor.
  void RefreshTick() override;
  // The editor, filling the frame.
  void CreateContent() override;

  // Binds the frame to a slide of the project; true when it has a data source afterwards (an
  // index outside the slides leaves it without one). A new source on the same project keeps the
  // undo state the window was opened at.
  bool SetSlide(TSlmProject* project, int32_t index);
  // Restores the settings, runs the window modally owned by the owner and stores the settings; the
  // placement is kept relative to the reference (the owner when nil). True when closed with OK.
  bool Execute(TFormServices* owner, TFormServices* reference);
  void UpdateToolbarState();
  // The next or previous slide of the bound project (the slide switch's buttons); nothing past the
  // ends or without a data source.
  void StepSlide(bool next);

  // The settings applied to the editor and the window, and taken back from them (Execute's two
  // halves).
  void RestoreSettings(TFormServices* owner, TFormServices* reference);
  void StoreSettings(TFormServices* reference);

  int32_t Flags = 0;
  TSlmObjectEditor* Editor = nullptr;     // a child control
  TSlmProjectEditorSrc* Source = nullptr;  // one reference, or nil
  TSlmProject* Project = nullptr;          // the bound project, not held
  TOptionsStore* Settings = nullptr;       // the program settings, not held; nil stores nothing
  bool FirstTickPending = true;
  bool LoadDeferred = false;
  // Settings kept for the panes that show them (the property list's tab, lock state and units and
  // its shadow dialog's placement; the timeline's global keyframe time): stored back as read while
  // no pane takes them.
  int32_t ActiveTab = 1;
  std::u16string PropModes;
  std::u16string ShadowPos;
  bool GlobalKeyFrameTime = true;
  int32_t KeyFrameMarkSize = 100;
  // Runs the window modally (ShowModal of the host's services when empty); tests replace it.
  std::function<bool(TFormServices* owner)> RunModal;

 protected:
  ~TSlmObjectEditorFrame() override = default;

 private:
  // The sharpening and the source handed to the editor.
  void BindEditor();
};

// The frame in a new sizeable window owned by its opener; services receives the window's services
// (the caller holds that reference and releases it after Execute, which frees the window and the
// frame). Nil when no window can be made.
TSlmObjectEditorFrame* CreateObjectEditorFrame(TOptionsStore* settings, bool full, TFormServices*& services);
// The frame whose Execute runs now (the innermost), or nil.
TSlmObjectEditorFrame* CurrentObjectEditorFrame();

}  // namespace slm
