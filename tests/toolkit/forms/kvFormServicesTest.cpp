/*
 * Checks menu descriptions, word scans, form placement, host form creation and form components
 * against fakes instead of real windows. The fake form services record what they are asked, such
 * as bounds, the point a menu was shown at and maximize calls, and the tests compare that record
 * with values worked out by hand. Standalone control trees give the services a root to attach to,
 * and fake work areas set the monitors for the placement tests. The host form factory is shared by
 * the whole process, so the test that installs one puts the previous one back at its end.
 */
#include "toolkit/forms/kvFormServices.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kvLists.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/forms/FormTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

TEST(WordScans, NextAndPreviousWordStarts) {
  // Next is the start of the following word, or one past the text when there is none: 8 for the
  // seven characters of "one two". Prev is the position just before a word's start, so from the
  // "t" at 5 it is 4, and it is 0 for the first word.
  struct Case {
    const char16_t* Text;
    int32_t Position;  // 1-based
    int32_t Next;
    int32_t Prev;
  };
  // A scan that starts on a delimiter also passes over the word behind it: "one two" from the
  // space at 4 gives 8, not 5, and "x  ..  y" from 2 gives 9, past the y at 8. Positions outside
  // the text, such as 0 and 9, still give a result within its limits.
  const Case cases[] = {
      {u"one two", 1, 5, 0},          {u"one two", 3, 5, 0},       {u"one two", 4, 8, 0},
      {u"one two", 5, 8, 4},          {u"one two", 7, 8, 4},       {u"one two", 9, 8, 4},
      {u"a,b;c", 1, 3, 0},            {u"a,b;c", 5, 6, 4},         {u"x  ..  y", 2, 9, 0},
      {u"\u00e9t\u00e9 \u4e2d\u6587", 1, 5, 0}, {u"\u00e9t\u00e9 \u4e2d\u6587", 6, 7, 4},
      {u"", 1, 1, 0},                 {u"   ", 1, 4, 0},           {u"ab_cd", 5, 6, 3},
      {u"ab", 0, 3, 0},
  };
  for (const Case& c : cases) {
    // A char16_t text does not print as text in a gtest message, so the code of its first
    // character names the row; for the empty text that is the terminator, 0.
    EXPECT_EQ(NextWordStart(c.Text, c.Position), c.Next) << "position " << c.Position << " of " << int(c.Text[0]);
    EXPECT_EQ(PrevWordStart(c.Text, c.Position), c.Prev) << "position " << c.Position << " of " << int(c.Text[0]);
  }
  struct Delim {
    char16_t C;
    bool Delimiter;
  };
  // The rows sit at the edges of the ranges: ASCII characters that are neither digit nor letter
  // separate words, while 0x80 and even the no-break space 0xA0 count as part of a word.
  const Delim delims[] = {{u' ', true}, {u'/', true}, {u'0', false}, {u'9', false}, {u':', true},
                          {u'@', true}, {u'A', false}, {u'[', true}, {u'`', true}, {u'z', false},
                          {u'{', true}, {0x7F, true},  {0x80, false}, {0xA0, false}, {0, true}};
  for (const Delim& d : delims) EXPECT_EQ(IsWordDelimiter(d.C), d.Delimiter) << int(d.C);
}

// Notes the menu's choice while the event is being handled. It has to read it there, because the
// menu forgets the chosen item once ChooseItem ends.
class TChoiceRecorder : public TEventHandler {
 public:
  TChoiceRecorder() = default;
  void HandleEvent(TObject* sender, int32_t tag, void* param) override {
    (void)param;
    auto* menu = static_cast<TMenuDesc*>(sender);
    Tags.push_back(tag);
    Commands.push_back(menu->GetSelectedCommand());
    Keys.push_back(menu->GetSelectedKey());
    // Thrown after the choice is noted, to show that the menu resets its chosen index even when a
    // handler fails.
    if (Raise) throw std::runtime_error("handler failed");
  }
  std::vector<int32_t> Tags;
  std::vector<int32_t> Commands;
  std::vector<std::string> Keys;
  bool Raise = false;

 protected:
  // Protected, so a recorder cannot be put on the stack or deleted directly; the tests hold it
  // through a TRef.
  ~TChoiceRecorder() override = default;
};

TEST(MenuDesc, CopiesDeeplyAndReportsChoices) {
  TRef<TMenuDesc> menu = MakeRef<TMenuDesc>(u"Main");
  TMenuDesc* sub = New<TMenuDesc>(u"Sub");
  sub->AddItem(u"Inner", "inner", true);
  menu->AddCommand(u"First", 11, true)->AddSeparator()->AddItem(u"Third", "third", false);
  // The separator takes an index of its own, so "Third" is item 2.
  menu->Items[2].SubMenu = sub;
  TRef<TMenuDesc> copy = MakeRef<TMenuDesc>(u"Copy");
  copy->Assign(menu.Get());
  ASSERT_EQ(copy->Count(), 3);
  EXPECT_EQ(copy->Item(1).Caption, u"-");
  EXPECT_TRUE(copy->Item(2).Disabled);
  ASSERT_NE(copy->Item(2).SubMenu, nullptr);
  // The copy must have a sub-menu object of its own; sharing the pointer would tie the two menus
  // together.
  EXPECT_NE(copy->Item(2).SubMenu, sub);
  EXPECT_EQ(copy->Item(2).SubMenu->Name(), u"Sub");
  EXPECT_EQ(copy->Item(2).SubMenu->Item(0).Key, "inner");

  TRef<TChoiceRecorder> recorder = MakeRef<TChoiceRecorder>();
  // The handler is added to the copy alone, and 42 comes back to it as the tag. The choice made in
  // the sub-menu below reaches it too, with the same tag.
  copy->AddHandler(recorder.Get(), true, 42);
  copy->ChooseItem(0);
  // This item is disabled, yet ChooseItem still reports it, so the enabled state is not checked
  // here.
  copy->ChooseItem(2);
  copy->Item(2).SubMenu->ChooseItem(0);
  EXPECT_EQ(recorder->Tags, (std::vector<int32_t>{42, 42, 42}));
  // A command item reports its number and an empty key; a keyed item reports its key and command
  // 0.
  EXPECT_EQ(recorder->Commands, (std::vector<int32_t>{11, 0, 0}));
  EXPECT_EQ(recorder->Keys, (std::vector<std::string>{"", "third", "inner"}));
  EXPECT_EQ(copy->ChosenIndex(), -1);
  EXPECT_EQ(copy->GetSelectedCommand(), -1);
  recorder->Raise = true;
  EXPECT_THROW(copy->ChooseItem(0), std::runtime_error);
  EXPECT_EQ(copy->ChosenIndex(), -1);
}

using TPopupServices = test::TFakeFormServices;

TEST(FormServices, RootTagLinksControlsToTheirForm) {
  test::TStandaloneTree tree;
  // The child gets no link of its own: its services are found through the root of its tree, so it
  // has none until the root is attached.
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
  // Without services or without a menu the call answers false instead of failing.
  EXPECT_FALSE(PopupMenuAt(nullptr, menu.Get(), 1, 1, false));
  EXPECT_FALSE(PopupMenuAt(services.Get(), nullptr, 1, 1, false));

  // Moving to another root leaves the first one without services.
  test::TStandaloneTree other;
  services->SetRootControl(other.Root);
  EXPECT_EQ(GetControlFormServices(child), nullptr);
  EXPECT_EQ(GetControlFormServices(other.Root), services.Get());
  services->SetRootControl(nullptr);
  EXPECT_EQ(GetControlFormServices(other.Root), nullptr);
  // Detaching must take the tag off the root as well, or the root would keep a link to services it
  // no longer belongs to.
  EXPECT_EQ(other.Root->TagList()->Count(), 0);
}

TEST(FormServices, ARootThatGoesFirstUnlinksItsServices) {
  TRef<TPopupServices> services = MakeRef<TPopupServices>();
  {
    // The tree ends with this block while the services live on, so their root pointer has to be
    // cleared by the root's going.
    test::TStandaloneTree tree;
    services->SetRootControl(tree.Root);
    EXPECT_EQ(services->RootControl(), tree.Root);
  }
  EXPECT_EQ(services->RootControl(), nullptr);
}


TEST(MenuDesc, IndexSettersClampAndKeysMatch) {
  TRef<TMenuDesc> menu = MakeRef<TMenuDesc>(u"M");
  menu->AddItem(u"A", "alpha", true)->AddItem(u"B", "B\xc3\xa9ta", true)->AddItem(u"C", "gamma", true);
  // Index 99 lands on the last item, 2, while -1 leaves item 0 unmarked.
  menu->SetItemChecked(kMenuCheckMark, 99);
  menu->SetItemChecked(kMenuCheckMark, -1);
  EXPECT_EQ(menu->Item(0).CheckKind, kMenuCheckNone);
  EXPECT_EQ(menu->Item(2).CheckKind, kMenuCheckMark);
  menu->SetItemCommand(7, 1);
  EXPECT_EQ(menu->Item(1).Command, 7);
  menu->SetShortcut(0x41, ssCtrl | ssShift, 0);
  // The key code is in the low byte and the modifiers above it: 0x4000 for Ctrl plus 0x2000 for
  // Shift plus 0x41 gives 0x6041.
  EXPECT_EQ(menu->Item(0).Shortcut, 0x6041);
  menu->ClearShortcut(0);
  EXPECT_EQ(menu->Item(0).Shortcut, 0);
  menu->SetMarkedIndex(-5);
  // For the marked index -1 means no item, so values below it stop there, and values past the end
  // stop at the last item.
  EXPECT_EQ(menu->MarkedIndex, -1);
  menu->SetMarkedIndex(10);
  EXPECT_EQ(menu->MarkedIndex, 2);

  struct Case {
    const char16_t* Key;
    bool IgnoreCase;
    int32_t Index;
  };
  // The keys are stored as UTF-8 but looked up as UTF-16, so the accented key must match across
  // both encodings, and ignoring case must work beyond ASCII. An empty key finds nothing.
  const Case cases[] = {{u"alpha", false, 0}, {u"ALPHA", false, -1}, {u"ALPHA", true, 0},
                        {u"B\u00e9ta", false, 1}, {u"b\u00c9TA", true, 1}, {u"delta", true, -1}, {u"", false, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(menu->FindItemByKey(c.Key, c.IgnoreCase), c.Index) << "key row " << (&c - cases);

  // Sub-menus: the previous one goes, one for a missing key or an empty menu is freed at once.
  TMenuDesc* first = New<TMenuDesc>(u"S1");
  TMenuDesc* second = New<TMenuDesc>(u"S2");
  menu->SetSubMenuByKey(u"gamma", first);
  EXPECT_EQ(menu->Item(2).SubMenu, first);
  // Index 5 is brought back to the last item, 2, where the new sub-menu takes the place of the
  // first. The pointer first must not be used after this.
  menu->SetSubMenu(second, 5);
  EXPECT_EQ(menu->Item(2).SubMenu, second);
  // The key is matched with its case here, so "GAMMA" is a missing key and item 2 keeps its
  // sub-menu.
  menu->SetSubMenuByKey(u"GAMMA", New<TMenuDesc>(u"unused"));
  menu->SetSubMenu(New<TMenuDesc>(u"unused"), -1);
  TRef<TMenuDesc> empty = MakeRef<TMenuDesc>(u"E");
  empty->SetSubMenu(New<TMenuDesc>(u"unused"), 0);
  EXPECT_EQ(menu->Item(2).SubMenu, second);
}

TEST(MenuDesc, BuildsFromTextAndTranslates) {
  // Commas part the items and bars part caption, key and shortcut; parts left out stay empty. The
  // caller gets the reference, hence Adopt.
  TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(MenuDescFromText(u"File", u"Open|open|Ctrl+Esc,-,Quit|quit,Bad||Ctrl+Nothing"));
  ASSERT_EQ(menu->Count(), 4);
  EXPECT_EQ(menu->Name(), u"File");
  struct Case {
    const char16_t* Caption;
    const char* Key;
    uint16_t Shortcut;
  };
  // Ctrl+Esc is 0x4000 for Ctrl plus 0x1B for Esc. An unknown key name gives 0 for the whole
  // shortcut, not Ctrl by itself.
  const Case cases[] = {{u"Open", "open", 0x401B}, {u"-", "", 0}, {u"Quit", "quit", 0}, {u"Bad", "", 0}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(menu->Item(i).Caption, cases[i].Caption) << "item " << i;
    EXPECT_EQ(menu->Item(i).Key, cases[i].Key) << "item " << i;
    EXPECT_EQ(menu->Item(i).Shortcut, cases[i].Shortcut) << "item " << i;
    EXPECT_FALSE(menu->Item(i).Disabled) << "item " << i;
  }

  menu->SetSubMenu(MenuDescFromText(u"Sub", u"Inner"), 3);
  auto upper = [](const std::u16string& caption) { return u"[" + caption + u"]"; };
  // Both ends of the range belong to it: items 1 and 2 are visited, but the separator's "-" is
  // left as it is. The call returns the menu it was given.
  EXPECT_EQ(TranslateMenuDesc(menu.Get(), false, 1, 2, upper), menu.Get());
  EXPECT_EQ(menu->Item(0).Caption, u"Open");
  EXPECT_EQ(menu->Item(1).Caption, u"-");
  EXPECT_EQ(menu->Item(2).Caption, u"[Quit]");
  // An end of 99 stops at the last item. The sub-menu is translated from its own item 0, although
  // the range of the outer menu begins at 3.
  TranslateMenuDesc(menu.Get(), true, 3, 99, upper);
  EXPECT_EQ(menu->Item(3).Caption, u"[Bad]");
  EXPECT_EQ(menu->Item(3).SubMenu->Item(0).Caption, u"[Inner]");
  EXPECT_EQ(TranslateMenuDesc(nullptr, true, 0, 9, upper), nullptr);
}

TEST(FormServices, ModalOwnerIsKeptOnlyDuringTheRun) {
  TRef<TPopupServices> owner = MakeRef<TPopupServices>();
  TRef<TPopupServices> dialog = MakeRef<TPopupServices>();
  // The owner has to be cleared even when the run ends with the answer false.
  dialog->ModalAnswer = false;
  EXPECT_FALSE(dialog->ShowModal(owner.Get()));
  EXPECT_EQ(dialog->OwnerSeen, owner.Get());
  EXPECT_EQ(dialog->ModalOwner(), nullptr);

  // Maximizing is asked only when the state changes.
  dialog->SetMaximized(false);
  EXPECT_EQ(dialog->MaximizeCalls, 0);
  dialog->SetMaximized(true);
  dialog->SetMaximized(true);
  EXPECT_EQ(dialog->MaximizeCalls, 1);
  // Filled with other numbers first, so the check shows that a null form really sets the rectangle
  // to empty.
  TRect r{1, 2, 3, 4};
  SafeGetBounds(nullptr, r);
  EXPECT_EQ(r, TRect{});
}

TEST(FormServices, EnsureOnScreenMovesFormsOntoTheirMonitor) {
  // Two monitors side by side; the primary has a panel at the bottom.
  test::TFakeWorkAreas desktop({TRect{0, 0, 1000, 760}, TRect{1000, 0, 2000, 800}});
  // Name goes into the failure messages. Centre is passed on to EnsureOnScreen and asks for
  // centring even when the form could stay where it is.
  struct Case {
    const char* Name;
    TRect Bounds;
    bool Centre;
    TRect Expected;
  };
  // The size is kept and the form moves as little as needed: 400 wide with its right edge at 1050
  // goes to 1000 - 400 = 600. The monitor with the larger share wins: 900 to 1300 has 100 on the
  // first and 300 on the second, so it moves to 1000. A form wider than the area is centred, (1000
  // - 1200) / 2 = -100.
  const Case cases[] = {
      {"inside stays", {100, 100, 500, 400}, false, {100, 100, 500, 400}},
      {"50 past the right edge moves left", {650, 100, 1050, 400}, false, {600, 100, 1000, 400}},
      {"hanging below the primary comes up", {100, 600, 500, 900}, false, {100, 460, 500, 760}},
      {"left of the desktop", {-100, 10, 300, 310}, false, {0, 10, 400, 310}},
      {"mostly on the second goes there", {900, 50, 1300, 350}, false, {1000, 50, 1400, 350}},
      {"wider than the work area is centred", {-50, 10, 1150, 110}, false, {-100, 10, 1100, 110}},
      {"on no monitor is centred on the primary", {3000, 3000, 3400, 3300}, false, {300, 230, 700, 530}},
      {"centred on its monitor when asked", {1900, 700, 2100, 900}, true, {1400, 300, 1600, 500}},
  };
  for (const Case& c : cases) {
    TRef<TPopupServices> form = MakeRef<TPopupServices>();
    form->Bounds = c.Bounds;
    EXPECT_EQ(form->EnsureOnScreen(c.Centre), form.Get()) << c.Name;
    EXPECT_EQ(form->Bounds, c.Expected) << c.Name;
  }
  TRef<TPopupServices> form = MakeRef<TPopupServices>();
  form->Bounds = TRect{10, 10, 110, 60};
  // An empty rectangle means the primary work area: for a form of 100 by 50 the corner is (1000 -
  // 100) / 2 = 450 and (760 - 50) / 2 = 355.
  form->CenterOn(TRect{});
  EXPECT_EQ(form->Bounds, (TRect{450, 355, 550, 405}));
  form->MoveTo(5, 6);
  form->Resize(30, 40);
  EXPECT_EQ(form->Bounds, (TRect{5, 6, 35, 46}));
}

TEST(FormServices, PlacementTextRoundTrips) {
  test::TFakeWorkAreas desktop({TRect{0, 0, 1000, 800}});
  TRef<TPopupServices> form = MakeRef<TPopupServices>();
  form->Bounds = TRect{300, 250, 700, 550};
  // The first two numbers are the distance from the centred place, not screen coordinates. A form
  // of 400 by 300 is centred at 300,250 on this desktop, so the distance is 0,0.
  EXPECT_EQ(FormPlacementToString(form.Get(), TRect{}), u"0,0,400,300");
  form->States[kFormStateMaximized] = true;
  EXPECT_EQ(FormPlacementToString(form.Get(), TRect{}), u"0,0,400,300,1");
  // Measured against a given rectangle, the centred place is 200,150, which makes the distance
  // 100,100.
  EXPECT_EQ(FormPlacementToString(form.Get(), TRect{0, 0, 800, 600}), u"100,100,400,300,1");

  struct Case {
    const char16_t* Text;
    TRect Expected;
    bool Maximized;
  };
  // The default size of 300 by 200 is centred at 350,300, and the offsets are added to that:
  // 10,-20 gives 360,280. With 400 the left edge would be 750 and the right 1050, so the form is
  // moved back by 50.
  const Case cases[] = {
      {u"", {350, 300, 650, 500}, false},
      {u"10,-20", {360, 280, 660, 480}, false},
      {u"0,0,200,100,1", {400, 350, 600, 450}, true},
      {u"x,y,z", {350, 300, 650, 500}, false},
      {u"400,0,300,200", {700, 300, 1000, 500}, false},  // kept on screen
      {u"900,0,300,200", {350, 300, 650, 500}, false},  // off every monitor: centred
  };
  for (const Case& c : cases) {
    TRef<TPopupServices> target = MakeRef<TPopupServices>();
    ApplyFormPlacement(target.Get(), c.Text, TRect{}, 300, 200);
    EXPECT_EQ(target->Bounds, c.Expected) << "placement \"" << WideToUTF8(c.Text) << "\"";
    EXPECT_EQ(target->IsMaximized(), c.Maximized) << "placement \"" << WideToUTF8(c.Text) << "\"";
  }
}

// Stored texts from damaged or foreign settings give a form on the work area of a usable size.
TEST(FormServices, PlacementTextsAreClampedToTheWorkAreaAndAMinimumSize) {
  test::TFakeWorkAreas desktop({TRect{0, 0, 1000, 800}});
  const int32_t leastW = platform::GetSystemMetrics(platform::SM_CXMINTRACK);
  const int32_t leastH = platform::GetSystemMetrics(platform::SM_CYMINTRACK);
  // With smaller metrics the row asking for a size of 1 by 1 would show little about the minimum.
  ASSERT_GT(leastW, 100);
  ASSERT_GT(leastH, 20);
  struct Case {
    const char16_t* Text;
    TPoint MinSize;  // the form's own
    TRect Expected;
  };
  // Left is computed by whole-number halving and the full least size is added to it, so an odd
  // minimum keeps its last pixel. The largest 32-bit offsets added to 350 or 300 would overflow a
  // 32-bit sum, and the expected result there is a centred form.
  const Case cases[] = {
      {u"0,0,0,0", {}, {350, 300, 650, 500}},                       // no size: the default
      {u"0,0,-300,-200", {}, {350, 300, 650, 500}},
      {u"0,0,1,1", {}, {500 - leastW / 2, 400 - leastH / 2, 500 - leastW / 2 + leastW, 400 - leastH / 2 + leastH}},
      {u"0,0,100,100", {400, 250}, {300, 275, 700, 525}},          // the form's minimum
      {u"0,0,5000,3000", {}, {0, 0, 1000, 800}},                   // at most the work area
      {u"2147483647,0,300,200", {}, {350, 300, 650, 500}},         // off every monitor: centred
      {u"-2147483648,-2147483648,300,200", {}, {350, 300, 650, 500}},
      {u"0,2147483647,300,200", {}, {350, 300, 650, 500}},
      {u"2147483647,2147483647,2147483647,2147483647", {}, {0, 0, 1000, 800}},
      {u"2147483648,0,300,200", {}, {350, 300, 650, 500}},         // not a 32-bit number: 0
      {u"600,0,300,200", {}, {700, 300, 1000, 500}},               // partly off: moved in
  };
  for (const Case& c : cases) {
    TRef<TPopupServices> target = MakeRef<TPopupServices>();
    target->MinSize = c.MinSize;
    ApplyFormPlacement(target.Get(), c.Text, TRect{}, 300, 200);
    EXPECT_EQ(target->Bounds, c.Expected) << "placement \"" << WideToUTF8(c.Text) << "\"";
  }
}

// The factory is a plain function that can carry no state, so what the test needs from it is kept
// in globals.
THostFormFactory gPreviousFactory = nullptr;
TFormServices* gMadeServices = nullptr;

// A host form is fake services whose root is a standalone tree.
TObject* FakeHostFactory(TFormServices*& services, int32_t kind, const THostFormCreator& creator) {
  auto* made = New<TPopupServices>();
  made->Caption = u"kind " + UTF8ToWide(std::to_string(kind));
  // Set before the creator runs, since the creator is handed the same services. The new reference
  // passes to the caller, who adopts it.
  services = made;
  gMadeServices = made;
  return creator ? creator(made->RootControl(), made) : nullptr;
}

TEST(FormServices, HostFormsComeFromTheInstalledFactory) {
  // A made-up pointer, never followed: it shows that a call without a factory sets the result to
  // null and does not leave it as it was.
  TFormServices* services = reinterpret_cast<TFormServices*>(1);
  EXPECT_EQ(AllocHostForm(services, nullptr, 3), nullptr);
  EXPECT_EQ(services, nullptr);
  EXPECT_EQ(CreateHostForm(0), nullptr);

  gPreviousFactory = SetHostFormFactory(&FakeHostFactory);
  TRef<TFormServices> form = TRef<TFormServices>::Adopt(CreateHostForm(3));
  ASSERT_NE(form.Get(), nullptr);
  std::u16string caption;
  form->GetCaption(caption);
  EXPECT_EQ(caption, u"kind 3");
  TFormServices* seen = nullptr;
  TRef<TMenuDesc> made = MakeRef<TMenuDesc>(u"made");
  TObject* result = AllocHostForm(
      services,
      [&](TRootControl*, TFormServices* s) -> TObject* {
        seen = s;
        return made.Get();
      },
      5);
  TRef<TFormServices> second = TRef<TFormServices>::Adopt(services);
  EXPECT_EQ(result, made.Get());
  EXPECT_EQ(seen, services);
  EXPECT_EQ(seen, gMadeServices);
  // Setting a factory returns the one it replaces, which also proves that the fake was still
  // installed.
  EXPECT_EQ(SetHostFormFactory(gPreviousFactory), &FakeHostFactory);
}

TEST(FormComponent, FitsToItsHostMinusMargins) {
  test::TStandaloneTree tree(300, 200);
  TRef<TPopupServices> services = MakeRef<TPopupServices>();
  services->SetRootControl(tree.Root);

  // Counts how often the content is created, to tell creation at once from creation left for
  // later.
  struct TCounting : TFormComponent {
    TCounting(TFrameControl* host, bool fit) : TFormComponent(host, fit) {}
    void CreateContent() override { ++Made; }
    int32_t Made = 0;
  };
  auto* component = CreateFormComponent<TCounting>(tree.Root, true, true);
  EXPECT_EQ(component->Made, 1);
  EXPECT_EQ(component->Services(), services.Get());
  EXPECT_EQ(component->HostControl(), tree.Root);
  TRect r;
  component->GetBoundsRect(r);
  EXPECT_EQ(r, (TRect{0, 0, 300, 200}));
  component->MarginLeft = 5;
  component->MarginTop = 6;
  component->MarginRight = 7;
  component->MarginBottom = 8;
  // The margins are plain fields, so it is the host's resize that applies them: the right edge is
  // 400 - 7 = 393 and the bottom 250 - 8 = 242.
  tree.Root->SetSize(400, 250);
  component->GetBoundsRect(r);
  EXPECT_EQ(r, (TRect{5, 6, 393, 242}));
  // Once fitting is off the component keeps its last bounds, even when the host becomes smaller
  // than they are.
  component->SetFitToHost(false);
  tree.Root->SetSize(100, 100);
  component->GetBoundsRect(r);
  EXPECT_EQ(r, (TRect{5, 6, 393, 242}));

  // With both flags false no content is created and the component does not take the host's size.
  auto* later = CreateFormComponent<TCounting>(tree.Root, false, false);
  EXPECT_EQ(later->Made, 0);
  EXPECT_EQ(later->Width(), 0);
}

}  // namespace
}  // namespace slm
