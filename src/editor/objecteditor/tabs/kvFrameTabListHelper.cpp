/*
 * Connects a column of vertical tabs to a host panel that shows the active tab's page. The tab
 * list drives everything: its focus and resize events reach TFrameTabListHelper, which hides the
 * outgoing page, shows or creates the incoming one, and fits the host beside the column again. A
 * page hangs on its tab through a tag, so the two share a lifetime. Controls here belong to the
 * frame tree and are held by plain pointers, which is why methods test them for null and drop them
 * on teardown. Both Relayout methods use an mLayingOut flag, because resizing children can lead
 * back into them.
 */
#include "editor/objecteditor/tabs/kvFrameTabListHelper.h"

#include <algorithm>
#include <span>

#include "editor/controls/tabs/kvFrameScrollPanel.h"
#include "editor/controls/tabs/kvFrameTabList.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxRounding.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/layout/kvNinePatchUtils.h"

namespace slm {
namespace {

constexpr TArgbColor kTabPagesBackground = 0xFFFAFAFA;
constexpr uint16_t kTabCharacter = 9;

}  // namespace

// --- tags ----------------------------------------------------------------------------------------

void TTagData::FreeData(TObject* data) {
  // A null pointer fails the cast and reaches delete, which does nothing with it.
  if (auto* counted = dynamic_cast<TRefObject*>(data)) counted->Free();
  else delete data;
}

void TTagData::Dispose() {
  // The field is cleared before the object is freed, so a second Dispose, or code that runs while
  // the data is going, finds no data.
  TObject* data = Data;
  Data = nullptr;
  if (Owns) FreeData(data);
  TRefObject::Dispose();
}

TPageTag::TPageTag(TFrameTab* tab, TFramePanel* page) : mTab(tab), mPage(page) {
  if (mPage) mPage->Events()->AddHandler(kCtlDestroying, this);
}

void TPageTag::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlDestroying && sender == mPage) mPage = nullptr;
  TEventHandler::HandleEvent(sender, code, param);
}

void TPageTag::Dispose() {
  // The page moves to a local and the fields are cleared first, so events raised while the page is
  // freed no longer match mPage. It is null here if the page was destroyed earlier, and then
  // nothing is freed.
  TFramePanel* page = mPage;
  mPage = nullptr;
  mTab = nullptr;
  TEventHandler::Dispose();
  if (page) page->Free();
}

// --- scrolling holder ----------------------------------------------------------------------------

TVListHelper::TVListHelper(TDrawFrame* frame) : TFrameControl(frame) {
  // The base version is named explicitly: the override hands out frames inside mPanel, which does
  // not exist yet at this point.
  mPanel = CreateFrameScrollPanel(TFrameControl::CreateChildFrame());
  mPanel->SetBounds(TRect{0, 0, mWidth, mHeight});
  // The wheel over the panel's empty part below the content.
  mPanel->Events()->AddHandler(kCtlMouse, this);
}

TDrawFrame* TVListHelper::CreateChildFrame() { return mPanel ? mPanel->CreateChildFrame() : nullptr; }

void TVListHelper::AfterResize() {
  TFrameControl::AfterResize();
  if (mPanel) mPanel->SetBounds(TRect{0, 0, mWidth, mHeight});
}

void TVListHelper::FollowFocus(TFrameControl* control) {
  if (control) control->Events()->AddHandler(kCtlFocusedChildChanged, this);
}

// The rectangle is passed in screen coordinates. A child of 100 by 20 whose corner is at (300,
// 400) on screen gives {300, 400, 400, 421}.
void TVListHelper::ScrollChildIntoView(TFrameControl* child) {
  if (!mPanel || !child) return;
  TPoint origin;
  child->ClientToScreen(0, 0, origin);
  mPanel->ScrollIntoView(TRect{origin.X, origin.Y, origin.X + child->Width(), origin.Y + child->Height() + 1});
}

// Records arrive both from this control's own MouseEvent and from the panel's mouse event, so the
// position is worked out again from the screen point instead of relying on the sender's local
// coordinates.
bool TVListHelper::HandleWheel(TMouseData* mouse) {
  if (!mPanel || !mouse || mouse->Kind != kMouseWheel || mouse->Buttons() != 0) return false;
  TPoint at;
  ScreenToControl(this, mouse->ScreenPt, at);
  if (!PtInControl(at.X, at.Y)) return false;
  return mPanel->HandleWheel(mouse);
}

void TVListHelper::MouseEvent(TMouseData* mouse) {
  HandleWheel(mouse);
  TFrameControl::MouseEvent(mouse);
}

void TVListHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlDestroying && sender == mPanel) {
    mPanel = nullptr;
  } else if (code == kCtlMouse) {
    HandleWheel(static_cast<TMouseData*>(param));
  } else if (code == kCtlFocusedChildChanged) {
    // The sender is the followed control, not this one. Its focused child may be null after a
    // focus loss, which ScrollChildIntoView ignores.
    if (auto* control = dynamic_cast<TFrameControl*>(sender)) ScrollChildIntoView(control->FocusedChild());
  }
  TFrameControl::HandleEvent(sender, code, param);
}

// --- background ----------------------------------------------------------------------------------

TBKGNDTabHelper::TBKGNDTabHelper(TFrameScrollPanel* panel) : mPanel(panel) {
  // Nothing is rendered at construction; the picture comes with the next resize of the panel or a
  // direct call to Render.
  mPanel->Events()->AddHandlers({kCtlAfterResize, kCtlDestroying}, this);
  mPanel->TagList()->Add(this);
}

void TBKGNDTabHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The second test keeps an event with a null sender from matching once mPanel has been cleared.
  if (sender == mPanel && mPanel) {
    if (code == kCtlDestroying) mPanel = nullptr;
    else if (code == kCtlAfterResize) Render();
  }
  TEventHandler::HandleEvent(sender, code, param);
}

bool TBKGNDTabHelper::Render() {
  const T9Patch* patch = FrameTabNinePatch(kTabPictureInactive);
  if (!mPanel || !patch) return false;
  // A panel 200 wide with a scaled margin of 12 gets a picture 188 wide. The same figures are
  // compared with the current picture below, so a resize that ends at the same size costs no
  // rendering.
  const int32_t width = mPanel->Width() - mPanel->GetScaledMargin();
  const int32_t height = mPanel->Height();
  if (TImage* current = mPanel->Picture())
    if (current->Width() == width && current->Height() == height) return false;
  TImage* picture = RenderNinePatches(width, height, std::span<const T9Patch>(patch, 1), 1, u"");
  if (!picture) return false;
  mPanel->SetPicture(picture, true);
  return true;
}

TVListHelper* CreateScrollTabList(TDrawFrame* frame, const std::string& name, TFrameTabList*& tabList) {
  auto* holder = New<TVListHelper>(frame);
  New<TBKGNDTabHelper>(holder->ScrollPanel());  // the panel's tags hold it
  // The list's frame comes from the holder, which places it inside the scroll panel; a frame from
  // the caller's parent would leave it outside the scrolling area.
  tabList = CreateFrameTabList(holder->CreateChildFrame());
  tabList->Name = name;
  tabList->SetOrientation(true);
  holder->FollowFocus(tabList);
  return holder;
}

// --- tab column ----------------------------------------------------------------------------------

TFrameTabPanel::TFrameTabPanel(TDrawFrame* frame) : TFrameControl(frame) {
  mListHolder = CreateScrollTabList(CreateChildFrame(), "TabList", mTabList);
  mTabList->Events()->AddHandlers({kCtlAfterResize, kCtlDestroying}, this);
}

void TFrameTabPanel::Dispose() {
  // With the list pointer dropped before the base runs, a Relayout reached during teardown returns
  // at once and GetPreferredWidth falls back to the minimum width.
  if (!Released() && mTabList) {
    mTabList->Events()->DetachHandler(this);
    mTabList = nullptr;
  }
  TFrameControl::Dispose();
}

// With a minimum of 120 and a margin of 16, a list that wants 100 gives 120 and one that wants 130
// gives 146.
int32_t TFrameTabPanel::GetPreferredWidth() {
  const int32_t list = mTabList && mListHolder && mListHolder->ScrollPanel()
                           ? mTabList->GetPreferredWidth() + mListHolder->ScrollPanel()->GetScaledMargin()
                           : 0;
  return std::max(mMinWidth, list);
}

void TFrameTabPanel::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameControl::ConstrainSize(width, height);
  // Applied after the base, so the preferred width wins over a smaller width the base would
  // accept.
  width = std::max(width, GetPreferredWidth());
}

void TFrameTabPanel::SetColor(TArgbColor colour) {
  if (mListHolder && mListHolder->ScrollPanel()) mListHolder->ScrollPanel()->SetColor(colour);
}

void TFrameTabPanel::SetMinWidth(int32_t width) {
  // Stored before the resize, so GetPreferredWidth already counts the new minimum. The explicit
  // Relayout then runs whether or not the size changed.
  mMinWidth = width;
  SetSize(width, mHeight);
  Relayout();
}

void TFrameTabPanel::AfterResize() {
  TFrameControl::AfterResize();
  Relayout();
}

void TFrameTabPanel::Relayout() {
  if (mLayingOut || !mTabList || !mListHolder || !mListHolder->ScrollPanel()) return;
  mLayingOut = true;
  const int32_t margin = mListHolder->ScrollPanel()->GetScaledMargin();
  // With a panel 150 wide and a margin of 12, a list that wants 100 becomes 138 and the holder
  // 150. A list that wants 160 keeps 160 and the holder grows to 172.
  const int32_t width = std::max(mTabList->GetPreferredWidth(), mWidth - margin);
  mTabList->SetSize(width, mTabList->Height());
  mListHolder->SetBounds(TRect{0, 0, margin + width, mHeight});
  mLayingOut = false;
}

// --- tab pages -----------------------------------------------------------------------------------

TFrameTabListHelper::TFrameTabListHelper(TDrawFrame* frame) : TFramePanel(frame, nullptr) {
  mTabPanel = New<TFrameTabPanel>(CreateChildFrame());
  mTabPanel->SetColor(kTabPagesBackground);
  mPageHost = CreateFramePanel(CreateChildFrame(), nullptr);
  mPageHost->SetColor(kTabPagesBackground);
  mPageHost->SetClipChildren(true);
  GetTabList()->Events()->AddHandlers(
      {kCtlAfterResize, kCtlFocusedChildChanged, kCtlFocusedChildChanging, kCtlDestroying}, this);
  Relayout();
}

void TFrameTabListHelper::Dispose() {
  if (!Released()) {
    // The list is reached through mTabPanel, so detaching has to come before that pointer is
    // cleared.
    if (TFrameTabList* list = GetTabList()) list->Events()->DetachHandler(this);
    mTabPanel = nullptr;
    mPageHost = nullptr;
  }
  TFramePanel::Dispose();
}

TFrameTabList* TFrameTabListHelper::GetTabList() const { return mTabPanel ? mTabPanel->TabList() : nullptr; }

TFrameTab* TFrameTabListHelper::GetActiveTab() const {
  TFrameTabList* list = GetTabList();
  return list ? list->GetActiveTab() : nullptr;
}

// The tag on the tab is the cache: a live page found there is returned again, otherwise a page and
// its tag are made. A tag can outlive its page, since TPageTag clears its pointer when the page is
// destroyed.
TFramePanel* TFrameTabListHelper::GetPage(int32_t tabIndex) {
  TFrameTabList* list = GetTabList();
  TFrameTab* tab = list ? list->GetTab(tabIndex) : nullptr;
  if (!tab || !tab->IsSelectable() || !mPageHost) return nullptr;
  auto* tag = tab->FindTag<TPageTag>();
  if (tag && !tag->Page()) {
    // Its page was freed by someone else: a new one takes its place.
    tab->TagList()->Remove(tag);
    tag->Free();
    tag = nullptr;
  }
  if (!tag) {
    TFramePanel* page = CreateFramePanel(mPageHost->CreateChildFrame(), nullptr);
    page->SetColor(0);
    // A page may be requested just to fill it while another tab is active, so it starts hidden
    // unless its tab is the active one.
    page->SetVisible(tab == list->GetActiveTab());
    tag = New<TPageTag>(tab, page);
    tab->TagList()->Add(tag);  // the tags hold the new reference
  }
  TFramePanel* page = tag->Page();
  // Done on every request because Relayout resizes the active tab's page alone; a hidden page may
  // still have the host's earlier size.
  page->SetBounds(TRect{0, 0, mPageHost->Width(), mPageHost->Height()});
  return page;
}

// Going through GetPage means that the first visit to a tab creates its page. Listeners are
// notified even when there is no active tab.
void TFrameTabListHelper::ShowActivePage() {
  if (TFrameTab* tab = GetActiveTab())
    if (TFramePanel* page = GetPage(tab->GetIndex())) page->SetVisible(true);
  Notify(kTabPageChanged, nullptr);
}

// Runs while the outgoing tab is still the active one. It looks up the tag directly rather than
// calling GetPage, so a page that was never made is not created just to be hidden.
void TFrameTabListHelper::HideActivePage() {
  if (TFrameTab* tab = GetActiveTab())
    if (auto* tag = tab->FindTag<TPageTag>())
      if (tag->Page()) tag->Page()->SetVisible(false);
}

void TFrameTabListHelper::SetColor(TArgbColor colour) {
  if (mPageHost) mPageHost->SetColor(colour);
  if (mTabPanel) mTabPanel->SetColor(colour);
}

void TFrameTabListHelper::SetTabPanelWidth(int32_t width) {
  if (mTabPanel) mTabPanel->SetMinWidth(width);
  Relayout();
}

void TFrameTabListHelper::AfterResize() {
  TFramePanel::AfterResize();
  Relayout();
}

void TFrameTabListHelper::Relayout() {
  if (mLayingOut || !mTabPanel || !mPageHost) return;
  mLayingOut = true;
  // The column is placed first and its width read back afterwards, since its size constraint may
  // widen it. In a helper 600 wide, a column of 150 gives the host 150 to 600; in one only 100
  // wide the host is empty at 150 rather than of negative width.
  mTabPanel->SetBounds(TRect{0, 0, mTabPanel->Width(), mHeight});
  mTabPanel->Relayout();
  const int32_t left = mTabPanel->Width();
  mPageHost->SetBounds(TRect{left, 0, std::max(left, mWidth), mHeight});
  if (TFrameTab* tab = GetActiveTab())
    if (auto* tag = tab->FindTag<TPageTag>())
      if (tag->Page()) tag->Page()->SetBounds(TRect{0, 0, mPageHost->Width(), mPageHost->Height()});
  mLayingOut = false;
}

void TFrameTabListHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  // GetTabList gives null once the column is gone, so the extra test keeps a null sender out of
  // the switch.
  if (sender == GetTabList() && sender) {
    switch (code) {
      case kCtlDestroying:
        // The tree frees the column before the helper: nothing more to follow.
        GetTabList()->Events()->DetachHandler(this);
        mTabPanel = nullptr;
        break;
      case kCtlAfterResize:
        Relayout();
        break;
      case kCtlFocusedChildChanging:
        HideActivePage();
        break;
      case kCtlFocusedChildChanged:
        ShowActivePage();
        break;
      default:
        break;
    }
  }
  TFramePanel::HandleEvent(sender, code, param);
}

void TFrameTabListHelper::UnhandledKey(TKeyboardData* key) {
  TFramePanel::UnhandledKey(key);
  // Acts on the character record, and only if the base left it unhandled. Modifiers must match
  // exactly: Ctrl steps forward, Ctrl with Shift steps back, and further modifiers among the
  // masked bits leave the key alone.
  if (key->Handled || key->Kind != kKeyRecordChar || key->Key != kTabCharacter) return;
  const uint8_t mods = key->Modifiers & 0x0F;
  if (mods != ssCtrl && mods != (ssCtrl | ssShift)) return;
  if (TFrameTabList* list = GetTabList()) {
    if (mods == ssCtrl) list->FocusNextTab(true);
    else list->FocusPreviousTab(true);
  }
  key->Handled = true;
}

// --- position bar --------------------------------------------------------------------------------

int32_t TWizardViewerTracker::BarWidth() const { return RoundHalfEven(mWidth * mPosition); }

void TWizardViewerTracker::Paint(TDrawSurface* surface) {
  surface->FillRect(TRect{0, 0, mWidth, mHeight}, mBackColor);
  // A width of 200 at position 0.25 fills 50 pixels. Exact halves go to the even pixel: 5 wide at
  // 0.5 is 2.5 and fills 2.
  surface->FillRect(TRect{0, 0, BarWidth(), mHeight}, mBarColor);
}

void TWizardViewerTracker::SetPosition(double position) {
  mPosition = std::clamp(position, 0.0, 1.0);
  Invalidate();
  Change(nullptr);
}

void TWizardViewerTracker::SetBackColor(TArgbColor colour) {
  mBackColor = colour;
  Invalidate();
}

void TWizardViewerTracker::SetBarColor(TArgbColor colour) {
  mBarColor = colour;
  Invalidate();
}

void TWizardViewerTracker::MouseEvent(TMouseData* mouse) {
  TFrameControl::MouseEvent(mouse);
  // The base call lets listeners run first, and one of them may have freed this control.
  if (Released()) return;
  const bool press = mouse->Kind == kMouseDown && mouse->Button == kButtonLeft;
  const bool drag = mouse->Kind == kMouseMove && (mouse->Shift & ssLeft) != 0;
  if (!press && !drag) return;
  TPoint at;
  ScreenToControl(this, mouse->ScreenPt, at);
  // A drag can leave the control: at -10 on a width of 200 the quotient is -0.05, which
  // SetPosition clamps to 0. A control without width takes 1.0 instead of dividing by zero.
  SetPosition(mWidth > 0 ? double(at.X) / mWidth : 1.0);
}

}  // namespace slm
