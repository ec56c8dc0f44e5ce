#include "engine/timing/kvSlmSlideRandom.h"

#include <gtest/gtest.h>

#include "engine/EngineTestSupport.h"
#include "imaging/pixels/BitmapTestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"

namespace slm {
namespace {

TEST(SlideOrder, WithoutAProjectPathIndexIReadsSectionSlideIPlusOne) {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::MakeShowDocument({1000, 2000, 3000, 4000, 5000}));
  EXPECT_EQ(GetOrderList(document.Get()), nullptr);
  EXPECT_EQ(GetSlideSection(document.Get(), 4), document->FindSection(u"Slide5"));
  EXPECT_EQ(GetSlideSection(document.Get(), 5), nullptr);
  EXPECT_EQ(GetSlideSection(document.Get(), -1), nullptr);
  test::ExpectAssertion([&] { (void)GetSlideSection(nullptr, 0); }, "Assertion failure");
}

TEST(SlideOrder, DocumentsOfOneProjectShareAListThatGrowsOnDemand) {
  const std::string main = "ProjectFilePath=/shows/order-test.slm";
  std::vector<int> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back(i * 1000);
  TRef<TIniFile> a = TRef<TIniFile>::Adopt(test::MakeShowDocument(ten, main));
  TRef<TIniFile> b = TRef<TIniFile>::Adopt(test::MakeShowDocument({1000}, main));
  TRef<TIniFile> other = TRef<TIniFile>::Adopt(test::MakeShowDocument(ten, "ProjectFilePath=/shows/other.slm"));
  TSlideRandomList* list = GetOrderList(a.Get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetOrderList(b.Get()), list);
  EXPECT_NE(GetOrderList(other.Get()), list);
  EXPECT_EQ(list->Count(), 10);
  EXPECT_EQ(list->SlideNumber(20), 20);
  EXPECT_EQ(list->Count(), 21);
  for (int i = 10; i <= 20; ++i) EXPECT_EQ(list->SlideNumber(i), i) << "entry " << i;
  EXPECT_EQ(GetSlideSection(a.Get(), 2), a->FindSection(u"Slide3"));
}

TEST(SlideOrder, AListNeedsAMainSection) {
  TRef<TIniFile> empty = MakeRef<TIniFile>();
  test::ExpectAssertion([&] { (void)MakeRef<TSlideRandomList>(empty.Get()); }, "Assertion failure");
}

}  // namespace
}  // namespace slm
