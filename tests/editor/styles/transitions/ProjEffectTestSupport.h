// What the tests of the transitions page share beside the effects folder: a project of three slides
// loaded as a file would be, and transition files written as a pack holds them.
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/styles/effects/EffectsTestSupport.h"
#include "foundation/text/kvUTF8.h"

namespace slm::test {

// A transition file holding one custom transition whose one variant shows a picture (a path as
// the file stores it).
inline std::string PackText(const std::string& name, const std::string& picture) {
  return "[Main]\r\nMinorVersion=33\r\nopt_scr_width=1280\r\nopt_scr_height=720\r\n"
         "object TheEffect:AnEffect\r\n  time=2000\r\n  object " + name + ":custom\r\n    caption=" + name +
         "\r\n    group=GroupCustom\r\n    key=checked\r\n    checked=1\r\n    slide_1=" + name +
         "\r\n    time=1500\r\n  end\r\nend\r\n[Times]\r\nopt_slidescount=0\r\n[effect_" + name +
         "]\r\nCoverMode=1\r\nobject Container:Root\r\n  object Pic:Image\r\n    ImageName=" + picture +
         "\r\n  end\r\nend\r\n";
}

// Base: the toolkit fixture the test needs.
template <class Base>
class TransitionProjectFixture : public EffectFoldersFixture<Base> {
 protected:
  void TearDown() override {
    project.Reset();
    EffectFoldersFixture<Base>::TearDown();
  }

  // A project of slides of 4000, 5000 and 6000 ms (no show size), the given ones selected and the
  // first of them current.
  void MakeProject(const std::vector<int32_t>& selected) {
    std::string text =
        "[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\nobject TheEffect:AnEffect\r\n  time=2000\r\nend\r\n"
        "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=4000\r\nopt_synchpos2=9000\r\nopt_synchpos3=15000\r\n";
    for (int32_t i = 1; i <= 3; ++i)
      text += "[Slide" + std::to_string(i) + "]\r\nSlideID=s" + std::to_string(i) +
              "\r\nobject TheEffect:AnEffect\r\n  ref=default\r\nend\r\nobject Container:Root\r\nend\r\n";
    project = TRef<TSlmProject>::Adopt(LoadProjectText(text));
    ASSERT_TRUE(project);
    TSlides* slides = project->GetSlides();
    // Making a slide current selects it alone.
    if (!selected.empty()) slides->SetCurrentIndex(selected.front(), true);
    for (int32_t i : selected) slides->GetItem(i)->SetSelected(true);
  }

  TRef<TSlmProject> project;
};

}  // namespace slm::test
