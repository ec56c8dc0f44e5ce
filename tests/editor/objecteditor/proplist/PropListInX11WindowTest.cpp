// The property list of the objects editor in a real X11 window, driven by xdotool: a click on a
// text in the view shows its rows; a name typed into the name cell is stored trimmed; a click on a
// box shows the box's rows. The screenshots go to the build tree (objecteditor/property_list.png
// and property_list_box.png) for a look.
#include <gtest/gtest.h>

#include <string>

#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/controls/edits/kvOptionsMemoProps.h"
#include "editor/objecteditor/ObjectEditorInX11Fixture.h"
#include "document/options/SlmLanguage.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/controls/SlmTextMacrosMenu.h"
#include "foundation/text/kvUTF8.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

namespace p = platform;

using PropListInX11Window = test::ObjectEditorInX11Test;

TEST_F(PropListInX11Window, AClickedTextShowsItsRowsAndATypedNameIsStoredTrimmed) {
  if (test::RunInXSessions({""})) return;
  InstallOptionsColorProp();
  InstallOptionsMemoProps();
  ASSERT_TRUE(StartSession());
  TIniObject* root = NewProject({12000, 3000});
  TIniObject* text = test::AddKeyedObject(root, u"Title", u"Text", u"0,-20");
  text->WriteString(u"Text", u"\"Hello\"");
  text->WriteString(u"FontName", u"DejaVu Sans");
  text->WriteString(u"FontStyle", u"Bold");
  test::AddColouredBox(root, u"Panel", u"#3060E0", u"0,20");
  ASSERT_TRUE(OpenEditor(false));
  auto* list = dynamic_cast<TSlmObjectPropList*>(editor->Panes->PropList);
  ASSERT_NE(list, nullptr);

  // A click on the text selects it: its name row and its text rows show.
  ASSERT_TRUE(ClickAt(ScreenOfObject(u"Title")));
  ASSERT_TRUE(PumpUntil([&] { return list->Rows[0]->IsShown() && list->Rows[43]->IsShown(); }))
      << "the click never showed the text's rows";
  EXPECT_EQ(list->Rows[0]->Value, u"Title");
  EXPECT_EQ(list->Rows[43]->Value, u"Hello");
  EXPECT_FALSE(list->Rows[3]->IsShown());

  // The name typed into its cell, with blanks around it.
  auto* name = dynamic_cast<TFrameEdit*>(PropControl(list->Rows[0]->ValueCell));
  ASSERT_NE(name, nullptr);
  ASSERT_TRUE(ClickOn(name));
  ASSERT_TRUE(PumpUntil([&] { return name->TextControl()->Focused(); })) << "the name cell never took the focus";
  // As the other window tests do: the keyboard goes to the box's window, not the view's drawable.
  p::SetFocus(box->Handle());
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(test::Xdo({"type", "  Greeting "}));
  ASSERT_TRUE(PumpUntil([&] { return name->GetText() == u"  Greeting "; }))
      << "the keys never reached the cell: " << test::Narrow(name->GetText());
  TSlmObjectProps* title = list->Objects.empty() ? nullptr : list->Objects.front();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(test::Narrow(title->Node->GetName()), "Greeting");
  ASSERT_TRUE(SaveShot(kEditorFormBounds, "property_list.png"));

  // A click on the box shows its fill and size rows in their place.
  ASSERT_TRUE(ClickAt(ScreenOfObject(u"Panel")));
  ASSERT_TRUE(PumpUntil([&] { return list->Rows[3]->IsShown(); })) << "the click never showed the box's rows";
  EXPECT_FALSE(list->Rows[43]->IsShown());
  EXPECT_EQ(list->Rows[7]->Value, u"300");
  ASSERT_TRUE(SaveShot(kEditorFormBounds, "property_list_box.png"));
}

TEST_F(PropListInX11Window, AClickOnTheTextLinkOpensTheMacrosMenuAndTheChosenMacroGoesIntoTheText) {
  if (test::RunInXSessions({""})) return;
  InstallOptionsColorProp();
  InstallOptionsMemoProps();
  ASSERT_TRUE(StartSession());
  // Menus pop up in windows of their own.
  InstallVclHostForms();
  LoadLanguageDocuments("English", {UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data")});
  TIniObject* root = NewProject({12000});
  TIniObject* text = test::AddKeyedObject(root, u"Title", u"Text", u"0,-20");
  text->WriteString(u"Text", u"\"\"");
  text->WriteString(u"FontName", u"DejaVu Sans");
  ASSERT_TRUE(OpenEditor(false));
  auto* list = dynamic_cast<TSlmObjectPropList*>(editor->Panes->PropList);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(ClickAt(ScreenOfObject(u"Title")));
  ASSERT_TRUE(PumpUntil([&] { return list->Rows[44]->IsShown(); })) << "the click never showed the text's rows";
  TFrameControl* link = PropControl(list->Rows[44]->ValueCell);
  // The link lies below the text's memo: the list scrolls two rows past it, as a wheel would, so that
  // the link stands clear of the fading band at the list's bottom.
  int32_t shownAfter = 0;
  for (size_t row = 45; row < list->Rows.size(); ++row)
    if (list->Rows[row]->IsShown() && PropControl(list->Rows[row]->ValueCell) && ++shownAfter == 2) {
      list->StaticList->ScrollControlIntoView(PropControl(list->Rows[row]->ValueCell));
      break;
    }
  ASSERT_TRUE(SaveShot(kEditorFormBounds, "macros_link.png"));
  // A real click on the link reaches it (an option-list caption lets the mouse through unless it is
  // an active link) and builds the menu.
  ASSERT_TRUE(ClickAt(link, 10, link->Height() / 2));
  ASSERT_TRUE(PumpUntil([&] { return list->MacrosMenu != nullptr && list->MacrosMenu->Menu() != nullptr; }))
      << "the click never reached the link";
  // Its first item chosen: the macro goes into the text as it stands (the editor's own node: undo
  // binds the slide to a section of its own).
  ASSERT_FALSE(list->Objects.empty());
  TIniObject* node = list->Objects.front()->Node;
  list->MacrosMenu->Menu()->ChooseItem(0);
  ASSERT_TRUE(PumpUntil([&] { return node->ReadString(u"Text", u"") == u"\"<%MainImg.FileName%>\""; }))
      << "the macro never reached the text: " << test::Narrow(node->ReadString(u"Text", u""));
  FreeLanguageDocuments();
  FinalizeVclHostForms();
}

}  // namespace
}  // namespace slm
