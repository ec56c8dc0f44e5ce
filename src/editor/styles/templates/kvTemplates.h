// The template model of slide styles: a style is a small project plus a description of which of its
// slides serve as slide templates, which values the user may change (properties) and which keys of
// those slides the values replace (keys). The style storage, the wizard builder, the style list and
// the Slide Styles dialog work with this format-neutral view; its implementation over "style.xml"
// is kvXMLTemplates. Also the record that carries one user picture into a style, and the four
// media hooks through which the style code asks what a file is and how large it is.
//
// Ownership: every object here is reference counted. Lists, projects and other parts a template
// builds lazily (each at most once, on first use) belong to it and live until it is disposed;
// callers never release them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

class TIniFile;
class TIniItem;
class TIniSection;
class TList;
class TStringList;
class TSlmTemplate;

// A style whose content cannot be used (for instance a slide template without a duration).
class EStyleTemplateError : public TCommonException {
 public:
  using TCommonException::TCommonException;
};

// Turns the path of a style's project file into its document; the result holds one reference for
// the caller. Null when the project cannot be opened.
using TProjectLoader = std::function<TIniFile*(const std::u16string& path)>;

// One user-changeable value of a style.
class TBaseProp : public TRefObject {
 public:
  virtual std::u16string GetGuid() = 0;
  // "function" (a number the user edits), "text", or anything else: the property copies object
  // keys.
  virtual std::u16string GetSubtype() = 0;
  virtual std::u16string GetCaption() = 0;
  // Comma-separated names of the object keys the property governs.
  virtual std::u16string GetFields() = 0;
  // The unit shown after the value; empty here.
  virtual std::u16string GetMeasure();
  // Any further attribute ("a" and "b" bound a number); empty when absent.
  virtual std::u16string GetAttribute(const std::u16string& name) = 0;

 protected:
  ~TBaseProp() override = default;
};

// One substitution point of a slide template: where in the slide a property's value goes.
class TBaseKey : public TRefObject {
 public:
  virtual int32_t GetOffset() = 0;
  // The keys to copy when the property copies object keys (empty: all).
  virtual std::u16string GetFields() = 0;
  // The 0-based comma-separated part of the target value that is replaced; -1 (here) the whole.
  virtual int32_t GetSubfield();
  // The identifier of the property this key serves.
  virtual std::u16string GetGuid() = 0;
  // Colon path of the target below the slide's root object (object names, then a key name).
  virtual std::u16string GetName() = 0;

  // The item the name resolved to in the style's own slide (not held), or null.
  TIniItem* GetTarget() const { return mTarget; }
  void SetTarget(TIniItem* target) { mTarget = target; }

 protected:
  ~TBaseKey() override = default;

 private:
  TIniItem* mTarget = nullptr;
};

// Keys and properties, each list built on first use. The lists hold one reference per item.
class TBaseTemplate : public TRefObject {
 public:
  // Releases the items of both lists and the lists.
  void Dispose() override;
  // A new list of TBaseProp (TBaseKey) items, or null when there is none.
  virtual TList* CreateProps() = 0;
  virtual TList* CreateKeys() = 0;
  // The first key whose identifier equals guid (normalised, without case), else null.
  virtual TBaseKey* FindKey(const std::u16string& guid);

  int32_t PropCount();
  int32_t KeyCount();
  // Null out of range and for an item of another class.
  TBaseProp* GetProp(int32_t index);
  TBaseKey* GetKey(int32_t index);
  // The first property whose identifier equals guid (normalised, without case), else null.
  TBaseProp* FindProp(const std::u16string& guid);

 protected:
  ~TBaseTemplate() override = default;

 private:
  TList* Props();
  TList* Keys();

  TList* mProps = nullptr;
  TList* mKeys = nullptr;
  bool mPropsBuilt = false;
  bool mKeysBuilt = false;
};

// A whole style.
class TRootTemplate : public TBaseTemplate {
 public:
  explicit TRootTemplate(TProjectLoader loader);
  // Frees the string list, then the inherited Dispose.
  void Dispose() override;

  virtual std::u16string GetName() = 0;
  virtual std::u16string GetAuthor() = 0;
  // The style's identifier, also the name of its settings section.
  virtual std::u16string GetGuid() = 0;
  // The style's category.
  virtual std::u16string GetSubtype() = 0;
  // Adds the project file and every picture and video file the style uses.
  virtual void GetMediaFiles(TStringList* list) = 0;
  // The template's own string list, created empty on the first request.
  virtual TStringList* GetStrings();
  // "W:H" of the show the style was made for; empty for any.
  virtual std::u16string GetAspect() = 0;
  virtual std::u16string GetComment() = 0;
  // Whether slides that show a user video last as long as the video; false here.
  virtual bool IsAutoTime();

  const TProjectLoader& Loader() const { return mLoader; }

 protected:
  ~TRootTemplate() override = default;

 private:
  TStringList* mStrings = nullptr;
  TProjectLoader mLoader;
};

// One user picture (or video) handed to a style.
struct TPictureInfo {
  std::u16string FileName;  // empty for a place without a picture
  bool CustomAspect = false;  // the picture object carried its own aspect settings
  double Aspect = 0;          // width / height
  double Scale = 1.0;         // second value of AspectParams / 100; 1 for a file
  float Offsets[2] = {0, 0};  // third and fourth values of AspectParams / 100
  std::u16string Text;        // the slide's text comment, lines joined by "|"
  bool TextFlag = false;      // the source slide had a text comment, even an empty one
};

// One slide template of a style.
class TSlideTemplate : public TBaseTemplate {
 public:
  // The owner is not held; index is the slide's place in the owner's list.
  TSlideTemplate(TSlmTemplate* owner, int32_t index);

  // Duration of the slide in ms.
  virtual int32_t GetTime() = 0;
  // Duration of the transition into the slide, ms.
  virtual int32_t GetEffectTime() = 0;
  // The transition into the following slide template: its GetEffectTime, 0 at the end.
  virtual int32_t GetNextEffectTime();
  // Whether the slide belongs to the part of the style that repeats.
  virtual bool IsRepeat() = 0;
  // Copies into target the content that suits the picture (only its aspect is read); true when a
  // section was copied, else target stays untouched.
  virtual bool LoadSection(const TPictureInfo& picture, TIniSection* target) = 0;
  // The number of user pictures the slide takes.
  virtual int32_t GetImageCount() = 0;
  virtual bool HasTextComment() = 0;
  virtual std::vector<std::u16string> GetTextComment() = 0;

  TSlmTemplate* Owner() const { return mOwner; }
  int32_t Index() const { return mIndex; }

 protected:
  ~TSlideTemplate() override = default;

 private:
  TSlmTemplate* mOwner;
  int32_t mIndex;
};

// A style made of slide templates over a project.
class TSlmTemplate : public TRootTemplate {
 public:
  // path: the full path of the template file.
  TSlmTemplate(const std::u16string& path, TProjectLoader loader);

  // The first key found in the slides, in slide order.
  TBaseKey* FindKey(const std::u16string& guid) override;

  // True when no slide template repeats.
  virtual bool IsFixed() = 0;
  virtual int32_t GetSlideCount() = 0;
  // The pictures the whole style takes: the sum over its slides.
  virtual int32_t GetImageCount() = 0;
  // The slide template after the given one; null for the last and for one not in the style.
  virtual TSlideTemplate* GetNextSlide(TSlideTemplate* slide) = 0;
  // The slide template for the show slide at index in a show of count slides; null outside.
  virtual TSlideTemplate* GetSlideForIndex(int32_t index, int32_t count) = 0;
  // Null past the end.
  virtual TSlideTemplate* GetSlide(int32_t index) = 0;
  // The style's project document, loaded on first request; null while the file is missing.
  virtual TIniFile* GetProject() = 0;

  const std::u16string& GetPath() const { return mPath; }
  // The folder of the template file, with a trailing separator.
  std::u16string GetFolder() const;

 protected:
  ~TSlmTemplate() override = default;

 private:
  std::u16string mPath;
};

// --- media hooks ---------------------------------------------------------------------------------

using TStyleFileTestHook = bool (*)(const std::u16string& fileName);
using TStyleFileSizeHook = void (*)(const std::u16string& fileName, int32_t& width, int32_t& height);
// Empty until the styles start-up fills them (InstallStyleMediaHooks, StartStylesUnits).
extern TStyleFileTestHook StyleImageFileHook;
extern TStyleFileTestHook StyleVideoFileHook;
extern TStyleFileSizeHook StylePictureSizeHook;
extern TStyleFileSizeHook StyleVideoSizeHook;

// Through the hooks; false, or 0 x 0, without one.
bool IsStyleImageFile(const std::u16string& fileName);
bool IsStyleVideoFile(const std::u16string& fileName);
void GetStylePictureSize(const std::u16string& fileName, int32_t& width, int32_t& height);
void GetStyleVideoSize(const std::u16string& fileName, int32_t& width, int32_t& height);

// Fills the hooks with the editor's own answers: a picture by the picture-extension list, a video
// by the video-extension list, the picture's size from its header without decoding, the video's
// frame size from its parameters.
void InstallStyleMediaHooks();

}  // namespace slm
