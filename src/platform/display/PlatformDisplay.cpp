/*
 * Answers questions about the screen straight from the X server and, for the colour profile, from
 * colord over D-Bus. Each public function opens its own display connection through OpenDisplay and
 * drops it on return, so no state is kept between calls and an unset DISPLAY simply gives the
 * empty answer. DisplayColorProfile tries the root window's property first and falls back to
 * ColordProfile, which walks from devices to profiles to a file name. CaptureScreenRect clips the
 * wanted area to the screen, then converts each pixel through the channel masks into packed blue,
 * green, red bytes. Xlib and D-Bus objects are mostly held by unique_ptr types, so early returns
 * release them.
 */
#include "platform/display/PlatformDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace slm::platform {

namespace {

// A display connection for one question; none when DISPLAY names no reachable server.
struct TDisplayDeleter {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using TDisplay = std::unique_ptr<Display, TDisplayDeleter>;

// An unset or empty DISPLAY is answered here without trying to connect. The caller owns the
// connection and must test it, since XOpenDisplay returns null when the server cannot be reached.
TDisplay OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return TDisplay();
  return TDisplay(XOpenDisplay(name));
}

bool X11Profile(std::vector<uint8_t>& bytes, size_t maxBytes) {
  TDisplay display = OpenDisplay();
  if (!display) return false;
  // With True the atom is looked up but not created. None means that nobody has used the name on
  // this server, so no window can carry the property.
  const Atom atom = XInternAtom(display.get(), "_ICC_PROFILE", True);
  if (atom == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is in 32-bit units: enough for a profile just under the limit.
  const long units = static_cast<long>(maxBytes / 4 + 1);
  if (XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), atom, 0, units, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) != Success)
    return false;
  // Format 8 means that count is in bytes, and after is what was left unread, so zero proves the
  // whole value arrived. With maxBytes 1000 the request is for 251 units or 1004 bytes: a
  // 1000-byte property is read whole but refused by count < maxBytes, while one of 999 bytes is
  // taken.
  const bool ok = data != nullptr && format == 8 && count > 0 && after == 0 && count < maxBytes;
  if (ok) bytes.assign(data, data + count);
  // Xlib allocated the buffer, so it goes back through XFree, also when the value was refused.
  if (data != nullptr) XFree(data);
  return ok;
}

// --- colord -----------------------------------------------------------------------------------

constexpr const char* kColord = "org.freedesktop.ColorManager";
// This limit holds for each call on its own. ColordProfile makes one call for the device list and
// up to two more per device, so the waits can add up.
constexpr int kColordTimeoutMs = 500;

struct TMessageDeleter {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using TMessage = std::unique_ptr<DBusMessage, TMessageDeleter>;

struct TConnectionDeleter {
  void operator()(DBusConnection* c) const { dbus_connection_unref(c); }
};
using TConnection = std::unique_ptr<DBusConnection, TConnectionDeleter>;

// Sends a request and blocks for its reply. It takes over the request, which is released on every
// path, so callers must not unref it. The result is empty for a null request, an error reply or a
// timeout; the error's details are dropped because callers only need to know that there is no
// answer.
TMessage Call(DBusConnection* bus, DBusMessage* request) {
  TMessage owned(request);
  if (request == nullptr) return TMessage();
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, request, kColordTimeoutMs, &error);
  dbus_error_free(&error);
  return TMessage(reply);
}

// A property of an object of colord's, as the reply that holds it (the iterator is at its value).
TMessage GetProperty(DBusConnection* bus, const char* path, const char* interface, const char* name,
                     DBusMessageIter& value) {
  DBusMessage* request = dbus_message_new_method_call(kColord, path, "org.freedesktop.DBus.Properties", "Get");
  if (request == nullptr) return TMessage();
  // The arguments are passed as addresses of the string pointers, as libdbus expects for basic
  // types; the text is copied into the message.
  dbus_message_append_args(request, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  TMessage reply = Call(bus, request);
  DBusMessageIter top;
  // A Get reply carries its value wrapped in a variant. On failure value is left unset, so callers
  // must test the returned message before they touch the iterator.
  if (!reply || !dbus_message_iter_init(reply.get(), &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_VARIANT)
    return TMessage();
  // The iterator points into the reply, which is why the reply is handed back: the caller has to
  // keep it alive for as long as it reads value.
  dbus_message_iter_recurse(&top, &value);
  return reply;
}

// The object paths in an array value.
std::vector<std::string> ObjectPaths(DBusMessageIter& value) {
  std::vector<std::string> paths;
  if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_ARRAY) return paths;
  DBusMessageIter item;
  dbus_message_iter_recurse(&value, &item);
  // At the end of the array the type becomes DBUS_TYPE_INVALID, which ends the loop, so an empty
  // array gives an empty list.
  while (dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_OBJECT_PATH) {
    const char* path = nullptr;
    // This yields a pointer into the message, not a copy; emplace_back makes the copy that
    // outlives it.
    dbus_message_iter_get_basic(&item, &path);
    if (path != nullptr) paths.emplace_back(path);
    dbus_message_iter_next(&item);
  }
  return paths;
}

// Asks for the display devices, then takes each device's first profile and that profile's file
// name. A device without profiles, or whose profile has no file name, is passed over, and the
// first usable name ends the search. fileName is written only on success.
bool ColordProfile(std::string& fileName) {
  DBusError error;
  dbus_error_init(&error);
  // A private connection: nothing of it outlives this question.
  TConnection bus(dbus_bus_get_private(DBUS_BUS_SYSTEM, &error));
  dbus_error_free(&error);
  if (!bus) return false;
  // Connections obtained from dbus_bus_get_private end the whole process by default when the bus
  // goes away. Losing the bus must only cost the answer.
  dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
  bool found = false;
  const char* kind = "display";
  DBusMessage* request = dbus_message_new_method_call(kColord, "/org/freedesktop/ColorManager", kColord,
                                                      "GetDevicesByKind");
  if (request != nullptr) dbus_message_append_args(request, DBUS_TYPE_STRING, &kind, DBUS_TYPE_INVALID);
  TMessage devices = Call(bus.get(), request);
  DBusMessageIter list;
  std::vector<std::string> devicePaths;
  if (devices && dbus_message_iter_init(devices.get(), &list)) devicePaths = ObjectPaths(list);
  for (const std::string& device : devicePaths) {
    DBusMessageIter value;
    TMessage profiles = GetProperty(bus.get(), device.c_str(), "org.freedesktop.ColorManager.Device", "Profiles", value);
    if (!profiles) continue;
    // The first profile of a device is its default one.
    const std::vector<std::string> profilePaths = ObjectPaths(value);
    if (profilePaths.empty()) continue;
    DBusMessageIter name;
    TMessage file =
        GetProperty(bus.get(), profilePaths.front().c_str(), "org.freedesktop.ColorManager.Profile", "Filename", name);
    if (file && dbus_message_iter_get_arg_type(&name) == DBUS_TYPE_STRING) {
      const char* text = nullptr;
      dbus_message_iter_get_basic(&name, &text);
      if (text != nullptr && *text != '\0') {
        fileName = text;
        found = true;
        break;
      }
    }
  }
  // libdbus requires a private connection to be closed before its last reference is dropped; the
  // deleter of bus only does the unref. A return added above this line would have to close it too.
  dbus_connection_close(bus.get());
  return found;
}

}  // namespace

int32_t DisplayBitsPerPixel() {
  TDisplay display = OpenDisplay();
  if (!display) return 0;
  const int depth = DefaultDepth(display.get(), DefaultScreen(display.get()));
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display.get(), &count);
  // The depth itself stands in when the server lists no format for it. Depth 24 is commonly stored
  // in 32 bits, and it is that storage size which is returned.
  int32_t bits = depth;
  for (int i = 0; formats != nullptr && i < count; ++i)
    if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
  if (formats != nullptr) XFree(formats);
  return bits;
}

int32_t X11ScreenDpi() {
  TDisplay display = OpenDisplay();
  if (!display) return 0;
  double dpi = 0;
  if (const char* resources = XResourceManagerString(display.get())) {
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      // The value's text belongs to the database, so it is turned into a number before the
      // database is destroyed.
      if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
        dpi = std::strtod(value.addr, nullptr);
      XrmDestroyDatabase(db);
    }
  }
  // Written as a negation so that a NaN parsed from the resource also falls through to the
  // physical size. A screen 1080 pixels and 286 mm high gives 1080 * 25.4 / 286 = 95.9, returned
  // as 96.
  if (!(dpi > 0)) {
    const int screen = DefaultScreen(display.get());
    const int mm = DisplayHeightMM(display.get(), screen);
    if (mm > 0) dpi = DisplayHeight(display.get(), screen) * 25.4 / mm;
  }
  // The upper bound keeps the rounded value well inside int32_t; a setting at or above it is
  // reported as 0.
  return dpi > 0 && dpi < 10000 ? static_cast<int32_t>(std::lround(dpi)) : 0;
}

// Both outputs are emptied first, so on success exactly one is filled and the caller can tell the
// source by which one it is. For a file only the name is returned; the file is not opened here.
bool DisplayColorProfile(std::vector<uint8_t>& bytes, std::string& fileName, size_t maxBytes) {
  bytes.clear();
  fileName.clear();
  if (X11Profile(bytes, maxBytes)) return true;
  bytes.clear();
  return ColordProfile(fileName);
}

namespace {

// The 8-bit level of a channel given by its mask in a pixel value.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  // A zero mask has no lowest set bit to shift to and would make the division below divide by
  // zero.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long maximum = mask >> shift;
  const unsigned long value = (pixel & mask) >> shift;
  // Scales to 0..255 with rounding. For the 5-bit mask 0xF800 the shift is 11 and the maximum 31,
  // so a level of 16 becomes (16 * 255 + 15) / 31 = 132, and 31 becomes 255. Channels of 8 bits
  // need no scaling.
  return static_cast<uint8_t>(maximum == 255 ? value : (value * 255 + maximum / 2) / maximum);
}

}  // namespace

bool CaptureScreenRect(int32_t left, int32_t top, int32_t width, int32_t height, TScreenCapture& capture) {
  capture = TScreenCapture();
  if (width <= 0 || height <= 0) return false;
  TDisplay display = OpenDisplay();
  if (!display) return false;
  Display* d = display.get();
  const int screen = DefaultScreen(d);
  // XGetImage fails with BadMatch for any part outside the root window: read only what is on it.
  const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
  // The sums are made in 64 bits because left + width can exceed int32_t. A rectangle with left
  // -10 and width 100 is cut to columns 0 to 89, so the capture reports Left 0 and Width 90.
  const int64_t x1 = std::min<int64_t>(int64_t{left} + width, DisplayWidth(d, screen));
  const int64_t y1 = std::min<int64_t>(int64_t{top} + height, DisplayHeight(d, screen));
  if (x1 <= x0 || y1 <= y0) return false;
  XImage* image = XGetImage(d, RootWindow(d, screen), static_cast<int>(x0), static_cast<int>(y0),
                            static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  // The masks of the image, or of the visual when the image does not carry them.
  Visual* visual = DefaultVisual(d, screen);
  const unsigned long red = image->red_mask ? image->red_mask : visual->red_mask;
  const unsigned long green = image->green_mask ? image->green_mask : visual->green_mask;
  const unsigned long blue = image->blue_mask ? image->blue_mask : visual->blue_mask;
  capture.Left = static_cast<int32_t>(x0);
  capture.Top = static_cast<int32_t>(y0);
  capture.Width = static_cast<int32_t>(x1 - x0);
  capture.Height = static_cast<int32_t>(y1 - y0);
  // Rows are packed without padding, three bytes per pixel, which lets the loop below write
  // through one running pointer. The factors are widened first so that the product is not formed
  // in 32 bits.
  capture.Pixels.resize(static_cast<size_t>(capture.Width) * static_cast<size_t>(capture.Height) * 3);
  uint8_t* out = capture.Pixels.data();
  for (int32_t y = 0; y < capture.Height; ++y)
    for (int32_t x = 0; x < capture.Width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      *out++ = Channel(pixel, blue);
      *out++ = Channel(pixel, green);
      *out++ = Channel(pixel, red);
    }
  XDestroyImage(image);
  return true;
}

}  // namespace slm::platform
