/*
 * Presents a style description held in an XML element tree as slide templates, and writes such
 * trees back as UTF-8 text. Loading detaches the template element from its document and builds one
 * object per slide over it; those objects keep plain pointers into the tree and reach the style's
 * project through their owner. The project is loaded on first need, which is already while the
 * slides are being built, and is then shared by timing, picture counting, key targets and media
 * listing. On the writing side, one set of helpers repairs stored raw values, while a separate
 * escaper prepares plain text before it is stored.
 */
#include "editor/styles/templates/kvXMLTemplates.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "document/timing/SlmTextComments2.h"
#include "document/tree/kvSlmUtils.h"
#include "document/tree/kvTemplateIniUtils.h"
#include "foundation/core/kvLists.h"
#include "foundation/documents/kvDOM.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kvWideStringUtils.h"
#include "render/effects/SlmEffManager.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {

namespace {

// The slide time of a link that names no numbered project slide.
constexpr int32_t kUnlinkedSlideTime = 5000;

// Accepts a null element so that callers can pass the result of FindChild straight in. A missing
// attribute and an empty one look the same to them.
std::u16string AttributeOf(TXMLElement* element, const std::u16string& name) {
  std::u16string value;
  if (element == nullptr || !element->GetAttribute(name, value)) return std::u16string();
  return value;
}

// A whole decimal number (an optional sign, then digits only); false for anything else.
bool ReadWholeNumber(const std::u16string& text, int32_t& value) {
  std::string ascii;
  for (char16_t c : text) {
    // Rejected before the narrowing cast, which would keep just the low byte: U+0135 would
    // otherwise turn into 0x35, the digit 5.
    if (c > 0x7F) return false;
    ascii += static_cast<char>(c);
  }
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over by
  // hand.
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  const auto [end, error] = std::from_chars(first, last, value);
  // Both tests are needed: the error covers text without digits and numbers beyond int32_t, the
  // end position covers trailing characters. For "12a" value already holds 12 although the result
  // is false, so callers must go by the result.
  return error == std::errc() && end == last;
}

int32_t WholeNumberOr(const std::u16string& text, int32_t def) {
  int32_t value = 0;
  return ReadWholeNumber(text, value) ? value : def;
}

// Calls visit for every child element of that name, in document order.
template <class Visit>
void ForEachChild(TXMLElement* parent, const std::u16string& name, Visit visit) {
  if (parent == nullptr) return;
  // The next child is looked up from the current one after visit returns, so visit must leave that
  // child in its parent.
  for (TXMLElement* child = parent->FindChild(name); child != nullptr; child = parent->FindNextChild(name, child))
    visit(child);
}

// The project section of a name; never the document itself for an empty name.
TIniSection* NamedSection(TIniFile* project, const std::u16string& name) {
  return project != nullptr && !name.empty() ? project->FindSection(name) : nullptr;
}

// The slide's root object without making one: the template's project is only read.
TIniObject* FindRootObject(TIniList* section) { return FindNextObjectOfClass(section, u"Root", nullptr); }

// A colon at any position, as in a drive prefix, rules a path out as relative. An empty path does
// not count as relative either, so StylePath leaves it empty instead of turning it into the folder
// itself.
bool IsRelativeDocumentPath(const std::u16string& path) {
  return !path.empty() && path[0] != u'/' && path.find(u':') == std::u16string::npos;
}

// A path of the style's documents as a path of ours: macros expanded, separators converted, a
// relative one below the folder.
std::u16string StylePath(const std::u16string& raw, const std::u16string& folder) {
  // Expansion and conversion come before the test, because a macro may stand for an absolute path
  // and only the finished text shows whether the folder must be put in front.
  std::u16string path = DocumentPathW(ExpandedPathModifiers(raw));
  if (IsRelativeDocumentPath(path)) path = JoinPathW(folder, path);
  return path;
}

// The "template" element of a file, detached, or null. An existing file that cannot be opened
// raises the stream's open error.
TXMLElement* ReadTemplateElement(const std::u16string& path, const std::u16string& rootName) {
  std::u16string resolved;
  if (path.empty() || !FindExistingPathW(path, resolved)) return nullptr;
  // Only a plain file: reading a pipe or a device could wait for ever.
  if (!IsPlainFileW(resolved)) return nullptr;
  auto stream = TRef<TFileStream>::Adopt(TFileStream::CreateOpen(
      resolved, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
  auto root = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(rootName));
  int result = kXMLIncomplete;
  // The open above stays outside this block on purpose of the contract: its error reaches the
  // caller, while an exception during parsing becomes null.
  try {
    result = LoadXMLDocument(stream.Get(), root.Get());
  } catch (const Exception&) {
    return nullptr;  // a syntax error of the reader: the file is no usable style description
  }
  if (result != kXMLLoaded) return nullptr;
  TXMLElement* element = root->FindChild(xmlnames::kTemplate);
  // The local root releases the document on return, so the element has to be taken out of it
  // first; the caller then holds the detached element.
  if (element == nullptr || !root->RemoveChild(element)) return nullptr;
  return element;
}

// Works on single UTF-16 units and does not look at surrogates; both callers sort those out
// themselves before or beside this test.
bool IsForbiddenInXML(char16_t c) {
  if (c < 0x20) return c != 0x09 && c != 0x0A && c != 0x0D;
  return c == 0xFFFE || c == 0xFFFF;
}

// Whether text[at] ("&") begins a reference a file without declarations may hold: one of the five
// predefined entities, or a character reference to a character XML allows.
bool IsWritableReference(const std::u16string& text, size_t at) {
  const size_t end = text.find(u';', at);
  if (end == std::u16string::npos) return false;
  const std::u16string body = text.substr(at + 1, end - at - 1);
  for (const char16_t* name : {u"amp", u"lt", u"gt", u"quot", u"apos"})
    if (body == name) return true;
  if (body.size() < 2 || body[0] != u'#') return false;
  // Only a lower-case x marks a hexadecimal reference, as XML demands. With "&#X41;" the X is
  // taken for a decimal digit, fails, and the ampersand gets escaped.
  const bool hex = body[1] == u'x';
  // Refuses "&#x;", which has no digits, and bodies longer than ten characters, that is more than
  // eight hexadecimal or nine decimal digits.
  if (body.size() == (hex ? 2u : 1u) || body.size() > 10) return false;
  uint32_t code = 0;
  for (size_t i = hex ? 2 : 1; i < body.size(); ++i) {
    const int digit = hex ? HexDigitValue(body[i]) : (IsAsciiDigit(body[i]) ? body[i] - u'0' : -1);
    if (digit < 0) return false;
    code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    // Checking after each digit keeps the next multiplication small: at most 0x10FFFF times 16
    // plus 15, far below the limit of uint32_t.
    if (code > 0x10FFFF) return false;
  }
  if (code < 0x20) return code == 0x09 || code == 0x0A || code == 0x0D;
  return !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
}

// A stored (raw) value as the file needs it. Values stay as stored, except what a well-formed file
// cannot hold as it stands, which a lenient reading may have kept: a double quotation mark inside
// an attribute (read from a single-quoted one), "<", an "&" that begins no reference a file without
// declarations knows (the declarations are not written), and characters XML forbids.
std::u16string WritableRaw(const std::u16string& raw, bool attribute) {
  // For example, a<b&amp;c&foo; becomes a&#x3C;b&amp;c&#x26;foo; since the known entity is copied
  // as it stands and the unknown one loses its meaning as a reference. Running the result through
  // again changes nothing, because the inserted references pass IsWritableReference.
  std::u16string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char16_t c = raw[i];
    // The pair test has to come first: a complete pair is copied as a unit and its second half
    // skipped, so whatever surrogate reaches the next branch is unpaired and is dropped.
    if (IsHighSurrogate(c) && i + 1 < raw.size() && IsLowSurrogate(raw[i + 1])) {
      out += c;
      out += raw[++i];
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || IsForbiddenInXML(c)) {
      continue;
    } else if (c == u'<' || (attribute && c == u'"')) {
      out += c == u'<' ? u"&#x3C;" : u"&#x22;";
    } else if (c == u'&' && !IsWritableReference(raw, i)) {
      out += u"&#x26;";
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string Indent(int32_t depth) { return std::u16string(static_cast<size_t>(std::max(depth, 0)) * 2, u' '); }

// The opening tag (without its end) of an element: indent, name and stored attributes.
std::u16string OpeningTag(TXMLElement* element, int32_t depth) {
  std::u16string out = Indent(depth) + u"<" + element->GetName();
  const int32_t count = element->AttributeCount();
  for (int32_t i = 0; i < count; ++i) {
    // The record supplies the stored form of the value, with its references still in place, which
    // is what WritableRaw expects. Decoded text would lose the difference between a literal
    // ampersand and the start of a reference.
    TAttribute attribute;
    if (!element->GetAttributeRecord(i, attribute)) continue;
    out += u" " + attribute.Name + u"=\"" + WritableRaw(attribute.Value, true) + u"\"";
  }
  return out;
}

std::u16string ClosingTag(TXMLElement* element, int32_t depth) {
  return Indent(depth) + u"</" + element->GetName() + u">";
}

enum class TNodeKind { Element, Text, Skipped };

// Comments and CDATA are tested before text, so a node that also passes as text is still skipped.
// Whatever matches none of the three classes is treated as an element.
TNodeKind KindOf(TXMLElement* node) {
  if (dynamic_cast<TXMLComments*>(node) != nullptr || dynamic_cast<TXMLCDATA*>(node) != nullptr)
    return TNodeKind::Skipped;
  if (dynamic_cast<TXMLText*>(node) != nullptr) return TNodeKind::Text;
  return TNodeKind::Element;
}

// Appends to one shared string while recursing. The indent is written before closing tags too, and
// no line breaks are added: an element a holding an empty b gives "<a>  <b/></a>" at depth 0. An
// element whose children are all skipped still gets separate opening and closing tags, because the
// short form depends on the child count alone.
void WriteElementTo(TXMLElement* element, std::u16string& out, int32_t depth) {
  switch (KindOf(element)) {
    case TNodeKind::Skipped:
      return;
    case TNodeKind::Text:
      out += WritableRaw(static_cast<TXMLText*>(element)->RawText(), false);
      return;
    case TNodeKind::Element:
      break;
  }
  out += OpeningTag(element, depth);
  const int32_t count = element->ChildCount();
  if (count == 0) {
    out += u"/>";
    return;
  }
  out += u'>';
  for (int32_t i = 0; i < count; ++i) WriteElementTo(element->GetChild(i), out, depth + 1);
  out += ClosingTag(element, depth);
}


}  // namespace

// --- TXMLProp, TXMLKey ------------------------------------------------------------------------------

TXMLProp::TXMLProp(TXMLElement* element) : mElement(element) {
  SLM_ASSERT(element != nullptr, "TXMLProp without an element");
}

std::u16string TXMLProp::GetGuid() { return AttributeOf(mElement, u"guid"); }
std::u16string TXMLProp::GetSubtype() { return AttributeOf(mElement, u"subtype"); }
std::u16string TXMLProp::GetCaption() { return AttributeOf(mElement, u"caption"); }
std::u16string TXMLProp::GetFields() { return AttributeOf(mElement, u"fields"); }
std::u16string TXMLProp::GetMeasure() { return AttributeOf(mElement, u"measure"); }
std::u16string TXMLProp::GetAttribute(const std::u16string& name) { return AttributeOf(mElement, name); }

TXMLKey::TXMLKey(TXMLElement* element) : mElement(element) {
  SLM_ASSERT(element != nullptr, "TXMLKey without an element");
}

int32_t TXMLKey::GetOffset() { return WholeNumberOr(AttributeOf(mElement, u"offset"), 0); }
std::u16string TXMLKey::GetFields() { return AttributeOf(mElement, u"fields"); }
// The fallback is -1 rather than 0, so a missing subfield stays distinct from subfield 0.
int32_t TXMLKey::GetSubfield() { return WholeNumberOr(AttributeOf(mElement, u"subfield"), -1); }
std::u16string TXMLKey::GetGuid() { return AttributeOf(mElement, u"guid"); }
std::u16string TXMLKey::GetName() { return AttributeOf(mElement, u"name"); }

// --- TXMLSlideTemplate ------------------------------------------------------------------------------

TXMLSlideTemplate::TXMLSlideTemplate(TXMLElement* element, int32_t index, TXMLSLMTemplate* owner)
    : TSlideTemplate(owner, index), mElement(element) {
  SLM_ASSERT(element != nullptr, "TXMLSlideTemplate without an element");
  // Runs while the owner is still in its own constructor and calls back into its GetProject. The
  // owner's element, loader and project members must therefore be initialised before it starts
  // making slides.
  mImageCount = CountImagePlaces();
}

TXMLSLMTemplate* TXMLSlideTemplate::XmlOwner() const { return static_cast<TXMLSLMTemplate*>(Owner()); }

std::u16string TXMLSlideTemplate::FirstLinkSection() {
  return AttributeOf(mElement->FindChild(xmlnames::kSectionLink), u"section");
}

int32_t TXMLSlideTemplate::LinkedSlideNumber() {
  const std::u16string name = FirstLinkSection();
  // "Slide12" gives 12. "Slide" alone leaves an empty rest and gives -1, as does a name with
  // another prefix.
  if (name.size() < 5 || !SameTextNormalized(name.substr(0, 5), u"Slide")) return -1;
  return WholeNumberOr(name.substr(5), -1);
}

int32_t TXMLSlideTemplate::CountImagePlaces() {
  TIniSection* section = NamedSection(XmlOwner()->GetProject(), FirstLinkSection());
  // Counts distinct index texts, not objects: an image and a video that both carry index 1 are one
  // place. The comparison is textual, so "1" and "01" would be two. Objects without an index do
  // not count.
  std::set<std::u16string> places;
  WalkObjects(section, false, [&](TIniObject* object) {
    if (!IsObjectOfClass(object, u"Image") && !IsObjectOfClass(object, u"Video")) return;
    const std::u16string index = KeyText(object, u"ImageIndex");
    if (!index.empty()) places.insert(index);
  });
  return static_cast<int32_t>(places.size());
}

TIniSection* TXMLSlideTemplate::LinkedSection() {
  TIniFile* project = XmlOwner()->GetProject();
  TIniSection* found = nullptr;
  ForEachChild(mElement, xmlnames::kSectionLink, [&](TXMLElement* link) {
    // The walk continues over the remaining links, but the first section found is kept. Links with
    // an empty or unknown section name are passed over, so this may be a later link than the one
    // FirstLinkSection reads.
    if (found == nullptr) found = NamedSection(project, AttributeOf(link, u"section"));
  });
  return found;
}

TList* TXMLSlideTemplate::CreateProps() {
  // The reference holds the list while it is filled, so an exception releases it; Detach then
  // hands that reference to the caller. CreateKeys and the style's own CreateProps work the same
  // way.
  auto list = MakeRef<TList>();
  ForEachChild(mElement->FindChild(xmlnames::kProperties), xmlnames::kProp,
               [&](TXMLElement* prop) { list->Add(New<TXMLProp>(prop)); });
  return list.Detach();
}

TList* TXMLSlideTemplate::CreateKeys() {
  auto list = MakeRef<TList>();
  TIniObject* root = FindRootObject(LinkedSection());
  ForEachChild(mElement->FindChild(xmlnames::kSubst), xmlnames::kKey, [&](TXMLElement* element) {
    TXMLKey* key = New<TXMLKey>(element);
    // The key joins the list before its path is resolved, so the list already has it should the
    // lookup throw. Without a linked section or root object, keys are still made, with null
    // targets.
    list->Add(key);
    key->SetTarget(root != nullptr ? ResolveObjectPath(root, key->GetName(), false) : nullptr);
  });
  return list.Detach();
}

int32_t TXMLSlideTemplate::GetTime() {
  if (mElement->FindChild(xmlnames::kSectionLink) == nullptr) return kUnlinkedSlideTime;
  const std::u16string name = FirstLinkSection();
  int32_t n = 0;
  if (name.size() <= 5 || !ReadWholeNumber(name.substr(5), n)) return kUnlinkedSlideTime;
  // For "Slide3" the span of slide 3 is taken from "Times". A negative span is refused below just
  // like zero.
  const int32_t span = GetSlideSpan(NamedSection(XmlOwner()->GetProject(), u"Times"), n);
  // A slide without duration cannot be timed or built: the style is refused, not the program.
  if (span <= 0)
    throw EStyleTemplateError("The style \"" + WideToUTF8(XmlOwner()->GetName()) + "\" has a slide without duration (" +
                              WideToUTF8(name) + ")");
  return span;
}

int32_t TXMLSlideTemplate::GetEffectTime() {
  TSLMEffectManager* effects = XmlOwner()->GetEffectManager();
  // Project slide names count from 1 and the index passed here is one lower: "Slide3" asks for 2.
  // GetNextEffectTime passes the 3 itself and so reaches the following slide.
  return effects != nullptr ? effects->GetSlideEffectTime(LinkedSlideNumber() - 1) : 0;
}

int32_t TXMLSlideTemplate::GetNextEffectTime() {
  TSLMEffectManager* effects = XmlOwner()->GetEffectManager();
  return effects != nullptr ? effects->GetSlideEffectTime(LinkedSlideNumber()) : 0;
}

bool TXMLSlideTemplate::IsRepeat() {
  // Repeating is the default: a missing attribute, or any value other than "False", makes the
  // slide repeat.
  return !SameTextNormalized(AttributeOf(mElement, u"repeat"), u"False");
}

bool TXMLSlideTemplate::LoadSection(const TPictureInfo& picture, TIniSection* target) {
  const double aspect = picture.Aspect;
  // Larger than any real ratio, so the first link on the picture's side of 1 beats it.
  double best = 2147483647.0;
  TXMLElement* chosen = nullptr;
  for (TXMLElement* link = mElement->FindChild(xmlnames::kSectionLink); link != nullptr;
       link = mElement->FindNextChild(xmlnames::kSectionLink, link)) {
    double size = 0;
    if (!ParseRatio(AttributeOf(link, u"size"), size)) {
      // A link without a readable size is only a fallback: it is taken while nothing else is
      // chosen, and a later link that fits by size replaces it.
      if (chosen == nullptr) chosen = link;
      continue;
    }
    // Ratios equal to three decimals count as an exact match and end the search: 1.7777 and 1.7779
    // both truncate to 1777.
    if (std::trunc(1000 * size) == std::trunc(1000 * aspect)) {
      chosen = link;
      break;
    }
    // Wide pictures compete only for wide links and tall ones for tall links. With aspect 1.5, a
    // size of 1.33 is off by 0.17 and wins over 1.78, off by 0.28. A square picture has no side,
    // so it gets an exact match, a link without size, or nothing.
    const bool sameSide = (aspect < 1 && size < 1) || (aspect > 1 && size > 1);
    if (sameSide && std::fabs(aspect - size) < std::fabs(aspect - best)) {
      chosen = link;
      best = size;
    }
  }
  TIniFile* project = XmlOwner()->GetProject();
  if (chosen == nullptr || project == nullptr || target == nullptr) return false;
  // A missing section copies as an empty one (the template's project is left as it is).
  if (TIniSection* source = NamedSection(project, AttributeOf(chosen, u"section"))) target->Assign(source);
  else target->Clear();
  return true;
}

int32_t TXMLSlideTemplate::GetImageCount() { return mImageCount; }

bool TXMLSlideTemplate::HasTextComment() {
  TIniSection* section = LinkedSection();
  return section != nullptr && FindTextComment(section) != nullptr;
}

std::vector<std::u16string> TXMLSlideTemplate::GetTextComment() {
  std::vector<std::u16string> lines;
  if (TIniSection* section = LinkedSection()) ReadTextCommentLines(section, &lines);
  return lines;
}

// --- TXMLSLMTemplate --------------------------------------------------------------------------------

TXMLSLMTemplate::TXMLSLMTemplate(TXMLElement* element, TProjectLoader loader, bool owns, const std::u16string& path)
    : TSlmTemplate(path, std::move(loader)), mElement(element), mOwns(owns) {
  SLM_ASSERT(element != nullptr, "TXMLSLMTemplate without an element");
  // Should building the slides fail, an owned element goes with the half-made template.
  TRef<TXMLElement> guard = owns ? TRef<TXMLElement>::Adopt(element) : TRef<TXMLElement>();
  int32_t index = 0;
  // The index follows document order and equals the position in mSlides. The first slide with its
  // picture count triggers the project load; later ones reuse the project if that succeeded.
  ForEachChild(element->FindChild(xmlnames::kBody), xmlnames::kSlide, [&](TXMLElement* slide) {
    mSlides.push_back(TRef<TXMLSlideTemplate>::Adopt(New<TXMLSlideTemplate>(slide, index++, this)));
  });
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(mSlides.size()); ++i) {
    if (!mSlides[i]->IsRepeat()) continue;
    if (first < 0) first = i;
    last = i;
  }
  // With five slides of which the second and fourth repeat, first is 1 and last is 3, so lead is 1
  // and tail is 5 - 1 - 3 = 1. The third slide does not repeat itself but lies between them and
  // belongs to the repeated run.
  if (first >= 0) {
    mLead = first;
    mTail = static_cast<int32_t>(mSlides.size()) - 1 - last;
  }
  guard.Detach();
}

// The order follows the plain pointers: slides point into the element tree, so they go before it,
// and the effect manager was built over the project's pointer, so it goes before the project.
void TXMLSLMTemplate::Dispose() {
  mSlides.clear();
  if (mOwns) FreeAndNil(mElement);
  mEffects.Reset();
  mProject.Reset();
  TSlmTemplate::Dispose();
}

TList* TXMLSLMTemplate::CreateProps() {
  auto list = MakeRef<TList>();
  TXMLElement* properties = mElement->FindChild(xmlnames::kBody);
  if (properties != nullptr) properties = properties->FindChild(xmlnames::kProperties);
  ForEachChild(properties, xmlnames::kProp, [&](TXMLElement* prop) { list->Add(New<TXMLProp>(prop)); });
  return list.Detach();
}

TList* TXMLSLMTemplate::CreateKeys() { return nullptr; }

std::u16string TXMLSLMTemplate::Attribute(const std::u16string& name) { return AttributeOf(mElement, name); }

std::u16string TXMLSLMTemplate::GetName() { return Attribute(u"name"); }
std::u16string TXMLSLMTemplate::GetAuthor() { return Attribute(u"author"); }
std::u16string TXMLSLMTemplate::GetGuid() { return Attribute(u"guid"); }
std::u16string TXMLSLMTemplate::GetSubtype() { return Attribute(u"subtype"); }
std::u16string TXMLSLMTemplate::GetAspect() { return Attribute(u"aspect"); }
std::u16string TXMLSLMTemplate::GetComment() { return Attribute(u"comment"); }
bool TXMLSLMTemplate::IsAutoTime() { return SameTextNormalized(Attribute(u"autotime"), u"True"); }

bool TXMLSLMTemplate::IsFixed() {
  // A style without slides counts as fixed as well.
  for (const TRef<TXMLSlideTemplate>& slide : mSlides)
    if (slide->IsRepeat()) return false;
  return true;
}

int32_t TXMLSLMTemplate::GetSlideCount() { return static_cast<int32_t>(mSlides.size()); }

int32_t TXMLSLMTemplate::GetImageCount() {
  int32_t count = 0;
  // Places are summed per slide, so the same index used on two slides counts twice.
  for (const TRef<TXMLSlideTemplate>& slide : mSlides) count += slide->GetImageCount();
  return count;
}

TSlideTemplate* TXMLSLMTemplate::GetSlide(int32_t index) {
  if (index < 0 || index >= GetSlideCount()) return nullptr;
  return mSlides[static_cast<size_t>(index)].Get();
}

TSlideTemplate* TXMLSLMTemplate::GetNextSlide(TSlideTemplate* slide) {
  // After the last slide GetSlide is asked for a position past the end and answers null; a slide
  // that is not in this style also gives null.
  for (size_t i = 0; i < mSlides.size(); ++i)
    if (mSlides[i].Get() == slide) return GetSlide(static_cast<int32_t>(i) + 1);
  return nullptr;
}

TSlideTemplate* TXMLSLMTemplate::GetSlideForIndex(int32_t index, int32_t count) {
  const int32_t m = GetSlideCount();
  if (index < 0) return nullptr;
  // Maps position index of a show with count slides to a template. Take five templates, lead 1,
  // tail 1 and count 9: position 0 gives template 0, position 8 gives 8 + 5 - 9 = 4, and positions
  // 1 to 7 cycle through templates 1, 2, 3, so position 5 gives (5 - 1) % 3 + 1 = 2. The lead is
  // tested first and wins over the tail in a very short show.
  if (IsFixed() || index < mLead) return GetSlide(index);
  if (count - index <= mTail) return GetSlide(index + m - count);
  const int32_t run = m - mLead - mTail;
  // The test guards the modulo against a zero run.
  return run > 0 ? GetSlide((index - mLead) % run + mLead) : nullptr;
}

std::u16string TXMLSLMTemplate::GetProjectPath() { return StylePath(Attribute(u"filename"), GetFolder()); }

TIniFile* TXMLSLMTemplate::GetProject() {
  // Only success is remembered. After a failure every call looks for the file and tries to load it
  // again.
  if (mProject) return mProject.Get();
  std::u16string resolved;
  const std::u16string path = GetProjectPath();
  if (!FindExistingPathW(path, resolved) || DirectoryExistsW(resolved)) return nullptr;
  TRef<TIniFile> document;
  if (Loader()) {
    document = TRef<TIniFile>::Adopt(Loader()(resolved));
  } else {
    document = MakeRef<TIniFile>();
    document->LoadFromFile(resolved);
  }
  if (!document) return nullptr;
  auto effects = TRef<TSLMEffectManager>::Adopt(New<TSLMEffectManager>(document.Get(), -1, -1));
  effects->ResourceFolder = ExtractFilePathW(resolved, true);
  // Both members are set only once the manager is complete, so an exception above leaves both
  // empty. GetEffectManager depends on this: a project is never present without its manager.
  mProject = std::move(document);
  mEffects = std::move(effects);
  return mProject.Get();
}

TSLMEffectManager* TXMLSLMTemplate::GetEffectManager() { return GetProject() != nullptr ? mEffects.Get() : nullptr; }

void TXMLSLMTemplate::GetMediaFiles(TStringList* list) {
  if (list == nullptr) return;
  // The project path is listed even if the file cannot be loaded; in that case no section is found
  // and it stays the only entry.
  list->Add(GetProjectPath());
  TIniFile* project = GetProject();
  const std::u16string folder = GetFolder();
  auto add = [&](TIniList* node) {
    for (const char16_t* key : {u"Image", u"Video"}) {
      const std::u16string value = KeyText(node, key);
      if (value.empty()) continue;
      const std::u16string path = DocumentPathW(value);
      list->Add(IsRelativeDocumentPath(path) ? JoinPathW(folder, path) : path);
    }
  };
  ForEachChild(mElement->FindChild(xmlnames::kBody), xmlnames::kSlide, [&](TXMLElement* slide) {
    ForEachChild(slide, xmlnames::kSectionLink, [&](TXMLElement* link) {
      TIniSection* section = NamedSection(project, AttributeOf(link, u"section"));
      if (section == nullptr) return;
      add(section);
      WalkObjects(section, true, [&](TIniObject* object) { add(object); });
    });
  });
  list->Sort();
  // Sorting has brought equal paths together, and going from the end means a deletion shifts only
  // entries already compared.
  for (int32_t i = list->GetCount() - 1; i > 0; --i)
    if (SameTextNormalized(list->GetString(i), list->GetString(i - 1))) list->Delete(i);
}

// --- reading ------------------------------------------------------------------------------------

TXMLSLMTemplate* CreateStyleTemplate(TXMLElement* element, const std::u16string& path, TProjectLoader loader) {
  // Passing true hands the element over: the template frees it in Dispose, or the constructor's
  // guard does when building the slides throws.
  return New<TXMLSLMTemplate>(element, std::move(loader), true, path);
}

TXMLSLMTemplate* LoadStyleTemplate(const std::u16string& path, TProjectLoader loader) {
  try {
    TXMLElement* element = ReadTemplateElement(path, u"Root");
    if (element == nullptr) return nullptr;
    return CreateStyleTemplate(element, path, std::move(loader));
  } catch (const Exception&) {
    return nullptr;  // a file that cannot be opened, or a project that cannot be read
  }
}

TXMLElement* LoadTemplateElement(const std::u16string& path) { return ReadTemplateElement(path, u"root"); }

// --- writing ------------------------------------------------------------------------------------

bool WriteXMLElement(TXMLElement* element, TStream* stream, int32_t depth) {
  if (element == nullptr || stream == nullptr) return true;
  // The whole text is built before the single write, so an error while rendering leaves the stream
  // untouched. Null arguments write nothing and still count as success.
  std::u16string out;
  WriteElementTo(element, out, depth);
  stream->WriteAnsi(WideToUTF8(out));
  return true;
}

void XMLElementToLines(TXMLElement* element, std::vector<std::u16string>& lines, int32_t depth) {
  if (element == nullptr) return;
  switch (KindOf(element)) {
    case TNodeKind::Skipped:
      lines.emplace_back();
      return;
    case TNodeKind::Text:
      // Line feeds inside the text are kept, so one entry of lines may itself span several lines.
      lines.push_back(WritableRaw(static_cast<TXMLText*>(element)->RawText(), false));
      return;
    case TNodeKind::Element:
      break;
  }
  const int32_t count = element->ChildCount();
  lines.push_back(OpeningTag(element, depth) + (count == 0 ? u"/>" : u">"));
  if (count == 0) return;
  for (int32_t i = 0; i < count; ++i) XMLElementToLines(element->GetChild(i), lines, depth + 1);
  lines.push_back(ClosingTag(element, depth));
}

bool SaveXMLElementToFile(TXMLElement* element, const std::u16string& path) {
  // Needed here because WriteXMLElement reports success for null, which would replace the target
  // with an empty file.
  if (element == nullptr) return false;
  auto stream = MakeRef<TMemoryStream>();
  try {
    // Rendering goes to memory first, so a failure there never reaches the target. No XML
    // declaration is written; UTF-8 is what XML readers assume without one.
    WriteXMLElement(element, stream.Get(), 0);
  } catch (const Exception&) {
    return false;
  }
  return SaveStreamToFile(stream.Get(), path);
}

// Expects plain text and must be applied once: every ampersand is escaped, so "&amp;" turns into
// "&#x26;amp;".
std::string EscapeXMLText(const std::u16string& text) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c)) {
      if (i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        out += c;
        out += text[++i];
      }
      continue;  // an unpaired half names no character
    }
    if (IsLowSurrogate(c) || IsForbiddenInXML(c)) continue;
    // Tab and line breaks are written as references because an XML reader turns literal ones
    // inside an attribute into blanks. Every character handled here is at most 0x3E, so two digits
    // suffice: a line feed becomes "&#x0A;", a double quotation mark "&#x22;".
    if (c < 0x20 || c == u'"' || c == u'&' || c == u'<' || c == u'>') {
      out += u"&#x";
      out += kHex[(c >> 4) & 15];
      out += kHex[c & 15];
      out += u';';
    } else {
      out += c;
    }
  }
  return WideToUTF8(out);
}

void SetEscapedAttribute(TXMLElement* element, const std::u16string& name, const std::u16string& text) {
  if (element != nullptr) element->SetAttribute(name, UTF8ToWide(EscapeXMLText(text)));
}

}  // namespace slm
