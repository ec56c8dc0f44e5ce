// Tools with which slide styles, templates and the style wizard read and rewrite the object trees of
// a slide: keyframe times against their time origin, object paths, escaped template names, the
// "%reference%" placeholders, list and path splitting, aspect parameters and slide spans.
//
// A keyframe's moment, from its slide's start, is its Time plus the offset of its Origin:
// "SlideBegin" 0, "PrevEffectEnd" the incoming transition's end, "NextEffectBegin" the outgoing
// transition's start, "SlideEnd" that start plus the outgoing transition's duration.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TIniItem;
class TIniList;
class TIniObject;

// The transition times of one slide while its keyframes are converted.
class TKeyPointParser : public TRefObject {
 public:
  TKeyPointParser(int32_t prevEffectEnd, int32_t nextEffectBegin, int32_t nextEffectDuration)
      : PrevEffectEnd(prevEffectEnd), NextEffectBegin(nextEffectBegin), NextEffectDuration(nextEffectDuration) {}
  int32_t PrevEffectEnd;
  int32_t NextEffectBegin;
  int32_t NextEffectDuration;

 protected:
  ~TKeyPointParser() override = default;
};

int32_t GetKeyPointTime(TIniList* keyPoint, int32_t prevEffectEnd, int32_t nextEffectBegin, int32_t nextEffectDuration);
bool SetKeyPointOrigin(int32_t moment, int32_t prevEffectEnd, int32_t nextEffectBegin, int32_t nextEffectDuration,
                       TIniList* keyPoint);
void KeyPointsToSlideBegin(TIniList* section, int32_t prevEffectEnd, int32_t nextEffectBegin, int32_t nextEffectDuration);
void KeyPointsToOrigins(TIniList* section, int32_t prevEffectEnd, int32_t nextEffectBegin, int32_t nextEffectDuration);

// The item named by object names and a final key name joined by ":", below the node.
TIniItem* ResolveObjectPath(TIniList* node, const std::u16string& path, bool create);
TIniObject* FindObjectByPath(TIniList* node, const std::u16string& path);
using TObjectStopVisitor = std::function<void(TIniObject* object, bool& stop)>;
// Depth first, a child's own children before the child; true when stopped.
bool ForEachObjectOfClass(TIniList* node, const std::u16string& cls, const TObjectStopVisitor& visitor);
bool ForEachObject(TIniList* node, const TObjectStopVisitor& visitor);
TIniObject* FindNextObjectOfClass(TIniList* section, const std::u16string& cls, TIniObject* after);
void MoveObjects(TIniList* source, TIniList* target);

std::u16string EncodeTemplateName(const std::u16string& text);
std::u16string DecodeTemplateName(const std::u16string& text);
bool IsPlainName(const std::u16string& text);
bool ParseReference(const std::u16string& text, int32_t& index, int32_t& subIndex);
// W ":" H; false (ratio 4/3) unless both read and H is not 0.
bool ParseRatio(const std::u16string& text, double& ratio);
std::u16string ReplaceDoubleMark(const std::u16string& text, const std::u16string& replacement);
int32_t SplitTrimmedList(const std::u16string& text, std::vector<std::u16string>& items, int32_t highestIndex);
int32_t SplitColonPath(const std::u16string& text, std::vector<std::u16string>& parts, int32_t highestIndex);
std::u16string TrimBlanks(const std::u16string& text);
std::u16string JoinWithBars(const std::vector<std::u16string>& items);
void SplitAtBars(const std::u16string& text, std::vector<std::u16string>& items);

bool ReadAspectParams(TIniList* object, double& ratio, double& fraction, double pair[2]);
void WriteAspectParams(TIniList* object, const double pair[2], double ratio, double fraction);

int32_t ReadSyncPos(TIniList* times, int32_t n);
int32_t GetSlideSpan(TIniList* times, int32_t n);

}  // namespace slm
