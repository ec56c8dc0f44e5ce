/*
 * Checks the small system helpers: number and GUID text, raw memory access, arithmetic, version
 * and language tables, environment expansion and clocks. Many tests are tables run through one
 * loop, and UTF-16 results go through U8 before they are compared. Tests that depend on the
 * locale, the time zone or other variables change the real process environment through EnvGuard.
 * The helpers must therefore look at the environment on each call, since several cases follow one
 * another under a single guard.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>

#include "foundation/locale/kvTime.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "support/TextTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

using test::U8;

using test::EnvGuard;

TEST(kxSysUtilsNumbers, IntToHexW) {
  struct Case {
    // A minimum width, not a limit: 4096 with 2 digits still prints 1000, and zero or negative
    // widths add nothing. Negative values print as 64-bit two's complement, so -1 gives sixteen F
    // whatever the width.
    int digits;
    int64_t value;
    const char16_t* expected;
  } cases[] = {
      {8, 255, u"000000FF"},
      {2, 4096, u"1000"},
      {0, 0, u"0"},
      {-3, 10, u"A"},
      {1, 0xABCDEF, u"ABCDEF"},
      {4, -1, u"FFFFFFFFFFFFFFFF"},
      {1, INT64_MIN, u"8000000000000000"},
      {40, 1, u"00000000000000000000000000000001"},  // at most 32 digits
  };
  for (const Case& c : cases) EXPECT_EQ(U8(IntToHexW(c.digits, c.value)), U8(c.expected)) << c.digits << " " << c.value;
}

TEST(kxSysUtilsNumbers, DecimalText) {
  EXPECT_EQ(U8(IntToStrW(0)), "0");
  // The smallest value has no positive counterpart in its own type, so a conversion that simply
  // negates it first would overflow.
  EXPECT_EQ(U8(IntToStrW(INT32_MIN)), "-2147483648");
  EXPECT_EQ(U8(Int64ToStrW(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(U8(Int64ToStrW(INT64_MAX)), "9223372036854775807");
  struct Case {
    int32_t value;
    // The width includes the sign. -7 at width 4 becomes "-007" with zeros, the sign leading, but
    // "  -7" with spaces, the sign next to the digit. A width below the length of the text, or a
    // negative one, changes nothing.
    int width;
    char16_t pad;
    const char* expected;
  } cases[] = {
      {7, 3, u'0', "007"},   {1234, 3, u'0', "1234"}, {5, 0, u'0', "5"},      {5, -4, u'0', "5"},
      {-7, 4, u'0', "-007"}, {-7, 4, u' ', "  -7"},   {42, 5, u'*', "***42"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(IntToStrPadW(c.value, c.width, c.pad)), c.expected) << c.value;
}

TEST(kxSysUtilsNumbers, FloatToStrWTrimsZerosAfterThePoint) {
  struct Case {
    // An upper bound on the decimals, as trailing zeros are dropped. 10.04 with one decimal rounds
    // to 10.0 and then loses both the zero and the point. Large values such as 1e20 are written
    // out in full, without an exponent.
    int decimals;
    double value;
    const char* expected;
  } cases[] = {
      {3, 1.5, "1.5"},
      {3, 2, "2"},
      {2, 1.25, "1.25"},
      {2, 100, "100"},  // zeros before the point stay
      {0, 100, "100"},
      {1, 10.04, "10"},
      {0, 3.7, "4"},
      {4, -0.5, "-0.5"},
      {3, -0.0001, "0"},  // rounds to zero: no sign
      {-2, 2.75, "3"},    // negative decimals count as 0
      {1, 1e20, "100000000000000000000"},
      {25, 0.1, "0.100000000000000006"},  // at most 18 decimals
      {6, 1.0 / 3, "0.333333"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(FloatToStrW(c.decimals, c.value)), c.expected) << c.decimals << " " << c.value;
}

// Fields and text from Python's uuid (fields[0..2] and bytes[8:16]).
struct GuidCase {
  // The first three fields are numbers, while d4 is a run of bytes in text order. Its first two
  // bytes form the fourth group and the other six the fifth, so B2 BA 4A E5 3A 87 DB D7 reads
  // B2BA-4AE53A87DBD7.
  uint32_t d1;
  uint16_t d2, d3;
  uint8_t d4[8];
  const char16_t* text;
};
// The all-zero row and 03EC56FF show that each group keeps its leading zeros. Letters are upper
// case.
const GuidCase kGuids[] = {
    {0x00000000,
     0x0000,
     0x0000,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
     u"{00000000-0000-0000-0000-000000000000}"},
    {0xFFFFFFFF,
     0xFFFF,
     0xFFFF,
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     u"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
    {0x32BFA684,
     0x92AB,
     0x4ADF,
     {0xB2, 0xBA, 0x4A, 0xE5, 0x3A, 0x87, 0xDB, 0xD7},
     u"{32BFA684-92AB-4ADF-B2BA-4AE53A87DBD7}"},
    {0xA63E1177,
     0x3FE1,
     0x48D5,
     {0x96, 0xD6, 0x19, 0x54, 0x62, 0xFD, 0x14, 0xA9},
     u"{A63E1177-3FE1-48D5-96D6-195462FD14A9}"},
    {0x03EC56FF,
     0xF903,
     0x11F1,
     {0x9F, 0x2E, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC},
     u"{03EC56FF-F903-11F1-9F2E-123456789ABC}"},
    {0xAAD03681,
     0x8B63,
     0x5304,
     {0x89, 0xE0, 0x8C, 0xA8, 0xF4, 0x94, 0x61, 0xB5},
     u"{AAD03681-8B63-5304-89E0-8CA8F49461B5}"},
};

TEST(kxSysUtilsGuid, TextMatchesPythonUuid) {
  for (const GuidCase& c : kGuids) {
    TGUID g;
    g.D1 = c.d1;
    g.D2 = c.d2;
    g.D3 = c.d3;
    for (int i = 0; i < 8; ++i) g.D4[i] = c.d4[i];
    std::u16string text = GUIDToStrW(g);
    // 32 hex digits, four hyphens and two braces.
    EXPECT_EQ(text.size(), 38u);
    EXPECT_EQ(U8(text), U8(c.text));
  }
}

TEST(kxSysUtilsGuid, NewGuidsAreRandomVersion4) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 200; ++i) {
    TGUID g = NewGUID();
    // The top four bits of D3 carry the version, 4 for random GUIDs. The top two bits of D4[0]
    // must be binary 10, the standard variant, so that byte lies between 0x80 and 0xBF.
    EXPECT_EQ(g.D3 >> 12, 4);
    EXPECT_EQ(g.D4[0] >> 6, 2);
    seen.insert(GUIDToStrW(g));
  }
  // The set drops duplicates, so a full count means that no two of the GUIDs were equal.
  EXPECT_EQ(seen.size(), 200u);
  TGUID a = NewGUID(), b = a;
  EXPECT_TRUE(SameGUID(a, b));
  // Flips one bit in the very last byte, which a comparison that stops early would miss.
  b.D4[7] ^= 1;
  EXPECT_FALSE(SameGUID(a, b));
}

TEST(kxSysUtilsMisc, MemoryMethodsAndBuffers) {
  // The two texts first differ at index 3, so three bytes compare equal and four do not.
  const char a[] = "abcdef", b[] = "abcxef";
  EXPECT_TRUE(CompareMem(a, b, 3));
  EXPECT_FALSE(CompareMem(a, b, 4));
  EXPECT_TRUE(CompareMem(a, b, 0));
  // A length of zero or less counts as equal without touching the memory, which is why the null
  // pointer on the next line is allowed.
  EXPECT_TRUE(CompareMem(a, b, -5));
  EXPECT_TRUE(CompareMem(nullptr, b, -1));

  int objA = 0, objB = 0;
  // The functions serve only as distinct code addresses and are not called through TMethod. Two
  // methods are the same when both the code and the object match: m3 differs in the object, m4 in
  // the code.
  TMethod m1{reinterpret_cast<const void*>(&CompareMem), &objA};
  TMethod m2{reinterpret_cast<const void*>(&CompareMem), &objA};
  TMethod m3{reinterpret_cast<const void*>(&CompareMem), &objB};
  TMethod m4{reinterpret_cast<const void*>(&SameGUID), &objA};
  EXPECT_TRUE(SameMethod(m1, m2));
  EXPECT_FALSE(SameMethod(m1, m3));
  EXPECT_FALSE(SameMethod(m1, m4));

  const char16_t units[] = u"hello world";
  // Offset and count are in UTF-16 units: "world" starts at unit 6. A null buffer gives an empty
  // string even with a positive count.
  EXPECT_EQ(U8(WideFromBuffer(units, 6, 5)), "world");
  EXPECT_EQ(U8(WideFromBuffer(units, 0, 0)), "");
  EXPECT_EQ(U8(WideFromBuffer(units, 0, -3)), "");
  EXPECT_EQ(U8(WideFromBuffer(nullptr, 0, 3)), "");
}

TEST(kxSysUtilsMisc, Arithmetic) {
  EXPECT_EQ(Max(-3, 2), 2);
  EXPECT_EQ(Min(-3, 2), -3);
  EXPECT_EQ(MulDiv64(INT32_MAX, INT32_MAX, INT32_MAX), INT32_MAX);  // needs the 64-bit product
  EXPECT_EQ(MulDiv64(7, 3, 2), 10);                                 // truncates
  // Truncation goes towards zero: -21 / 2 is -10.5 and gives -10, not -11.
  EXPECT_EQ(MulDiv64(-7, 3, 2), -10);
  // The product is 2 to the power of 62, so the result has to be returned in 64 bits as well.
  EXPECT_EQ(MulDiv64(INT32_MIN, INT32_MIN, 1), 4611686018427387904LL);
  EXPECT_THROW(MulDiv64(1, 2, 0), EDivByZero);

  EXPECT_TRUE(RectIsEmpty(TRect{0, 0, 0, 10}));
  // The width is 10 but the bottom edge, 4, lies above the top edge, 5. An inverted rectangle
  // counts as empty, just like one of zero width.
  EXPECT_TRUE(RectIsEmpty(TRect{0, 5, 10, 4}));
  EXPECT_FALSE(RectIsEmpty(TRect{0, 0, 1, 1}));
  TPoint p{3, 4};
  OffsetPoint(p, TPoint{-5, 10});
  EXPECT_EQ(p, (TPoint{-2, 14}));

  EXPECT_TRUE(Succeeded(S_OK));
  // S_FALSE is a success code although it is not zero, so comparing with S_OK would not be enough.
  EXPECT_TRUE(Succeeded(S_FALSE));
  EXPECT_FALSE(Succeeded(E_FAIL));

  int32_t v = 5;
  EXPECT_EQ(AtomicExchange(v, 9), 5);
  EXPECT_EQ(v, 9);
}

TEST(kxSysUtilsMisc, ByteBuffersAtAnyOffset) {
  uint8_t buf[20] = {};
  // The odd offset makes the access unaligned. -2 is FFFFFFFE, stored low byte first: FE at index
  // 1 and FF at 2 to 4.
  WriteLEInt32(buf, 1, -2);
  EXPECT_EQ(buf[1], 0xFE);
  EXPECT_EQ(buf[4], 0xFF);
  EXPECT_EQ(ReadLEInt32(buf, 1), -2);
  // Fills indexes 5 to 12, right behind the previous value, with 08 first and 01 last.
  WriteLEInt64(buf, 5, 0x0102030405060708LL);
  EXPECT_EQ(buf[5], 0x08);
  EXPECT_EQ(buf[12], 0x01);
  EXPECT_EQ(ReadLEInt64(buf, 5), 0x0102030405060708LL);
  // Indexes 9 to 12 hold 04 03 02 01. Read with the high byte first, they give 0x04030201.
  EXPECT_EQ(ReadBEUInt32(buf, 9), 0x04030201u);
  WriteLEFloat(buf, 13, 1.0f);  // 3F800000
  EXPECT_EQ(buf[13], 0x00);
  EXPECT_EQ(buf[16], 0x3F);
  EXPECT_EQ(ReadLEFloat(buf, 13), 1.0f);
  // Overwrites part of the earlier integers, which are no longer needed. -123.25 has an exact
  // binary form, so comparing for equality is sound.
  WriteLEFloat(buf, 3, -123.25f);
  EXPECT_EQ(ReadLEFloat(buf, 3), -123.25f);
}

TEST(kxSysUtilsVersion, DetectionTable) {
  struct Case {
    uint32_t major, minor;
    // The service text matters only for 4.10 to 4.89, and only as exactly "A": " A " and "a" both
    // give 3 instead of 4. Version 4.9 gives 1 and 4.90 gives 5 with or without it.
    const char* service;
    // The results do not follow the version numbers: 3.51 gives 6, above the 5 of version 4.90.
    // Versions past the last known one stay at 13.
    int expected;
  } cases[] = {
      {1, 0, "", 0},   {2, 99, "", 0},    {3, 51, "", 6},  {4, 0, "", 1},   {4, 9, "A", 1}, {4, 10, "", 3},
      {4, 10, "A", 4}, {4, 10, " A ", 3}, {4, 10, "a", 3}, {4, 89, "A", 4}, {4, 90, "", 5}, {4, 90, "A", 5},
      {5, 0, "", 7},   {5, 1, "", 8},     {5, 2, "", 9},   {5, 7, "", 9},   {6, 0, "", 10}, {6, 1, "", 11},
      {6, 2, "", 12},  {6, 3, "", 13},    {7, 0, "", 13},  {10, 0, "", 13},
  };
  std::set<int> produced;
  for (const Case& c : cases) {
    int v = DetectWindowsVersion(c.major, c.minor, c.service);
    EXPECT_EQ(v, c.expected) << c.major << "." << c.minor << " '" << c.service << "'";
    produced.insert(v);
  }
  // No row yields 2, so the numbering has a gap there that callers should not expect to see
  // filled.
  EXPECT_EQ(produced.count(2), 0u);
}

TEST(kxSysUtilsVersion, ThisPlatformIsAModernWindows) {
  // 13 is what the table above gives for 10.0, the version reported in the record below.
  EXPECT_EQ(GetWindowsVersion(), 13);
  EXPECT_TRUE(IsWin2000OrLater());
  EXPECT_FALSE(IsWow64());
  const TWindowsVersionInfo& info = GetWindowsVersionInfo();
  EXPECT_EQ(info.PlatformId, 2u);
  EXPECT_EQ(info.MajorVersion, 10u);
  EXPECT_EQ(info.MinorVersion, 0u);
}

TEST(kxSysUtilsLocale, LanguageNameTable) {
  struct Case {
    // An unknown sub-language falls back to the bare language name, and an unknown primary
    // language to the default passed in. Language 26 is shared: sub-languages 2 and 3 are Serbian,
    // the others tested are Croatian.
    uint32_t primary, sub;
    const char16_t* expected;
  } cases[] = {
      {9, 1, u"English (USA)"},
      {9, 11, u"English (Trinidad)"},
      {9, 12, u"English"},
      {9, 0, u"English"},
      {1, 14, u"Arabic (U.A.E)"},
      {1, 16, u"Arabic (Qatar)"},
      {1, 17, u"Arabic"},
      {4, 2, u"Chinese (PR China)"},
      {4, 5, u"Chinese"},
      {7, 1, u"German"},
      {7, 5, u"German (Liechtenstein)"},
      {12, 3, u"French (Canadian)"},
      {16, 2, u"Italian (Swiss)"},
      {19, 2, u"Dutch (Belgian)"},
      {22, 1, u"Portugese (Brazilian)"},
      {22, 2, u"Portugese"},
      {26, 1, u"Croatian"},
      {26, 2, u"Serbian (Latin)"},
      {26, 3, u"Serbian (Cyrillic)"},
      {26, 4, u"Croatian"},
      {41, 1, u"Farsi"},
      {56, 1, u"Faeroese"},
      {23, 1, u"?"},
      {0, 0, u"?"},
      {57, 1, u"?"},
      {1023, 63, u"?"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(LanguageNameOf(c.primary, c.sub, u"?")), U8(c.expected)) << c.primary << "/" << c.sub;
}

TEST(kxSysUtilsLocale, UserLocaleGivesRecordAndName) {
  // Windows locale identifiers of the same languages and regions.
  struct Case {
    const char* posix;
    // The low ten bits are the primary language and the bits above them the sub-language: 0x0807
    // is 2 * 1024 + 7, sub-language 2 of German.
    uint32_t lcid;
    // hi_IN shows that the two lookups are separate: it has an identifier but no name in the
    // table, so the default text comes back. Names that are not recognised, "C" and "POSIX" give
    // 1033, US English.
    const char16_t* name;
  } cases[] = {
      {"de_CH.UTF-8", 0x0807, u"German (Swiss)"},
      {"de_DE.UTF-8", 0x0407, u"German"},
      {"de_AT", 0x0C07, u"German (Austrian)"},
      {"en_US.UTF-8", 0x0409, u"English (USA)"},
      {"en_GB.ISO-8859-1", 0x0809, u"English (UK)"},
      {"en_DK.UTF-8", 0x0009, u"English"},  // a region without a sub-language of its own
      {"fr_CA.UTF-8", 0x0C0C, u"French (Canadian)"},
      {"it_CH.UTF-8", 0x0810, u"Italian (Swiss)"},
      {"nl_BE.UTF-8", 0x0813, u"Dutch (Belgian)"},
      {"pt_BR.UTF-8", 0x0416, u"Portugese (Brazilian)"},
      {"pt_PT.UTF-8", 0x0816, u"Portugese"},
      {"es_ES.UTF-8", 0x0C0A, u"Spanish"},
      {"zh_TW.UTF-8", 0x0404, u"Chinese (Taiwan)"},
      {"zh_CN.GB18030", 0x0804, u"Chinese (PR China)"},
      {"ar_EG.UTF-8", 0x0C01, u"Arabic (Egypt)"},
      {"ar_QA.UTF-8", 0x4001, u"Arabic (Qatar)"},
      {"hr_HR.UTF-8", 0x041A, u"Croatian"},
      {"sr_RS.UTF-8", 0x0C1A, u"Serbian (Cyrillic)"},
      {"sr_RS@latin", 0x081A, u"Serbian (Latin)"},
      {"ru_RU.UTF-8", 0x0419, u"Russian"},
      {"ja_JP.UTF-8", 0x0411, u"Japanese"},
      {"fa_IR", 0x0429, u"Farsi"},
      {"hi_IN.UTF-8", 0x0439, u"(none)"},
      {"C.UTF-8", 1033, u"English (USA)"},
      {"POSIX", 1033, u"English (USA)"},
      {"xx_YY", 1033, u"English (USA)"},
  };
  EnvGuard env;
  // With the two other variables removed, LC_ALL alone decides the result in the loop.
  env.Set("LC_MESSAGES", nullptr);
  env.Set("LANG", nullptr);
  for (const Case& c : cases) {
    env.Set("LC_ALL", c.posix);
    TLocaleRecord r;
    GetLocaleRecord(r);
    EXPECT_EQ(r.LocaleId, c.lcid) << c.posix;
    EXPECT_EQ(r.PrimaryLanguage, c.lcid & 0x3FF) << c.posix;
    EXPECT_EQ(r.SubLanguage, c.lcid >> 10) << c.posix;
    // Expected for each locale in the table, European ones included, so the flag does not tell the
    // user's region.
    EXPECT_TRUE(r.MiddleEast);
    EXPECT_EQ(U8(GetLanguageNameW(u"(none)")), U8(c.name)) << c.posix;
  }
}

TEST(kxSysUtilsLocale, LocaleVariablesInOrderAndDefault) {
  EnvGuard env;
  // An empty LC_ALL counts as not set, so LC_MESSAGES decides. Each removal below uncovers the
  // next source: LANG, and at last the built-in default.
  env.Set("LC_ALL", "");
  env.Set("LC_MESSAGES", "fr_CH.UTF-8");
  env.Set("LANG", "de_DE.UTF-8");
  EXPECT_EQ(U8(GetLanguageNameW(u"")), "French (Swiss)");
  env.Set("LC_MESSAGES", nullptr);
  EXPECT_EQ(U8(GetLanguageNameW(u"")), "German");
  env.Set("LANG", nullptr);
  TLocaleRecord r;
  GetLocaleRecord(r);
  // 1033 is 1 * 1024 + 9, which matches the two parts checked next.
  EXPECT_EQ(r.LocaleId, 1033u);
  EXPECT_EQ(r.PrimaryLanguage, 9);
  EXPECT_EQ(r.SubLanguage, 1);
  EXPECT_FALSE(r.FarEast);
}

TEST(kxSysUtilsLocale, FarEastLeadBytes) {
  EnvGuard env;
  struct Case {
    const char* posix;
    bool farEast;
    // lead must be in the set and notLead just outside it. For Japanese, 0xA0 falls in the gap
    // between the two ranges. lead is not looked at in the German row.
    uint8_t lead, notLead;
  } cases[] = {
      {"ja_JP.UTF-8", true, 0xE0, 0xA0},  // 932: 81-9F and E0-FC
      {"ko_KR.UTF-8", true, 0xA0, 0x80},  // 949: 81-FE
      {"zh_TW.UTF-8", true, 0xFE, 0xFF},
      {"de_DE.UTF-8", false, 0, 0x81},
  };
  for (const Case& c : cases) {
    env.Set("LC_ALL", c.posix);
    // A new record for each pass, so that lead bytes of the previous locale cannot carry over.
    TLocaleRecord r;
    GetLocaleRecord(r);
    EXPECT_EQ(r.FarEast, c.farEast) << c.posix;
    if (c.farEast) {
      EXPECT_TRUE(r.LeadBytes.Contains(0x81)) << c.posix;
      EXPECT_TRUE(r.LeadBytes.Contains(c.lead)) << c.posix;
    }
    EXPECT_FALSE(r.LeadBytes.Contains(c.notLead)) << c.posix;
    // A letter taken for a lead byte would swallow the character after it.
    EXPECT_FALSE(r.LeadBytes.Contains('A')) << c.posix;
  }
}

TEST(kxSysUtilsEnvironment, ExpandsPercentReferences) {
  EnvGuard env;
  env.Set("SLM_TEST_ALPHA", "alpha");
  env.Set("SLM_TEST_EMPTY", "");
  // 0xFF cannot occur in UTF-8. The expansion must turn it into U+FFFD and neither fail nor drop
  // it.
  env.Set("SLM_TEST_BAD", "a\xFF");
  env.Set("SLM_TEST_UNDEFINED", nullptr);
  struct Case {
    const char16_t* text;
    // An undefined name stays in the text with its percent signs, while an empty value expands to
    // nothing. The closing sign of an undefined name can open the next reference: in the row with
    // two names, "%SLM_TEST_UNDEFINED" is kept and "%SLM_TEST_ALPHA%" becomes "alpha".
    const char16_t* expected;
  } cases[] = {
      {u"%SLM_TEST_ALPHA%", u"alpha"},
      {u"x%SLM_TEST_ALPHA%y%SLM_TEST_ALPHA%", u"xalphayalpha"},
      {u"<%SLM_TEST_EMPTY%>", u"<>"},
      {u"%slm_test_alpha%", u"alpha"},  // names ignore case as on the system the suite comes from
      {u"%SLM_TEST_UNDEFINED%", u"%SLM_TEST_UNDEFINED%"},
      {u"%SLM_TEST_UNDEFINED%SLM_TEST_ALPHA%", u"%SLM_TEST_UNDEFINEDalpha"},
      {u"50% off", u"50% off"},
      {u"%%", u"%%"},
      {u"%", u"%"},
      {u"", u""},
      {u"%SLM_TEST_BAD%", u"a\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(ExpandEnvironmentW(c.text)), U8(c.expected)) << U8(c.text);
}

TEST(kxSysUtilsTime, TickAndSleep) {
  uint32_t t0 = GetTickMs();
  SleepMs(20);
  uint32_t t1 = GetTickMs();
  // The unsigned difference stays right even if the counter wraps between the two readings. One
  // millisecond of slack is left below the requested 20.
  EXPECT_GE(t1 - t0, 19u);
  EXPECT_LT(t0, 24u * 3600 * 1000);  // counts from the start of the process, not of the machine
  EXPECT_TRUE(RaiseTimerResolution(1));
  EXPECT_TRUE(LowerTimerResolution(1));
}

TEST(kxSysUtilsTime, SystemTimesAgreeWithTheCLibrary) {
  {
    // The guard has a block of its own so that it is gone before the last tzset call reads TZ
    // again.
    EnvGuard env;
    // POSIX counts offsets west of Greenwich as positive, hence the minus sign for a zone to the
    // east.
    env.Set("TZ", "XYZ-3");  // three hours east of UTC
    ::tzset();
    // The four clock readings are comparable only within the same second. The loop ends at the
    // first attempt where that holds.
    for (int attempt = 0; attempt < 5; ++attempt) {
      std::time_t before = std::time(nullptr);
      TSystemTime utc = GetUTCSystemTime();
      TSystemTime local = GetLocalSystemTime();
      std::time_t after = std::time(nullptr);
      if (before != after) continue;  // a second boundary passed: try again
      std::tm tm{};
      ::gmtime_r(&before, &tm);
      // The C library counts years from 1900 and months from 0, while TSystemTime holds the full
      // year and months from 1.
      EXPECT_EQ(utc.wYear, tm.tm_year + 1900);
      EXPECT_EQ(utc.wMonth, tm.tm_mon + 1);
      EXPECT_EQ(utc.wDay, tm.tm_mday);
      EXPECT_EQ(utc.wHour, tm.tm_hour);
      EXPECT_EQ(utc.wMinute, tm.tm_min);
      EXPECT_EQ(utc.wSecond, tm.tm_sec);
      EXPECT_LT(utc.wMilliseconds, 1000);
      EXPECT_EQ(utc.wDayOfWeek, DayOfWeekOfSystemTime(utc));
      // 22 o'clock UTC becomes 25 % 24 = 1 on the next local day. The local date may therefore
      // differ from the UTC one, and the weekday is checked against the local date instead.
      EXPECT_EQ(local.wHour, (utc.wHour + 3) % 24);
      EXPECT_EQ(local.wMinute, utc.wMinute);
      EXPECT_EQ(local.wDayOfWeek, DayOfWeekOfSystemTime(local));
      break;
    }
  }
  ::tzset();
}

}  // namespace
}  // namespace slm
