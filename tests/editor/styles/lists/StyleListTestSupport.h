// What the style list tests share: a "%styles%" of the test's own with a built-in and a user index
// written from short descriptions, the application with window timers on a fake clock, the
// toolkit with its controls, a host panel in a frame tree standing alone, and the style helper on
// it whose preview viewer runs its engine without a drawer.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/controls/tabs/kvFrameTabList.h"
#include "editor/styles/StyleStorageTestSupport.h"
#include "editor/styles/builder/kvThreadWizardBuilder.h"
#include "editor/styles/lists/kvFrameWizardThemeList.h"
#include "editor/styles/lists/kvStyleListPanel.h"
#include "engine/show/kvSlmDrawController.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "engine/viewer/kvFrameShowViewer.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/app/vclApplication.h"
#include "foundation/app/winTimer.h"
#include "foundation/text/kvUTF8.h"
#include "platform/WindowTestSupport.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/native/NativeToolkitServices.h"
#include "toolkit/text/ToolkitTextServices.h"

namespace slm::test {

// A style entry with the slides of its outline, for an index of either root.
struct TListedStyle {
  TEntry Entry;
  TStyleOutline Outline;
};

inline TListedStyle Listed(const TEntry& entry, int32_t slides = 2) { return TListedStyle{entry, OutlineOf(entry, slides)}; }

// The styles root over the themed controls' fixture (the application, the timers on a fake clock,
// the toolkit and its standard controls).
class StyleListFixture : public TStylesRootFixture<ControlsTest> {
 protected:
  void SetUp() override {
    TStylesRootFixture<ControlsTest>::SetUp();
    InstallFrameTabPictures();
  }
  void TearDown() override {
    FreeHelper();
    tree.reset();
    FinalizeFrameTabPictures();
    StyleLanguage(false);
    TStylesRootFixture<ControlsTest>::TearDown();
  }

  std::string Builtin(const std::string& name = "") const { return mDir / ("builtin/" + name); }

  // The style folders and an index over them in the root ("builtin" or "user").
  void WriteStyles(const std::string& root, const std::string& index, const std::vector<TListedStyle>& styles,
                   const std::string& head = "") {
    std::vector<TEntry> entries;
    for (const TListedStyle& s : styles) {
      const std::string folder = mDir / (root + "/" + s.Entry.Guid);
      std::filesystem::create_directories(folder);
      WriteTestStyle(folder, s.Outline);
      entries.push_back(s.Entry);
    }
    WriteBytes(mDir / (root + "/" + index), IndexText(entries, head));
  }
  void BuiltinStyles(const std::vector<TListedStyle>& styles) { WriteStyles("builtin", "styles.ini", styles); }
  void UserStyles(const std::vector<TListedStyle>& styles) { WriteStyles("user", "userstyles_v9.ini", styles); }

  // The helper on a host panel of 1000 x 700; its viewer draws nothing.
  TFrameStyleHelper* MakeHelper() {
    tree = std::make_unique<TStandaloneTree>(1000, 700);
    host = CreateFramePanel(tree->Root->CreateChildFrame(), nullptr);
    host->SetBounds(TRect{0, 0, 1000, 700});
    helper = New<TFrameStyleHelper>(host, u"", u"");
    NoDrawer();
    helper->OnPreviewUsable = [this](TFrameStyleHelper*, bool usable) { usableReports.push_back(usable); };
    return helper;
  }
  void NoDrawer() {
    if (!helper->PreviewPanel || !helper->PreviewPanel->Viewer) return;
    helper->PreviewPanel->Viewer->DrawerHooks = TShowDrawerHooks{};
    helper->PreviewPanel->Viewer->DrawerHooks.Create = []() -> TDeviceDrawer* { return nullptr; };
  }
  void FreeHelper() {
    if (helper) helper->Free();
    helper = nullptr;
    FreeDeferredControls();
  }

  // Handles the application's messages until done holds, on the real clock's limit.
  template <class F>
  bool PumpUntil(F done) {
    return WaitOnRealClock([&] {
      app->ProcessMessages();
      platform::WaitMessage(0);
      return done();
    });
  }
  // One refresh tick after the clock moved on.
  void TickAfter(uint32_t ms) {
    clock.Advance(ms);
    helper->HandleEvent(nullptr, kRefreshEvent, nullptr);
  }
  // The helper's due build submitted and its result delivered to the preview.
  bool BuildNow() {
    helper->RebuildIfPending();
    helper->WaitForPreview();
    return helper->PreviewDocument() != nullptr;
  }

  // The style-list item captions, in list order.
  std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (TFrameStyleListItem* item : helper->StylePanel->StyleItems())
      names.push_back(WideToUTF8(GetStyleListItemHelper(item)->NameCaption->Text));
    return names;
  }
  std::vector<std::string> CategoryCaptions() {
    std::vector<std::string> captions;
    TFrameTabList* list = helper->CategoryPanel->ThemeList()->TabList;
    for (int32_t i = 0; i < list->GetTabCount(); ++i)
      if (list->GetTab(i)->Caption()) captions.push_back(WideToUTF8(list->GetTab(i)->Caption()->Text));
    return captions;
  }
  // Language lookups that answer "[key]" for the keys they know, as the dialog's would.
  static void StyleLanguage(bool on) {
    if (!on) {
      StyleGeneralLookup = nullptr;
      StyleNameLookup = nullptr;
      StyleOptionsLookup = nullptr;
      return;
    }
    StyleGeneralLookup = [](const std::u16string& key, const std::u16string& def) {
      if (key == u"korVell-Simple") return std::u16string(u"Plain and simple");
      if (key == u"Group_Time") return std::u16string(u"Timing");
      return def;
    };
    StyleNameLookup = [](const std::u16string& key, const std::u16string& def) {
      return key == u"Zebra" ? std::u16string(u"Aardvark") : def;
    };
    StyleOptionsLookup = [](const std::u16string&, const std::u16string& def) { return def; };
  }

  TViewerDeviceInstall devices;
  std::unique_ptr<TStandaloneTree> tree;
  TFramePanel* host = nullptr;
  TFrameStyleHelper* helper = nullptr;
  std::vector<bool> usableReports;
};

}  // namespace slm::test
