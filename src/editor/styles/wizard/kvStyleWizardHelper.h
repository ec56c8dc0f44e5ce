// The wizard pages of the Create Style form: three titled groups of fields in one scrolling list
// (the style's name, category, author and note; the aspect it is made for; the slides it takes and
// how many of them stay fixed at its start and end), and the step that turns that range of slides
// of the project into a new style of the user's storage: a "template" element and a copy of the
// project, handed to the storage's AddStyle. The slides between the fixed ones repeat when the
// style is applied. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/app/kvEvents.h"
#include "foundation/core/SysObj2.h"
#include "toolkit/lists/kvFrameList.h"

namespace slm {

class TComboHelper;
class TFrameCaption;
class TFrameControl;
class TFrameEdit;
class TFrameGroupPanel;
class TFrameListBox;
class TFrameMemo;
class TFrameRadioButton;
class TIniFile;
class TIniSection;
class TStringList;
class TStyleStorageHelper;
class TXMLElement;

// (key, default, out text): a language lookup; text is the default when nothing has the key.
using TStyleWizardTextLookup = std::function<void(const std::u16string& key, const std::u16string& def, std::u16string& text)>;

// The aspect text of a show size: w / h x 10000 rounded gives 12500 "5:4", 13333 "4:3", 15000
// "3:2", 16000 "16:10", 16667 "15:9", 17778 "16:9"; any other ratio, and a height of 0 or less,
// the empty text.
std::u16string AspectTextOfSize(int32_t width, int32_t height);
// The aspect text of the project's show size ("Main" "opt_scr_width" and "opt_scr_height", 0 when
// missing); empty for a nil project.
std::u16string GetProjectAspect(TIniFile* project);

// The slides a style takes (First counted from 1, Count of them) and how many of them are fixed
// at its start and at its end, kept consistent with the project's Total slides while the user
// enters one value after the other.
struct TStyleSlideRange {
  int32_t Total = 0;
  int32_t First = 1;
  int32_t Count = 1;
  int32_t FixedStart = 0;
  int32_t FixedLast = 0;

  // The start values: the first slide counted from 0 (a negative one is the first slide), the
  // count cut to the slides from there on (at least 1), nothing fixed.
  void Reset(int32_t total, int32_t startIndex, int32_t slideCount);
  // A first slide entered: brought into 1 .. Total; a count that would reach past the last slide
  // shrinks, and the fixed slides follow the count.
  void EnterFirst(int32_t value);
  // A count entered: brought into 1 .. Total; a first slide that leaves too few slides after it
  // moves back; the fixed slides follow.
  void EnterCount(int32_t value);
  // Fixed slides entered (at least 0): fewer than the count, and the other end gives way so that
  // at least one slide stays between them.
  void EnterFixedStart(int32_t value);
  void EnterFixedLast(int32_t value);

 private:
  void FitFixed(int32_t& entered, int32_t& other);
};

// The distinct main pictures of one slide: every Image or Video object below its section, nested
// ones too, whose "ImageIndex" is not empty, by the file of its "ImageName" (else "FileName"),
// path macros expanded and case-folded.
class TMainImageHelper : public TRefObject {
 public:
  TMainImageHelper() = default;
  // Adds the slide's pictures; nil adds nothing.
  void AddSlide(TIniSection* section);
  int32_t Count() const { return static_cast<int32_t>(mFiles.size()); }
  const std::set<std::u16string>& Files() const { return mFiles; }

 protected:
  ~TMainImageHelper() override = default;

 private:
  std::set<std::u16string> mFiles;
};

// The sum over the slides first .. first + count - 1 (sections "Slide" + number, from 1) of each
// slide's distinct main pictures; a missing section counts 0.
int32_t CountStyleMainPictures(TIniFile* project, int32_t first, int32_t count);
// Those slides' times (each "opt_synchpos" less the previous one, never negative) plus the
// transition time into the slide after the last one.
int64_t StyleDurationMs(TIniFile* project, int32_t first, int32_t count);

class TStyleWizardHelper;

// A titled group of the pages: rows of a caption beside a control (or a control across the whole
// width), laid out in design pixels scaled by the screen's scale.
class TStyleGroupItem : public TFrameListItem {
 public:
  TStyleGroupItem(TFrameList* list, int32_t index);
  void AfterResize() override;
  // The width the rows are designed for; the list gives them its own.
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;
  void SetTitle(const std::u16string& text);
  TFrameGroupPanel* Group() const { return mGroup; }

 protected:
  ~TStyleGroupItem() override = default;
  // A caption beside the control (nil: the control spans the row); height in design pixels, 0 for
  // the control's preferred height.
  void AddRow(TFrameCaption* caption, TFrameControl* control, int32_t height);
  TFrameCaption* NewCaption();
  TFrameEdit* NewEdit();

 private:
  struct TRow {
    TFrameCaption* Caption;
    TFrameControl* Control;
    int32_t Height;
  };
  // The rows placed for the width (when place is set); the height they take.
  int32_t Layout(int32_t width, bool place);

  TFrameGroupPanel* mGroup = nullptr;
  std::vector<TRow> mRows;
};

// Name, category (an edit with a drop-down list of the categories), author and note.
class TStyleDescriptionItem : public TStyleGroupItem {
 public:
  TStyleDescriptionItem(TFrameList* list, int32_t index);

  TFrameCaption* NameCaption = nullptr;
  TFrameEdit* NameEdit = nullptr;
  TFrameCaption* CategoryCaption = nullptr;
  TFrameEdit* CategoryEdit = nullptr;
  TComboHelper* Categories = nullptr;
  TFrameCaption* AuthorCaption = nullptr;
  TFrameEdit* AuthorEdit = nullptr;
  TFrameCaption* CommentCaption = nullptr;
  TFrameMemo* CommentMemo = nullptr;

 protected:
  ~TStyleDescriptionItem() override = default;
};

// Any aspect, or only the aspect of the project.
class TStyleAspectItem : public TStyleGroupItem {
 public:
  TStyleAspectItem(TFrameList* list, int32_t index);

  TFrameRadioButton* AnyAspect = nullptr;
  TFrameRadioButton* SameAspect = nullptr;

 protected:
  ~TStyleAspectItem() override = default;
};

// The four spin edits of the slides and the two values they give.
class TStyleSlidesOptionItem : public TStyleGroupItem {
 public:
  TStyleSlidesOptionItem(TFrameList* list, int32_t index);

  TFrameCaption* FirstCaption = nullptr;
  TFrameEdit* FirstEdit = nullptr;
  TFrameCaption* CountCaption = nullptr;
  TFrameEdit* CountEdit = nullptr;
  TFrameCaption* FixedStartCaption = nullptr;
  TFrameEdit* FixedStartEdit = nullptr;
  TFrameCaption* FixedLastCaption = nullptr;
  TFrameEdit* FixedLastEdit = nullptr;
  TFrameCaption* PictureCountCaption = nullptr;
  TFrameCaption* PictureCountValue = nullptr;
  TFrameCaption* DurationCaption = nullptr;
  TFrameCaption* DurationValue = nullptr;

 protected:
  ~TStyleSlidesOptionItem() override = default;
};

class TStyleWizardHelper : public TEventHandler {
 public:
  // The list box ("listbox") and its three items on the root, filling it and following its size.
  explicit TStyleWizardHelper(TFrameControl* root);
  // Ends the subscriptions and frees the list box and the category names.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  void SetStorageHelper(TStyleStorageHelper* helper) { StorageHelper = helper; }
  // The form's copy of the project (borrowed).
  void SetProject(TIniFile* project) { Project = project; }
  void SetInfo(const std::u16string& name, const std::u16string& category, const std::u16string& author,
               const std::u16string& comment);
  void SetAnyAspect(bool any) { AnyAspect = any; }
  // The first slide counted from 1, and the count.
  void SetRange(int32_t first, int32_t count);
  void SetVisible(bool visible);
  void SetTextLookup(TStyleWizardTextLookup lookup) { TextLookup = std::move(lookup); }
  void SetCategoryLookup(TStyleWizardTextLookup lookup) { CategoryLookup = std::move(lookup); }

  // The height the list needs for its items at its width.
  int32_t GetContentHeight();
  // Every field from the defaults, the user storage's categories and the project; the name edit
  // gets the focus with its text selected.
  void Refresh();
  // Builds the style and hands it to the user storage: key is the new style's guid; empty, and
  // false, when there is no project or storage, no slide in the range, or the storage refused it.
  bool CreateStyle(std::u16string& key);
  // The "template" element of the fields (one reference for the caller). Slide sections of the
  // range missing in the document (when given) are made there.
  TXMLElement* BuildTemplate(TIniFile* document);

  const TStyleSlideRange& Range() const { return mRange; }
  TFrameListBox* GetListBox() const { return ListBox; }

  TStyleStorageHelper* StorageHelper = nullptr;
  TFrameControl* Root = nullptr;
  TFrameListBox* ListBox = nullptr;
  TIniFile* Project = nullptr;
  std::u16string Name;
  std::u16string Category;
  std::u16string Author;
  std::u16string Comment;
  int32_t StartIndex = 0;
  int32_t SlideCount = 0;
  bool AnyAspect = true;
  TStyleDescriptionItem* DescriptionItem = nullptr;
  TStyleAspectItem* AspectItem = nullptr;
  TStyleSlidesOptionItem* SlidesItem = nullptr;
  // The categories as stored, in the order of the drop-down list.
  TStringList* RawCategories = nullptr;
  TStyleWizardTextLookup TextLookup;
  TStyleWizardTextLookup CategoryLookup;

 protected:
  ~TStyleWizardHelper() override = default;

 private:
  std::u16string Text(const std::u16string& key, const std::u16string& def) const;
  std::u16string ShownCategory(const std::u16string& category) const;
  void Localise();
  void Layout();
  void FillCategories();
  // The four numbers into their edits, their change events held.
  void ShowRange();
  void ShowValues();
  void RangeEdited(TFrameEdit* edit);
  std::u16string StoredCategory(const std::u16string& shown);

  TStyleSlideRange mRange;
  std::u16string mEditTexts[4];  // the spin edits' texts as last seen
  int32_t mHold = 0;
};

}  // namespace slm
