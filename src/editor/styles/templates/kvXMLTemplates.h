// Slide styles described by "style.xml": the classes that present the file through the template
// model (kvTemplates), the reading of the file, the writers of an XML element tree and the escaper
// of texts stored into attributes.
//
// The file: a document element "template" (attributes name, guid, subtype, author, comment, aspect,
// filename, autotime, tags, minorversion) holding "body"; "body" holds the style-wide "properties"
// ("prop" elements: guid, subtype, caption, measure, fields, a, b) and one "slide" per slide
// template (attribute repeat), each with "sectionlink" elements (section, size), its own
// "properties" and a "subst" of "key" elements (guid, name, subfield, fields, offset). Names match
// exactly; unknown elements and attributes are ignored; a missing attribute reads as empty.
//
// Elements keep attribute values as written (references undecoded) and the writers copy them
// unchanged: a value stored into an element must be escaped first (EscapeXMLText,
// SetEscapedAttribute).
//
// Reading never creates or changes "style.xml"; declared entities are not expanded and nothing is
// fetched.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/styles/templates/kvTemplates.h"

namespace slm {

class TIniFile;
class TIniList;
class TIniSection;
class TSLMEffectManager;
class TStream;
class TXMLElement;
class TXMLSLMTemplate;

// Element and attribute names of the file.
namespace xmlnames {
inline constexpr char16_t kTemplate[] = u"template";
inline constexpr char16_t kBody[] = u"body";
inline constexpr char16_t kProperties[] = u"properties";
inline constexpr char16_t kProp[] = u"prop";
inline constexpr char16_t kSlide[] = u"slide";
inline constexpr char16_t kSectionLink[] = u"sectionlink";
inline constexpr char16_t kSubst[] = u"subst";
inline constexpr char16_t kKey[] = u"key";
}  // namespace xmlnames

// A "prop" element (not held: the template owns the tree). A null element is an assertion.
class TXMLProp : public TBaseProp {
 public:
  explicit TXMLProp(TXMLElement* element);
  std::u16string GetGuid() override;
  std::u16string GetSubtype() override;
  std::u16string GetCaption() override;
  std::u16string GetFields() override;
  std::u16string GetMeasure() override;
  std::u16string GetAttribute(const std::u16string& name) override;

 protected:
  ~TXMLProp() override = default;

 private:
  TXMLElement* mElement;
};

// A "key" element (not held). A null element is an assertion.
class TXMLKey : public TBaseKey {
 public:
  explicit TXMLKey(TXMLElement* element);
  // "offset" as a whole number; 0 when missing or no number.
  int32_t GetOffset() override;
  std::u16string GetFields() override;
  // "subfield" as a whole number; -1 when missing or no number.
  int32_t GetSubfield() override;
  std::u16string GetGuid() override;
  std::u16string GetName() override;

 protected:
  ~TXMLKey() override = default;

 private:
  TXMLElement* mElement;
};

// A "slide" element (not held) of its owner.
class TXMLSlideTemplate : public TSlideTemplate {
 public:
  // Counts the picture places at once (the owner's project is loaded for it).
  TXMLSlideTemplate(TXMLElement* element, int32_t index, TXMLSLMTemplate* owner);

  // One TXMLProp per "prop" of the slide's own "properties".
  TList* CreateProps() override;
  // One TXMLKey per "key" of "subst", each with its target in the linked section (nothing is
  // created there).
  TList* CreateKeys() override;
  // From the project's "Times": the span of the slide the first section link names ("Slide" + N);
  // 5000 when the link names no numbered section. A span of 0 is EStyleTemplateError.
  int32_t GetTime() override;
  // The project's transition time into the linked slide; the default time for a link that names
  // no slide; 0 without a project.
  int32_t GetEffectTime() override;
  // The same for the slide after the linked one in the project.
  int32_t GetNextEffectTime() override;
  bool IsRepeat() override;
  // Copies the project section of the link whose "size" suits the picture's aspect best (see the
  // cpp); false, target untouched, when no link competes or there is no project.
  bool LoadSection(const TPictureInfo& picture, TIniSection* target) override;
  int32_t GetImageCount() override;
  bool HasTextComment() override;
  std::vector<std::u16string> GetTextComment() override;

  TXMLElement* Element() const { return mElement; }
  // The section of the first link whose "section" is not empty and exists in the project; null
  // when none does.
  TIniSection* LinkedSection();

 protected:
  ~TXMLSlideTemplate() override = default;

 private:
  // "section" of the first "sectionlink"; empty when there is none.
  std::u16string FirstLinkSection();
  // N of a first link "Slide" + N, -1 when it names no numbered slide.
  int32_t LinkedSlideNumber();
  TXMLSLMTemplate* XmlOwner() const;
  int32_t CountImagePlaces();

  TXMLElement* mElement;
  int32_t mImageCount = 0;
};

// A style over its "template" element.
class TXMLSLMTemplate : public TSlmTemplate {
 public:
  // Keeps the element (freed with the template when owns is set) and builds the slide templates.
  // A null element is an assertion.
  TXMLSLMTemplate(TXMLElement* element, TProjectLoader loader, bool owns, const std::u16string& path);
  // Releases the slides, the element when owned, the effect manager and the project.
  void Dispose() override;

  // One TXMLProp per "prop" of the style-wide "properties".
  TList* CreateProps() override;
  // The style itself has no keys.
  TList* CreateKeys() override;

  std::u16string GetName() override;
  std::u16string GetAuthor() override;
  std::u16string GetGuid() override;
  std::u16string GetSubtype() override;
  // The project file, then the "Image" and "Video" values of the linked sections and their objects
  // (relative ones below the template's folder), sorted, equal neighbours once.
  void GetMediaFiles(TStringList* list) override;
  std::u16string GetAspect() override;
  std::u16string GetComment() override;
  // "autotime" is "True".
  bool IsAutoTime() override;
  bool IsFixed() override;
  int32_t GetSlideCount() override;
  int32_t GetImageCount() override;
  TSlideTemplate* GetNextSlide(TSlideTemplate* slide) override;
  TSlideTemplate* GetSlideForIndex(int32_t index, int32_t count) override;
  TSlideTemplate* GetSlide(int32_t index) override;
  // On first success also makes the effect manager over the project, its resource folder the
  // project file's folder. A missing file is asked again next time.
  TIniFile* GetProject() override;

  TXMLElement* Element() const { return mElement; }
  // Non-repeating slides before the first repeating one, and after the last one (0 when fixed).
  int32_t LeadCount() const { return mLead; }
  int32_t TailCount() const { return mTail; }
  // The effect manager of the project; null while there is no project.
  TSLMEffectManager* GetEffectManager();
  // The expanded, absolute path of the project file "filename" names.
  std::u16string GetProjectPath();
  // An attribute of the "template" element, references decoded; empty when absent.
  std::u16string Attribute(const std::u16string& name);

 protected:
  ~TXMLSLMTemplate() override = default;

 private:
  TXMLElement* mElement;
  bool mOwns;
  std::vector<TRef<TXMLSlideTemplate>> mSlides;
  TRef<TIniFile> mProject;
  TRef<TSLMEffectManager> mEffects;
  int32_t mLead = 0;
  int32_t mTail = 0;
};

// --- reading ------------------------------------------------------------------------------------

// A template read from the file, one reference for the caller; null when the file is missing or
// unreadable, is no XML the reader accepts, or has no "template". The file is opened for reading
// only.
TXMLSLMTemplate* LoadStyleTemplate(const std::u16string& path, TProjectLoader loader);
// A template over an element the caller read (it takes the caller's reference on the element).
TXMLSLMTemplate* CreateStyleTemplate(TXMLElement* element, const std::u16string& path, TProjectLoader loader);
// The file's "template" element, detached (one reference for the caller); null when the file is
// missing or the reader fails. The file is opened for reading only and never created; an existing
// file that cannot be opened raises the stream's open error.
TXMLElement* LoadTemplateElement(const std::u16string& path);

// --- writing ------------------------------------------------------------------------------------

// The tree as UTF-8 text without line breaks, two blanks of indent per depth before each tag:
// elements with their stored attribute values, text nodes as stored, no comments or CDATA. What a
// well-formed file cannot hold as it stands, which a lenient reading may have kept (a double
// quotation mark read from a single-quoted value, "<", an "&" that begins no predefined or allowed
// character reference, characters XML forbids), is escaped or dropped. Raises the stream's error
// when writing fails; true otherwise.
bool WriteXMLElement(TXMLElement* element, TStream* stream, int32_t depth);
// The same rendering one tag per line: an element without children is one line ending "/>", one
// with children an opening line, its children's lines and a closing line; a text node is a line
// of its own (no indent); comments and CDATA give empty lines.
void XMLElementToLines(TXMLElement* element, std::vector<std::u16string>& lines, int32_t depth);
// Writes the element as a whole file (safely, beside the target first); false on any failure, the
// old file then untouched.
bool SaveXMLElementToFile(TXMLElement* element, const std::u16string& path);

// The text for an attribute value or a text node, as UTF-8: control characters XML allows (tab,
// line feed, carriage return), the double quotation mark, the ampersand and both angle brackets
// become "&#x" + two upper-case hexadecimal digits + ";"; characters XML 1.0 forbids (the other
// control characters, unpaired surrogates, U+FFFE and U+FFFF) are dropped; all else stays.
std::string EscapeXMLText(const std::u16string& text);
// Stores the escaped form of the text as the attribute's value.
void SetEscapedAttribute(TXMLElement* element, const std::u16string& name, const std::u16string& text);

}  // namespace slm
