#include <cstdlib>

#include <gtest/gtest.h>

#include "document/convert/ConvertTestSupport.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// Hand-written projects of several old versions and the documents they must become
// (tests/data/document/convert/<name>.slm and <name>.expected). GUIDs are compared by order of
// appearance. With SLM_UPDATE_CONVERT_REFERENCES=1 the expected documents are written instead;
// read them line by line before committing.
TEST(ConvertReferences, OldProjectsBecomeTheReferenceDocuments) {
  const std::string data = std::string(SLM_TEST_DATA_DIR) + "/document/convert/";
  const bool update = std::getenv("SLM_UPDATE_CONVERT_REFERENCES") != nullptr;
  for (const char* name : {"v5-show", "v18-show", "v26-show"}) {
    test::TOpenResult opened = test::OpenProjectText(test::ReadBytes(data + name + ".slm"));
    ASSERT_TRUE(opened.Document) << name;
    EXPECT_TRUE(opened.Converted) << name;
    EXPECT_TRUE(opened.Warnings.empty()) << name;
    const std::string text = test::NormalizedText(opened.Document.Get());
    if (update) test::WriteBytes(data + name + ".expected", text);
    EXPECT_EQ(text, test::ReadBytes(data + name + ".expected")) << name;
  }
}

TEST(ConvertReferences, ConvertedProjectsLoadIntoAProject) {
  const std::string data = std::string(SLM_TEST_DATA_DIR) + "/document/convert/";
  std::vector<std::string> reports;
  ErrorReportHook = [&](const std::u16string& message, const std::u16string&) { reports.push_back(WideToUTF8(message)); };
  for (const char* name : {"v5-show", "v18-show", "v26-show"}) {
    test::TOpenResult opened = test::OpenProjectText(test::ReadBytes(data + name + ".slm"));
    ASSERT_TRUE(opened.Document) << name;
    EXPECT_EQ(opened.Document->ReadString(u"Main", u"globalversion", u""), u"1") << name;
    auto project = MakeRef<TSlmProject>();
    EXPECT_TRUE(LoadProjectFromIni(opened.Document.Get(), project.Get())) << name;
    EXPECT_EQ(project->GetSlides()->GetCount(), 2) << name;
  }
  ErrorReportHook = nullptr;
  EXPECT_TRUE(reports.empty()) << reports[0];
}

}  // namespace
}  // namespace slm
