/*
 * Turns text and small numeric values in a project's tree into usable data and back: keyframe
 * times, object paths, escaped names, separated lists and aspect settings. Tree walks share one
 * recursive helper, which handles children before their parent, and the keyframe conversions run
 * on it. Several text routines come in pairs, so a change to how one writes must be matched in the
 * one that reads. Nothing is kept between calls; results live in the tree, the return value or the
 * caller's output arguments.
 */
#include "document/tree/kvTemplateIniUtils.h"

#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvByteStringLists.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvWideStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"

namespace slm {

namespace {

char16_t HexDigitChar(int32_t value) {
  SLM_ASSERT(value >= 0 && value <= 15, "A hexadecimal digit out of range");
  return static_cast<char16_t>(value < 10 ? u'0' + value : u'A' + value - 10);
}

// A character that is no hexadecimal digit counts as 0, so decoding a damaged escape still yields
// a character instead of failing.
int32_t HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return 0;
}

// An integer of decimal digits only (an optional sign); false otherwise.
bool ReadNumberField(const std::u16string& text, int32_t& value) {
  if (text.empty()) return false;
  const int32_t none = INT32_MIN;
  // INT32_MIN doubles as the failure marker, so on failure a non-empty text leaves that number in
  // value. Callers must check the result before using it.
  value = StrToIntDefW(text, none);
  return value != none;
}

// Post-order walk that enters keyframes too. Once a visitor sets stop, no further siblings are
// visited at any level. With offerStopper, the ancestors of the stopping object are still passed
// to the visitor, with stop already true, and the visitor may clear it to let the walk go on;
// without it they are skipped. The visitor must leave the child in its node, because NextObject is
// asked from it afterwards.
bool WalkStop(TIniList* node, const std::u16string* cls, bool offerStopper, const TObjectStopVisitor& visitor) {
  if (node == nullptr) return false;
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child)) {
    bool stop = WalkStop(child, cls, offerStopper, visitor);
    if (!stop || offerStopper) {
      if (cls == nullptr || IsObjectOfClass(child, *cls)) visitor(child, stop);
    }
    if (stop) return true;
  }
  return false;
}

}  // namespace

// Time is an offset from the point named by Origin; a missing or unknown origin counts from the
// slide's start. The slide ends when the next effect ends, so with that effect beginning at 8000
// and lasting 2000, Time -500 from SlideEnd gives 9500.
int32_t GetKeyPointTime(TIniList* keyPoint, int32_t prevEffectEnd, int32_t nextEffectBegin, int32_t nextEffectDuration) {
  const int32_t time = ReadInteger(FindKey(keyPoint, u"Time"), 0);
  const std::u16string origin = ReadString(keyPoint, u"Origin", u"");
  if (SameTextW(origin, u"PrevEffectEnd")) return time + prevEffectEnd;
  if (SameTextW(origin, u"NextEffectBegin")) return time + nextEffectBegin;
  if (SameTextW(origin, u"SlideEnd")) return time + nextEffectBegin + nextEffectDuration;
  return time;
}

bool SetKeyPointOrigin(int32_t moment, int32_t prevEffectEnd, int32_t nextEffectBegin, int32_t nextEffectDuration,
                       TIniList* keyPoint) {
  std::u16string origin = u"SlideBegin";
  int32_t time = moment;
  // Only an exact match ties the key to an anchor, and the slide's end is tested first. With an
  // effect beginning at 8000 and lasting 2000, moment 10000 is stored as SlideEnd with 0, but 9999
  // as SlideBegin with 9999. A prevEffectEnd of 0 coincides with the slide's start and is left as
  // SlideBegin.
  if (moment == nextEffectBegin + nextEffectDuration) {
    origin = u"SlideEnd";
    time = 0;
  } else if (prevEffectEnd != 0 && moment == prevEffectEnd) {
    origin = u"PrevEffectEnd";
    time = 0;
  }
  keyPoint->WriteString(u"Origin", origin);
  WriteInteger(keyPoint->FindOrAddKey(u"Time"), time);
  return true;
}

void KeyPointsToSlideBegin(TIniList* section, int32_t prevEffectEnd, int32_t nextEffectBegin, int32_t nextEffectDuration) {
  auto parser = MakeRef<TKeyPointParser>(prevEffectEnd, nextEffectBegin, nextEffectDuration);
  ForEachObjectOfClass(section, u"KeyPoint", [&](TIniObject* key, bool&) {
    // The moment has to be computed before Origin is overwritten, since GetKeyPointTime interprets
    // Time through the old origin.
    int32_t moment = GetKeyPointTime(key, parser->PrevEffectEnd, parser->NextEffectBegin, parser->NextEffectDuration);
    key->WriteString(u"Origin", u"SlideBegin");
    WriteInteger(key->FindOrAddKey(u"Time"), moment);
  });
}

void KeyPointsToOrigins(TIniList* section, int32_t prevEffectEnd, int32_t nextEffectBegin, int32_t nextEffectDuration) {
  auto parser = MakeRef<TKeyPointParser>(prevEffectEnd, nextEffectBegin, nextEffectDuration);
  ForEachObjectOfClass(section, u"KeyPoint", [&](TIniObject* key, bool&) {
    const std::u16string origin = ReadString(key, u"Origin", u"");
    const bool slideBegin = !(SameTextW(origin, u"PrevEffectEnd") || SameTextW(origin, u"NextEffectBegin") ||
                              SameTextW(origin, u"SlideEnd"));
    if (!slideBegin) return;
    int32_t moment = GetKeyPointTime(key, parser->PrevEffectEnd, parser->NextEffectBegin, parser->NextEffectDuration);
    SetKeyPointOrigin(moment, parser->PrevEffectEnd, parser->NextEffectBegin, parser->NextEffectDuration, key);
  });
}

// Follows object names separated by colons, then falls back to a key. An empty path yields the
// node itself, which ends the recursion once the last name has matched an object. If one child of
// a matching name leads nowhere, the next of that name is tried.
TIniItem* ResolveObjectPath(TIniList* node, const std::u16string& path, bool create) {
  if (node == nullptr || path.empty()) return node;
  const size_t colon = path.find(u':');
  const std::u16string first = path.substr(0, colon);
  const std::u16string rest = colon == std::u16string::npos ? std::u16string() : path.substr(colon + 1);
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child)) {
    if (!SameTextNormalized(child->GetName(), first)) continue;
    if (TIniItem* found = ResolveObjectPath(child, rest, create)) return found;
  }
  // The key is named by the whole remaining path, colons included: for "A:B:C" with object A
  // present but no B inside it, the key "B:C" is looked up or created in A. Missing objects are
  // never created.
  return create ? node->FindOrAddKey(path) : node->FindKey(path);
}

// A path ending at an item that is not an object gives null.
TIniObject* FindObjectByPath(TIniList* node, const std::u16string& path) {
  return dynamic_cast<TIniObject*>(ResolveObjectPath(node, path, false));
}

bool ForEachObjectOfClass(TIniList* node, const std::u16string& cls, const TObjectStopVisitor& visitor) {
  return WalkStop(node, &cls, true, visitor);
}

bool ForEachObject(TIniList* node, const TObjectStopVisitor& visitor) { return WalkStop(node, nullptr, false, visitor); }

// Looks at direct children only. Passing the previous result as after continues the search, so it
// must still belong to section.
TIniObject* FindNextObjectOfClass(TIniList* section, const std::u16string& cls, TIniObject* after) {
  if (section == nullptr) return nullptr;
  TIniObject* child = after != nullptr ? section->NextObject(after) : section->FirstObject();
  for (; child != nullptr; child = section->NextObject(child))
    if (IsObjectOfClass(child, cls)) return child;
  return nullptr;
}

void MoveObjects(TIniList* source, TIniList* target) {
  if (source == nullptr || target == nullptr) return;
  // The children are gathered first so that the walk over source is finished before any of them is
  // inserted elsewhere.
  std::vector<TIniObject*> objects;
  for (TIniObject* child = source->FirstObject(); child != nullptr; child = source->NextObject(child))
    objects.push_back(child);
  for (TIniObject* child : objects) {
    TObjectList* list = target->Objects();
    // The last object is looked up anew for each insertion, which keeps the moved objects in their
    // order behind those already in target. A target without objects takes the first one at its
    // key insert position.
    target->Insert(GetCount(list) > 0 ? list->Get(list->Count() - 1)->Index() + 1 : target->KeyInsertPos(), child);
  }
}

// Spaces become underscores, so a real underscore must be escaped, as must the escape sign itself.
// Escapes are "&" and four hexadecimal digits: "a_b c" becomes "a&005Fb_c".
std::u16string EncodeTemplateName(const std::u16string& text) {
  std::u16string result;
  for (char16_t c : text) {
    if (c < 32 || c == u'&' || c == u';' || c == u'=' || c == u'[' || c == u'_') {
      result += u'&';
      for (int shift = 12; shift >= 0; shift -= 4) result += HexDigitChar((c >> shift) & 15);
    } else if (c == u' ') {
      result += u'_';
    } else {
      result += c;
    }
  }
  return result;
}

std::u16string DecodeTemplateName(const std::u16string& text) {
  std::u16string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      int32_t code = 0;
      // Digits past the end of the text count as 0, so a cut-off escape is still read without
      // running over the end.
      for (size_t k = 1; k <= 4; ++k) code = code * 16 + (i + k < text.size() ? HexValue(text[i + k]) : 0);
      result += static_cast<char16_t>(code);
      // Skips the four digits; the loop's own increment passes the "&".
      i += 4;
    } else {
      result += text[i] == u'_' ? u' ' : text[i];
    }
  }
  return result;
}

bool IsPlainName(const std::u16string& text) {
  return !text.empty() && text[0] != u'\\' && text.find(u':') == std::u16string::npos;
}

// "%reference%3,2" gives 3 and 2; without a comma subIndex is 0. The prefix is 11 characters long.
// The outputs may already be changed when the result is false.
bool ParseReference(const std::u16string& text, int32_t& index, int32_t& subIndex) {
  if (text.size() < 11 || !SameTextNormalized(text.substr(0, 11), u"%reference%")) return false;
  const std::u16string rest = text.substr(11);
  const size_t comma = rest.find(u',');
  if (!ReadNumberField(rest.substr(0, comma), index)) return false;
  subIndex = 0;
  return comma == std::u16string::npos || ReadNumberField(rest.substr(comma + 1), subIndex);
}

// On failure, including a zero height, ratio holds 4:3, so callers can use it either way. "16:9"
// gives about 1.778.
bool ParseRatio(const std::u16string& text, double& ratio) {
  ratio = 4.0 / 3.0;
  const size_t colon = text.find(u':');
  int32_t w = 0, h = 0;
  if (colon == std::u16string::npos || !ReadNumberField(text.substr(0, colon), w) || !ReadNumberField(text.substr(colon + 1), h) ||
      h == 0)
    return false;
  ratio = static_cast<double>(w) / h;
  return true;
}

// Only the first "#" decides: it must begin a run of exactly two. "a##b" is replaced, while
// "a###b" and "a#b##" come back unchanged.
std::u16string ReplaceDoubleMark(const std::u16string& text, const std::u16string& replacement) {
  const size_t first = text.find(u'#');
  if (first == std::u16string::npos || first + 1 >= text.size() || text[first + 1] != u'#') return text;
  if (first + 2 < text.size() && text[first + 2] == u'#') return text;
  return text.substr(0, first) + replacement + text.substr(first + 2);
}

// Returns the number of items in the text, though only those up to highestIndex are stored: "a, b"
// with highestIndex 0 stores "a" and returns 2. Only leading spaces and tabs are dropped. Empty
// text counts as one empty item.
int32_t SplitTrimmedList(const std::u16string& text, std::vector<std::u16string>& items, int32_t highestIndex) {
  items.clear();
  int32_t count = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(u',', start);
    std::u16string item = text.substr(start, comma == std::u16string::npos ? comma : comma - start);
    size_t skip = 0;
    while (skip < item.size() && (item[skip] == u' ' || item[skip] == u'\t')) ++skip;
    if (count <= highestIndex) items.push_back(item.substr(skip));
    ++count;
    if (comma == std::u16string::npos) return count;
    start = comma + 1;
  }
}

int32_t SplitColonPath(const std::u16string& text, std::vector<std::u16string>& parts, int32_t highestIndex) {
  parts.clear();
  int32_t count = 0;
  size_t start = 0;
  // The second condition lets empty text give one empty part. A trailing colon adds none, so "a:"
  // has one part, unlike a trailing comma in SplitTrimmedList.
  while (start < text.size() || (start == 0 && text.empty())) {
    const size_t colon = text.find(u':', start);
    if (count <= highestIndex) parts.push_back(text.substr(start, colon == std::u16string::npos ? colon : colon - start));
    ++count;
    if (colon == std::u16string::npos) break;
    start = colon + 1;
  }
  return count;
}

std::u16string TrimBlanks(const std::u16string& text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] <= 32) ++first;
  while (last > first && text[last - 1] <= 32) --last;
  return text.substr(first, last - first);
}

std::u16string JoinWithBars(const std::vector<std::u16string>& items) {
  std::u16string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i ? u"|" : u"") + items[i];
  return text;
}

// Empty text gives no items, so a list holding one empty string does not survive JoinWithBars and
// back. Nor does an item that itself contains a bar.
void SplitAtBars(const std::u16string& text, std::vector<std::u16string>& items) {
  items.clear();
  if (text.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find(u'|', start);
    items.push_back(text.substr(start, bar == std::u16string::npos ? bar : bar - start));
    if (bar == std::u16string::npos) return;
    start = bar + 1;
  }
}

// The outputs stay untouched when the result is false. The stored order is ratio, fraction, then
// the pair; all but the ratio are percentages, so 25 is read as 0.25.
bool ReadAspectParams(TIniList* object, double& ratio, double& fraction, double pair[2]) {
  if (object == nullptr || ReadString(object, u"EnableAspect", u"") != u"1") return false;
  TIniItem* item = object->FindKey(u"AspectParams");
  if (item == nullptr) return false;
  TCommaList list;
  item->ReadList(',', list);
  double values[4] = {0, 0, 0, 0};
  // A list of any other length leaves all four values at 0, yet the call still succeeds.
  if (list.Count() == 4)
    for (int32_t i = 0; i < 4; ++i) values[i] = list.GetFloat(i, 0);
  ratio = values[0];
  fraction = values[1] / 100;
  pair[0] = values[2] / 100;
  pair[1] = values[3] / 100;
  return true;
}

// Scales back to percentages in the order ReadAspectParams expects. The arguments come in a
// different order, pair first, and object must not be null.
void WriteAspectParams(TIniList* object, const double pair[2], double ratio, double fraction) {
  object->WriteString(u"EnableAspect", u"1");
  object->WriteString(u"AspectParams", FloatToStrW(3, ratio) + u"," + FloatToStrW(3, fraction * 100) + u"," +
                                           FloatToStrW(3, pair[0] * 100) + u"," + FloatToStrW(3, pair[1] * 100));
}

int32_t ReadSyncPos(TIniList* times, int32_t n) { return ReadInteger(FindNumberedKey(times, u"opt_synchpos", n), 0); }

// Positions are running totals and slides count from 1, the first starting at 0: positions 5000
// and 12000 give slide 2 a span of 7000. Positions that run backwards give 0.
int32_t GetSlideSpan(TIniList* times, int32_t n) {
  int32_t span = ReadSyncPos(times, n) - (n > 1 ? ReadSyncPos(times, n - 1) : 0);
  return span < 0 ? 0 : span;
}

}  // namespace slm
