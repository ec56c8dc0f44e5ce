#include "toolkit/forms/kvFormServices.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/core/kvLists.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

TEST(WordScans, NextAndPreviousWordStarts) {
  struct Case {
    const char16_t* Text;
    int32_t Position;  // 1-based
    int32_t Next;
    int32_t Prev;
  };
  const Case cases[] = {
      {u"one two", 1, 5, 0},          {u"one two", 3, 5, 0},       {u"one two", 4, 8, 0},
      {u"one two", 5, 8, 4},          {u"one two", 7, 8, 4},       {u"one two", 9, 8, 4},
      {u"a,b;c", 1, 3, 0},            {u"a,b;c", 5, 6, 4},         {u"x  ..  y", 2, 9, 0},
      {u"\u00e9t\u00e9 \u4e2d\u6587", 1, 5, 0}, {u"\u00e9t\u00e9 \u4e2d\u6587", 6, 7, 4},
      {u"", 1, 1, 0},                 {u"   ", 1, 4, 0},           {u"ab_cd", 5, 6, 3},
      {u"ab", 0, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextWordStart(c.Text, c.Position), c.Next) << "position " << c.Position << " of " << int(c.Text[0]);
    EXPECT_EQ(PrevWordStart(c.Text, c.Position), c.Prev) << "position " << c.Position << " of " << int(c.Text[0]);
  }
  struct Delim {
    char16_t C;
    bool Delimiter;
  };
  const Delim delims[] = {{u' ', true}, {u'/', true}, {u'0', false}, {u'9', false}, {u':', true},
                          {u'@', true}, {u'A', false}, {u'[', true}, {u'`', true}, {u'z', false},
                          {u'{', true}, {0x7F, true},  {0x80, false}, {0xA0, false}, {0, true}};
  for (const Delim& d : delims) EXPECT_EQ(IsWordDelimiter(d.C), d.Delimiter) << int(d.C);
}

class TChoiceRecorder : public TEventHandler {
 public:
  TChoiceRecorder() = default;
  void HandleEvent(TObject* sender, int32_t tag, void* param) override {
    (void)param;
    auto* menu = static_cast<TMenuDesc*>(sender);
    Tags.push_back(tag);
    Commands.push_back(menu->GetSelectedCommand());
    Keys.push_back(menu->GetSelectedKey());
    if (Raise) throw std::runtime_error("handler failed");
  }
  std::vector<int32_t> Tags;
  std::vector<int32_t> Commands;
  std::vector<std::string> Keys;
  bool Raise = false;

 protected:
  ~TChoiceRecorder() override = default;
};

TEST(MenuDesc, CopiesDeeplyAndReportsChoices) {
  TRef<TMenuDesc> menu = MakeRef<TMenuDesc>(u"Main");
  TMenuDesc* sub = New<TMenuDesc>(u"Sub");
  sub->AddItem(u"Inner", "inner", true);
  menu->AddCommand(u"First", 11, true)->AddSeparator()->AddItem(u"Third", "third", false);
  menu->Items[2].SubMenu = sub;
  TRef<TMenuDesc> copy = MakeRef<TMenuDesc>(u"Copy");
  copy->Assign(menu.Get());
  ASSERT_EQ(copy->Count(), 3);
  EXPECT_EQ(copy->Item(1).Caption, u"-");
  EXPECT_TRUE(copy->Item(2).Disabled);
  ASSERT_NE(copy->Item(2).SubMenu, nullptr);
  EXPECT_NE(copy->Item(2).SubMenu, sub);
  EXPECT_EQ(copy->Item(2).SubMenu->Name(), u"Sub");
  EXPECT_EQ(copy->Item(2).SubMenu->Item(0).Key, "inner");

  TRef<TChoiceRecorder> recorder = MakeRef<TChoiceRecorder>();
  copy->AddHandler(recorder.Get(), true, 42);
  copy->ChooseItem(0);
  copy->ChooseItem(2);
  copy->Item(2).SubMenu->ChooseItem(0);
  EXPECT_EQ(recorder->Tags, (std::vector<int32_t>{42, 42, 42}));
  EXPECT_EQ(recorder->Commands, (std::vector<int32_t>{11, 0, 0}));
  EXPECT_EQ(recorder->Keys, (std::vector<std::string>{"", "third", "inner"}));
  EXPECT_EQ(copy->ChosenIndex(), -1);
  EXPECT_EQ(copy->GetSelectedCommand(), -1);
  recorder->Raise = true;
  EXPECT_THROW(copy->ChooseItem(0), std::runtime_error);
  EXPECT_EQ(copy->ChosenIndex(), -1);
}

class TPopupServices : public TFormServices {
 public:
  TPopupServices() = default;
  bool PopupMenu(TMenuDesc* menu, bool takeOver) override {
    Shown = menu->PopupPoint;
    if (takeOver) menu->Free();
    return true;
  }
  TPoint Shown{-1, -1};

 protected:
  ~TPopupServices() override = default;
};

TEST(FormServices, RootTagLinksControlsToTheirForm) {
  test::TStandaloneTree tree;
  TFrameControl* child = New<TFrameControl>(tree.Root->CreateChildFrame());
  TRef<TPopupServices> services = MakeRef<TPopupServices>();
  EXPECT_EQ(GetControlFormServices(child), nullptr);
  services->SetRootControl(tree.Root);
  EXPECT_EQ(GetControlFormServices(child), services.Get());
  EXPECT_EQ(GetControlFormServices(tree.Root), services.Get());
  EXPECT_EQ(GetControlFormServices(nullptr), nullptr);

  TRef<TMenuDesc> menu = MakeRef<TMenuDesc>(u"M");
  EXPECT_TRUE(PopupMenuAt(services.Get(), menu.Get(), 7, 9, false));
  EXPECT_EQ(services->Shown, (TPoint{7, 9}));
  EXPECT_FALSE(PopupMenuAt(nullptr, menu.Get(), 1, 1, false));
  EXPECT_FALSE(PopupMenuAt(services.Get(), nullptr, 1, 1, false));

  // Moving to another root leaves the first one without services.
  test::TStandaloneTree other;
  services->SetRootControl(other.Root);
  EXPECT_EQ(GetControlFormServices(child), nullptr);
  EXPECT_EQ(GetControlFormServices(other.Root), services.Get());
  services->SetRootControl(nullptr);
  EXPECT_EQ(GetControlFormServices(other.Root), nullptr);
  EXPECT_EQ(other.Root->TagList()->Count(), 0);
}

TEST(FormServices, ARootThatGoesFirstUnlinksItsServices) {
  TRef<TPopupServices> services = MakeRef<TPopupServices>();
  {
    test::TStandaloneTree tree;
    services->SetRootControl(tree.Root);
    EXPECT_EQ(services->RootControl(), tree.Root);
  }
  EXPECT_EQ(services->RootControl(), nullptr);
}

}  // namespace
}  // namespace slm
