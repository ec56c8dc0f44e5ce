// A fixture base for the objects editor's off-screen tests: the editor on a standalone control tree
// of 1100 x 800 with fake form services, bound to slide 0 of the test's project through a data
// source, its view drawing off screen.
#pragma once
#include <memory>

#include "document/project/SlmProject.h"
#include "editor/objecteditor/data/kvSlmObjectEditorTypes.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "render/drawer/DrawerTestSupport.h"
#include "support/FakeTimerSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/FormTestSupport.h"

namespace slm::test {

class EditorOnTree : public ControlsTest {
 protected:
  // Once the project is made: its data source, the tree and the services over it.
  void PrepareTree() {
    source = MakeRef<TSlmProjectEditorSrc>(project.Get(), 0);
    tree = std::make_unique<TStandaloneTree>(1100, 800);
    services = MakeRef<TFakeFormServices>();
    services->SetRootControl(tree->Root);
  }
  void OpenEditor(bool fullMode, bool captionMode) {
    editor = CreateObjectEditor(tree->Root, fullMode, captionMode);
    if (editor->View->Drawer != nullptr) editor->View->Drawer->Offscreen = 1;
    editor->SetProject(project.Get());
    editor->SetSource(source.Get());
  }
  // The editor lets go of its source before the tree, the source and the project go.
  void CloseTree() {
    if (editor) editor->SetSource(nullptr);
    tree->Root->DestroyChildren();
    FreeDeferredControls();
    services->SetRootControl(nullptr);
    tree.reset();
    source.Reset();
    project.Reset();
  }

  FakeTimers timers;
  TViewerDeviceInstall devices;
  TRef<TSlmProject> project;
  TRef<TSlmProjectEditorSrc> source;
  std::unique_ptr<TStandaloneTree> tree;
  TRef<TFakeFormServices> services;
  TSlmObjectEditor* editor = nullptr;
};

}  // namespace slm::test
