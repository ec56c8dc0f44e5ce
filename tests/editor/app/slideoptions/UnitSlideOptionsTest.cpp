// The Customize Slide dialog opened by the main window over real host forms (off screen): several
// slides whose values differ show empty cells (a check box its third state) and keep their values,
// stepping through slides and Cancel leaves the document as it was byte for byte, OK commits one
// undo state and gives the slide current before its place back, and the end-of-slide choice names
// the project's own end action.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DialogTestSupport.h"
#include "document/options/OptionsListCells.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/controls/tabs/kvFrameTabList.h"
#include "editor/objecteditor/tabs/kvFrameTabListHelper.h"
#include "editor/app/slideoptions/UnitSlideOptions.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/tabs/kvFrameLiteTabs.h"
#include "editor/styles/effects/SlmColorOptions.h"
#include "toolkit/forms/kvFormServices.h"
#include "editor/styles/transitions/slmProjEffectHelper.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "foundation/documents/kvIni.h"
#include "slide/SlideTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

class SlideOptionsDialog : public test::MainWindowFixture<test::DialogsTest> {
 protected:
  // The window with slides of the durations, every one selected when asked, the first current.
  void MakeShow(const std::vector<int32_t>& durations, bool selectAll) {
    MakeWindow();
    for (int32_t ms : durations) {
      TSlide* slide = Slides()->AddSlide();
      slide->SetDuration(ms);
      // As loaded slides are: an object tree, keyframes not yet rescaled.
      slide->GetRootObject();
      slide->SetScaleMode(0);
    }
    Slides()->InvalidateStartTimes(0);
    window->CreateNewUndoSystem();
    Slides()->SetCurrentIndex(0, true);
    if (selectAll) Slides()->SetAllSelected(true);
  }
  TSlides* Slides() { return window->GetProject()->GetSlides(); }
  TAbstractSlmUndo* Undo() { return window->GetProject()->GetUndo(); }
  std::string DocumentText() { return test::IniText(window->GetProject()->GetIniFile()); }
  // Runs the dialog with the step inside its modal run; the opener's answer.
  bool Run(const std::function<void(TSlmSlideOptionsFrame* dialog)>& step) {
    bool ran = false;
    test::TWhileOpen whileOpen(app, [&] {
      TSlmSlideOptionsFrame* dialog = OpenSlideOptionsDialog();
      if (dialog == nullptr) return;
      ran = true;
      step(dialog);
    });
    const bool ok = window->ShowSlideOptionsNew(window->Services(), window->GetProject(), true);
    EXPECT_TRUE(ran) << "the dialog never opened";
    EXPECT_EQ(OpenSlideOptionsDialog(), nullptr) << "the dialog outlived its run";
    return ok;
  }
  static std::u16string DurationText(TSlmSlideOptionsFrame* dialog) {
    auto* cell = static_cast<TTimeEditOptionsProp*>(dialog->DurationProp());
    return cell->TimeEdit->GetText();
  }
};

TEST_F(SlideOptionsDialog, SeveralSlidesShowMixedValuesEmptyAndKeepThemUnlessTyped) {
  MakeShow({3000, 5000, 7000}, true);
  for (int32_t i = 0; i < 3; ++i) Slides()->GetItem(i)->GetSection()->WriteString(u"Pers_EndAction", u"pause");
  const int32_t state = Undo()->GetCurrentState();
  std::u16string shown, endAction, caption;
  bool arrows = true;
  const bool ok = Run([&](TSlmSlideOptionsFrame* dialog) {
    shown = DurationText(dialog);
    endAction = dialog->EndActionProp()->GetValueText();
    arrows = dialog->Arrows()->IsVisible();
    EXPECT_EQ(dialog->SoundProp(), nullptr) << "several slides have no sound row";
    EXPECT_FALSE(dialog->StepSlide(true));
    dialog->OkButton()->Click();
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(shown, u"") << "the durations differ";
  EXPECT_EQ(endAction, u"2") << "all three pause";
  EXPECT_FALSE(arrows);
  const int32_t kept[] = {3000, 5000, 7000};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Slides()->GetItem(i)->GetDuration(), kept[i]) << i;
    EXPECT_EQ(Slides()->GetItem(i)->GetScaleMode(), 0) << "nothing changed, nothing rescaled: " << i;
  }
  EXPECT_EQ(Undo()->GetCurrentState(), state + 1) << "OK commits one state";

  // A typed duration goes to every slide, which record what their keyframes were made for.
  Run([&](TSlmSlideOptionsFrame* dialog) {
    dialog->DurationProp()->SetValueText(u"4000");
    dialog->OkButton()->Click();
  });
  for (int32_t i = 0; i < 3; ++i) {
    TSlide* slide = Slides()->GetItem(i);
    EXPECT_EQ(slide->GetDuration(), 4000) << i;
    EXPECT_EQ(slide->GetScaleMode(), 1) << i;
    int32_t times[3] = {};
    slide->GetScaleTimes(times);
    EXPECT_EQ(times[0], kept[i]) << i;
  }
  EXPECT_EQ(Undo()->GetCurrentState(), state + 2);
}

// The store of several slides: the first slide's value, or the marker (told by identity, so slides
// that all hold "?" show "?"); a cell in its mixed form writes nothing, a check box's third state
// shows the mix.
TEST_F(SlideOptionsDialog, TheStoreOfSeveralSlidesShowsTheMixAndWritesOnlyWhatWasSet) {
  MakeShow({1000, 1000, 1000}, true);
  struct Case {
    const char* Name;
    std::vector<std::u16string> Values;  // per slide ("" leaves the key out)
    std::u16string Shown;                // in an edit
    std::u16string Checked;              // in a check box
  };
  const Case cases[] = {
      {"all equal", {u"1", u"1", u"1"}, u"1", u"1"},
      {"one differs", {u"1", u"0", u"1"}, u"", u"2"},
      {"missing in one", {u"1", u"1", u""}, u"", u"2"},
      {"all hold the marker's text", {u"?", u"?", u"?"}, u"?", u"?"},
  };
  TRootControl* root = window->FileBox()->RootControl();
  TFrameOptionsList* list = CreateFormComponent<TFrameOptionsList>(root, false, true);
  TOptionsProp* edit = list->AddLine(0)->AddProp(AllocEditProp, {}, {});
  edit->Name = "::probe:";
  TOptionsProp* check = list->AddLine(0)->AddProp(AllocCheckBoxProp, u"probe", {});
  for (const Case& c : cases) {
    std::vector<TSlide*> slides;
    for (int32_t i = 0; i < 3; ++i) {
      TSlide* slide = Slides()->GetItem(i);
      slide->RemoveOption(u"probe");
      if (!c.Values[static_cast<size_t>(i)].empty())
        slide->WriteValue(u"", u"probe", WideToByteString(c.Values[static_cast<size_t>(i)]));
      slides.push_back(slide);
    }
    auto store = MakeRef<TMultiSlide>(slides);
    // A check box cannot show a text of its own.
    check->Name = c.Checked == u"?" ? "" : "::probe:";
    LoadOptionsList(store.Get(), list);
    EXPECT_EQ(edit->GetValueText(), c.Shown) << c.Name;
    if (c.Checked != u"?") EXPECT_EQ(check->GetValueText(), c.Checked) << c.Name;
    EXPECT_FALSE(IsOptionsListModified(store.Get(), list)) << c.Name;
    const std::string before = DocumentText();
    SaveOptionsList(store.Get(), list);
    EXPECT_EQ(DocumentText(), before) << c.Name << ": the loaded cells wrote something";
  }
  // A value set in the mixed form reaches every slide.
  std::vector<TSlide*> slides{Slides()->GetItem(0), Slides()->GetItem(2)};
  auto store = MakeRef<TMultiSlide>(slides);
  check->Name.clear();
  edit->SetValueText(u"7");
  EXPECT_TRUE(IsOptionsListModified(store.Get(), list));
  SaveOptionsList(store.Get(), list);
  EXPECT_EQ(Slides()->GetItem(0)->GetString(u"::probe:"), u"7");
  EXPECT_EQ(Slides()->GetItem(1)->GetString(u"::probe:"), u"?") << "not a target";
  EXPECT_EQ(Slides()->GetItem(2)->GetString(u"::probe:"), u"7");
}

TEST_F(SlideOptionsDialog, SteppingThroughSlidesAndCancelLeaveTheDocumentAsItWas) {
  MakeShow({3000, 5000, 7000}, false);
  const std::string before = DocumentText();
  const int32_t state = Undo()->GetCurrentState();
  std::vector<std::u16string> shown;
  const bool ok = Run([&](TSlmSlideOptionsFrame* dialog) {
    for (int32_t i = 0; i < 3; ++i) {
      shown.push_back(DurationText(dialog));
      dialog->DurationProp()->SetValueText(u"9000");
      dialog->EndActionProp()->SetValueText(u"3");
      if (i < 2) EXPECT_TRUE(dialog->StepSlide(true)) << i;
    }
    EXPECT_FALSE(dialog->StepSlide(true)) << "past the last slide";
    EXPECT_EQ(Slides()->GetItem(1)->GetDuration(), 9000) << "a slide left is applied";
    EXPECT_EQ(Slides()->GetCurrentIndex(), 2);
    dialog->CancelButton()->Click();
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"3.0", u"5.0", u"7.0"}));
  EXPECT_EQ(DocumentText(), before);
  EXPECT_EQ(Undo()->GetCurrentState(), state);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Slides()->GetItem(i)->GetDuration(), 3000 + 2000 * i) << i;
  EXPECT_EQ(Slides()->GetCurrentIndex(), 0) << "the slide current before";
}

TEST_F(SlideOptionsDialog, OkAfterSteppingCommitsOnceAndTheFirstSlideIsCurrentAgain) {
  MakeShow({3000, 5000, 7000}, false);
  const int32_t state = Undo()->GetCurrentState();
  std::u16string caption;
  const bool ok = Run([&](TSlmSlideOptionsFrame* dialog) {
    dialog->DurationProp()->SetValueText(u"2500");
    ASSERT_TRUE(dialog->StepSlide(true));
    dialog->Services()->GetCaption(caption);
    dialog->DurationProp()->SetValueText(u"6500");
    dialog->OkButton()->Click();
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(caption, u"Slide 2 of 3");
  EXPECT_EQ(Slides()->GetItem(0)->GetDuration(), 2500);
  EXPECT_EQ(Slides()->GetItem(1)->GetDuration(), 6500);
  EXPECT_EQ(Slides()->GetItem(2)->GetDuration(), 7000);
  EXPECT_EQ(Undo()->GetCurrentState(), state + 1);
  EXPECT_EQ(Slides()->GetCurrentIndex(), 0);
  EXPECT_EQ(Slides()->GetSelectedCount(), 1);
  // Undo takes both slides back at once.
  ASSERT_TRUE(Undo()->Undo());
  EXPECT_EQ(Slides()->GetItem(0)->GetDuration(), 3000);
  EXPECT_EQ(Slides()->GetItem(1)->GetDuration(), 5000);
}

TEST_F(SlideOptionsDialog, TheDefaultEndEntryNamesTheProjectsOwnAction) {
  struct Case {
    const char* Manual;
    std::u16string Named;
  };
  const Case cases[] = {{"1", u"Default (Pause at the end of the slide)"}, {"0", u"Default (None)"}};
  for (const Case& c : cases) {
    MakeShow({3000}, false);
    window->GetProject()->SetString(u"::opt_manualshow:0", UTF8ToWide(c.Manual));
    std::u16string first;
    Run([&](TSlmSlideOptionsFrame* dialog) {
      auto* combo = static_cast<TComboProp*>(dialog->EndActionProp());
      first = combo->Items().empty() ? std::u16string() : combo->Items().front();
      dialog->CancelButton()->Click();
    });
    EXPECT_EQ(first, c.Named) << c.Manual;
    FreeWindow();
  }
}

// The transition page hosts the project's transition chooser for the shown slide; the button of the
// transition menu shows only there, and the page shown last is the one the next dialog opens on.
TEST_F(SlideOptionsDialog, TheManageButtonShowsOnlyOnTheTransitionPageWhichIsRemembered) {
  MakeShow({3000, 5000}, false);
  bool onMain = true, onEffects = false, chooser = false;
  Run([&](TSlmSlideOptionsFrame* dialog) {
    EXPECT_EQ(dialog->ActivePage(), 1) << "nothing remembered yet";
    onMain = dialog->ManageButton()->IsVisible();
    chooser = dialog->EffectHelper() != nullptr;
    dialog->Tabs()->GetTabList()->FocusNextTab(true);
    onEffects = dialog->ManageButton()->IsVisible();
    dialog->CancelButton()->Click();
  });
  EXPECT_FALSE(onMain);
  EXPECT_TRUE(chooser);
  EXPECT_TRUE(onEffects);
  EXPECT_EQ(EditorProgramState().SlideOptionsPage, 2);
  int32_t opened = 0;
  Run([&](TSlmSlideOptionsFrame* dialog) {
    opened = dialog->ActivePage();
    dialog->CancelButton()->Click();
  });
  EXPECT_EQ(opened, 2);
}

// The sound row of one slide through the window's sound chooser: a file made by sox shows with its
// duration and is remembered as the last sound, OK links it to the slide; the delete button unlinks it.
TEST_F(SlideOptionsDialog, TheSoundRowLinksAndUnlinksTheSlidesOwnSound) {
  SLM_REQUIRE_TOOLS("sox");
  MakeShow({3000, 3000}, false);
  const std::string voice = dir / "voice.wav";
  ASSERT_EQ(test::RunTool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", voice, "synth", "2.5", "sine", "440"}), 0);
  Slides()->SetCurrentIndex(1, true);
  std::u16string started;
  window->ChooseSoundFileHook = [&](std::u16string& file) {
    started = file;
    file = UTF8ToWide(voice);
    return true;
  };
  const auto durationShown = [](TSlmSlideOptionsFrame* dialog) {
    auto* label = dynamic_cast<TFrameCaption*>(dialog->MainList()->FindControl(u"lbl_audio_duration"));
    return label != nullptr ? label->Text : std::u16string(u"none");
  };
  const auto deleteShown = [](TSlmSlideOptionsFrame* dialog) {
    // The button shows with its cell.
    TFrameControl* button = dialog->MainList()->FindControl(u"btn_audio_del");
    return button != nullptr && button->IsVisible() && button->Parent() != nullptr && button->Parent()->IsVisible();
  };
  std::u16string before, after, edit;
  bool deleteBefore = true, deleteAfter = false;
  const int32_t state = Undo()->GetCurrentState();
  EXPECT_TRUE(Run([&](TSlmSlideOptionsFrame* dialog) {
    before = durationShown(dialog);
    deleteBefore = deleteShown(dialog);
    dialog->MainList()->FindControl(u"btn_audio_add")->Click();
    after = durationShown(dialog);
    deleteAfter = deleteShown(dialog);
    edit = dialog->SoundProp()->GetValueText();
    dialog->OkButton()->Click();
  }));
  EXPECT_EQ(before, u"00:00");
  EXPECT_FALSE(deleteBefore);
  EXPECT_EQ(after, u"00:02");
  EXPECT_TRUE(deleteAfter);
  EXPECT_EQ(WideToUTF8(edit), voice);
  EXPECT_EQ(WideToUTF8(GetSlmProgram()->GetString(u":Main:LastSound:")), voice);
  std::u16string linked;
  int32_t duration = 0;
  ASSERT_TRUE(Slides()->FindLinkedAudio(1, linked, duration));
  EXPECT_EQ(WideToUTF8(linked), voice);
  EXPECT_EQ(Undo()->GetCurrentState(), state + 1);

  std::u16string reopened, cleared = u"unset";
  EXPECT_TRUE(Run([&](TSlmSlideOptionsFrame* dialog) {
    reopened = durationShown(dialog);
    dialog->MainList()->FindControl(u"btn_audio_del")->Click();
    cleared = dialog->SoundProp()->GetValueText();
    dialog->OkButton()->Click();
  }));
  EXPECT_EQ(reopened, u"00:02");
  EXPECT_EQ(cleared, u"");
  linked.clear();
  EXPECT_FALSE(Slides()->FindLinkedAudio(1, linked, duration) && !linked.empty()) << WideToUTF8(linked);
}

// The placement is kept relative to the main window: the next dialog opens at the size it had when
// it closed, beside a moved main window as far as before.
TEST_F(SlideOptionsDialog, TheDialogOpensWhereAndAsLargeAsItWasLastClosed) {
  MakeShow({3000}, false);
  TRect first{}, main{};
  window->Services()->GetBounds(main);
  Run([&](TSlmSlideOptionsFrame* dialog) {
    dialog->Services()->GetBounds(first);
    dialog->Services()->SetBounds(TRect{first.Left + 30, first.Top + 20, first.Left + 30 + 700, first.Top + 20 + 600});
    dialog->CancelButton()->Click();
  });
  EXPECT_FALSE(GetSlmProgram()->GetString(u":Forms:SlideOptions").empty());
  window->Services()->SetBounds(TRect{main.Left + 10, main.Top + 10, main.Right + 10, main.Bottom + 10});
  TRect second{};
  Run([&](TSlmSlideOptionsFrame* dialog) {
    dialog->Services()->GetBounds(second);
    dialog->CancelButton()->Click();
  });
  EXPECT_EQ(second.Right - second.Left, 700);
  EXPECT_EQ(second.Bottom - second.Top, 600);
  EXPECT_EQ(second.Left, first.Left + 30 + 10);
  EXPECT_EQ(second.Top, first.Top + 20 + 10);
}

TEST_F(SlideOptionsDialog, NothingOpensWithoutASelectedSlide) {
  MakeShow({3000}, false);
  Slides()->SetAllSelected(false);
  EXPECT_FALSE(window->ShowSlideOptionsNew(window->Services(), window->GetProject(), true));
  EXPECT_EQ(OpenSlideOptionsDialog(), nullptr);
}

// The manage button's menu reaches the transitions: its Create opens the transition editor.
TEST_F(SlideOptionsDialog, TheManageMenusCreateOpensTheTransitionEditor) {
  MakeShow({3000, 5000}, false);
  int32_t edits = 0;
  bool asNew = false;
  Run([&](TSlmSlideOptionsFrame* dialog) {
    dialog->Tabs()->GetTabList()->FocusNextTab(true);
    ASSERT_NE(dialog->EffectHelper(), nullptr);
    dialog->EffectHelper()->EditDialogHook = [&](const TEditTransitionRequest& request, TEffectProp*, int32_t&) {
      ++edits;
      asNew = request.CreateMode;
      return false;
    };
    dialog->ManageButton()->Click();
    TMenuDesc* menu = dialog->EffectMenu();
    ASSERT_NE(menu, nullptr) << "the button opened no menu";
    const int32_t create = menu->FindItemByKey(u"Menu_CreateTransition", false);
    ASSERT_GE(create, 0);
    menu->ChooseItem(create);
    dialog->CancelButton()->Click();
  });
  EXPECT_EQ(edits, 1) << "Create opened no transition editor";
  EXPECT_TRUE(asNew);
}

}  // namespace
}  // namespace slm
