// The slide list's tests: the active project with an undo store as the main window installs it, the
// panel's events record, and renderers that record their jobs and deliver when the test says so.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/slidelist/kvSlmSlideControls.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/thumbnails/kvAsyncSlideRenderer.h"
#include "foundation/core/kvLists.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm::test {

struct TRenderJob {
  std::string Key;
  int32_t Index = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// One job at a time, finished by Deliver.
class TRecordingRenderer : public TSlideThumbnailRenderer {
 public:
  bool StartJob(const std::string& key, int32_t index, bool, int32_t width, int32_t height) override {
    if (Busy) return false;
    Busy = true;
    Jobs.push_back({key, index, width, height});
    return true;
  }
  bool IsBusy() override { return Busy; }
  void SetProject(TSlmProject* project) override { Project = project; }
  void Terminate() override { Terminated = true; }
  // The picture of the running job (of the size asked, named by its key), or nil.
  void Deliver(bool withPicture = true) {
    ASSERT_TRUE(Busy);
    Busy = false;
    const TRenderJob job = Jobs.back();
    TImage* picture = nullptr;
    if (withPicture) {
      auto* bitmap = New<TDirectBitmap>(job.Width, job.Height, FormatR8G8B8);
      // Each slide in a colour of its own, so that a look at the screen tells them apart.
      bitmap->FillRect(TRect{0, 0, job.Width, job.Height}, Colour + 0x1C0C00u * static_cast<uint32_t>(job.Index % 8));
      picture = ImageFromBitmap(bitmap, true, UTF8ToWide("slide:" + job.Key));
      // The files of the slide as drawn, as the show's renderer tags them.
      if (Project)
        if (TSlide* slide = Project->GetSlides()->GetItem(job.Index))
          picture->GetTags()->Add(New<TFileListTag>(slide->GetSection()));
    }
    if (OnDone) OnDone(this, job.Key, picture);
    if (picture) picture->Release();
  }
  TArgbColor Colour = 0xFF204080u;

  std::vector<TRenderJob> Jobs;
  bool Busy = false;
  bool Terminated = false;
  TSlmProject* Project = nullptr;

 protected:
  ~TRecordingRenderer() override = default;
};

// The active project with its undo store, the panel's events record and renderers that record
// their jobs, for any base fixture that has the application (ControlsTest or a window fixture).
template <class Base>
class SlideViewFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    ResetProgram();
    gRenderers.clear();
    savedHook = CreateSlideRendererHook;
    CreateSlideRendererHook = [](TSlmProject* project) -> TSlideThumbnailRenderer* {
      auto* r = New<TRecordingRenderer>();
      r->Project = project;
      r->AddRef();
      gRenderers.push_back(r);
      return r;
    };
    events = MakeRef<TSlidePanelEvents>();
    events->OnAddFiles = [this](int32_t time, int32_t index, const std::vector<std::u16string>& files) {
      added.push_back({time, index, files});
      return true;
    };
  }
  void TearDown() override {
    if (view) view->Free();
    view = nullptr;
    FreeDeferredControls();
    SetActiveProject(nullptr);
    project = nullptr;
    for (TRecordingRenderer* r : gRenderers) r->Release();
    gRenderers.clear();
    CreateSlideRendererHook = savedHook;
    Base::TearDown();
  }
  // The active project of the durations with its undo store installed as the main window does.
  void OpenProject(const std::vector<int32_t>& durations) {
    project = TRef<TSlmProject>::Adopt(ProjectWithSlides(durations));
    undo = InstallSlmUndo(project.Get());
    SetActiveProject(project.Get());
  }
  // A list in wrapped rows over the active project on the parent, synchronised.
  void MakeView(TFrameControl* parent, const TRect& bounds, TPoint itemSize, bool pictureOnly = false) {
    view = New<TSlmSlideView>(parent->CreateChildFrame(), events.Get());
    view->SetVerticalLayout(true);
    view->SetPictureOnly(pictureOnly);
    view->SetBounds(bounds);
    view->SetItemSize(itemSize);
    view->SyncAll();
  }
  TSlides* Slides() { return project->GetSlides(); }
  TRecordingRenderer* Renderer(size_t i) { return gRenderers.at(i); }
  // Delivers every running job until none is started any more.
  void RenderAll() {
    for (int32_t guard = 0; guard < 1000; ++guard) {
      bool any = false;
      for (TRecordingRenderer* r : gRenderers)
        if (r->Busy) r->Deliver(), any = true;
      if (!any) return;
    }
    FAIL() << "the renderers never fell idle";
  }
  // The slide index of every job started since the mark.
  std::vector<int32_t> JobsSince(const std::vector<size_t>& mark) {
    std::vector<int32_t> indices;
    for (size_t i = 0; i < gRenderers.size(); ++i)
      for (size_t k = mark[i]; k < gRenderers[i]->Jobs.size(); ++k) indices.push_back(gRenderers[i]->Jobs[k].Index);
    std::sort(indices.begin(), indices.end());
    return indices;
  }
  std::vector<size_t> Mark() {
    std::vector<size_t> mark;
    for (TRecordingRenderer* r : gRenderers) mark.push_back(r->Jobs.size());
    return mark;
  }
  std::vector<TSlmSlideItem*> ItemsInOrder() {
    std::vector<TSlmSlideItem*> items;
    for (int32_t i = 0; i < view->Count(); ++i) items.push_back(dynamic_cast<TSlmSlideItem*>(view->Items(i)));
    return items;
  }
  void SelectSlides(const std::vector<int32_t>& indices) {
    Slides()->SetAllSelected(false);
    for (int32_t i : indices) Slides()->GetItem(i)->SetSelected(true);
  }

  struct TAdded {
    int32_t Time;
    int32_t Index;
    std::vector<std::u16string> Files;
  };
  static inline std::vector<TRecordingRenderer*> gRenderers;
  TCreateSlideRendererHook savedHook = nullptr;
  TRef<TSlidePanelEvents> events;
  std::vector<TAdded> added;
  TRef<TSlmProject> project;
  TSlmUndo* undo = nullptr;
  TSlmSlideView* view = nullptr;
};

// The list on a tree of its own (no window).
class SlideViewTest : public SlideViewFixture<ControlsTest> {
 protected:
  void TearDown() override {
    if (view) view->Free();
    view = nullptr;
    tree.reset();
    SlideViewFixture<ControlsTest>::TearDown();
  }
  // Replaces the text of the focused time edit by typing.
  void TypeAfresh(TSlideTimeEdit* edit, const std::u16string& text) {
    edit->TextField()->SelectAll();
    SendKey(tree->Root, kKeyRecordDown, platform::VK_DELETE);
    for (char16_t c : text) SendKey(tree->Root, kKeyRecordChar, c);
  }
  void Open(const std::vector<int32_t>& durations, TPoint itemSize = {160, 120}, bool pictureOnly = false) {
    OpenProject(durations);
    tree = std::make_unique<TStandaloneTree>(1000, 600);
    MakeView(tree->Root, TRect{0, 0, 1000, 600}, itemSize, pictureOnly);
  }

  std::unique_ptr<TStandaloneTree> tree;
};

}  // namespace slm::test
