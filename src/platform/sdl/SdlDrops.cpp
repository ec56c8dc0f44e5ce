#include "platform/sdl/SdlDrops.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/sdl/DropUriList.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlX11Windows.h"

// Xlib last: its macros (None, Status ...) would reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace slm::platform {

namespace {

// A drop's content beyond this is refused rather than held: no list of names comes near it.
constexpr size_t kMaxDropBytes = 64u << 20;
// The XDND version we speak; sources older than 3 are not answered.
constexpr long kXdndVersion = 5;
constexpr long kOldestXdndVersion = 3;

std::map<HWND, IDropTarget*>& Targets() {
  static auto* m = new std::map<HWND, IDropTarget*>;
  return *m;
}

IDropTarget* TargetOf(HWND window) {
  auto it = Targets().find(window);
  if (it == Targets().end()) return nullptr;
  if (!IsWindow(window)) {
    Targets().erase(it);
    return nullptr;
  }
  return it->second;
}

class TDropOffer : public IDropData {
 public:
  bool Files = false, Text = false;  // announced
  bool Delivered = false;
  std::vector<std::u16string> Names;
  std::u16string Content;

  bool Offers(TDropFormat format) const override { return format == TDropFormat::Files ? Files : Text; }
  bool GetFiles(std::vector<std::u16string>& names) const override {
    if (!Delivered || !Files || Names.empty()) return false;
    names.insert(names.end(), Names.begin(), Names.end());
    return true;
  }
  bool GetText(std::u16string& text) const override {
    if (!Delivered || !Text) return false;
    text = Content;
    return true;
  }
  bool Empty() const { return !Files && !Text; }
};

// Runs its function when the scope ends, by return or by exception.
template <class F>
struct TOnExit {
  F Run;
  ~TOnExit() { Run(); }
};
template <class F>
TOnExit(F) -> TOnExit<F>;

// The one drag in progress (there is one pointer) and the registered window it is over.
struct TDrag {
  TDropOffer Offer;
  HWND TopLevel = nullptr;
  HWND Current = nullptr;
  TPoint Point{};
  uint32_t Allowed = 0;
  uint32_t Answer = DROPEFFECT_NONE;  // the window's last answer
};
TDrag gDrag;

// The answer a target gives must be one effect it was allowed.
uint32_t SingleAllowed(uint32_t effect, uint32_t allowed) {
  if (effect != DROPEFFECT_COPY && effect != DROPEFFECT_MOVE && effect != DROPEFFECT_LINK) return DROPEFFECT_NONE;
  return (effect & allowed) != 0 ? effect : DROPEFFECT_NONE;
}

void LeaveCurrent() {
  HWND was = gDrag.Current;
  gDrag.Current = nullptr;
  if (IDropTarget* target = TargetOf(was)) target->DragLeave();
}

uint32_t Answered(uint32_t effect) {
  gDrag.Answer = effect;
  return effect;
}

// Enter, move over or change the registered window under the pointer; the effect it answers.
uint32_t Track(uint32_t keyState, TPoint screen, uint32_t allowed) {
  gDrag.Point = screen;
  gDrag.Allowed = allowed;
  gDrag.Answer = DROPEFFECT_NONE;
  HWND under = gDrag.TopLevel != nullptr && !gDrag.Offer.Empty() ? DropWindowAt(gDrag.TopLevel, screen) : nullptr;
  if (under != gDrag.Current) {
    LeaveCurrent();
    IDropTarget* target = TargetOf(under);
    if (target == nullptr) return DROPEFFECT_NONE;
    gDrag.Current = under;
    return Answered(SingleAllowed(target->DragEnter(&gDrag.Offer, keyState, screen, allowed), allowed));
  }
  IDropTarget* target = TargetOf(gDrag.Current);
  if (target == nullptr) {
    gDrag.Current = nullptr;
    return DROPEFFECT_NONE;
  }
  return Answered(SingleAllowed(target->DragOver(keyState, screen, allowed), allowed));
}

// The drop itself, its content delivered, where the drag was last answered (a drop that comes with
// its release alone is entered first); a window that refused then is left. The drag ends.
uint32_t DropAt(uint32_t keyState, TPoint screen, uint32_t allowed) {
  // Content that turned out to hold nothing to take (no local file among the names) is no drop.
  uint32_t effect = gDrag.Offer.Empty()        ? DROPEFFECT_NONE
                    : gDrag.Current != nullptr ? gDrag.Answer
                                               : Track(keyState, screen, allowed);
  if (effect != DROPEFFECT_NONE) {
    HWND window = gDrag.Current;
    gDrag.Current = nullptr;
    IDropTarget* target = TargetOf(window);
    effect = target != nullptr ? SingleAllowed(target->Drop(&gDrag.Offer, keyState, screen, allowed), allowed)
                               : DROPEFFECT_NONE;
  } else {
    LeaveCurrent();
  }
  gDrag = TDrag{};
  return effect;
}

std::string LocalHostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// Text as dropped: UTF-8 when the source says so or it is valid as such, else Latin-1.
std::u16string DroppedText(const std::string& bytes) {
  std::u16string text;
  if (StrictUtf8ToWide(bytes, text)) return text;
  text.clear();
  for (char c : bytes)
    if (c != '\0') text.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return text;
}

bool IsX11Driver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

// --- XDND ----------------------------------------------------------------------------------------

struct TXdnd {
  Display* Dpy = nullptr;
  Atom Aware = 0, Proxy = 0, Enter = 0, Position = 0, StatusMsg = 0, Leave = 0, Drop = 0, Finished = 0;
  Atom Selection = 0, TypeList = 0, ActionList = 0, Copy = 0, Move = 0, Link = 0, Incr = 0, Property = 0;
  Atom UriList = 0, Utf8Text = 0, Utf8String = 0, PlainText = 0;
  // Our proxy window of each top-level X window that holds registered windows, and its window.
  struct TProxy {
    Window Proxy = 0;
    HWND Root = nullptr;
  };
  std::map<Window, TProxy> ProxyOf;
  // The drag: its source, the window it addresses, what we fetch, and the drop under way.
  Window Source = 0, Addressed = 0, Requestor = 0;
  Atom Fetch = 0;
  bool DropPending = false, InIncr = false;
  std::string Content;
  // The first event code of XFixes once the clipboard's owner is watched, else 0.
  int FixesEvents = 0;
};
TXdnd gX;

// Our own connection: SDL's X11 driver answers every drag message addressed to its windows itself
// (status, fetch and finish, drops switched off or not), and sources address the window even
// through a proxy. A proxy made on another connection is the only one to hear them: X sends an
// event without mask to the client that made the window. False when there is no display.
bool OpenXdnd() {
  if (gX.Dpy != nullptr) return true;
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return false;
  // A source that goes away mid-drag makes our requests fail: logged, never the end of us.
  InstallX11ErrorLogger();
  gX.Dpy = dpy;
  struct {
    Atom* Into;
    const char* Name;
  } const names[] = {
      {&gX.Aware, "XdndAware"},        {&gX.Proxy, "XdndProxy"},           {&gX.Enter, "XdndEnter"},
      {&gX.Position, "XdndPosition"},  {&gX.StatusMsg, "XdndStatus"},      {&gX.Leave, "XdndLeave"},
      {&gX.Drop, "XdndDrop"},          {&gX.Finished, "XdndFinished"},     {&gX.Selection, "XdndSelection"},
      {&gX.TypeList, "XdndTypeList"},  {&gX.ActionList, "XdndActionList"}, {&gX.Copy, "XdndActionCopy"},
      {&gX.Move, "XdndActionMove"},    {&gX.Link, "XdndActionLink"},       {&gX.Incr, "INCR"},
      {&gX.Property, "SLM_DROP_DATA"}, {&gX.UriList, "text/uri-list"},     {&gX.Utf8Text, "text/plain;charset=utf-8"},
      {&gX.Utf8String, "UTF8_STRING"}, {&gX.PlainText, "text/plain"}};
  for (auto& n : names) *n.Into = XInternAtom(dpy, n.Name, False);
  return true;
}

uint32_t EffectOfAtom(Atom action) {
  if (action == 0) return DROPEFFECT_NONE;
  if (action == gX.Copy) return DROPEFFECT_COPY;
  if (action == gX.Move) return DROPEFFECT_MOVE;
  if (action == gX.Link) return DROPEFFECT_LINK;
  return DROPEFFECT_NONE;
}

Atom AtomOfEffect(uint32_t effect) {
  switch (effect) {
    case DROPEFFECT_COPY: return gX.Copy;
    case DROPEFFECT_MOVE: return gX.Move;
    case DROPEFFECT_LINK: return gX.Link;
    default: return 0;
  }
}

// A window's property of 32-bit items; empty when missing or of another form. A source's list is
// short: more than a thousand items is no list of ours to read.
std::vector<unsigned long> ReadList(Window window, Atom property, Atom type) {
  std::vector<unsigned long> items;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(gX.Dpy, window, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
          Success &&
      actual == type && format == 32 && data != nullptr) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

// The drag's key state as the server has it (the source holds the keyboard meanwhile).
uint32_t PointerKeyState() {
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(gX.Dpy, DefaultRootWindow(gX.Dpy), &root, &child, &rootX, &rootY, &x, &y, &mask)) return 0;
  uint32_t keys = 0;
  if (mask & ShiftMask) keys |= MK_SHIFT;
  if (mask & ControlMask) keys |= MK_CONTROL;
  if (mask & Mod1Mask) keys |= MK_ALT;
  if (mask & Button1Mask) keys |= MK_LBUTTON;
  if (mask & Button2Mask) keys |= MK_MBUTTON;
  if (mask & Button3Mask) keys |= MK_RBUTTON;
  return keys;
}

void SendToSource(Atom type, long l1, long l2, long l3, long l4) {
  XEvent reply{};
  reply.xclient.type = ClientMessage;
  reply.xclient.display = gX.Dpy;
  reply.xclient.window = gX.Source;
  reply.xclient.message_type = type;
  reply.xclient.format = 32;
  reply.xclient.data.l[0] = static_cast<long>(gX.Addressed);
  reply.xclient.data.l[1] = l1;
  reply.xclient.data.l[2] = l2;
  reply.xclient.data.l[3] = l3;
  reply.xclient.data.l[4] = l4;
  XSendEvent(gX.Dpy, gX.Source, False, NoEventMask, &reply);
  XFlush(gX.Dpy);
}

void SendStatus(uint32_t effect) {
  // Bit 1: a position for every move, so that each part of the window answers for itself.
  SendToSource(gX.StatusMsg, (effect != DROPEFFECT_NONE ? 1 : 0) | 2, 0, 0, static_cast<long>(AtomOfEffect(effect)));
}

void SendFinished(uint32_t effect) {
  SendToSource(gX.Finished, effect != DROPEFFECT_NONE ? 1 : 0, static_cast<long>(AtomOfEffect(effect)), 0, 0);
}

void ForgetXDrag() {
  gX.Source = gX.Addressed = gX.Requestor = 0;
  gX.Fetch = 0;
  gX.DropPending = gX.InIncr = false;
  gX.Content.clear();
  gX.Content.shrink_to_fit();
}

// The top-level X window a message is for: the one the proxy stands for, or the window itself.
Window TopLevelOfMessage(Window addressed) {
  for (auto& [top, entry] : gX.ProxyOf)
    if (addressed == entry.Proxy || addressed == top) return top;
  return 0;
}

void OnEnter(const XClientMessageEvent& m, Window top) {
  // A new drag ends whatever was left of another (a source that died without a leave).
  if (gDrag.Current != nullptr) LeaveCurrent();
  gDrag = TDrag{};
  ForgetXDrag();
  const long version = (m.data.l[1] >> 24) & 0xFF;
  if (version < kOldestXdndVersion) return;
  gX.Source = static_cast<Window>(m.data.l[0]);
  gX.Addressed = m.window;
  gX.Requestor = gX.ProxyOf[top].Proxy;
  std::vector<unsigned long> types;
  if (m.data.l[1] & 1)
    types = ReadList(gX.Source, gX.TypeList, XA_ATOM);
  else
    for (int i = 2; i < 5; ++i)
      if (m.data.l[i] != 0) types.push_back(static_cast<unsigned long>(m.data.l[i]));
  // Names before text: a file drag offers its names as text too.
  const auto offered = [&](Atom type) { return std::find(types.begin(), types.end(), type) != types.end(); };
  const bool uris = offered(gX.UriList);
  Atom text = 0;
  for (Atom candidate : {gX.Utf8Text, gX.Utf8String, gX.PlainText})
    if (text == 0 && offered(candidate)) text = candidate;
  gX.Fetch = uris ? gX.UriList : text;
  gDrag.Offer.Files = uris;
  gDrag.Offer.Text = !uris && text != 0;
  gDrag.TopLevel = gX.ProxyOf[top].Root;
}

void OnPosition(const XClientMessageEvent& m) {
  if (gX.Source == 0 || static_cast<Window>(m.data.l[0]) != gX.Source || gX.DropPending) return;
  const TPoint at{static_cast<int32_t>((m.data.l[2] >> 16) & 0xFFFF), static_cast<int32_t>(m.data.l[2] & 0xFFFF)};
  uint32_t allowed = EffectOfAtom(static_cast<Atom>(m.data.l[4]));
  for (unsigned long action : ReadList(gX.Source, gX.ActionList, XA_ATOM)) allowed |= EffectOfAtom(action);
  if (allowed == DROPEFFECT_NONE) allowed = DROPEFFECT_COPY;
  // The source sends nothing more until it has an answer: it gets one even when a window's
  // handler fails.
  const TOnExit answer{[] { SendStatus(gDrag.Answer); }};
  Track(PointerKeyState(), at, allowed);
}

void OnLeave(const XClientMessageEvent& m) {
  if (gX.Source == 0 || static_cast<Window>(m.data.l[0]) != gX.Source) return;
  LeaveCurrent();
  gDrag = TDrag{};
  ForgetXDrag();
}

void OnDrop(const XClientMessageEvent& m) {
  if (gX.Source == 0 || static_cast<Window>(m.data.l[0]) != gX.Source || gX.DropPending) return;
  if (gDrag.Answer == DROPEFFECT_NONE || gX.Fetch == 0 || gDrag.Current == nullptr) {
    LeaveCurrent();
    SendFinished(DROPEFFECT_NONE);
    gDrag = TDrag{};
    ForgetXDrag();
    return;
  }
  gX.DropPending = true;
  XDeleteProperty(gX.Dpy, gX.Requestor, gX.Property);
  XConvertSelection(gX.Dpy, gX.Selection, gX.Fetch, gX.Property, gX.Requestor, static_cast<Time>(m.data.l[2]));
  XFlush(gX.Dpy);
}

// The drop's content is in: the target takes it (or not) and the source hears the outcome.
void Deliver(bool ok) {
  TDropOffer& offer = gDrag.Offer;
  if (ok && gX.Fetch == gX.UriList) {
    offer.Names = FilePathsOfUriList(gX.Content, LocalHostName());
    // Nothing local among the names: nothing to take.
    offer.Files = !offer.Names.empty();
  } else if (ok) {
    offer.Content = DroppedText(gX.Content);
  } else {
    offer.Files = offer.Text = false;
  }
  offer.Delivered = true;
  // Whatever the window does with it, the source hears the end and the next drag starts afresh.
  uint32_t effect = DROPEFFECT_NONE;
  const TOnExit end{[&effect] {
    SendFinished(effect);
    gDrag = TDrag{};
    ForgetXDrag();
  }};
  effect = DropAt(PointerKeyState(), gDrag.Point, gDrag.Allowed);
}

// Takes one chunk of the drop's property; false when it is missing or too large.
bool TakeProperty(bool& incr) {
  incr = false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int result = XGetWindowProperty(gX.Dpy, gX.Requestor, gX.Property, 0, static_cast<long>(kMaxDropBytes / 4),
                                        True, AnyPropertyType, &type, &format, &count, &after, &data);
  bool ok = result == Success && type != 0;
  if (ok && type == gX.Incr) {
    incr = true;
  } else if (ok) {
    const size_t bytes = count * static_cast<size_t>(format / 8);
    ok = format == 8 && after == 0 && gX.Content.size() + bytes <= kMaxDropBytes;
    if (ok) gX.Content.append(reinterpret_cast<const char*>(data), bytes);
  }
  if (data != nullptr) XFree(data);
  return ok;
}

void OnSelectionNotify(const XSelectionEvent& s) {
  if (!gX.DropPending || s.requestor != gX.Requestor || gX.InIncr) return;
  if (s.property == 0) {
    Deliver(false);
    return;
  }
  bool incr = false;
  const bool ok = TakeProperty(incr);
  if (incr) {
    // Large content comes in chunks, each announced by a new value of the property.
    gX.InIncr = true;
    XFlush(gX.Dpy);
    return;
  }
  Deliver(ok);
}

void OnPropertyNotify(const XPropertyEvent& p) {
  if (!gX.InIncr || p.window != gX.Requestor || p.atom != gX.Property || p.state != PropertyNewValue) return;
  const size_t before = gX.Content.size();
  bool incr = false;
  const bool ok = TakeProperty(incr) && !incr;
  if (!ok)
    Deliver(false);
  else if (gX.Content.size() == before)
    Deliver(true);  // the empty chunk ends it
}

bool HandleXEvent(const XEvent& x) {
  if (gX.Dpy == nullptr) return false;
  if (gX.FixesEvents != 0 && x.type == gX.FixesEvents + XFixesSelectionNotify) {
    NotifyClipboardChanged();
    return true;
  }
  switch (x.type) {
    case ClientMessage: {
      const XClientMessageEvent& m = x.xclient;
      const Atom type = m.message_type;
      if (type != gX.Enter && type != gX.Position && type != gX.Leave && type != gX.Drop) return false;
      const Window top = TopLevelOfMessage(m.window);
      if (top == 0) return false;
      if (type == gX.Enter)
        OnEnter(m, top);
      else if (type == gX.Position)
        OnPosition(m);
      else if (type == gX.Leave)
        OnLeave(m);
      else
        OnDrop(m);
      return true;
    }
    case SelectionNotify:
      if (gX.Requestor == 0 || x.xselection.requestor != gX.Requestor) return false;
      OnSelectionNotify(x.xselection);
      return true;
    case PropertyNotify:
      if (gX.Requestor == 0 || x.xproperty.window != gX.Requestor) return false;
      OnPropertyNotify(x.xproperty);
      return true;
    default: return false;
  }
}

// The proxy of the top-level window that holds a registered window: the X window that takes the
// drag's messages, so that only we answer them.
void EnsureProxy(HWND window) {
  HWND root = GetAncestor(window, GA_ROOT);
  SDL_Window* sdl = SDL_GetWindowFromID(SdlWindowOfWindow(root));
  void* sdlDisplay = nullptr;
  unsigned long top = 0;
  if (sdl == nullptr || !X11HandlesOf(sdl, sdlDisplay, top) || !OpenXdnd()) return;
  Display* dpy = gX.Dpy;
  // The proxies of windows gone.
  for (auto it = gX.ProxyOf.begin(); it != gX.ProxyOf.end();) {
    if (IsWindow(it->second.Root)) {
      ++it;
      continue;
    }
    XDestroyWindow(dpy, it->second.Proxy);
    it = gX.ProxyOf.erase(it);
  }
  if (gX.ProxyOf.count(top) != 0) return;
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  attributes.override_redirect = True;
  const Window proxy = XCreateWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                     CWEventMask | CWOverrideRedirect, &attributes);
  const unsigned long version = kXdndVersion;
  XChangeProperty(dpy, proxy, gX.Aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&version),
                  1);
  XChangeProperty(dpy, proxy, gX.Proxy, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&proxy),
                  1);
  XChangeProperty(dpy, top, gX.Aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&version),
                  1);
  XChangeProperty(dpy, top, gX.Proxy, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&proxy),
                  1);
  XFlush(dpy);
  gX.ProxyOf[top] = {proxy, root};
}

void EnsureProxies() {
  for (auto& [window, target] : Targets())
    if (IsWindow(window)) EnsureProxy(window);
}

// --- SDL's own drops (drivers without XDND of ours) ----------------------------------------------

struct TSdlDrop {
  uint32_t WindowId = 0;
  std::vector<std::u16string> Names;
  std::u16string Text;
  bool HasText = false;
};
TSdlDrop gSdlDrop;

uint32_t SdlKeyState() {
  const SDL_Keymod mod = SDL_GetModState();
  uint32_t keys = 0;
  if (mod & KMOD_SHIFT) keys |= MK_SHIFT;
  if (mod & KMOD_CTRL) keys |= MK_CONTROL;
  if (mod & KMOD_ALT) keys |= MK_ALT;
  return keys;
}

void DeliverSdlDrop() {
  TSdlDrop drop = std::move(gSdlDrop);
  gSdlDrop = TSdlDrop{};
  HWND top = WindowOfSdlWindow(drop.WindowId);
  if (top == nullptr || (drop.Names.empty() && !drop.HasText)) return;
  // SDL's pointer while it is over the window; else the last one the window layer saw.
  TPoint at{};
  if (SDL_Window* focus = SDL_GetMouseFocus(); focus != nullptr && SDL_GetWindowID(focus) == drop.WindowId) {
    SDL_GetMouseState(&at.X, &at.Y);
    ClientToScreen(top, at);
  } else {
    GetCursorPos(at);
  }
  if (gDrag.Current != nullptr) LeaveCurrent();
  gDrag = TDrag{};
  gDrag.TopLevel = top;
  gDrag.Offer.Files = !drop.Names.empty();
  gDrag.Offer.Text = drop.Names.empty();
  gDrag.Offer.Names = std::move(drop.Names);
  gDrag.Offer.Content = std::move(drop.Text);
  gDrag.Offer.Delivered = true;
  DropAt(SdlKeyState(), at, DROPEFFECT_COPY);
}

bool HandleSdlDrop(const SDL_Event& e) {
  // SDL hands the string over.
  std::string item;
  if (e.drop.file != nullptr) {
    item = e.drop.file;
    SDL_free(e.drop.file);
  }
  // Under X11 the drags are ours from the first move: SDL's late copy of one is not taken again.
  if (IsX11Driver() && !gX.ProxyOf.empty()) return true;
  if (e.drop.windowID != gSdlDrop.WindowId) {
    gSdlDrop = TSdlDrop{};
    gSdlDrop.WindowId = e.drop.windowID;
  }
  switch (e.type) {
    case SDL_DROPFILE: {
      std::u16string name;
      if (StrictUtf8ToWide(item, name)) gSdlDrop.Names.push_back(std::move(name));
      break;
    }
    case SDL_DROPTEXT:
      gSdlDrop.Text = DroppedText(item);
      gSdlDrop.HasText = true;
      break;
    case SDL_DROPCOMPLETE: DeliverSdlDrop(); break;
    default: break;
  }
  return true;
}

}  // namespace

bool RegisterDragDrop(HWND window, IDropTarget* target) {
  if (target == nullptr || !IsWindow(window) || TargetOf(window) != nullptr) return false;
  Targets()[window] = target;
  if (IsX11Driver()) EnsureProxy(window);
  return true;
}

bool RevokeDragDrop(HWND window) {
  auto it = Targets().find(window);
  if (it == Targets().end()) return false;
  if (gDrag.Current == window) LeaveCurrent();
  Targets().erase(it);
  return true;
}

HWND DropWindowAt(HWND topLevel, TPoint screen) {
  HWND window = WindowFromPointIn(topLevel, screen);
  while (window != nullptr && TargetOf(window) == nullptr) window = GetParent(window);
  return window;
}

void WatchSdlClipboardOwner() {
  if (gX.FixesEvents != 0 || !IsX11Driver() || !OpenXdnd()) return;
  int events = 0, errors = 0;
  if (!XFixesQueryExtension(gX.Dpy, &events, &errors)) return;
  XFixesSelectSelectionInput(gX.Dpy, DefaultRootWindow(gX.Dpy), XInternAtom(gX.Dpy, "CLIPBOARD", False),
                             XFixesSetSelectionOwnerNotifyMask);
  XFlush(gX.Dpy);
  gX.FixesEvents = events;
}

int SdlDropsConnectionFd() { return gX.Dpy != nullptr ? ConnectionNumber(gX.Dpy) : -1; }

bool SdlDropsPending() { return gX.Dpy != nullptr && XQLength(gX.Dpy) > 0; }

void PumpSdlDrops() {
  if (gX.Dpy == nullptr) return;
  while (XPending(gX.Dpy) > 0) {
    XEvent x;
    XNextEvent(gX.Dpy, &x);
    HandleXEvent(x);
  }
}

bool HandleSdlDropEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE: return HandleSdlDrop(e);
    case SDL_WINDOWEVENT:
      // A registered window's top-level window may get its X window only once shown.
      if (e.window.event == SDL_WINDOWEVENT_SHOWN && IsX11Driver()) EnsureProxies();
      return false;
    default: return false;
  }
}

}  // namespace slm::platform
