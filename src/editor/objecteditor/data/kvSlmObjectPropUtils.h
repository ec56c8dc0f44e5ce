// Typed access to single properties of slide objects for the property list, the editor, its data
// source and the keyframe timeline: object actions ("Name" or "Name(param)" or "Name('param')"),
// the main-object index, aspect ratios typed as "16:9", crop and border values in percent or
// pixels, and an object's position and size at a keyframe in pixels. Every property is a key of
// the object's node in the project document.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "imaging/pixels/kvColorTypes.h"

namespace slm {

class TSlmObject;
class TSlmObjectProps;
class TSlmProject;

// 1 RunPresentation(AndReturn), 2 RunApp(AndExit), 3 OpenWebsite, 4 WriteEmail, 5 GoToSlide,
// 6 OpenDialog (without case); 0 for any other name.
int32_t ActionKind(const std::u16string& name);
// The "Action" value's name: "None" when empty; a value ending in ")" cut before its first "(".
std::u16string GetActionName(TSlmObjectProps* props);
// Splits "Action": GoToSlide's parameter stands bare in the parentheses, the other kinds' in
// single quotation marks (a parameter without them reads empty). Returns the kind.
int32_t ReadAction(TSlmObjectProps* props, std::u16string& name, std::u16string& parameter);
// "None" (exactly) empties "Action"; kind 0 stores the bare name; GoToSlide name(param); the
// others name('param'). Control characters of the parameter are dropped, so the value stays one
// line and the show's action parser reads back the parameter as written.
void WriteAction(TSlmObjectProps* props, const std::u16string& name, const std::u16string& parameter);
// "IsComment" = 0 on every text object of the subtree.
void ClearCommentTexts(TSlmObjectProps* props);
// For a text object: on clears every other comment text of the tree first (a slide has at most
// one), then "IsComment" takes the flag.
void SetCommentText(TSlmObjectProps* props, bool flag);
// Writes "ImageIndex"; the object then shows the file of the last other picture or video of the
// tree (in walk order) that already has that index.
void SetMainObjectIndex(TSlmObjectProps* props, int32_t index);
// The "SlideID" of the dialog sections dialog_1_, dialog_2_, ... up to the first missing one.
std::vector<std::u16string> GetDialogIdList(TSlmProject* project);
// Per slide its name, or without one its main file's base name.
std::vector<std::u16string> GetSlideNameList(TSlmProject* project);
// The runtime object of a state under a slide: the slide for a state without parent, else the
// child of the parent's runtime object with the same GUID; nil when there is none.
TSlmObject* FindRuntimeObject(TSlmObject* slide, TSlmObjectProps* props);
// The file an object shows: pictures "ImageName", rasterised text "ImageName", video "FileName"
// or, linked to a clip, the clip's "FileName" (found in the project's Tracks). False and an empty
// name otherwise.
bool GetObjectFileName(TSlmProject* project, TSlmObjectProps* props, std::u16string& name);
// 0 the packed show's version equals the text, 2 it differs, 1 the file is no show.
int32_t CheckShowVersion(const std::u16string& fileName, const std::u16string& version);

struct TAspItem {
  double Value = 0;
  std::u16string Name;
};
// The 13 aspect ratios: 16:9, 15:9, 16:10, 3:2, 4:3, 5:4, 1:1, then the first six turned (4:5 ..
// 9:16), built once. Returns the count.
int32_t GetAspectTable();
const std::vector<TAspItem>& AspectTable();
// "a:b" with a * b > 0 gives a / b (a missing or bad field counts 0); a plain number with "." or
// "," is taken as it stands. False with value 0 otherwise.
bool ParseAspectText(const std::u16string& text, double& value);

// The running slide the helpers find objects in (the slide view's).
using TRunningSlideFn = std::function<TSlmObject*()>;

// Position and size of one keyframe's object, read and written with the object standing at the
// keyframe's time. Mode 0: the content's top-left corner in its parent and the size in show
// pixels; mode 1: the origin from the parent's centre point and the size in percent of the
// object's own box.
class TSlmObjectPropHelper : public TRefObject {
 public:
  // An empty slide source is an assertion.
  explicit TSlmObjectPropHelper(TRunningSlideFn slide);

  void ResetCache();
  void Bind(TSlmObjectProps* props, int32_t keyFrameIndex);
  // These assert a runtime object.
  TFloatPoint GetPosition(int32_t mode);
  void SetPosition(int32_t mode, const TFloatPoint& point);
  TFloatPoint GetSize(int32_t mode);
  void SetSize(int32_t mode, const TFloatPoint& size);
  // Width / height, from GetSize when bySize, else from the keyframe's Scale.X / Scale.Y (1 when
  // either is 0.0001 or less); cached until the next Bind.
  double GetAspect(bool bySize, int32_t mode);

  TSlmObject* Object() const { return mObject; }
  const std::u16string& ObjectGuid() const { return mGuid; }
  int32_t KeyFrameIndex() const { return mKeyFrameIndex; }

 protected:
  ~TSlmObjectPropHelper() override = default;

 private:
  // Runs the step with the object at the keyframe's time, then puts the time back.
  void AtKeyFrame(const std::function<void()>& step);
  // Writes a field and the next one into the bound keyframe.
  void WriteFieldPair(int32_t first, double x, double y);

  TRunningSlideFn mSlide;
  TSlmObject* mObject = nullptr;
  std::u16string mGuid;
  int32_t mKeyFrameIndex = -1;
  double mAspectCache[3] = {-1, -1, -1};
};

// The static picture properties of the object bound to a property list: border, aspect and crop.
// Border width and crop sides are read and written in mode 1 as pixels of the picture, in mode 0
// as the stored percentages.
class TSlmSimplePropHelper : public TRefObject {
 public:
  // An empty slide source is an assertion.
  explicit TSlmSimplePropHelper(TRunningSlideFn slide);

  // The same props again only reads the content size again (a changed one marks the caches dirty).
  void Bind(TSlmObjectProps* props);
  // Pictures (texts and buttons included): the picture's pixel size; video: the frame size;
  // anything else (0, 0).
  TPoint GetContentSize();

  TArgbColor GetBorderColor();
  void SetBorderColor(TArgbColor colour);
  bool GetBorderEnabled();
  void SetBorderEnabled(bool on);
  float GetBorderWidth(int32_t mode);
  // Stored as a percentage of the frame height, at most 1000.
  void SetBorderWidth(int32_t mode, float value);

  bool GetAspectEnabled();
  void SetAspectEnabled(bool on);
  void LoadAspect();
  // A table name within 0.0001, else the number with 6 decimals.
  std::u16string GetAspectText();
  void SetAspectText(const std::u16string& text);

  bool GetCropEnabled();
  void SetCropEnabled(bool on);
  void LoadCropRect();
  // Sides 0 left, 1 top, 2 right, 3 bottom.
  float GetCropSide(int32_t mode, int32_t side);
  // The side takes the value held to 0..100 %, and the opposite side gives way so that both
  // leave some picture.
  void SetCropSide(int32_t mode, int32_t side, float value);

  TSlmObjectProps* Props() const { return mProps; }
  double Aspect() const { return mAspect; }

 protected:
  ~TSlmSimplePropHelper() override = default;

 private:
  // The frame height the border percentage refers to.
  double FrameHeight(int line);
  // Pixels per percent of a crop side.
  double CropScale(int32_t side);
  void ReadContentSize(TPoint& size);

  TRunningSlideFn mSlide;
  TSlmObjectProps* mProps = nullptr;
  TSlmObject* mObject = nullptr;
  TPoint mContent;
  bool mAspectDirty = true;
  bool mCropDirty = true;
  double mAspect = 0;
  float mCrop[4] = {0, 0, 0, 0};
};

}  // namespace slm
