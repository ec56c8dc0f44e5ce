// The sample project the editor ships: a project of five slides whose pictures are their slides'
// main objects (as slides made from files have them, so the objects editor can select them), found
// through the project's own path macro wherever the programs lie, and which ImageMagick reads as
// 1280 x 720 pictures.
#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmSlides.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

TEST(SampleProject, FiveSlidesWhosePicturesAreFoundThroughTheProjectsOwnMacro) {
  TSlmProgram* program = test::ResetProgram();
  const std::string file = WideToUTF8(program->SampleProject);
  ASSERT_TRUE(test::Exists(file)) << file;
  std::string text = test::ReadBytes(file);
  // Written as the editor writes projects: UTF-8 with a byte-order mark, which the reader adds.
  ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  text.erase(0, 3);
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::LoadProjectText(text));
  ASSERT_TRUE(project);
  EXPECT_EQ(project->GetSlides()->GetCount(), 5);

  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(text));
  ASSERT_TRUE(document);
  // The unit starts (with its own macros) on first use: before the project's list goes in.
  InitFileAccessorUnit();
  TPathModifiersList saved;
  GetPathModifiers(saved);
  TPathModifiersList list;
  const int32_t count = document->ReadInteger(u"PathModifiers", u"Count", 0);
  ASSERT_EQ(count, 1);
  AddPathModifier(list, document->ReadString(u"PathModifiers", u"Env0", u""),
                  document->ReadString(u"PathModifiers", u"Path0", u""), false);
  SetPathModifiers(list);
  const bool identify = test::HaveTools({"identify"});
  for (int32_t i = 1; i <= 5; ++i) {
    const std::u16string section = u"Slide" + UTF8ToWide(std::to_string(i));
    EXPECT_TRUE(document->ReadString(section, u"bfn", u"").empty()) << "no background picture in " << WideToUTF8(section);
    const std::u16string name = project->GetSlides()->GetItem(i - 1)->GetMainFileName();
    EXPECT_EQ(name.rfind(u"%sample%\\", 0), 0u) << WideToUTF8(name) << ": the main object, named through the macro";
    const std::string picture = WideToUTF8(ExpandedPathModifiers(DocumentPathW(name)));
    EXPECT_TRUE(test::Exists(picture)) << WideToUTF8(name) << " -> " << picture;
    if (identify) EXPECT_EQ(test::RunOutput({"identify", "-format", "%m %wx%h", picture}), "JPEG 1280x720") << picture;
  }
  SetPathModifiers(saved);
  SLM_REQUIRE(identify, "ImageMagick's identify missing");
}

}  // namespace
}  // namespace slm
