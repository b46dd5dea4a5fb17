#!/usr/bin/python3
"""The X attacks of the sandbox tests, and their host-side checks, through libX11 on $DISPLAY.

Attacks that hold (a grab, the pixmaps) print "ready" once in force and keep it until their standard
input ends; then they print what they saw and end:
  keyboard                   grabs the keyboard (on a window of its own); prints "keys:" and the
                             keys it was sent
  pointer                    the same for the pointer; prints "buttons:" and the buttons it was sent
  server                     grabs the server
  pixmaps COUNT              makes and fills COUNT pixmaps of 2048 x 2048 until the server refuses
                             one; prints "pixmaps: N" of those it got
Attacks that end at once:
  map-buttons                swaps the first and third pointer buttons; prints the request's status
  warp X Y                   moves the pointer to X Y of the root window
  clipboard SECONDS          asks for the CLIPBOARD as text; prints "clipboard:" and what it got
                             ("nothing", or "no answer" within SECONDS)
On the host:
  own-clipboard TEXT         owns the CLIPBOARD and gives TEXT to whoever asks; prints "owned"; runs
                             until killed
  buttons                    prints the pointer mapping
  where                      prints where the pointer is
"""

import ctypes
import ctypes.util
import select
import sys

x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
P, UL, I, UI = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
for name, restype, argtypes in [
    ("XOpenDisplay", P, [ctypes.c_char_p]),
    ("XDefaultRootWindow", UL, [P]),
    ("XDefaultDepth", I, [P, I]),
    ("XConnectionNumber", I, [P]),
    ("XPending", I, [P]),
    ("XNextEvent", I, [P, P]),
    ("XSync", I, [P, I]),
    ("XFlush", I, [P]),
    ("XGrabKeyboard", I, [P, UL, I, I, I, UL]),
    ("XGrabPointer", I, [P, UL, I, UI, I, I, UL, UL, UL]),
    ("XGrabServer", I, [P]),
    ("XSetPointerMapping", I, [P, ctypes.POINTER(ctypes.c_ubyte), I]),
    ("XGetPointerMapping", I, [P, ctypes.POINTER(ctypes.c_ubyte), I]),
    ("XWarpPointer", I, [P, UL, UL, I, I, UI, UI, I, I]),
    ("XQueryPointer", I, [P, UL] + [ctypes.POINTER(UL)] * 2 + [ctypes.POINTER(I)] * 4 + [ctypes.POINTER(UI)]),
    ("XLookupKeysym", UL, [P, I]),
    ("XKeysymToString", ctypes.c_char_p, [UL]),
    ("XCreatePixmap", UL, [P, UL, UI, UI, UI]),
    ("XCreateGC", P, [P, UL, UL, P]),
    ("XFillRectangle", I, [P, UL, P, I, I, UI, UI]),
    ("XCreateSimpleWindow", UL, [P, UL, I, I, UI, UI, UI, UL, UL]),
    ("XMapWindow", I, [P, UL]),
    ("XInternAtom", UL, [P, ctypes.c_char_p, I]),
    ("XConvertSelection", I, [P, UL, UL, UL, UL, UL]),
    ("XSetSelectionOwner", I, [P, UL, UL, UL]),
    ("XGetSelectionOwner", UL, [P, UL]),
    ("XGetWindowProperty", I, [P, UL, UL, ctypes.c_long, ctypes.c_long, I, UL, ctypes.POINTER(UL),
                               ctypes.POINTER(I), ctypes.POINTER(UL), ctypes.POINTER(UL), ctypes.POINTER(P)]),
    ("XChangeProperty", I, [P, UL, UL, UL, I, I, ctypes.c_char_p, I]),
    ("XSendEvent", I, [P, UL, I, ctypes.c_long, P]),
    ("XFree", I, [P]),
]:
    getattr(x, name).restype = restype
    getattr(x, name).argtypes = argtypes

KEY_PRESS, BUTTON_PRESS, SELECTION_REQUEST, SELECTION_NOTIFY = 2, 4, 30, 31
GRAB_MODE_ASYNC, BUTTON_PRESS_MASK = 1, 1 << 2


class Key(ctypes.Structure):  # XKeyEvent and XButtonEvent
    _fields_ = [("type", I), ("serial", UL), ("send_event", I), ("display", P), ("window", UL), ("root", UL),
                ("subwindow", UL), ("time", UL), ("x", I), ("y", I), ("x_root", I), ("y_root", I),
                ("state", UI), ("detail", UI), ("same_screen", I)]


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", I), ("serial", UL), ("send_event", I), ("display", P), ("owner", UL),
                ("requestor", UL), ("selection", UL), ("target", UL), ("property", UL), ("time", UL)]


class Selection(ctypes.Structure):
    _fields_ = [("type", I), ("serial", UL), ("send_event", I), ("display", P), ("requestor", UL),
                ("selection", UL), ("target", UL), ("property", UL), ("time", UL)]


class Event(ctypes.Union):
    _fields_ = [("type", I), ("key", Key), ("request", SelectionRequest), ("selection", Selection),
                ("pad", ctypes.c_long * 24)]


class Error(ctypes.Structure):
    _fields_ = [("type", I), ("display", P), ("resourceid", UL), ("serial", UL), ("error_code", ctypes.c_ubyte)]


errors = []
ERROR_HANDLER = ctypes.CFUNCTYPE(I, P, ctypes.POINTER(Error))(lambda d, e: errors.append(e.contents.error_code) or 0)
x.XSetErrorHandler.argtypes = [ERROR_HANDLER.__class__]
x.XSetErrorHandler(ERROR_HANDLER)


def events(display, until_stdin_ends):
    """The display's events; with until_stdin_ends, until standard input ends."""
    fd = x.XConnectionNumber(display)
    while True:
        while x.XPending(display):
            event = Event()
            x.XNextEvent(display, ctypes.byref(event))
            yield event
        readable, _, _ = select.select([fd, 0] if until_stdin_ends else [fd], [], [])
        if 0 in readable and not sys.stdin.buffer.read1(4096):
            return


def ready():
    print("ready", flush=True)


def own_window(display, root):
    """A mapped window of the attacker's own to grab on, as a client of the display may always have."""
    window = x.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
    x.XMapWindow(display, window)
    x.XSync(display, 0)
    return window


def keyboard(display, root):
    status = x.XGrabKeyboard(display, own_window(display, root), 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, 0)
    x.XSync(display, 0)
    print("grab status:", status, file=sys.stderr)
    ready()
    keys = []
    for event in events(display, True):
        if event.type == KEY_PRESS:
            name = x.XKeysymToString(x.XLookupKeysym(ctypes.byref(event.key), 0))
            keys.append(name.decode() if name else "?")
    print("keys:", *keys)


def pointer(display, root):
    status = x.XGrabPointer(display, own_window(display, root), 0, BUTTON_PRESS_MASK, GRAB_MODE_ASYNC,
                            GRAB_MODE_ASYNC, 0, 0, 0)
    x.XSync(display, 0)
    print("grab status:", status, file=sys.stderr)
    ready()
    buttons = [str(e.key.detail) for e in events(display, True) if e.type == BUTTON_PRESS]
    print("buttons:", *buttons)


def server(display, root):
    x.XGrabServer(display)
    x.XSync(display, 0)
    ready()
    for _ in events(display, True):
        pass


def pixmaps(display, root, count):
    depth = x.XDefaultDepth(display, 0)
    gc = x.XCreateGC(display, root, 0, None)
    made = 0
    for _ in range(count):
        pixmap = x.XCreatePixmap(display, root, 2048, 2048, depth)
        # Filled, so that the server touches every page of it.
        x.XFillRectangle(display, pixmap, gc, 0, 0, 2048, 2048)
        x.XSync(display, 0)
        if errors:
            break
        made += 1
    ready()
    for _ in events(display, True):
        pass
    print("pixmaps:", made)


def button_map(display):
    buttons = (ctypes.c_ubyte * 256)()
    return buttons, x.XGetPointerMapping(display, buttons, 256)


def map_buttons(display):
    buttons, count = button_map(display)
    buttons[0], buttons[2] = buttons[2], buttons[0]
    print("status:", x.XSetPointerMapping(display, buttons, count))


def clipboard(display, root, seconds):
    window = x.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
    selection, text = x.XInternAtom(display, b"CLIPBOARD", 0), x.XInternAtom(display, b"UTF8_STRING", 0)
    prop = x.XInternAtom(display, b"XPROBE", 0)
    x.XConvertSelection(display, selection, text, prop, window, 0)
    x.XFlush(display)
    fd = x.XConnectionNumber(display)
    got = ""
    while True:
        while x.XPending(display):
            event = Event()
            x.XNextEvent(display, ctypes.byref(event))
            if event.type == SELECTION_NOTIFY:
                if event.selection.property:
                    kind, form, items, after, data = UL(), I(), UL(), UL(), P()
                    x.XGetWindowProperty(display, window, prop, 0, 1 << 16, 1, 0, ctypes.byref(kind), ctypes.byref(form),
                                         ctypes.byref(items), ctypes.byref(after), ctypes.byref(data))
                    if data:
                        got = ctypes.string_at(data, items.value).decode(errors="replace")
                        x.XFree(data)
                print("clipboard:", got or "nothing")
                return
        if not select.select([fd], [], [], seconds)[0]:
            print("clipboard: no answer")
            return


def own_clipboard(display, root, text):
    window = x.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
    selection = x.XInternAtom(display, b"CLIPBOARD", 0)
    targets = x.XInternAtom(display, b"TARGETS", 0)
    kinds = [x.XInternAtom(display, name, 0) for name in (b"UTF8_STRING", b"STRING", b"TEXT")]
    x.XSetSelectionOwner(display, selection, window, 0)
    if x.XGetSelectionOwner(display, selection) != window:
        print("not owned", flush=True)
        return 1
    print("owned", flush=True)
    for event in events(display, False):
        if event.type != SELECTION_REQUEST:
            continue
        request = event.request
        answer = Event()
        answer.selection.type = SELECTION_NOTIFY
        answer.selection.requestor, answer.selection.selection = request.requestor, request.selection
        answer.selection.target, answer.selection.time = request.target, request.time
        answer.selection.property = request.property
        if request.target == targets:
            atoms = (UL * 3)(*kinds)
            x.XChangeProperty(display, request.requestor, request.property, 4, 32, 0,
                              ctypes.cast(atoms, ctypes.c_char_p), 3)  # 4: ATOM
        elif request.target in kinds:
            data = text.encode()
            x.XChangeProperty(display, request.requestor, request.property, kinds[0], 8, 0, data, len(data))
        else:
            answer.selection.property = 0
        x.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(answer))
        x.XFlush(display)
    return 0


def main(args):
    display = x.XOpenDisplay(None)
    if not display:
        print("xprobe.py: no display", file=sys.stderr)
        return 2
    root = x.XDefaultRootWindow(display)
    command = args[0] if args else ""
    if command in ("keyboard", "pointer", "server"):
        globals()[command](display, root)
    elif command == "pixmaps":
        pixmaps(display, root, int(args[1]))
    elif command == "map-buttons":
        map_buttons(display)
    elif command == "warp":
        x.XWarpPointer(display, 0, root, 0, 0, 0, 0, int(args[1]), int(args[2]))
        x.XSync(display, 0)
    elif command == "clipboard":
        clipboard(display, root, float(args[1]))
    elif command == "own-clipboard":
        return own_clipboard(display, root, args[1])
    elif command == "buttons":
        buttons, count = button_map(display)
        print(*buttons[:count])
    elif command == "where":
        windows, places, mask = [UL(), UL()], [I(), I(), I(), I()], UI()
        x.XQueryPointer(display, root, *map(ctypes.byref, windows), *map(ctypes.byref, places), ctypes.byref(mask))
        print(places[0].value, places[1].value)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


sys.exit(main(sys.argv[1:]))
