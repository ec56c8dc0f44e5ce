// What the style tests share: style folders written from a short description (a "style.xml" and
// the small project it describes), read back through the template reader.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/styles/templates/kvXMLTemplates.h"
#include "foundation/core/SysObj2.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm::test {

// One slide template of a test style and the project slide behind it.
struct TStyleSlide {
  int32_t Slots = 1;          // picture places: Image objects "Pic<n>" with ImageIndex 1..Slots
  bool Repeat = true;         // the "repeat" attribute: "True" or "False"
  int32_t DurationMs = 4000;  // the span of its "opt_synchpos"
  int32_t EffectMs = 1000;    // the transition into it
  std::string Objects;        // more object lines inside the slide's root object
  std::string SlideKeys;      // more key lines of the slide section
  std::string XmlInside;      // more elements inside "slide" (properties, subst)
};

inline TStyleSlide Slide(int32_t slots, bool repeat = true, int32_t durationMs = 4000, int32_t effectMs = 1000) {
  TStyleSlide slide;
  slide.Slots = slots;
  slide.Repeat = repeat;
  slide.DurationMs = durationMs;
  slide.EffectMs = effectMs;
  return slide;
}

// The whole description of a test style.
struct TStyleOutline {
  std::vector<TStyleSlide> Slides;
  std::string TemplateAttributes = "name=\"Test style\" guid=\"{11111111-2222-3333-4444-555555555555}\"";
  std::string BodyInside;      // more elements inside "body" (the style-wide properties)
  int32_t MinorVersion = 33;
  int32_t DefaultEffectMs = 2000;
  std::string MainKeys;        // more lines of the project's "Main" section (objects included)
  std::string Sections;        // more sections of the project (a "Tracks" section, say)
};

// The project's text: "Main" with the version, the show size and the default transition, "Times"
// with the slide spans, and one section per slide.
inline std::string StyleProjectText(const TStyleOutline& outline) {
  std::string text = "[Main]\r\nminorversion=" + std::to_string(outline.MinorVersion) +
                     "\r\nopt_scr_width=1920\r\nopt_scr_height=1080\r\n" + outline.MainKeys +
                     "object TheEffect:AnEffect\r\n  time=" + std::to_string(outline.DefaultEffectMs) + "\r\nend\r\n\r\n";
  text += "[Times]\r\nopt_slidescount=" + std::to_string(outline.Slides.size()) + "\r\n";
  int32_t position = 0;
  for (size_t i = 0; i < outline.Slides.size(); ++i) {
    position += outline.Slides[i].DurationMs;
    text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(position) + "\r\n";
  }
  text += "\r\n";
  for (size_t i = 0; i < outline.Slides.size(); ++i) {
    const TStyleSlide& s = outline.Slides[i];
    text += "[Slide" + std::to_string(i + 1) + "]\r\n" + s.SlideKeys + "object TheEffect:AnEffect\r\n  ref=fade\r\n  time=" +
            std::to_string(s.EffectMs) + "\r\nend\r\nobject Container:Root\r\n";
    for (int32_t n = 1; n <= s.Slots; ++n)
      text += "  object Pic" + std::to_string(n) + ":Image\r\n    ImageName=TextWithSize:800:600\r\n    ImageIndex=" +
              std::to_string(n) + "\r\n    GUID={00000000-0000-0000-0000-00000000000" + std::to_string(n % 10) +
              "}\r\n  end\r\n";
    text += s.Objects + "end\r\n\r\n";
  }
  return text + outline.Sections;
}

inline std::string StyleXmlText(const TStyleOutline& outline, const std::string& projectName = "source.slm") {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template " + outline.TemplateAttributes +
                     " filename=\"" + projectName + "\">\n<body>\n" + outline.BodyInside;
  for (size_t i = 0; i < outline.Slides.size(); ++i) {
    const TStyleSlide& s = outline.Slides[i];
    text += "<slide repeat=\"" + std::string(s.Repeat ? "True" : "False") + "\"><sectionlink section=\"Slide" +
            std::to_string(i + 1) + "\"/>" + s.XmlInside + "</slide>\n";
  }
  return text + "</body>\n</template>\n";
}

// Writes "style.xml" and "source.slm" into the folder; returns the path of "style.xml".
inline std::string WriteTestStyle(const std::string& folder, const TStyleOutline& outline) {
  WriteBytes(folder + "/source.slm", StyleProjectText(outline));
  WriteBytes(folder + "/style.xml", StyleXmlText(outline));
  return folder + "/style.xml";
}

// The style read back (one reference); fails the test when it cannot be read.
inline TRef<TXMLSLMTemplate> LoadTestStyle(const std::string& styleXml) {
  auto style = TRef<TXMLSLMTemplate>::Adopt(LoadStyleTemplate(UTF8ToWide(styleXml), nullptr));
  EXPECT_TRUE(style) << styleXml;
  return style;
}

}  // namespace slm::test
