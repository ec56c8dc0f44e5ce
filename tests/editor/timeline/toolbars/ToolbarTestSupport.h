// The tool bar tests' ground: the themed controls, a window-less tree of 600 x 200 with a 600 x 40
// host panel at its top, item definitions and layouts written as documents, and the names and
// x positions of a bar's items for compact expectations.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/timeline/toolbars/PublishButton.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/desktop/kvUserFolders.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm::test {

// A user folder whose icon is a picture file (none when the file is empty).
class TFakeFolder : public TUserFolder {
 public:
  TFakeFolder(const std::u16string& path, const std::u16string& name, std::u16string icon)
      : TUserFolder(path, name), Icon(std::move(icon)) {}
  TImage* GetIcon(int32_t size) override { return LoadToolIcon(Icon, size); }
  std::u16string Icon;

 protected:
  ~TFakeFolder() override = default;
};

class TFakeFolderList : public TUserFolderList {
 public:
  TUserFolder* Items(int32_t index) override { return Folders[static_cast<size_t>(index)].Get(); }
  int32_t Count() override { return static_cast<int32_t>(Folders.size()); }
  void Add(const std::u16string& name, const std::u16string& path, const std::u16string& icon = {}) {
    Folders.push_back(TRef<TUserFolder>::Adopt(New<TFakeFolder>(path, name, icon)));
  }
  std::vector<TRef<TUserFolder>> Folders;

 protected:
  ~TFakeFolderList() override = default;
};

// The lists the fake creator serves: drives, links, libraries (set by the test).
inline TFakeFolderList* gFolderLists[3] = {nullptr, nullptr, nullptr};

inline TUserFolderList* FakeFolderList(const std::string& kind) {
  if (kind == "drives") return gFolderLists[0];
  if (kind == "links") return gFolderLists[1];
  if (kind == "librarys") return gFolderLists[2];
  return nullptr;
}

class ToolbarTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    styles = GlobalDefaultStyles();
    scale = styles->ScaleX;
    tree = std::make_unique<TStandaloneTree>(600, 200);
    host = AddPanel(tree->Root, TRect{0, 0, 600, 40}, 0xFFE0E0E0u);
  }
  void TearDown() override {
    held.clear();
    tree.reset();
    styles->ScaleX = scale;
    styles->ScaleY = scale;
    ControlsTest::TearDown();
  }
  // Controls made from now on see the factor (the global styles are everyone's).
  void SetScale(double factor) {
    styles->ScaleX = factor;
    styles->ScaleY = factor;
  }
  // A document of sections: {section, {{key, value}, ...}}.
  static TRef<TIniFile> Document(
      const std::vector<std::pair<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>>>& sections) {
    auto ini = MakeRef<TIniFile>();
    for (const auto& [section, keys] : sections) {
      ini->FindOrAddSection(section);
      for (const auto& [key, value] : keys) ini->WriteString(section, key, value);
    }
    return ini;
  }
  // A layout section of "item1".. from the values.
  static TRef<TIniFile> Layout(const std::u16string& bar, const std::vector<std::u16string>& values) {
    std::vector<std::pair<std::u16string, std::u16string>> keys;
    for (size_t i = 0; i < values.size(); ++i) keys.push_back({u"item" + UTF8ToWide(std::to_string(i + 1)), values[i]});
    return Document({{bar, keys}});
  }
  static std::string Names(TToolBarHelper* bar) {
    std::string text;
    for (int32_t i = 0; i < bar->GetItemCount(); ++i) text += (i ? " " : "") + WideToUTF8(bar->GetItemName(i));
    return text;
  }
  static std::vector<int32_t> Xs(TToolBarHelper* bar) {
    std::vector<int32_t> xs;
    for (int32_t i = 0; i < bar->GetItemCount(); ++i) xs.push_back(BoundsOf(bar->GetItemControl(i)).Left);
    return xs;
  }
  // Keeps a bar (or store) for the test's length.
  template <class T>
  T* Hold(T* object) {
    held.push_back(TRef<TRefObject>::Adopt(object));
    return object;
  }

  TControlStyles* styles = nullptr;
  double scale = 1.0;
  std::unique_ptr<TStandaloneTree> tree;
  TTestPanel* host = nullptr;
  std::vector<TRef<TRefObject>> held;
};

}  // namespace slm::test
