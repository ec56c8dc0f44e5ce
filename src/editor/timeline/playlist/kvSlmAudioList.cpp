/*
 * Implements the playlist editor: a list of tracks and their clips, property pages for the focused
 * row, and a preview of one clip. The rows are only a view of mModel. An edit goes into the model
 * through SetField or a command method, the track's times are recomputed where they may change,
 * and Rebuild makes the rows anew, finding focus and selection again by row name. ShowPage then
 * picks and fills the page for the focused row. Two counters keep this from feeding back:
 * mUpdating holds page changes off while rows are being made, and mFilling marks values written by
 * code, which PageValueChanged must not take for edits. Commands that ask for files are posted to
 * the application and come back through Delivered.
 */
#include "editor/timeline/playlist/kvSlmAudioList.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "editor/controls/edits/kvFloatEditHelper.h"
#include "editor/controls/edits/kvSpinHelper.h"
#include "editor/controls/layout/kvFramePropList.h"
#include "editor/filebrowser/dragdrop/kvDragDropFrameList.h"
#include "editor/filebrowser/lists/vclGroupCheckListBox.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "editor/timeline/forms/kvFrameMediaPanel.h"
#include "editor/timeline/sound/kvSlmWaveEnvelope.h"
#include "editor/timeline/timeline/kvFrameTrackList.h"
#include "foundation/app/kvApplication.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/winFileAPI.h"
#include "toolkit/forms/kvFormServices.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvImage.h"
#include "media/audio/CacheMusicTimes.h"
#include "media/playback/CompositeAudio.h"
#include "media/playback/MusicClasses.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/lists/kvFrameListTheme.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {

namespace p = platform;

namespace {

// The sizes here are unscaled; each use passes them through Scale, so they must not be mixed
// directly with control bounds.
constexpr int32_t kListPageWidth = 243;
constexpr int32_t kListButtonPanelHeight = 52;
constexpr int32_t kListButtonGap = 6;
// AddButton asserts against this limit. The constructor takes three of the places, which leaves
// two for a host.
constexpr int32_t kListMaxButtons = 5;
constexpr int32_t kListRowHeight = 23;
constexpr int32_t kListClipIndent = 10;
constexpr float kListLabelFraction = 13.0f / 22.0f;
// Handed to the channel's Play and Stop when a preview starts, ends or is held by a drag.
// StartPreview stops a left-over channel with 0 instead.
constexpr int32_t kListPreviewRamp = 50;

// The event id all playlists share, and the application it was made in.
int32_t gListEventId = 0;
// An id belongs to the application that gave it out, so the constructor asks for a new one when
// the serial differs from this.
uint64_t gListEventApp = 0;

// Pads with zeros on the left up to the width and never cuts: 5 with width 2 gives "05", 125 stays
// "125". The value is narrowed to 32 bits, so callers must keep it in that range.
std::u16string ListPadDigits(int64_t value, int width) {
  std::u16string text = IntToStrW(static_cast<int32_t>(value));
  while (static_cast<int>(text.size()) < width) text.insert(text.begin(), u'0');
  return text;
}

std::u16string ListNoAmp(const std::u16string& text) {
  std::u16string result;
  StripAmpersands(text, result);
  return result;
}

std::u16string ListDecimal(int32_t value) { return IntToStrW(value); }

// Row names are UTF-8 while the model's ids are UTF-16. Names are set and looked up through this
// conversion so that both sides match.
std::string ListNameOf(const std::u16string& text) { return WideToUTF8(text); }

// A row of a fixed height: a gap between rows, or a line filling it.
class TPlaylistGapRow : public TFramePropItem {
 public:
  TPlaylistGapRow(TDrawFrame* frame, int32_t height) : TFramePropItem(frame, kPropHeadCaption), mGap(height) {}
  // Takes the full width of the list, or keeps its own width when it is in no list yet. A value
  // control, if there is one, is stretched over the whole row, which is how a line gets its colour
  // across.
  void LayoutItem() override {
    const int32_t width = List() != nullptr ? List()->AvailableWidth() : Width();
    if (ValueControl() != nullptr) ValueControl()->SetBounds(TRect{0, 0, width, mGap});
    SetSize(width, mGap);
  }

 protected:
  ~TPlaylistGapRow() override = default;

 private:
  int32_t mGap;
};

}  // namespace

// Minutes are not carried into hours and part seconds are cut off: 3725000 ms gives "62:05", 1999
// ms gives "0:01". A negative time shows as "0:00".
std::u16string FormatPlaylistShort(int32_t ms) {
  const int64_t v = std::max<int64_t>(ms, 0);
  return IntToStrW(static_cast<int32_t>(v / 60000)) + u":" + ListPadDigits(v / 1000 % 60, 2);
}

std::u16string FormatPlaylistLong(int32_t ms) { return EnvelopeLongTime(std::max(ms, 0)); }

// Accepts only digits and minus signs and leaves the value untouched on failure. Eleven characters
// is the length of "-2147483648", the longest 32-bit number.
bool ParsePlaylistInt(const std::u16string& text, int32_t& value) {
  if (text.empty() || text.size() > 11) return false;
  std::string ascii;
  for (char16_t c : text) {
    // Everything that passes is ASCII, so the cast to char below loses nothing.
    if (c != u'-' && (c < u'0' || c > u'9')) return false;
    ascii += static_cast<char>(c);
  }
  int32_t parsed = 0;
  const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
  // Catches what the character test lets through: "12-3" stops the parser at the second minus, and
  // "99999999999" is out of range.
  if (error != std::errc() || end != ascii.data() + ascii.size()) return false;
  value = parsed;
  return true;
}

// Describes the clip as a composite of one item that starts at 0 and reads the file from
// StartInFile. The fades become envelope points between 0 and 1000: a 10000 ms clip with a fade-in
// of 2000 and a fade-out of 3000 gets 0 at 0, 1000 at 2000, 1000 at 7000 and 0 at 10000. The
// clip's volume is not part of the text; StartPreview sets it on the channel, so it can change
// while playing.
std::u16string ClipPreviewDescription(const TTrackFile& clip) {
  auto params = MakeRef<TCompositeParams>();
  params->Duration = clip.Duration;
  TCompositeItem* item = params->Add(clip.FileName, 0);
  item->BeginTime = clip.StartInFile;
  item->Duration = clip.Duration;
  TVolumeParams* envelope = item->NewEnvelope();
  if (clip.FadeIn > 0) {
    envelope->AddPoint(0, 0);
    envelope->AddPoint(clip.FadeIn, 1000);
  } else {
    envelope->AddPoint(0, 1000);
  }
  if (clip.FadeOut >= 1) {
    envelope->AddPoint(clip.Duration - clip.FadeOut, 1000);
    envelope->AddPoint(clip.Duration, 0);
  } else {
    envelope->AddPoint(clip.Duration, 1000);
  }
  return params->ToText();
}

// --- TMusicListItem ---------------------------------------------------------------------------------

TMusicListItem::TMusicListItem(TFrameAudioList* owner, TFrameList* list, int32_t index, bool header)
    : TFrameListItem(list, index), IsHeader(header), Owner(owner) {
  TFrameCaption* caption = Caption();
  if (header) {
    TFontParams bold;
    bold.Style = kFontBold;
    caption->SetFontOverride(bold, kFontPartStyle);
  }
  mTime = CreateFrameCaption(CreateChildFrame());
  mTime->Name = "time";
  mTime->SetFontColor(MakeRGB24(120, 120, 120));
}

// Null for a header, for a row without a track and for an index the track no longer has. The
// pointer leads into the track's Items, so fetch it again after clips were added, removed or
// moved.
TTrackFile* TMusicListItem::Record() const {
  if (IsHeader || Track == nullptr || ItemIndex < 0 || ItemIndex >= Track->Count()) return nullptr;
  return &Track->Items[static_cast<size_t>(ItemIndex)];
}

void TMusicListItem::SetTimeText(const std::u16string& text) {
  // An unchanged text returns early and saves the new layout.
  if (mTime->Text == text) return;
  mTime->SetCaption(text);
  // The right margin depends on the width of this text, so the cached sizes must go stale before
  // the row is laid out again.
  MarkSizesStale();
  AfterResize();
}

// Takes the slide number counted from 1; 0 or less means no link. The icon and the number are
// created at the first real link and afterwards only hidden, so rows without links carry no extra
// controls.
void TMusicListItem::SetLink(int32_t number, bool duplicate) {
  LinkNumber = number;
  DuplicateLink = number > 0 && duplicate;
  if (number <= 0) {
    if (mLink) mLink->SetVisible(false);
    if (mLinkIcon) mLinkIcon->SetVisible(false);
  } else {
    // Without an owner or a link image the row shows the number alone; LinkIconWidth then returns
    // 0 and the number moves to the left.
    if (mLinkIcon == nullptr && Owner != nullptr && Owner->LinkImage() != nullptr) {
      mLinkIcon = CreateFrameImage(CreateChildFrame());
      mLinkIcon->Name = "linkicon";
      mLinkIcon->SetImage(Owner->LinkImage(), false, kImageSizeToImage, 255);
    }
    if (mLinkIcon) mLinkIcon->SetVisible(true);
    if (mLink == nullptr) {
      mLink = CreateFrameCaption(CreateChildFrame());
      mLink->Name = "link";
    }
    mLink->SetCaption(IntToStrW(number));
    // Red marks a slide that another clip of the track links to as well, blue a link of its own.
    mLink->SetFontColor(DuplicateLink ? MakeRGB24(200, 64, 64) : MakeRGB24(64, 64, 255));
    mLink->SetVisible(true);
  }
  MarkSizesStale();
  AfterResize();
}

// Reserves the room that AfterResize puts the link and the time into, so the row's caption does
// not run under them. With an icon 16 wide and a number 8 wide, a link adds 16 + 4 + 8 + 8 = 36 on
// the left. The right side gets at least 32, however short the time is.
void TMusicListItem::GetMargins(TMargins& margins) {
  TFrameListItem::GetMargins(margins);
  if (!IsHeader) margins.Left += Scale(kListClipIndent);
  if (LinkNumber > 0 && mLink != nullptr) margins.Left += LinkIconWidth() + mLink->GetPreferredWidth() + 8;
  margins.Right += std::max(mTime != nullptr ? mTime->GetPreferredWidth() : 0, 32);
}

// Includes the gap of 4 between icon and number. GetMargins and AfterResize both use it, which
// keeps the reserved and the used width equal.
int32_t TMusicListItem::LinkIconWidth() {
  return mLinkIcon != nullptr && mLinkIcon->IsVisible() ? mLinkIcon->GetPreferredWidth() + 4 : 0;
}

int32_t TMusicListItem::GetPreferredHeight(int32_t width) {
  return std::max(TFrameListItem::GetPreferredHeight(width), Scale(kListRowHeight));
}

void TMusicListItem::AfterResize() {
  TFrameListItem::AfterResize();
  TMargins base;
  // The base margins are wanted here, not the row's own: those already contain the room for time
  // and link, and placing the two inside them would shift both by their own width.
  TFrameListItem::GetMargins(base);
  if (mTime != nullptr) {
    const int32_t w = mTime->GetPreferredWidth();
    const int32_t h = mTime->GetPreferredHeight(w);
    // Right-aligned and centred in height: in a row 23 high, a text 15 high starts at 4.
    mTime->SetBounds(TRect{mWidth - base.Right - w, (mHeight - h) / 2, mWidth - base.Right, (mHeight - h) / 2 + h});
  }
  if (mLink != nullptr && mLink->IsVisible()) {
    int32_t left = base.Left + (IsHeader ? 0 : Scale(kListClipIndent));
    if (mLinkIcon != nullptr && mLinkIcon->IsVisible()) {
      const int32_t iw = mLinkIcon->GetPreferredWidth(), ih = mLinkIcon->GetPreferredHeight(iw);
      mLinkIcon->SetBounds(TRect{left, (mHeight - ih) / 2, left + iw, (mHeight - ih) / 2 + ih});
      left += LinkIconWidth();
    }
    const int32_t w = mLink->GetPreferredWidth();
    const int32_t h = mLink->GetPreferredHeight(w);
    mLink->SetBounds(TRect{left, (mHeight - h) / 2, left + w, (mHeight - h) / 2 + h});
  }
}

void TMusicListItem::MouseEvent(TMouseData* mouse) {
  // A right press on an unselected row focuses it first.
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonRight && !Selected) SetFocus();
  TFrameListItem::MouseEvent(mouse);
  // The page depends on how many rows are selected as well as on the focus, and a click can change
  // the first without the second.
  if (Owner != nullptr && (mouse->Kind == kMouseDown || mouse->Kind == kMouseUp)) Owner->ShowPage();
  // The menu comes on the release, when the press has already focused the row, so BuildRowMenu
  // sees the row's new state.
  if (mouse->Kind == kMouseUp && mouse->Button == kButtonRight && Owner != nullptr) Owner->ShowRowMenu(this, mouse->ScreenPt);
  if (mouse->Kind == kMouseDouble && mouse->Button == kButtonLeft && !IsHeader && Owner != nullptr)
    if (TTrackFile* clip = Record()) Owner->PostCommand(u"ReplaceMusic", clip->FileName);
}

// Gives the values as text under the same names the page rows carry, so a page can be filled by
// name. PageValueChanged compares a new text with this one to tell a real edit, so the formats
// here must match what the controls deliver. Unknown names and rows without a record give an empty
// text.
std::u16string TMusicListItem::GetField(const std::u16string& name) {
  if (IsHeader) {
    if (Track == nullptr) return {};
    if (name == u"name") return Caption()->Text;
    if (name == u"time") return FormatPlaylistLong(Track->End);
    if (name == u"iscomment") return Track->IsComments ? u"1" : u"";
    return {};
  }
  TTrackFile* clip = Record();
  if (clip == nullptr) return {};
  if (name == u"id") return clip->Guid;
  if (name == u"fn") return clip->FileName;
  if (name == u"volume") return ListDecimal(clip->Volume);
  if (name == u"startoffs") return ListDecimal(clip->StartInFile);
  if (name == u"duration") return ListDecimal(clip->Duration);
  if (name == u"fadein") return ListDecimal(clip->FadeIn);
  if (name == u"fadeout") return ListDecimal(clip->FadeOut);
  // One signed number stands for two fields: a pause of 800 gives "800", an overlap of 1500 gives
  // "-1500". SetField splits it again.
  if (name == u"offset") return ListDecimal(clip->CrossMode == 1 ? clip->Pause : -clip->Cross);
  // Slides are stored from 0 and shown from 1; "0" means the clip has no link.
  if (name == u"linkindex") return ListDecimal(clip->LinkedSlide >= 0 ? clip->LinkedSlide + 1 : 0);
  if (name == u"file_len") {
    return FormatPlaylistLong(Owner != nullptr ? Owner->FileLength(clip) : 0);
  }
  return {};
}

// Writes one named value into the model and returns false when the name is unknown, the text is no
// number or the model refuses the link. Times are not recomputed here; PageValueChanged does that
// afterwards.
bool TMusicListItem::SetField(const std::u16string& name, const std::u16string& text) {
  if (IsHeader) {
    if (Track == nullptr || Owner == nullptr) return false;
    if (name == u"name") {
      Track->FileName = text;
      // An empty name stays empty in the model, while the row falls back to its default caption.
      Caption()->SetCaption(text.empty() ? DefaultCaption : text);
      return true;
    }
    if (name == u"iscomment") {
      Owner->Model()->SetCommentsTrack(Track, text == u"1");
      return true;
    }
    return false;
  }
  TTrackFile* clip = Record();
  if (clip == nullptr) return false;
  if (name == u"linkindex") {
    int32_t n = 0;
    // "3" links to slide index 2. "0", an empty text and anything that is no number give -1, which
    // removes the link.
    const int32_t slide = ParsePlaylistInt(text, n) ? n - 1 : -1;
    if (Owner == nullptr || !Owner->Model()->RelinkItem(Track, ItemIndex, slide < 0 ? -1 : slide)) return false;
    return true;
  }
  // Stays null for "offset" alone, which has no single field and is handled at the end.
  int32_t* field = nullptr;
  if (name == u"volume") field = &clip->Volume;
  else if (name == u"startoffs") field = &clip->StartInFile;
  else if (name == u"duration") field = &clip->Duration;
  else if (name == u"fadein") field = &clip->FadeIn;
  else if (name == u"fadeout") field = &clip->FadeOut;
  else if (name != u"offset") return false;
  int32_t value = 0;
  if (!ParsePlaylistInt(text, value)) return false;
  if (field != nullptr) {
    *field = value;
    // The duration is the one clip value besides the link that the row itself displays.
    if (field == &clip->Duration) SetTimeText(FormatPlaylistShort(value));
    return true;
  }
  // A negative offset overlaps the clip before it; any other is a pause after it.
  if (value < 0) {
    // For example, "-1500" becomes an overlap of 1500 with no pause, and "800" a pause of 800 with
    // no overlap. The field not in use is zeroed so that no old value remains in it.
    clip->CrossMode = 0;
    clip->Cross = -value;
    clip->Pause = 0;
  } else {
    clip->CrossMode = 1;
    clip->Pause = value;
    clip->Cross = 0;
  }
  return true;
}

// --- TDragConrol --------------------------------------------------------------------------------------

TDragConrol::TDragConrol(TDrawFrame* frame, TMusicListItem* row, int32_t selectedCount) : TFrameControl(frame) {
  auto* caption = CreateFrameCaption(CreateChildFrame());
  caption->Name = "caption";
  int32_t left = Scale(4), right = Scale(4);
  if (row != nullptr) {
    // Clip rows show their file name. A header, or a row whose record is gone, shows its caption
    // text.
    caption->SetCaption(row->IsHeader || row->Record() == nullptr ? row->Caption()->Text : row->Record()->FileName);
    if (row->IsHeader) {
      TFontParams bold;
      bold.Style = kFontBold;
      caption->SetFontOverride(bold, kFontPartStyle);
    }
    // The size must be set before the captions are copied, because the right inset below is worked
    // out from mWidth.
    SetSize(row->Width(), row->Height());
    // The row's link number and time where the row shows them.
    for (TFrameCaption* source : {row->LinkCaption(), row->TimeCaption()}) {
      if (source == nullptr || !source->IsVisible() || source->Text.empty()) continue;
      auto* copy = CreateFrameCaption(CreateChildFrame());
      copy->Name = source == row->TimeCaption() ? "time" : "link";
      copy->SetCaption(source->Text);
      copy->SetFontColor(source->Font.TextColor);
      copy->SetBounds(source->BoundsRect());
      // Keeps the main caption clear of the copied time: in a row 300 wide with the time starting
      // at 250, the inset becomes 50 plus the scaled 4.
      if (source == row->TimeCaption()) right = std::max(right, mWidth - source->BoundsRect().Left + Scale(4));
      else left = std::max(left, source->BoundsRect().Right + 8);
    }
  } else {
    caption->SetCaption(u"Drag " + IntToStrW(selectedCount) + u" Items");
    SetSize(200, Scale(kListRowHeight));
  }
  const int32_t h = caption->GetPreferredHeight(mWidth);
  // The right edge is never left of the left one, so a very narrow row gives an empty caption and
  // not a reversed rectangle.
  caption->SetBounds(TRect{left, (mHeight - h) / 2, std::max(mWidth - right, left), (mHeight - h) / 2 + h});
}

// Fills everything with the border colour and then all but the outermost pixel with the face
// colour. The style's face brush, where there is one, replaces the default grey.
void TDragConrol::Paint(TDrawSurface* surface) {
  const TRect all{0, 0, mWidth, mHeight};
  surface->FillRect(all, 0xFF7F9DB9);
  TArgbColor face = 0xFFF0F0F0;
  if (TControlStyles* styles = GetStyles())
    if (styles->GetFaceBrush() != nullptr) face = BrushColor(styles->GetFaceBrush());
  // Whatever alpha the brush had is dropped and 0xC8 set in its place, which is 200 of 255, so the
  // face is partly transparent.
  surface->FillRect(TRect{1, 1, mWidth - 1, mHeight - 1}, (face & 0x00FFFFFF) | 0xC8000000u);
}

// --- TFrameAudioList ------------------------------------------------------------------------------------

TFrameAudioList::TFrameAudioList(TDrawFrame* frame) : TFrameControl(frame) {
  MusicDuration = GetCachedMusicDuration;
  // An empty model from the start lets the methods use mModel before a project has been loaded.
  mModel = MakeRef<TTrackListAuto>();
  if (TApplication* app = GetApplication()) {
    // The first playlist in an application asks for the event id and later ones reuse it. All of
    // them therefore hear each posted command, and Delivered sorts out whose it is.
    if (gListEventId == 0 || gListEventApp != app->Serial()) {
      gListEventId = app->NewEventID();
      gListEventApp = app->Serial();
    }
    mEventId = gListEventId;
    app->AddHandler(mEventId, EventMethod<&TFrameAudioList::Delivered>(this));
  }
  mLinkImage = TRef<TImage>::Adopt(LoadImageFile(kTrackLinkImage));
  mTrackCaption = GetLangText(u"MusicEditFrame", u"3", u"?Track");
  mCommentCaption = GetLangText(u"MusicEditFrame", u"SoundCommentTrack", u"?Sound Comment Track");

  mListFrame = New<TListBoxFrame>(CreateChildFrame(), GetListTheme(Frame()));
  mListFrame->Name = "listframe";
  mListBox = New<TFrameListBox>(mListFrame->CreateChildFrame(), mListFrame->Theme);
  mListBox->Name = "tracklist";
  mListBox->SetAutoScrollBars(false);
  mListBox->SetScrollBars(kScrollVert);
  mListBox->ListFillsContent = true;
  mListBox->FitContentWidth = true;
  mList = mListBox->List;
  mList->MultiSelect = true;
  mList->Events()->AddHandlers({kCtlFocusedChildChanged, kCtlUnhandledKey, kCtlChange}, this);

  TDragDropFrameListHelper* reorder = GetDragDropListHelper(mList, mListBox);
  // A drag starts only from the row that is both selected and focused.
  reorder->OnCanDrag = [](TFrameListItem* row, int32_t) { return row->Selected && row->Focused(); };
  reorder->OnCreateDragContent = [this](TFrameListItem* pressed, TFrameControl* ghost) {
    auto* row = dynamic_cast<TMusicListItem*>(pressed);
    int32_t selected = 0;
    for (int32_t i = 0; i < mList->Count(); ++i) selected += mList->GetItem(i)->Selected ? 1 : 0;
    // With no focused row the image gets a null row and shows the number of selected items
    // instead.
    auto* image = New<TDragConrol>(ghost->CreateChildFrame(), FocusedRow() != nullptr ? row : nullptr, selected);
    ghost->SetSize(image->Width(), image->Height());
  };
  // The list has already moved the rows when this runs; RowsReordered carries the new order into
  // the model. After a cancelled drag there is nothing to carry over.
  reorder->OnDragEnd = [this](TFrameListItem*, bool cancelled) {
    if (!cancelled) RowsReordered();
  };

  mButtonPanel = CreateFramePanel(CreateChildFrame(), nullptr);
  mButtonPanel->Name = "buttons";
  mButtonPanel->SetColor(0);
  // The names are the keys HandleEvent acts on. The first button made is also the one
  // AlignFirstRow lines the pages up with.
  AddButton("AddTrack", ListNoAmp(GetLangText(u"MusicEditFrame", u"0", u"?add track")), nullptr);
  AddButton("AddMusic", ListNoAmp(GetLangText(u"Playlist", u"Button1", u"?add music")), nullptr);
  AddButton("DelItem", u"", LoadDeletePicture(kDeletePictureNormal));
  // Only this page is made now, since it shows whatever has the focus. ShowPage makes the other
  // two when they are first needed.
  BuildGeneralPage();
}

void TFrameAudioList::Dispose() {
  // The second call only releases the memory: the children are gone by then.
  if (Released()) {
    TFrameControl::Dispose();
    return;
  }
  // Must come before the children go: stopping resets the play button's glyph and takes this
  // control off the root's refresh list.
  StopPreview();
  mPlayer = nullptr;
  // The handler is bound to this object, so it has to be removed before the object is gone, or a
  // later event would call into freed memory.
  if (mEventId != 0)
    if (TApplication* app = GetApplication()) app->RemoveHandler(mEventId, EventMethod<&TFrameAudioList::Delivered>(this));
  mEventId = 0;
  FormServices = nullptr;
  OnOpenFiles = nullptr;
  OnEnter = nullptr;
  TFrameControl::Dispose();
  // The children went with it.
  mMediaPanel = nullptr;
  // These pointers do not own their controls; clearing them keeps a late call from reaching a
  // destroyed child.
  mLinkEdit = nullptr;
  mLinkSpin = nullptr;
  mList = nullptr;
  mListBox = nullptr;
  mButtons.clear();
  mModel = nullptr;
}

// The name is what HandleEvent compares on a click, so a button under a new name needs a branch
// there. An image takes the place of the caption text, and the row of buttons is laid out again
// after each addition.
TFrameButton* TFrameAudioList::AddButton(const std::string& name, const std::u16string& caption, TImage* image) {
  SLM_ASSERT(ButtonCount() < kListMaxButtons, "The playlist has room for five buttons");
  TFrameButton* button = AllocFrameButton(mButtonPanel->CreateChildFrame(), GetStyles());
  button->Name = name;
  if (image != nullptr) {
    button->Caption()->AddImage(image, true);
    // Its width follows its height, not the buttons' minimum.
    button->SetWidthFlags(0);
  } else {
    button->Caption()->SetCaption(caption);
  }
  button->SetTabStop(false);
  button->Events()->AddHandler(kCtlClick, this);
  mButtons.push_back(button);
  LayoutButtons();
  return button;
}

// Null for an index out of range, so callers such as AlignFirstRow need no count check of their
// own.
TFrameButton* TFrameAudioList::Button(int32_t index) const {
  return index >= 0 && index < ButtonCount() ? mButtons[static_cast<size_t>(index)] : nullptr;
}

void TFrameAudioList::LayoutButtons() {
  const int32_t panelHeight = Scale(kListButtonPanelHeight);
  int32_t x = 0;
  for (TFrameButton* button : mButtons) {
    int32_t h = button->GetPreferredHeight(button->GetPreferredWidth());
    // The picture button's width is derived from its height: 27 high gives 27 * 1.22222, rounded
    // to 33.
    int32_t w = button->Name == "DelItem" ? static_cast<int32_t>(std::lround(h * 1.22222)) : button->GetPreferredWidth();
    button->SetBounds(TRect{x, (panelHeight - h) / 2, x + w, (panelHeight - h) / 2 + h});
    x += w + Scale(kListButtonGap);
  }
}

// The right column has a fixed width and the list takes the rest: 800 wide at scale 1 gives a list
// of 557 and pages of 243. In the column the general page sits at the bottom, as high as its rows,
// and the focused row's page fills what is above it.
void TFrameAudioList::AfterResize() {
  const int32_t pageWidth = Scale(kListPageWidth);
  const int32_t listWidth = std::max(mWidth - pageWidth, 0);
  const int32_t panelHeight = Scale(kListButtonPanelHeight);
  if (mButtonPanel) mButtonPanel->SetBounds(TRect{0, 0, listWidth, panelHeight});
  // The lower edge is never above the upper one, even when the control is lower than the button
  // panel.
  if (mListFrame) mListFrame->SetBounds(TRect{0, panelHeight, listWidth, std::max(mHeight, panelHeight)});
  int32_t generalTop = mHeight;
  if (mGeneral) {
    // Row heights are valid only after a layout, and generalTop, which the other pages need below,
    // is their sum. The general page therefore has to come first.
    mGeneral->Relayout();
    int32_t h = mGeneral->TopMargin + mGeneral->BottomMargin;
    for (int32_t i = 0; i < mGeneral->Count(); ++i) h += mGeneral->GetItem(i)->Height() + mGeneral->RowGap;
    generalTop = std::max(mHeight - h, 0);
    mGeneral->SetBounds(TRect{listWidth, generalTop, mWidth, mHeight});
  }
  for (TFramePropList* page : mPages)
    if (page) page->SetBounds(TRect{listWidth, 0, mWidth, generalTop});
  TFrameControl::AfterResize();
}

TFramePropList* TFrameAudioList::NewPage(const std::string& name) {
  TFramePropList* page = CreateFramePropList(Frame(), name);
  page->LeftMargin = Scale(10);
  page->RightMargin = Scale(13);
  page->LabelFraction = kListLabelFraction;
  // Changes on any page arrive in PageValueChanged, which tells them apart by the row's name.
  page->OnChange = [this](TFramePropList*, TFramePropItem* row) { PageValueChanged(row); };
  return page;
}

// The name is more than a label: PageRow finds the row by it, and GetField and SetField take it as
// the field to read or write. Renaming a row means renaming the field there too.
TFramePropItem* TFrameAudioList::AddRow(TFramePropList* page, int32_t kind, const std::string& name,
                                        const std::u16string& label) {
  auto* row = New<TFramePropItem>(page->CreateChildFrame(), kind);
  row->Name = name;
  row->Label()->SetCaption(label);
  page->AddItem(row);
  return row;
}

// Colour 0 gives an empty gap. Any other colour adds a panel as value control, which the row
// stretches over its whole area.
void TFrameAudioList::AddGap(TFramePropList* page, int32_t height, TArgbColor colour) {
  auto* row = New<TPlaylistGapRow>(page->CreateChildFrame(), Scale(height));
  row->Name = colour != 0 ? "line" : "gap";
  row->Head()->SetVisible(false);
  if (colour != 0) {
    TFramePanel* line = CreateFramePanel(row->CreateChildFrame(), nullptr);
    line->SetColor(colour);
    row->SetValueControl(line);
  }
  page->AddItem(row);
}

namespace {

// A panel for values that are only shown. Colour 0 is also what the button panel uses.
TFramePanel* ListValuePanel(TFramePropItem* row, bool rightAligned) {
  TFramePanel* panel = CreateFramePanel(row->CreateChildFrame(), nullptr);
  panel->SetColor(0);
  if (rightAligned) panel->SetCaptionAlignment(kPanelCaptionRight);
  row->SetValueControl(panel);
  return panel;
}

// Milliseconds as decimal text; a text that is no number empties the edit and disables it.
void WriteTimeEditMs(TFrameTimeEdit* time, const std::u16string& text) {
  int32_t ms = 0;
  if (ParsePlaylistInt(text, ms)) {
    time->SetEnabled(true);
    time->SetValue(ms);
  } else {
    time->SetText(u"");
    time->SetEnabled(false);
  }
}

// A non-empty link is the default a click on the row's label writes.
TFrameTimeEdit* ListTimeEdit(TFramePropItem* row, const std::string& name, const std::u16string& link = {}) {
  TFrameTimeEdit* edit = CreateFrameTimeEdit(row->CreateChildFrame(), name);
  row->SetValueControl(edit);
  if (!link.empty()) row->SetLink(link);
  // The label's default goes in as decimal ms like every other value.
  row->OnSetValue = [](TFramePropItem* self, const std::u16string& text, bool) {
    if (auto* time = dynamic_cast<TFrameTimeEdit*>(self->ValueControl())) WriteTimeEditMs(time, text);
  };
  return edit;
}

}  // namespace

// The page that stays visible below the others, with the total time and the repeat check. PageRow
// reaches it as page 2.
void TFrameAudioList::BuildGeneralPage() {
  mGeneral = NewPage("all");
  AddGap(mGeneral, 1, 0xFFD5DFE5);
  AddGap(mGeneral, 3);
  TFramePropItem* total =
      AddRow(mGeneral, kPropHeadCaption, "total_time", GetLangText(u"MusicEditFrame", u"TotalMusicTime", u"?Total Duration"));
  ListValuePanel(total, true);
  AddGap(mGeneral, 4);
  TFramePropItem* repeat =
      AddRow(mGeneral, kPropHeadCheck, "repeat", GetLangText(u"ProjectOptions", u"Music_Check3", u"?Repeat"));
  (void)repeat;
}

void TFrameAudioList::BuildTrackPage() {
  // Made once and kept, so ShowPage can call this each time. The page starts hidden, and ShowPage
  // makes it visible.
  if (mPages[1]) return;
  TFramePropList* page = mPages[1] = NewPage("props1");
  page->SetVisible(false);
  ListValuePanel(AddRow(page, kPropHeadCaption, "time", GetLangText(u"MusicItemEditForm", u"10", u"Length")), true);
  AddGap(page, 3);
  TFramePropItem* name = AddRow(page, kPropHeadCaption, "name", u"Name");
  name->SetValueControl(CreateFrameEdit(name->CreateChildFrame(), nullptr));
  AddGap(page, 0);
  TFramePropItem* comment = AddRow(page, kPropHeadCheck, "iscomment",
                                   GetLangText(u"MusicEditFrame", u"SoundCommentTrack", u"?Sound Comment Track"));
  // A tick has to reach PageValueChanged, which reads the row's check and not a text for this
  // field.
  comment->NotifyChecks = true;
  AlignFirstRow(page);
  // The page did not exist at the last resize, so this gives it its first bounds.
  AfterResize();
}

// Sets the top margin so that the middle of the first row is level with the middle of the first
// button. A button from 12 to 40 has its middle at 26; a row 24 high then gets a margin of 26 - 12
// = 14.
void TFrameAudioList::AlignFirstRow(TFramePropList* page) {
  TFrameButton* first = Button(0);
  if (first == nullptr || page->Count() == 0) return;
  // The row's height is known only after a layout, so the page is laid out once to measure it and
  // again to apply the margin.
  page->Relayout();
  const TRect button = first->BoundsRect();
  page->TopMargin = std::max((button.Top + button.Bottom) / 2 - page->GetItem(0)->Height() / 2, 0);
  page->Relayout();
}

void TFrameAudioList::BuildClipPage() {
  if (mPages[0]) return;
  TFramePropList* page = mPages[0] = NewPage("props0");
  page->SetVisible(false);
  TFramePropItem* player = AddRow(page, kPropHeadCaption, "player", u"");
  player->Head()->SetVisible(false);
  mMediaPanel = CreateFrameMediaPanel(player, "trackbar", kMediaStripSmall);
  mMediaPanel->RemoveSecondButton();
  mMediaPanel->SetPositionClickable(true);
  mMediaPanel->Transparent = true;
  mMediaPanel->SetMargins(0, 0);
  mMediaPanel->SetShortPositionFormat(true);
  // The panel's button and slider report straight to HandleEvent, because playing is not an edit
  // of the clip.
  mMediaPanel->FirstButton()->Events()->AddHandler(kCtlClick, this);
  mMediaPanel->Slider()->Events()->AddHandler(kCtlChange, this);
  player->SetValueControl(mMediaPanel);
  AddGap(page, 5);
  ListValuePanel(AddRow(page, kPropHeadCaption, "file_len",
                    GetLangText(u"MusicItemEditForm", u"FileDuration", u"?Original Duration")),
             true);
  AddGap(page, 0);
  TFramePropItem* link =
      AddRow(page, kPropHeadCheck, "linkindex", GetLangText(u"MusicItemEditForm", u"link", u"?Link to Slide"));
  link->NotifyChecks = true;
  mLinkEdit = CreateFrameEdit(link->CreateChildFrame(), nullptr);
  link->SetValueControl(mLinkEdit);
  // Its range depends on the number of slides, so FillClipPage sets it each time the page is
  // filled.
  mLinkSpin = New<TSpinHelper>(mLinkEdit, true, 2);
  TFrameTimeEdit* offset = ListTimeEdit(AddRow(page, kPropHeadCaption, "offset", GetLangText(u"MusicItemEditForm", u"5", u"Offset")), "offset_edit", u"0");
  // The lower limit is one above the smallest 32-bit number, so SetField can negate a typed offset
  // without overflow.
  offset->SetRange(-2147483647, 2147483647);
  ListTimeEdit(AddRow(page, kPropHeadCaption, "startoffs", GetLangText(u"MusicItemEditForm", u"2", u"Start in File")), "startoffs_edit", u"0");
  // Has no fixed default like its neighbours: UpdateDurationDefault sets it from the file's length
  // and the start offset.
  ListTimeEdit(AddRow(page, kPropHeadCaption, "duration", GetLangText(u"MusicItemEditForm", u"3", u"Duration")), "duration_edit");
  for (const char* name : {"fadein", "fadeout"}) {
    const bool in = std::string(name) == "fadein";
    TFrameTimeEdit* fade = ListTimeEdit(AddRow(page, kPropHeadCaption, name,
                                               GetLangText(u"MusicItemEditForm", in ? u"6" : u"7", in ? u"Fade In" : u"Fade Out")),
                                    std::string(name) + "_edit", u"0");
    fade->ShowFields = kTimeSeconds | kTimeMilliseconds;
    fade->TrimZeros = true;
  }
  TFramePropItem* volume = AddRow(page, kPropHeadCaption, "volume", GetLangText(u"MusicItemEditForm", u"8", u"?Volume"));
  TFrameEdit* volumeEdit = CreateFrameEdit(volume->CreateChildFrame(), nullptr);
  volumeEdit->Name = "volume_edit";
  volume->SetValueControl(volumeEdit);
  volume->SetLink(u"100");
  // The volume is in percent, and StartPreview divides it by 100: 200 plays at a factor of 2.0.
  New<TSpinHelper>(volumeEdit, true, 2)->SetRange(0, 200, true);
  // The pop-up slider covers the usual range; the spin and typing reach 200.
  TFloatEditHelper* slider = GetFloatEditHelper(volumeEdit, true, nullptr);
  slider->Decimals = 0;
  slider->Default = 100;
  slider->SetRange(kFloatRangeSlider, 0, 100);
  AlignFirstRow(page);
  AfterResize();
}

// 0 is the clip page, 1 the track page and any other number the general page. Null when the page
// has not been made yet or has no such row, so the result must be checked.
TFramePropItem* TFrameAudioList::PageRow(int32_t page, const std::string& name) const {
  TFramePropList* list = page == 0 ? mPages[0] : page == 1 ? mPages[1] : mGeneral;
  if (list == nullptr) return nullptr;
  for (int32_t i = 0; i < list->Count(); ++i)
    if (list->GetItem(i)->Name == name) return list->GetItem(i);
  return nullptr;
}

// Null as well when the item is not one of our rows; the loops over the list rely on that.
TMusicListItem* TFrameAudioList::Row(int32_t index) const { return dynamic_cast<TMusicListItem*>(mList->GetItem(index)); }

TMusicListItem* TFrameAudioList::FocusedRow() const { return dynamic_cast<TMusicListItem*>(mList->FocusedItem()); }

// Looks a row up by a clip's Guid or a track's Identifier, which stay the same over a Rebuild
// while row pointers and indexes do not.
TMusicListItem* TFrameAudioList::FindRow(const std::u16string& name) const {
  const std::string wanted = ListNameOf(name);
  for (int32_t i = 0; i < mList->Count(); ++i)
    if (mList->GetItem(i)->Name == wanted) return Row(i);
  return nullptr;
}

void TFrameAudioList::LoadFromProject(TSlmProject* project) {
  StopPreview();
  // The rows hold plain pointers to tracks of the old model, so they must go before the model is
  // replaced.
  mList->Clear();
  TSlides* slides = project != nullptr ? project->GetSlides() : nullptr;
  // The reference the slides hand out is taken over, not added to. Without a project or slides the
  // editor works on an empty model.
  mModel = slides != nullptr ? TRef<TTrackListAuto>::Adopt(slides->GetLinkedAudioTracks()) : MakeRef<TTrackListAuto>();
  // The identifiers become the header rows' names, so each track needs one before Rebuild can keep
  // its focus and selection.
  for (int32_t k = 0; k < mModel->Count(); ++k) mModel->GetTrack(k)->Identifier = NewGuidText();
  if (TFramePropItem* repeat = PageRow(2, "repeat")) {
    // Setting the check must not count as an edit by the user.
    ++mFilling;
    repeat->SetChecked(mModel->Repeat);
    --mFilling;
  }
  Rebuild(true);
}

void TFrameAudioList::SaveToProject(TSlmProject* project) {
  // The repeat check is read only here, since PageValueChanged ignores it. The model takes the
  // value even when there is no project to write to.
  if (TFramePropItem* repeat = PageRow(2, "repeat")) mModel->Repeat = repeat->IsChecked();
  TSlides* slides = project != nullptr ? project->GetSlides() : nullptr;
  if (slides == nullptr) return;
  // The slides take the model's link texts where they differ, then the tracks are written.
  slides->SetLinkedAudioTracks(mModel.Get());
}

// Throws all rows away and makes them from the model, one header per track followed by its clips.
// Unless the first clip is asked for, focus and selection are noted by name and given back
// afterwards; a name that no longer exists is simply not found. Row pointers held by a caller are
// invalid after this call.
void TFrameAudioList::Rebuild(bool selectFirst) {
  std::vector<std::string> selected;
  std::string focused;
  if (!selectFirst)
    for (int32_t i = 0; i < mList->Count(); ++i) {
      TFrameListItem* item = mList->GetItem(i);
      if (item->Selected) selected.push_back(item->Name);
      if (item == mList->FocusedItem()) focused = item->Name;
    }
  // Clearing the list and setting the focus send events that would call ShowPage on a half-made
  // list; HandleEvent ignores them while this is above 0.
  ++mUpdating;
  mList->BeginUpdate();
  try {
    mList->Clear();
    TMusicListItem* firstClip = nullptr;
    for (int32_t k = 0; k < mModel->Count(); ++k) {
      TTrackFileList* track = mModel->GetTrack(k);
      auto* header = New<TMusicListItem>(this, mList, mList->Count(), true);
      header->Name = ListNameOf(track->Identifier);
      header->Track = track;
      header->TrackEnd = track->End;
      // Tracks are numbered from 1 by position, so a default caption changes when tracks are moved
      // or deleted.
      header->DefaultCaption = track->IsComments ? mCommentCaption : mTrackCaption + u" " + IntToStrW(k + 1);
      header->Caption()->SetCaption(track->FileName.empty() ? header->DefaultCaption : track->FileName);
      header->SetTimeText(FormatPlaylistShort(track->End));
      std::vector<TMusicListItem*> rows;
      for (int32_t i = 0; i < track->Count(); ++i) {
        const TTrackFile& clip = track->Items[static_cast<size_t>(i)];
        auto* row = New<TMusicListItem>(this, mList, mList->Count(), false);
        row->Name = ListNameOf(clip.Guid);
        row->Track = track;
        row->ItemIndex = i;
        row->Caption()->SetCaption(clip.FileName);
        row->SetTimeText(FormatPlaylistShort(clip.Duration));
        // An unlinked clip has -1 here, which gives 0, the value SetLink takes for no link.
        const int32_t number = clip.LinkedSlide + 1;
        bool duplicate = false;
        // Looks through the rows made so far for this track only. With links 3, 5, 3 the third row
        // finds the first, and both are marked as duplicates.
        for (TMusicListItem* above : rows)
          if (number > 0 && above->LinkNumber == number) {
            duplicate = true;
            above->SetLink(number, true);
          }
        row->SetLink(number, duplicate);
        rows.push_back(row);
        if (firstClip == nullptr) firstClip = row;
      }
    }
    if (selectFirst && firstClip != nullptr) firstClip->SetFocus();
    if (!selectFirst) {
      // The focus is given back in a pass of its own before the selection, so that focusing a row
      // cannot disturb a selection already restored.
      for (int32_t i = 0; i < mList->Count(); ++i) {
        TFrameListItem* item = mList->GetItem(i);
        if (!focused.empty() && item->Name == focused) item->SetFocus();
      }
      for (int32_t i = 0; i < mList->Count(); ++i) {
        TFrameListItem* item = mList->GetItem(i);
        if (std::find(selected.begin(), selected.end(), item->Name) != selected.end()) item->SetSelected(true);
      }
    }
  } catch (...) {
    // Both the list's lock and the counter are undone before the exception goes on; otherwise the
    // list would stay frozen and ShowPage would no longer be called from its events.
    mList->EndUpdate();
    --mUpdating;
    throw;
  }
  mList->EndUpdate();
  // Only the outermost Rebuild refreshes the page and the total.
  if (--mUpdating == 0) {
    ShowPage();
    UpdateTotal();
  }
}

// The total is the latest end among the tracks, not their sum: tracks ending at 60000 and 90000
// give 90000. The model keeps the number too, and with no tracks it is 0.
void TFrameAudioList::UpdateTotal() {
  int32_t longest = 0;
  for (int32_t k = 0; k < mModel->Count(); ++k) longest = std::max(longest, mModel->GetTrack(k)->End);
  mModel->LongestEnd = longest;
  if (TFramePropItem* total = PageRow(2, "total_time")) {
    total->SetValueText(FormatPlaylistLong(longest), false);
    mGeneral->Relayout();
  }
}

// Writes new times into the existing rows. This is the cheaper way when the order and the links
// have not changed, and unlike Rebuild it keeps the row pointers valid.
void TFrameAudioList::UpdateHeaderTimes() {
  for (int32_t i = 0; i < mList->Count(); ++i) {
    TMusicListItem* row = Row(i);
    if (row == nullptr || row->Track == nullptr) continue;
    if (row->IsHeader) {
      row->TrackEnd = row->Track->End;
      row->SetTimeText(FormatPlaylistShort(row->Track->End));
    } else if (TTrackFile* clip = row->Record()) {
      row->SetTimeText(FormatPlaylistShort(clip->Duration));
    }
  }
  UpdateTotal();
}

void TFrameAudioList::ShowPage() {
  TMusicListItem* focused = FocusedRow();
  int32_t selectedCount = 0;
  for (int32_t i = 0; i < mList->Count(); ++i) selectedCount += mList->GetItem(i)->Selected ? 1 : 0;
  int32_t page = -1;
  // A page is shown only for a focused row that is selected, and alone in that. In every other
  // case the page stays -1 and both row pages are hidden.
  if (focused != nullptr && focused->Selected && selectedCount <= 1) page = focused->IsHeader ? 1 : 0;
  // The preview belongs to the clip it was started for.
  const std::string shown = page >= 0 ? focused->Name : std::string();
  // The name is compared and not the row pointer, because a Rebuild replaces the rows while the
  // user is still on the same clip.
  const bool sameRow = page == mPageIndex && shown == mShownRow;
  if (!sameRow) StopPreview();
  mShownRow = shown;
  // Controls made for a page report their first texts: nothing of that is an edit.
  ++mFilling;
  if (page == 0) BuildClipPage();
  if (page == 1) BuildTrackPage();
  --mFilling;
  for (int32_t k = 0; k < 2; ++k)
    if (mPages[k]) mPages[k]->SetVisible(k == page);
  for (TFramePropList* shown : mPages)
    if (shown) shown->SetEnabled(focused != nullptr);
  mPageIndex = page;
  // On the same row the play position is kept; a newly chosen clip starts at 0.
  if (page == 0) FillClipPage(focused, sameRow);
  if (page == 1) FillTrackPage(focused);
}

// A null row is ignored, so callers can pass the result of PageRow unchecked.
void TFrameAudioList::SetRowValue(TFramePropItem* row, const std::u16string& text) {
  if (row == nullptr) return;
  row->SetValueText(text, false);
}

// Returns 0 without a clip or a MusicDuration callback, so an unknown length and an empty file
// look the same to callers.
int32_t TFrameAudioList::FileLength(const TTrackFile* clip) const {
  return clip != nullptr && MusicDuration ? MusicDuration(clip->FileName) : 0;
}

void TFrameAudioList::UpdateDurationDefault(const TTrackFile* clip) {
  TFramePropItem* row = PageRow(0, "duration");
  if (row == nullptr || clip == nullptr) return;
  // What is left of the file after the start offset.
  row->SetLink(ListDecimal(std::max(FileLength(clip) - clip->StartInFile, 0)));
}

void TFrameAudioList::FillTrackPage(TMusicListItem* row) {
  ++mFilling;
  SetRowValue(PageRow(1, "time"), row->GetField(u"time"));
  // Takes the stored name and not the field "name", which returns the row's caption: an unnamed
  // track then shows an empty edit and its default caption does not turn into a real name.
  SetRowValue(PageRow(1, "name"), row->Track->FileName);
  if (TFramePropItem* comment = PageRow(1, "iscomment")) comment->SetChecked(row->GetField(u"iscomment") == u"1");
  // Texts change the value panels' widths.
  mPages[1]->Relayout();
  --mFilling;
}

void TFrameAudioList::FillClipPage(TMusicListItem* row, bool keepPosition) {
  TTrackFile* clip = row->Record();
  if (clip == nullptr) return;
  ++mFilling;
  // Page rows and record fields share their names, so one loop fills them all. The link needs more
  // than a text and is set separately.
  for (const char* name : {"file_len", "offset", "startoffs", "duration", "fadein", "fadeout", "volume"})
    SetRowValue(PageRow(0, name), row->GetField(std::u16string(name, name + std::char_traits<char>::length(name))));
  const int32_t slides = mModel->GetSlideCount();
  if (TFramePropItem* link = PageRow(0, "linkindex")) {
    // The range stays valid without slides, as 1 to 1; the check itself is then disabled.
    mLinkSpin->SetRange(1, std::max(slides, 1), true);
    const bool linked = clip->LinkedSlide >= 0;
    link->SetChecked(linked);
    if (link->Head()) link->Head()->SetEnabled(slides > 0);
    mLinkEdit->SetText(linked ? IntToStrW(clip->LinkedSlide + 1) : u"");
    mLinkEdit->SetEnabled(linked);
  }
  UpdateDurationDefault(clip);
  mDuration = clip->Duration;
  if (!keepPosition) mPosition = 0;
  // The position may come from before the clip was shortened, so it is held within the new
  // duration.
  mPosition = std::min(mPosition, mDuration);
  ShowTimes();
  mPages[0]->Relayout();
  --mFilling;
}

void TFrameAudioList::ShowTimes() {
  // The player bar exists only once the clip page has been made.
  if (mMediaPanel != nullptr) mMediaPanel->SetTimes(mDuration, mPosition);
}

// Turns the slider's fraction into milliseconds: 0.25 of a 200000 ms clip is 50000. While the
// slider is held this only moves the position; the first change after the release resumes a
// preview the drag had paused.
void TFrameAudioList::SliderMoved() {
  // From the slider itself: the bar may hear of the move after us.
  const int32_t position = static_cast<int32_t>(std::lround(mDuration * static_cast<double>(mMediaPanel->Slider()->Position)));
  if (mMediaPanel->Slider()->Dragging) {
    // Dragging pauses a playing preview and moves it along; the release plays on from there.
    if (mChannel != nullptr && mChannel->IsPlaying()) {
      mChannel->Stop(kListPreviewRamp);
      // Tells PreviewTick that the channel was stopped by the drag and has not reached its end,
      // and tells the release to play on.
      mPausedByDrag = true;
    }
    if (mChannel != nullptr) mChannel->SetPosition(position);
    mPosition = position;
    return;
  }
  mPosition = position;
  if (mPausedByDrag) {
    mPausedByDrag = false;
    // Starts from mPosition, which was set just above, so the order of these steps matters.
    StartPreview();
  }
}

// Changes only the edit, not the model. Unticking keeps the number so that ticking again brings it
// back, and with nothing remembered it starts at "1". One text is remembered for the whole editor,
// not one per clip.
void TFrameAudioList::LinkCheckChanged(TFramePropItem* row) {
  if (row->IsChecked()) {
    mLinkEdit->SetEnabled(true);
    mLinkEdit->SetText(mLastLinkText.empty() ? u"1" : mLastLinkText);
  } else {
    if (!mLinkEdit->GetText().empty()) mLastLinkText = mLinkEdit->GetText();
    mLinkEdit->SetText(u"");
    mLinkEdit->SetEnabled(false);
  }
}

// Takes an edit from a page into the model. A value equal to the stored one is dropped first,
// since controls also report when nothing has changed. What follows depends on the field: volume
// goes to the running preview, a link or comment change rebuilds the rows, and the other clip
// values stop the preview and recompute the track.
void TFrameAudioList::PageValueChanged(TFramePropItem* row) {
  if (mFilling > 0 || row == nullptr) return;
  TMusicListItem* focused = FocusedRow();
  const std::string& name = row->Name;
  // Repeat is read when saving, and the player reports through HandleEvent, so neither is a field
  // of the focused row.
  if (name == "repeat" || name == "player" || focused == nullptr) return;
  const std::u16string key(name.begin(), name.end());
  if (name == "iscomment") {
    const std::u16string value = row->IsChecked() ? u"1" : u"";
    if (value != focused->GetField(key) && focused->SetField(key, value)) Rebuild(false);
    return;
  }
  if (name == "linkindex") {
    ++mFilling;
    // The edit is enabled exactly while the check is on, so a difference means that the check was
    // changed and not the number. The counter keeps the text set in there from coming back as
    // another edit.
    if (row->ValueControl() == nullptr || mLinkEdit->IsEnabled() != row->IsChecked()) LinkCheckChanged(row);
    --mFilling;
    const std::u16string text = row->IsChecked() ? mLinkEdit->GetText() : u"";
    int32_t n = 0;
    const std::u16string current = focused->GetField(key);
    // Compares numbers, not texts: "03" equals a stored 3, and an empty text equals "0", no link.
    const bool same = (ParsePlaylistInt(text, n) ? IntToStrW(n) : u"0") == current;
    if (same || !focused->SetField(key, text)) return;
    StopPreview();
    mModel->RecomputeTrack(focused->Track);
    Rebuild(false);
    return;
  }
  std::u16string text;
  // Time edits are read in milliseconds, the form GetField uses, not in the form they display.
  if (auto* time = dynamic_cast<TFrameTimeEdit*>(row->ValueControl())) text = ListDecimal(static_cast<int32_t>(time->GetValue()));
  else if (name == "name") text = static_cast<TFrameEdit*>(row->ValueControl())->GetText();
  else row->GetValueText(u"", text);
  if (text == focused->GetField(key) || !focused->SetField(key, text)) return;
  if (focused->IsHeader) {
    UpdateHeaderTimes();
    return;
  }
  TTrackFile* clip = focused->Record();
  if (name == "volume") {
    // The preview goes on at the new volume.
    if (mChannel != nullptr && clip != nullptr) mChannel->SetVolume(static_cast<float>(clip->Volume) / 100.0f);
    return;
  }
  // The running channel was opened with the old times, so it cannot simply go on.
  StopPreview();
  // When recomputing reports a change that needs new rows, everything is rebuilt. Otherwise only
  // what depends on the edited field is refreshed.
  if (mModel->RecomputeTrack(focused->Track)) {
    Rebuild(false);
  } else if (name == "startoffs") {
    UpdateDurationDefault(clip);
  } else if (name == "duration" || name == "offset") {
    UpdateHeaderTimes();
  }
  // Fetched again because a Rebuild has replaced the focused row. The bar then gets the new
  // length, with the position held inside it.
  if (clip = FocusedRow() != nullptr ? FocusedRow()->Record() : nullptr; clip != nullptr) {
    mDuration = clip->Duration;
    mPosition = std::min(mPosition, mDuration);
    ++mFilling;
    ShowTimes();
    --mFilling;
  }
}

void TFrameAudioList::AddTrack() {
  TTrackFileList* track = mModel->AddTrack();
  track->Identifier = NewGuidText();
  Rebuild(false);
  // The new track is the last and has no clips, so its header is the last row.
  if (mList->Count() > 0) mList->GetItem(mList->Count() - 1)->SetFocus();
}

int32_t TFrameAudioList::AddFile(const std::u16string& fileName) {
  if (fileName.empty() || !FileExistsW(fileName)) return 0;
  TMusicListItem* focused = FocusedRow();
  // The clip goes into the focused row's track, else into the first track, and into a new one when
  // the model has none.
  TTrackFileList* track = focused != nullptr ? focused->Track : nullptr;
  if (track == nullptr || mModel->IndexOf(track) < 0) track = mModel->GetTrack(0);
  if (track == nullptr) {
    track = mModel->AddTrack();
    track->Identifier = NewGuidText();
  }
  TTrackFile& clip = track->Items[static_cast<size_t>(track->AddItem())];
  clip.Guid = NewGuidText();
  clip.FileName = fileName;
  // Right after the track's last clip.
  clip.CrossMode = 1;
  // A length that cannot be found out counts as 0.
  clip.Duration = MusicDuration ? std::max(MusicDuration(fileName), 0) : 0;
  clip.Volume = 100;
  // Copied now, because the clip is a reference into the track's Items and should not be relied on
  // after the calls below.
  const std::u16string guid = clip.Guid;
  mModel->RecomputeTrack(track);
  Rebuild(false);
  FocusItem(guid, true);
  return 0;
}

// With focus set the row becomes the only selected one. Without it only the list's focused child
// changes and the selection stays. An unknown id does nothing.
void TFrameAudioList::FocusItem(const std::u16string& guid, bool focus) {
  TMusicListItem* row = FindRow(guid);
  if (row == nullptr) return;
  if (focus) {
    mList->DeselectAll();
    row->SetFocus();
    row->SetSelected(true);
  } else {
    mList->SetFocusedChild(row);
  }
  ShowPage();
}

// Works in two steps: the rows are first turned into a plan per track, then the plan is applied to
// the model. Deleting while walking the rows would make their item indexes wrong.
void TFrameAudioList::DeleteSelected() {
  StopPreview();
  const int32_t oldFocus = mList->FocusedIndex();
  int32_t removedBefore = 0;
  struct TTrackPlan {
    TTrackFileList* Track = nullptr;
    bool Whole = false;
    std::vector<int32_t> Clips;
  };
  std::vector<TTrackPlan> plans;
  for (int32_t i = 0; i < mList->Count(); ++i) {
    TMusicListItem* row = Row(i);
    if (row == nullptr) continue;
    // A header opens its track's plan, and the clip rows after it belong to that plan. When the
    // header itself is selected the whole track goes and its clips need no listing.
    if (row->IsHeader) plans.push_back(TTrackPlan{row->Track, row->Selected, {}});
    else if (row->Selected && !plans.empty() && !plans.back().Whole) plans.back().Clips.push_back(row->ItemIndex);
    // Counts the rows that vanish above the focus. With the focus on row 5 and rows 2 and 3
    // deleted, the new focus is row 3, the same item as before; if the focused row goes too, its
    // successor takes its place.
    const bool goes = row->Selected || (!plans.empty() && plans.back().Whole);
    if (goes && i < oldFocus) ++removedBefore;
  }
  bool any = false;
  for (TTrackPlan& plan : plans) {
    if (plan.Whole) {
      // Its clips' links go with it, so no slide keeps a dangling one.
      for (int32_t i = plan.Track->Count() - 1; i >= 0; --i)
        if (plan.Track->Items[static_cast<size_t>(i)].LinkedSlide >= 0) mModel->RelinkItem(plan.Track, i, -1);
      mModel->DeleteTrack(mModel->IndexOf(plan.Track));
      any = true;
      continue;
    }
    // Highest index first, so that deleting one clip does not shift those still to come: 1 and 3
    // are removed as 3, then 1.
    std::sort(plan.Clips.rbegin(), plan.Clips.rend());
    for (int32_t index : plan.Clips) {
      // The link is removed while the clip still exists, because RelinkItem finds it by its index.
      if (plan.Track->Items[static_cast<size_t>(index)].LinkedSlide >= 0) mModel->RelinkItem(plan.Track, index, -1);
      plan.Track->DeleteItem(index);
      any = true;
    }
  }
  if (!any) return;
  for (int32_t k = 0; k < mModel->Count(); ++k) mModel->RecomputeTrack(mModel->GetTrack(k));
  Rebuild(false);
  mList->DeselectAll();
  if (mList->Count() > 0) {
    // Held inside the list, for the case that the last rows were deleted.
    const int32_t index = std::clamp(oldFocus - removedBefore, 0, mList->Count() - 1);
    mList->GetItem(index)->SetFocus();
    mList->GetItem(index)->SetSelected(true);
  }
  ShowPage();
  UpdateTotal();
}

// Builds the model's tracks anew from the order of the rows: each header starts a track, and the
// clips below it belong to it. A clip dragged under another header thus changes its track.
void TFrameAudioList::RowsReordered() {
  TMusicListItem* first = Row(0);
  // A clip above the first header would belong to no track, so the move is dropped and the rows
  // are made again from the unchanged model.
  if (first == nullptr || !first->IsHeader) {
    Rebuild(false);
    return;
  }
  const int32_t oldCount = mModel->Count();
  TTrackFileList* current = nullptr;
  for (int32_t i = 0; i < mList->Count(); ++i) {
    TMusicListItem* row = Row(i);
    if (row == nullptr) continue;
    if (row->IsHeader) {
      // The new tracks are added behind the old ones, because the rows still point into the old
      // tracks while their clips are copied.
      current = mModel->AddTrack();
      current->AssignProps(row->Track);
    } else if (TTrackFile* clip = row->Record(); clip != nullptr && current != nullptr) {
      // The copy keeps its Guid, so Rebuild finds the focus and the selection again.
      current->Items.push_back(*clip);
    }
  }
  // The old tracks are the first ones: of two old and two new, deleting index 0 twice leaves the
  // new pair.
  for (int32_t k = 0; k < oldCount; ++k) mModel->DeleteTrack(0);
  for (int32_t k = 0; k < mModel->Count(); ++k) mModel->RecomputeTrack(mModel->GetTrack(k));
  Rebuild(false);
}

// Runs the command later from the message loop, so a file dialog does not open inside the mouse or
// click handler that asked for it.
void TFrameAudioList::PostCommand(const std::u16string& command, const std::u16string& text) {
  auto data = MakeRef<TPostData>(command, text);
  TApplication* app = GetApplication();
  if (app == nullptr || mEventId == 0) {
    // No message loop to run it later.
    RunCommand(data.Get());
    return;
  }
  // The target travels in the object's tag: every playlist listens to the one event id.
  mPostedFor.push_back(data.Get());
  // The reference held here goes along with the event, which keeps the data alive until it is
  // delivered.
  app->Post(mEventId, data.Detach());
}

void TFrameAudioList::Delivered(TObject*, int32_t eventId, void* param) {
  if (eventId != mEventId) return;
  auto* data = dynamic_cast<TPostData*>(static_cast<TObject*>(param));
  // The object's address shows whether this playlist posted it; commands of other playlists are
  // left alone.
  auto mine = std::find(mPostedFor.begin(), mPostedFor.end(), data);
  if (data == nullptr || mine == mPostedFor.end()) return;
  // Taken off the list before it runs, so the same delivery cannot run the command twice.
  mPostedFor.erase(mine);
  RunCommand(data);
}

void TFrameAudioList::RunCommand(TPostData* data) {
  if (data->Command == u"AddMusic") {
    std::u16string files;
    // A false result means that no files were chosen, and nothing changes.
    if (!OnOpenFiles || !OnOpenFiles(this, false, files, u"", FormServices)) return;
    size_t start = 0;
    while (start <= files.size()) {
      // The names come in one text separated by bars: "a.mp3|b.mp3" is read as 0 to 5 and then
      // from 6 on. An empty piece, as after a trailing bar, is ignored by AddFile.
      const size_t bar = files.find(u'|', start);
      AddFile(files.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start));
      if (bar == std::u16string::npos) break;
      start = bar + 1;
    }
    return;
  }
  if (data->Command == u"ReplaceMusic") {
    std::u16string files = data->Text;
    if (!OnOpenFiles || !OnOpenFiles(this, false, files, data->Text, FormServices)) return;
    // Only the first name counts, since one clip is replaced by one file.
    ReplaceClip(files.substr(0, files.find(u'|')));
    return;
  }
  SLM_ASSERT(false, "Not Supported Command");
}

// Works on the focused clip, which must also be selected. The choice arrives after a dialog, so
// the row is looked up now and not when the command was posted. The same name, an empty one or a
// missing file changes nothing.
void TFrameAudioList::ReplaceClip(const std::u16string& fileName) {
  TMusicListItem* row = FocusedRow();
  TTrackFile* clip = row != nullptr && row->Selected ? row->Record() : nullptr;
  if (clip == nullptr || fileName.empty() || fileName == clip->FileName || !FileExistsW(fileName)) return;
  StopPreview();
  const int32_t slide = clip->LinkedSlide;
  // The link is taken off under the old Guid and set again below under the new one, so the slide
  // refers to the replaced clip.
  if (slide >= 0) mModel->RelinkItem(row->Track, row->ItemIndex, -1);
  clip = row->Record();
  clip->FileName = fileName;
  clip->Guid = NewGuidText();
  // The row takes the new Guid as its name at once; otherwise Rebuild would look for the old one
  // and lose focus and selection.
  row->Name = ListNameOf(clip->Guid);
  row->Caption()->SetCaption(fileName);
  if (slide >= 0) mModel->RelinkItem(row->Track, row->ItemIndex, slide);
  mModel->RecomputeTrack(row->Track);
  Rebuild(false);
}

void TFrameAudioList::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kMenuChosen && dynamic_cast<TMenuDesc*>(sender) != nullptr) {
    const std::string key = static_cast<TMenuDesc*>(sender)->GetSelectedKey();
    if (key == "DelItem") {
      DeleteSelected();
    } else if (key == "ReplaceAudio") {
      // The row is found again by name, since the rows may have been rebuilt while the menu was
      // open.
      TMusicListItem* row = FindRow(UTF8ToWide(mMenuRow));
      if (TTrackFile* clip = row != nullptr ? row->Record() : nullptr) PostCommand(u"ReplaceMusic", clip->FileName);
    }
    return;
  }
  if (sender == mList && mList != nullptr) {
    if (code == kCtlFocusedChildChanged || code == kCtlChange) {
      // While rows are being made, the focus events are ignored; Rebuild calls ShowPage itself at
      // the end.
      if (mUpdating == 0) ShowPage();
    } else if (code == kCtlUnhandledKey) {
      auto* key = static_cast<TKeyboardData*>(param);
      if (key->Kind == kKeyRecordDown && key->Key == p::VK_DELETE) {
        key->Handled = true;
        DeleteSelected();
      }
    }
  } else if (code == kCtlClick && sender != nullptr && std::find(mButtons.begin(), mButtons.end(), sender) != mButtons.end()) {
    // The buttons are told apart by the names AddButton gave them.
    const std::string& name = static_cast<TFrameControl*>(sender)->Name;
    if (name == "AddTrack") AddTrack();
    else if (name == "AddMusic") PostCommand(u"AddMusic", u"");
    else if (name == "DelItem") DeleteSelected();
  } else if (mMediaPanel != nullptr && sender == mMediaPanel->FirstButton() && code == kCtlClick) {
    if (PreviewPlaying()) StopPreview();
    else StartPreview();
    return;
  } else if (mMediaPanel != nullptr && sender == mMediaPanel->Slider() && code == kCtlChange) {
    SliderMoved();
  } else if (code == kCtlRefreshTick) {
    PreviewTick();
  }
  TFrameControl::HandleEvent(sender, code, param);
}

// Replacing needs exactly one selected clip, while deleting works on any selection that includes
// the row. The caller takes over the returned reference.
TMenuDesc* TFrameAudioList::BuildRowMenu(TMusicListItem* row) {
  int32_t selected = 0;
  for (int32_t i = 0; i < mList->Count(); ++i) selected += mList->GetItem(i)->Selected ? 1 : 0;
  const bool onRow = row != nullptr && row->Selected;
  auto menu = MakeRef<TMenuDesc>(u"PlaylistMenu");
  menu->AddItem(GetLangText(u"Playlist", u"MnuReplaceAudio", u"?Replace Audio File"), "ReplaceAudio",
                onRow && !row->IsHeader && selected == 1);
  menu->SetMarkedIndex(0);
  menu->AddSeparator();
  menu->AddItem(GetLangText(u"Playlist", u"MnuDeleteItem", u"?Delete Item"), "DelItem", onRow);
  menu->SetShortcut(p::VK_DELETE, 0, 2);
  menu->AddHandler(this, false, kMenuChosen);
  mMenuRow = row != nullptr ? row->Name : std::string();
  return menu.Detach();
}

void TFrameAudioList::ShowRowMenu(TMusicListItem* row, const TPoint& screen) {
  // The pop-up needs the host's form services; without them a right click only selects.
  if (FormServices == nullptr) return;
  PopupMenuAt(FormServices, BuildRowMenu(row), screen.X, screen.Y, true);
}

void TFrameAudioList::UnhandledKey(TKeyboardData* key) {
  // Enter is taken only when the host has set OnEnter; otherwise it goes on to the base class like
  // other keys.
  if (key->Kind == kKeyRecordDown && key->Key == p::VK_RETURN && OnEnter) {
    key->Handled = true;
    OnEnter(this);
    return;
  }
  TFrameControl::UnhandledKey(key);
}

// --- preview --------------------------------------------------------------------------------------------

void TFrameAudioList::StartPreview() {
  TMusicListItem* row = FocusedRow();
  TTrackFile* clip = row != nullptr ? row->Record() : nullptr;
  if (clip == nullptr) return;
  // The player is made at the first preview and kept for later ones. Without a factory there is no
  // preview, and the button simply stays as it is.
  if (!mPlayer && MusicPlayerFactory != nullptr) mPlayer = TRef<TMusicPlayer>::Adopt(MusicPlayerFactory());
  if (!mPlayer) return;
  // Left over when a drag paused the preview: that channel was stopped but not freed, and a new
  // one is opened at the new position.
  if (mChannel != nullptr) {
    mChannel->Stop(0);
    mChannel->Free();
    mChannel = nullptr;
  }
  mDuration = clip->Duration;
  // The slider may have been set for a longer duration, so the position is brought into the clip
  // before opening.
  mPosition = std::clamp(mPosition, 0, std::max(mDuration, 0));
  TChannel* channel = mPlayer->OpenChannel(ClipPreviewDescription(*clip), mPosition);
  if (channel == nullptr) return;
  channel->SetVolume(static_cast<float>(clip->Volume) / 100.0f);
  channel->Play(kListPreviewRamp);
  mChannel = channel;
  if (mMediaPanel != nullptr) mMediaPanel->FirstButton()->SetGlyphIndex(kMediaPanelGlyphPause);
  // Added to the refresh list only once; the ticks move the slider and notice the end.
  if (!mTicking)
    if (auto* root = dynamic_cast<TRootControl*>(TopControl())) {
      AddRefreshHandler(root, this);
      mTicking = true;
    }
}

// Can be called at any time, also when nothing plays: the button and the drag flag are reset in
// any case. The position is kept, so the next start goes on from there.
void TFrameAudioList::StopPreview() {
  if (mTicking) {
    if (auto* root = dynamic_cast<TRootControl*>(TopControl())) RemoveRefreshHandler(root, this);
    mTicking = false;
  }
  mPausedByDrag = false;
  if (mMediaPanel != nullptr) mMediaPanel->FirstButton()->SetGlyphIndex(kMediaPanelGlyphPlay);
  if (mChannel == nullptr) return;
  TChannel* channel = mChannel;
  // Cleared before the channel is stopped and freed, so nothing called meanwhile can reach a
  // channel that is going away.
  mChannel = nullptr;
  channel->Stop(kListPreviewRamp);
  channel->Free();
}

void TFrameAudioList::PreviewTick() {
  // A channel stopped by a drag must not be taken for one that has finished.
  if (mChannel == nullptr || mPausedByDrag) return;
  const int32_t position = mChannel->GetPosition();
  // The preview is over when the position reaches the clip's duration or the channel has stopped
  // by itself; the bar is then set to the very end.
  if (position < mDuration && mChannel->IsPlaying()) {
    mPosition = position;
    ShowTimes();
    return;
  }
  mPosition = mDuration;
  ShowTimes();
  StopPreview();
}

TFrameAudioList* CreateFrameAudioList(TFrameControl* parent, const std::string& name) {
  auto* list = New<TFrameAudioList>(parent->CreateChildFrame());
  list->Name = name;
  // Fills the parent as it is now; following later size changes is up to the caller.
  list->SetBounds(TRect{0, 0, parent->Width(), parent->Height()});
  return list;
}

}  // namespace slm
