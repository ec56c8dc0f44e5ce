/*
 * Checks the shared list of recent colours: additions go to the front, a colour already held moves
 * there, and the seventeenth drops the oldest. Most tests first build a TProgramSettings, which
 * gives the cache a settings folder of its own; it must exist before GetColorCache is asked. The
 * last test takes the settings bridge away and uses the cache without it.
 */
#include "editor/controls/colours/kvColorCache.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/options/SlmProgram.h"
#include "document/options/kvIniBridge.h"
#include "editor/controls/colours/ColorSettingsTestSupport.h"
#include "foundation/documents/kvIni.h"

namespace slm {
namespace {

using test::TProgramSettings;

std::vector<uint32_t> Cached() {
  std::vector<uint32_t> colors;
  for (int32_t i = 0; i < GetColorCache()->Count(); ++i) colors.push_back(GetColorCache()->Color(i));
  return colors;
}

TEST(ColorCache, ASeventeenthDistinctColourPushesOutTheOldestInTheSavedSettings) {
  TProgramSettings settings;
  TColorCache* cache = GetColorCache();
  ASSERT_EQ(cache->Count(), 0);
  // After colours 1 to 17 the list runs from 0x11 down to 0x02; colour 1 has dropped out.
  for (uint32_t i = 1; i <= 17; ++i) EXPECT_TRUE(cache->AddColor(0xFF000000u | i)) << "colour " << i;
  ASSERT_TRUE(settings.program->SaveSettings());

  TRef<TIniFile> saved = MakeRef<TIniFile>();
  ASSERT_TRUE(saved->LoadFromFile(settings.program->SettingsFile));
  EXPECT_EQ(saved->ReadInteger(u"ColorCache", u"Count", -1), 16);
  EXPECT_EQ(static_cast<uint32_t>(saved->ReadInteger(u"ColorCache", u"Color0", 0)), 0xFF000011u);
  EXPECT_EQ(static_cast<uint32_t>(saved->ReadInteger(u"ColorCache", u"Color15", 0)), 0xFF000002u);
  EXPECT_EQ(saved->ReadString(u"ColorCache", u"Color16", u"none"), u"none");

  // A new program over the same folder shows that the colours come back from the saved file in the
  // same order.
  settings.Reload();
  std::vector<uint32_t> expected;
  for (uint32_t i = 17; i >= 2; --i) expected.push_back(0xFF000000u | i);
  EXPECT_EQ(Cached(), expected);
}

TEST(ColorCache, AColourAlreadyHeldMovesToTheFrontWithoutADuplicate) {
  TProgramSettings settings;
  TColorCache* cache = GetColorCache();
  for (uint32_t c : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}) cache->AddColor(c);
  // The list was red, green, blue. Adding blue again returns false and gives blue, red, green.
  EXPECT_FALSE(cache->AddColor(0xFF0000FFu));
  EXPECT_EQ(Cached(), (std::vector<uint32_t>{0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u}));
  // Only all 32 bits make a colour equal: another alpha is another colour.
  EXPECT_TRUE(cache->AddColor(0x800000FFu));
  EXPECT_EQ(cache->Count(), 4);
  EXPECT_EQ(cache->Color(0), 0x800000FFu);
  // One past the end and one before the start both read as 0.
  EXPECT_EQ(cache->Color(4), 0u);
  EXPECT_EQ(cache->Color(-1), 0u);
}

TEST(ColorCache, SetCountClearsWhatItDropsAndFillsWithZero) {
  TProgramSettings settings;
  TColorCache* cache = GetColorCache();
  for (uint32_t c : {1u, 2u, 3u}) cache->AddColor(c);
  cache->SetCount(1);
  EXPECT_EQ(Cached(), (std::vector<uint32_t>{3u}));
  cache->SetCount(3);
  // Growing again yields zeros, not the dropped 2 and 1.
  EXPECT_EQ(Cached(), (std::vector<uint32_t>{3u, 0u, 0u}));
  cache->SetCount(-5);
  EXPECT_EQ(cache->Count(), 0);
  // A count set beyond the additions' limit stays; an addition then keeps it.
  cache->SetCount(20);
  EXPECT_TRUE(cache->AddColor(7u));
  // The count stays 20 instead of falling to 16.
  EXPECT_EQ(cache->Count(), 20);
  EXPECT_EQ(cache->Color(0), 7u);
}

TEST(ColorCache, WithoutAProgramTheColoursLastForTheRun) {
  TIniBridgeColor* saved = IniBridge;
  // The checks below do not leave the test on failure, so the bridge is always put back.
  IniBridge = nullptr;
  TColorCache* cache = GetColorCache();
  cache->SetCount(0);
  cache->AddColor(0xFF123456u);
  EXPECT_EQ(Cached(), (std::vector<uint32_t>{0xFF123456u}));
  cache->SetCount(0);
  IniBridge = saved;
}

}  // namespace
}  // namespace slm
