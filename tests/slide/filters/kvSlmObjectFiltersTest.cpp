/*
 * Checks the colour filters that are built from settings nodes. A node's name picks the filter and
 * its keys give the parameters; the filter is then run over a small bitmap, alone or linked into a
 * chain, and the resulting pixels are compared with worked values. Other tests follow the tie
 * between filter and node: changing a parameter writes to the node, and the filter takes the new
 * value only when it is bound again. The colour conversion is compared with Python's own, and the
 * direct bitmap adjustment with the filter's result.
 */
#include "slide/filters/kvSlmObjectFilters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/documents/kvIni.h"
#include "imaging/pixels/kvBitmap.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

// A "Filter" node of the given name with keys "k=v" separated by ";".
TRef<TIniObject> FilterNode(const std::u16string& name, const std::vector<std::pair<std::u16string, std::u16string>>& keys) {
  TRef<TIniObject> node = TRef<TIniObject>::Adopt(
      New<TIniObject>(WideToByteString(name), BufferToByteString("Filter", 0, 6)));
  // Values are set as text, just as a document would hold them, so the filter's own parsing is
  // tested too.
  for (const auto& [k, v] : keys) node->FindOrAddKey(k)->SetValue(v);
  return node;
}

// Runs a filter over one 32-bit row of pixels (b, g, r) and answers the row.
std::vector<uint32_t> ApplyTo(TObjectFilter* filter, const std::vector<uint32_t>& pixels, int32_t height = 1) {
  TRef<TDirectBitmap> image =
      MakeRef<TDirectBitmap>(static_cast<int32_t>(pixels.size()), height, FormatA8R8G8B8);
  // Only row 0 receives the input; further rows exist so that the check below can see whether the
  // filter filled them.
  std::copy(pixels.begin(), pixels.end(), image->Row32(0));
  ApplyChain(filter, image.Get(), image->Width(), 1);
  std::vector<uint32_t> out(image->Row32(0), image->Row32(0) + pixels.size());
  // Per-channel filters fill a ramp: its other rows copy the first.
  for (int32_t y = 1; y < height && filter->Level() == kFilterLevelChannel; ++y)
    EXPECT_TRUE(std::equal(out.begin(), out.end(), image->Row32(y))) << "row " << y << " copies the first row";
  return out;
}

// Alpha is 0x80 here but 0xFF in Rgb, so a Grey input with an Rgb result also checks that the
// filter makes the pixel opaque. Values above 255 would spill into the next channel.
uint32_t Grey(uint32_t v) { return 0x80000000u | v << 16 | v << 8 | v; }
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

TEST(ObjectFilters, ChannelMappingsOfATableOfSettings) {
  struct Case {
    const char16_t* Name;
    std::vector<std::pair<std::u16string, std::u16string>> Keys;
    uint32_t In;
    uint32_t Out;
  };
  // Results are cut, not rounded. Levels 100 to 200 maps 150 to 0.5 x 255 = 127.5, so 127; Med 100
  // agrees with 255 x (128/255)^0.1, about 238.0. Blue's luminance is 255 x 4732 / 65536 = 18.4,
  // so 18. Colorisation2 agrees with a product divided by 256: 200 x 255 / 256 = 199.2 and 200 x
  // 128 / 256 = 100. Amount 50 in Colorisation3 lies half way between input and full effect: (200
  // + 255) / 2 gives 227.
  const Case cases[] = {
      {u"Invert", {}, Grey(0), Rgb(255, 255, 255)},
      {u"Invert", {}, Rgb(255, 10, 0), Rgb(0, 245, 255)},
      {u"BrightContrast", {{u"Contrast", u"-100"}}, Grey(0), Rgb(127, 127, 127)},
      {u"BrightContrast", {{u"Contrast", u"-100"}}, Grey(255), Rgb(127, 127, 127)},
      {u"BrightContrast", {}, Grey(77), Rgb(77, 77, 77)},
      {u"BrightContrast", {{u"Bright", u"100"}}, Grey(100), Rgb(200, 200, 200)},
      {u"BrightContrast", {{u"Bright", u"-20"}}, Grey(100), Rgb(80, 80, 80)},
      {u"BrightContrast", {{u"Contrast", u"100"}}, Grey(128), Rgb(255, 255, 255)},
      {u"BrightContrast", {{u"Contrast", u"900"}, {u"Bright", u"x"}}, Grey(127), Rgb(0, 0, 0)},
      {u"Levels", {}, Grey(200), Rgb(200, 200, 200)},
      {u"Levels", {{u"Min", u"100"}, {u"Max", u"200"}}, Grey(150), Rgb(127, 127, 127)},
      {u"Levels", {{u"Min", u"100"}, {u"Max", u"200"}}, Grey(50), Rgb(0, 0, 0)},
      {u"Levels", {{u"Min", u"100"}, {u"Max", u"200"}}, Grey(250), Rgb(255, 255, 255)},
      {u"Levels", {{u"Min", u"90"}, {u"Max", u"90"}}, Grey(91), Rgb(255, 255, 255)},
      {u"Levels", {{u"Med", u"-100"}}, Grey(128), Rgb(0, 0, 0)},
      {u"Levels", {{u"Med", u"100"}}, Grey(128), Rgb(238, 238, 238)},
      // Max below Min: the base is held to 0..1, never NaN.
      {u"Levels", {{u"Min", u"200"}, {u"Max", u"100"}}, Grey(250), Rgb(0, 0, 0)},
      {u"Levels", {{u"Min", u"200"}, {u"Max", u"100"}, {u"Med", u"50"}}, Grey(10), Rgb(0, 0, 0)},
      {u"Colorization", {{u"Color", u"#808080"}, {u"Amount", u"0"}}, Rgb(10, 20, 30), Rgb(10, 20, 30)},
      {u"Colorization", {{u"Color", u"#808080"}}, Rgb(255, 255, 255), Rgb(255, 255, 255)},
      {u"Colorization", {{u"Color", u"#FF0000"}}, Rgb(255, 255, 255), Rgb(255, 0, 0)},
      // Luminance weights 13933, 46871 and 4732 (sum 65536): pure blue has luminance 18.
      {u"Colorization", {{u"Color", u"#808080"}}, Rgb(0, 0, 255), Rgb(18, 18, 18)},
      {u"Colorization", {{u"Color", u"#808080"}}, Rgb(0, 255, 0), Rgb(182, 182, 182)},
      {u"Colorisation2", {{u"Color", u"#FF8000"}}, Rgb(200, 200, 200), Rgb(199, 100, 0)},
      {u"Colorisation3", {{u"Color", u"#FF8000"}}, Rgb(200, 100, 50), Rgb(255, 100, 0)},
      {u"Colorisation3", {{u"Color", u"#FF8000"}, {u"Amount", u"50"}}, Rgb(200, 100, 50), Rgb(227, 100, 25)},
      // Red (hue 0, lightness 127.5 rounded to 128) turned half way round the 0..255 hue circle.
      {u"HSL", {{u"Hue", u"180"}}, Rgb(255, 0, 0), Rgb(1, 252, 255)},
      {u"HSL", {{u"Lightness", u"-100"}}, Rgb(30, 200, 90), Rgb(0, 0, 0)},
      {u"HSL", {{u"Saturation", u"-100"}}, Rgb(200, 100, 0), Rgb(100, 100, 100)},
  };
  for (const Case& c : cases) {
    TRef<TIniObject> node = FilterNode(c.Name, c.Keys);
    TRef<TObjectFilter> filter = TRef<TObjectFilter>::Adopt(CreateObjectFilter(node.Get()));
    // The message narrows the UTF-16 name character by character, which works because the filter
    // names are plain ASCII.
    ASSERT_TRUE(filter) << std::string(c.Name, c.Name + std::char_traits<char16_t>::length(c.Name));
    EXPECT_EQ(ApplyTo(filter.Get(), {c.In}, 3)[0], c.Out)
        << std::string(c.Name, c.Name + std::char_traits<char16_t>::length(c.Name)) << " " << std::hex << c.In;
  }
}

TEST(ObjectFilters, HslRoundTripsAgainstPythonColorsys) {
  // Reference: Python's colorsys (HLS on 0..1), scaled to the 0..255 hue circle and rounded.
  const std::string script =
      "import colorsys\n"
      "for r,g,b in [(255,0,0),(12,200,90),(90,90,90),(250,240,10),(3,4,250),(128,64,32),(200,100,150)]:\n"
      "  h,l,s=colorsys.rgb_to_hls(r/255,g/255,b/255)\n"
      "  print(r,g,b,round(h*255),round(s*255),round(l*255))\n";
  // The script stands in single quotes for the shell, so it must not contain one itself.
  FILE* pipe = popen(("python3 -c '" + script + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  int r, g, b, h, s, l, rows = 0;
  // Ends at the end of the output or at the first line that does not hold six numbers.
  while (fscanf(pipe, "%d %d %d %d %d %d", &r, &g, &b, &h, &s, &l) == 6) {
    ++rows;
    int32_t h2, s2, l2;
    RGBToHSL255(r, g, b, h2, s2, l2);
    // Hue is a circle on which 0 and 255 are the same red, so a difference of 255 counts as 0.
    EXPECT_LE(std::abs(h2 - h) % 255, 1) << r << "," << g << "," << b;
    EXPECT_LE(std::abs(s2 - s), 1) << r << "," << g << "," << b;
    EXPECT_LE(std::abs(l2 - l), 1) << r << "," << g << "," << b;
    int32_t r2, g2, b2;
    HSL255ToRGB(h2, s2, l2, r2, g2, b2);
    // The way back starts from rounded values, so the three channel errors together may reach 9.
    EXPECT_LE(std::abs(r2 - r) + std::abs(g2 - g) + std::abs(b2 - b), 9) << r << "," << g << "," << b;
  }
  pclose(pipe);
  // Without this count the test would pass with nothing compared if Python gave no output.
  EXPECT_EQ(rows, 7);
}

TEST(ObjectFilters, ChainLevelsAndDisabledFilters) {
  TRef<TIniObject> levels = FilterNode(u"Levels", {});
  TRef<TIniObject> hsl = FilterNode(u"HSL", {{u"Disable", u"1"}});
  // Written in lower case on purpose: filter names are found whatever their letter case.
  TRef<TIniObject> invert = FilterNode(u"invert", {});
  TObjectFilter* chain = CreateObjectFilter(levels.Get());
  TObjectFilter* second = CreateObjectFilter(hsl.Get());
  TObjectFilter* third = CreateObjectFilter(invert.Get());
  ASSERT_TRUE(chain && second && third);
  EXPECT_TRUE(second->Disabled);
  // Linked from the last node back to the first.
  third->Next = second;
  second->Next = chain;
  chain = third;
  EXPECT_EQ(ChainLevel(chain), kFilterLevelChannel);
  // Invert runs first and gives 255 - 1 = 254 and so on; HSL is disabled, and Levels with default
  // settings changes nothing.
  EXPECT_EQ(ApplyTo(chain, {Rgb(1, 2, 3)})[0], Rgb(254, 253, 252));
  second->Disabled = 0;
  // The level follows the enabled filters only. HSL mixes the channels of a pixel, so once it is
  // enabled the whole chain can no longer be run channel by channel.
  EXPECT_EQ(ChainLevel(chain), kFilterLevelMixing);
  std::u16string key;
  ChainRevisionKey(chain, key);
  EXPECT_EQ(key, u"");
  FreeFilter(chain);
  // FreeFilter takes the pointer by reference and clears it, so the head cannot be used again by
  // mistake.
  EXPECT_EQ(chain, nullptr);
  EXPECT_EQ(CreateObjectFilter(FilterNode(u"Sharpen", {}).Get()), nullptr);
}

TEST(ObjectFilters, BindingKeepsIdentityAndRevision) {
  TRef<TIniObject> node = FilterNode(u"Levels", {{u"Max", u"200"}});
  TRef<TObjectFilter> filter = TRef<TObjectFilter>::Adopt(CreateObjectFilter(node.Get()));
  ASSERT_TRUE(filter);
  // The test gave the node no id: creating the filter wrote one, and it is the same as the
  // filter's Identity.
  const std::u16string id = node->FindKey(u"id")->GetValue();
  EXPECT_EQ(id.size(), 38u);
  EXPECT_EQ(filter->Identity.ToWide(), id);
  EXPECT_EQ(filter->PreparedRevision, 1);
  // A parameter change bumps the revision and writes "$rev"; the same node binds again only with
  // that revision.
  EXPECT_EQ(filter->SetParamText(2, u"200"), 0);
  EXPECT_EQ(filter->SetParamText(2, u"180"), 1);
  EXPECT_EQ(node->FindKey(u"$rev")->GetValue(), u"1");
  // The change has reached the node but not the filter's working value, which stays 200 until Bind
  // reads the node again.
  EXPECT_EQ(static_cast<TLevelsGenerator*>(filter.Get())->Max, 200);
  EXPECT_TRUE(Bind(filter.Get(), node.Get()));
  EXPECT_EQ(static_cast<TLevelsGenerator*>(filter.Get())->Max, 180);
  // The id matches but the revision does not, so Bind refuses and the filter keeps its old node
  // and values.
  TRef<TIniObject> other = FilterNode(u"Levels", {{u"id", id}, {u"$rev", u"7"}});
  EXPECT_FALSE(Bind(filter.Get(), other.Get()));
  EXPECT_EQ(filter->Node, node.Get());
  std::u16string text;
  filter->GetParamText(2, text);
  EXPECT_EQ(text, u"180");
  std::u16string revision;
  EXPECT_TRUE(FilterRevisionKey(filter.Get(), revision));
  EXPECT_EQ(revision, id + u"1");
  // The key is handed out once per change: asking again without a new change returns false.
  EXPECT_FALSE(FilterRevisionKey(filter.Get(), revision));
}

TEST(ObjectFilters, ColorizationPresetsAndParameterDescriptions) {
  TRef<TIniObject> node = FilterNode(u"Colorization", {{u"Color", u"155,130,99"}, {u"Preset", u"Sepia"}});
  TRef<TObjectFilter> filter = TRef<TObjectFilter>::Adopt(CreateObjectFilter(node.Get()));
  std::u16string caption;
  filter->GetCaption(caption);
  EXPECT_EQ(caption, u"Colorization: Sepia");
  TFilterParamInfoArray info;
  filter->GetParamInfo(info);
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[1].Key.ToStdString(), "Amount");
  EXPECT_EQ(info[1].Type, kFilterParamInt);
  EXPECT_EQ(info[1].Default, 100);
  // Once a parameter is changed by hand the settings no longer match the named preset, so the
  // Preset key is removed from the node.
  EXPECT_EQ(filter->SetParamText(1, u"50"), 1);
  EXPECT_EQ(node->FindKey(u"Preset"), nullptr);
  EXPECT_EQ(ColorizationPresets().size(), 4u);
}

TEST(ObjectFilters, AdjustBitmapHslShiftsOnlyTheClippedRectangle) {
  TRef<TDirectBitmap> bitmap = MakeRef<TDirectBitmap>(4, 2, FormatA8R8G8B8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) bitmap->Row32(y)[x] = Rgb(255, 0, 0);
  // Clipped to the 4 x 2 bitmap, the rectangle covers columns 2 and 3 of row 0. Turning the hue by
  // 180 gives the same pixel as the HSL filter in the table above.
  AdjustBitmapHSL(bitmap.Get(), TRect{2, -5, 99, 1}, nullptr, 180, 0, 0);
  EXPECT_EQ(bitmap->Row32(0)[1], Rgb(255, 0, 0));
  EXPECT_EQ(bitmap->Row32(0)[2], Rgb(1, 252, 255));
  EXPECT_EQ(bitmap->Row32(0)[3], Rgb(1, 252, 255));
  EXPECT_EQ(bitmap->Row32(1)[3], Rgb(255, 0, 0));
  TRef<TDirectBitmap> grey = MakeRef<TDirectBitmap>(2, 2, FormatR8G8B8);
  AdjustBitmapHSL(grey.Get(), TRect{0, 0, 2, 2}, nullptr, 90, 0, 0);  // another format: nothing
}

}  // namespace
}  // namespace slm
