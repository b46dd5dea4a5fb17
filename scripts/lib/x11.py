#!/usr/bin/python3
"""Small X11 requests for ./run and the end-to-end tests, through libX11.

x11.py close WINDOW        sends WM_DELETE_WINDOW as a WM_PROTOCOLS client message, as a window
                           manager's close button does (xdotool windowclose destroys the window)
x11.py owner SELECTION     exits 0 when the selection (e.g. _NET_SYSTEM_TRAY_S0) has an owner
x11.py focus               prints the window that has the keyboard focus
x11.py activate WINDOW     brings a top-level window back to the front as a pager does: mapped
                           again if it was minimised (ICCCM's way out of the iconic state) and
                           activated through the window manager (_NET_ACTIVE_WINDOW)
x11.py host TITLE NAME WIDTH HEIGHT MIN_WIDTH MIN_HEIGHT
                           a window on the desktop for a nested display (Xephyr -parent): prints
                           its id, then "close" for each close the window manager asks for; it
                           hands the keyboard focus it gets to the nested display's window in it
x11.py follow-screen       on a nested display: after each change of its screen's size, asks for
                           its outputs anew, so that every client hears the new size (see below);
                           prints "ready" once it listens
"""

import ctypes
import ctypes.util
import sys

x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
x.XSetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
x.XSetWMNormalHints.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
x.XSetWMProtocols.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                         ctypes.POINTER(ctypes.c_uint)]
x.XFree.argtypes = [ctypes.c_void_p]
x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
x.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
x.XSetErrorHandler.argtypes = [ERROR_HANDLER]
x.XSetErrorHandler.restype = ctypes.c_void_p


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class AnyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int)]


class FocusChange(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("mode", ctypes.c_int),
                ("detail", ctypes.c_int)]


class Configure(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("any", AnyEvent), ("client", ClientMessage), ("focus", FocusChange),
                ("configure", Configure), ("pad", ctypes.c_long * 24)]


class ClassHint(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("klass", ctypes.c_char_p)]


class SizeHints(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long)] + [(f, ctypes.c_int) for f in (
        "x", "y", "width", "height", "min_width", "min_height", "max_width", "max_height", "width_inc",
        "height_inc", "min_aspect_x", "min_aspect_y", "max_aspect_x", "max_aspect_y", "base_width",
        "base_height", "win_gravity")]


FOCUS_IN = 9
CONFIGURE_NOTIFY = 22
CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY_MASK = 1 << 17
FOCUS_CHANGE_MASK = 1 << 21
SUBSTRUCTURE_MASKS = (1 << 19) | (1 << 20)  # SubstructureNotify, SubstructureRedirect
NOTIFY_INFERIOR = 2
P_SIZE = 1 << 3
P_MIN_SIZE = 1 << 4
REVERT_TO_PARENT = 2


def intern(display, name):
    return x.XInternAtom(display, name, 0)


def host(display, title, name, width, height, min_width, min_height):
    """The nested display's window on the desktop. Xephyr draws into a window of its own inside it
    and follows its size; the window manager's close comes here as a line, for ./run to ask the
    program to quit as Control-Q does (Xephyr's own window offers no polite close: a window manager
    can only kill it, and the program then loses its display mid-work)."""
    # A request on a window that went meanwhile (the focus handed to the nested display's window
    # as Xephyr ends) is no reason to end.
    ignore = ERROR_HANDLER(lambda display, error: 0)
    x.XSetErrorHandler(ignore)
    root = x.XDefaultRootWindow(display)
    window = x.XCreateSimpleWindow(display, root, 0, 0, width, height, 0, 0, 0)
    x.XStoreName(display, window, title.encode("latin-1", "replace"))
    utf8 = title.encode()
    x.XChangeProperty(display, window, intern(display, b"_NET_WM_NAME"), intern(display, b"UTF8_STRING"), 8, 0, utf8,
                      len(utf8))
    hint = ClassHint(name.encode(), b"Clearnook")
    x.XSetClassHint(display, window, ctypes.byref(hint))
    sizes = SizeHints(flags=P_SIZE | P_MIN_SIZE, width=width, height=height, min_width=min_width,
                      min_height=min_height)
    x.XSetWMNormalHints(display, window, ctypes.byref(sizes))
    delete = ctypes.c_ulong(intern(display, b"WM_DELETE_WINDOW"))
    x.XSetWMProtocols(display, window, ctypes.byref(delete), 1)
    x.XSelectInput(display, window, STRUCTURE_NOTIFY_MASK | FOCUS_CHANGE_MASK)
    x.XMapWindow(display, window)
    x.XFlush(display)
    print(window, flush=True)
    protocols = intern(display, b"WM_PROTOCOLS")

    def nested():
        # Xephyr's window: the only one in ours.
        top, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not x.XQueryTree(display, window, ctypes.byref(top), ctypes.byref(parent), ctypes.byref(children),
                            ctypes.byref(count)):
            return 0
        found = children[count.value - 1] if count.value else 0
        if children:
            x.XFree(children)
        return found

    event = Event()
    while True:
        # Ends with the desktop's connection (Xlib exits the process when it breaks).
        x.XNextEvent(display, ctypes.byref(event))
        if (event.type == CLIENT_MESSAGE and event.client.message_type == protocols
                and event.client.data[0] == delete.value):
            print("close", flush=True)
        elif event.type == CONFIGURE_NOTIFY and event.configure.window == window:
            # Xephyr follows the size of its own window only: it is given ours.
            inside = nested()
            if inside:
                x.XResizeWindow(display, inside, event.configure.width, event.configure.height)
                x.XFlush(display)
        elif event.type == FOCUS_IN and event.focus.detail != NOTIFY_INFERIOR:
            # Keys go to Xephyr's window wherever the pointer is, as with a window of its own.
            inside = nested()
            if inside:
                x.XSetInputFocus(display, inside, REVERT_TO_PARENT, 0)
                x.XFlush(display)


def follow_screen(display):
    """Xephyr sizes its screen to its window, but says so only by a screen change with the same
    rotation, and tells of its output's new size only once a client asks for the outputs. Qt
    follows outputs and ignores such a screen change: the program's window kept its first size.
    Asking after each change makes the server tell every client of the output's new size."""
    xrandr = ctypes.CDLL(ctypes.util.find_library("Xrandr") or "libXrandr.so.2")
    xrandr.XRRQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_int)]
    xrandr.XRRSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    xrandr.XRRGetScreenResources.restype = ctypes.c_void_p
    xrandr.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xrandr.XRRFreeScreenResources.argtypes = [ctypes.c_void_p]
    events, errors = ctypes.c_int(), ctypes.c_int()
    if not xrandr.XRRQueryExtension(display, ctypes.byref(events), ctypes.byref(errors)):
        print("x11.py: the display has no RandR", file=sys.stderr)
        return 1
    root = x.XDefaultRootWindow(display)

    def ask():
        resources = xrandr.XRRGetScreenResources(display, root)
        if resources:
            xrandr.XRRFreeScreenResources(resources)

    xrandr.XRRSelectInput(display, root, 1)  # RRScreenChangeNotifyMask
    # A change made before we listened is told now; only then may the window be sized.
    ask()
    print("ready", flush=True)
    event = Event()
    while True:
        x.XNextEvent(display, ctypes.byref(event))
        # RRScreenChangeNotify from the server; one a client sent is no change.
        if event.type == events.value and not event.any.send_event:
            ask()


def main(args):
    display = x.XOpenDisplay(None)
    if not display:
        print("x11.py: no display", file=sys.stderr)
        return 2
    try:
        if len(args) == 2 and args[0] == "close":
            window = int(args[1], 0)
            event = Event()
            event.client.type = CLIENT_MESSAGE
            event.client.window = window
            event.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.client.format = 32
            event.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            event.client.data[1] = 0  # CurrentTime
            x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
            x.XFlush(display)
            return 0
        if len(args) == 2 and args[0] == "activate":
            window = int(args[1], 0)
            x.XMapRaised(display, window)
            event = Event()
            event.client.type = CLIENT_MESSAGE
            event.client.window = window
            event.client.message_type = x.XInternAtom(display, b"_NET_ACTIVE_WINDOW", 0)
            event.client.format = 32
            event.client.data[0] = 2  # from a pager: the user asked for it
            event.client.data[1] = 0  # CurrentTime
            x.XSendEvent(display, x.XDefaultRootWindow(display), 0, SUBSTRUCTURE_MASKS, ctypes.byref(event))
            x.XFlush(display)
            return 0
        if len(args) == 2 and args[0] == "owner":
            atom = x.XInternAtom(display, args[1].encode(), 0)
            return 0 if x.XGetSelectionOwner(display, atom) else 1
        if len(args) == 7 and args[0] == "host":
            return host(display, args[1], args[2], *(int(a) for a in args[3:]))
        if args == ["follow-screen"]:
            return follow_screen(display)
        if args == ["focus"]:
            window = ctypes.c_ulong()
            revert = ctypes.c_int()
            x.XGetInputFocus(display, ctypes.byref(window), ctypes.byref(revert))
            print(window.value)
            return 0
        print(__doc__, file=sys.stderr)
        return 2
    finally:
        x.XCloseDisplay(display)


sys.exit(main(sys.argv[1:]))
