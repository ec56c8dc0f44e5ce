#!/usr/bin/env python3
# The GTK 3 side of WindowUpdateBench: a borderless full-HD window with one 250 x 22 entry at
# (100, 100). Prints "ready" once shown; then each line "u" on standard input types one character
# at the end of the entry and answers the CPU nanoseconds the update cost this process and the X
# server (from /proc/PID/schedstat), counted until the frame is painted and the server has handled
# it (a round trip). Without GTK it prints why and ends.
import os
import sys
import time

try:
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, GLib, Gtk
except Exception as e:  # noqa: BLE001 - any failure means no GTK here
    print("GTK 3 for Python (python3-gi, gir1.2-gtk-3.0) is missing: %s" % e, flush=True)
    sys.exit(0)


def x_server_pid():
    display = os.environ.get("DISPLAY", "").split(".")[0]
    if not display.startswith(":"):
        return 0
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue
        if args and os.path.basename(args[0]).decode(errors="replace") in ("Xvfb", "Xorg", "X") \
                and display.encode() in args[1:]:
            return int(name)
    return 0


SERVER = x_server_pid()


def server_ns():
    if not SERVER:
        return 0
    try:
        with open("/proc/%d/schedstat" % SERVER) as f:
            return int(f.read().split()[0])
    except OSError:
        return 0


def cpu_ns():
    return time.process_time_ns() + server_ns()


window = Gtk.Window()
window.set_decorated(False)
window.set_default_size(1920, 1080)
window.move(0, 0)
fixed = Gtk.Fixed()
entry = Gtk.Entry()
entry.set_size_request(250, 22)
entry.set_text("Slidemill")
fixed.put(entry, 100, 100)
window.add(fixed)
painted = [False]


def after_paint(_clock):
    painted[0] = True


window.show_all()
window.get_window().get_frame_clock().connect("after-paint", after_paint)
entry.grab_focus()
display = Gdk.Display.get_default()


def run_until_painted(limit_s=5.0):
    painted[0] = False
    expired = [False]

    def expire():
        expired[0] = True
        return False

    # The wait blocks until something happens: a timeout ends it when nothing is painted.
    source = GLib.timeout_add(int(limit_s * 1000), expire)
    context = GLib.MainContext.default()
    while not painted[0] and not expired[0]:
        context.iteration(True)
    if not expired[0]:
        GLib.source_remove(source)
    display.sync()


# The window comes up and settles.
end = time.monotonic() + 0.5
while time.monotonic() < end:
    GLib.MainContext.default().iteration(False)
window.queue_draw()
run_until_painted(1.0)
print("ready", flush=True)

for line in sys.stdin:
    if line.strip() != "u":
        continue
    if len(entry.get_text()) > 24:
        entry.set_text("Slidemill")
        entry.set_position(-1)
        run_until_painted()
    start = cpu_ns()
    entry.insert_text("a", -1)
    entry.set_position(-1)
    run_until_painted()
    print(cpu_ns() - start, flush=True)
