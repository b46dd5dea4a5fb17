#!/usr/bin/python3
"""Small X11 requests for the end-to-end tests, through libX11.

x11.py close WINDOW        sends WM_DELETE_WINDOW as a WM_PROTOCOLS client message, as a window
                           manager's close button does (xdotool windowclose destroys the window)
x11.py owner SELECTION     exits 0 when the selection (e.g. _NET_SYSTEM_TRAY_S0) has an owner
x11.py focus               prints the window that has the keyboard focus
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


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33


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
        if len(args) == 2 and args[0] == "owner":
            atom = x.XInternAtom(display, args[1].encode(), 0)
            return 0 if x.XGetSelectionOwner(display, atom) else 1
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
