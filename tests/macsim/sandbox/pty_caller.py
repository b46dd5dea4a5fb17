#!/usr/bin/python3
"""Plays the caller's terminal for the sandbox tests: runs COMMAND as the leader of a new session
whose controlling terminal is a fresh pseudo-terminal (its standard input, output and error), types
the given input, and prints everything the terminal showed. Ends the command's process group after
--timeout seconds (status 124), else exits with its status.

usage: pty_caller.py [--timeout S] [--size ROWS COLS] [--type DELAY TEXT]... [--resize DELAY ROWS COLS]
                     -- COMMAND [ARGS...]
TEXT may hold \\n, \\r, \\x03 (Ctrl-C) and the like, as in Python string literals."""

import argparse
import fcntl
import os
import select
import signal
import struct
import sys
import termios
import time


def set_size(fd, rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--size", nargs=2, type=int, default=[24, 80])
    parser.add_argument("--type", nargs=2, action="append", default=[], metavar=("DELAY", "TEXT"))
    parser.add_argument("--resize", nargs=3, action="append", default=[], metavar=("DELAY", "ROWS", "COLS"))
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    master, slave = os.openpty()
    set_size(master, *args.size)
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        if slave > 2:
            os.close(slave)
        os.execvp(args.command[0], args.command)

    os.close(slave)
    start = time.monotonic()
    actions = [(float(d), "type", t.encode().decode("unicode_escape").encode("latin-1")) for d, t in args.type]
    actions += [(float(d), "resize", (int(r), int(c))) for d, r, c in args.resize]
    actions.sort(key=lambda a: a[0])
    output = bytearray()
    status = None
    while True:
        now = time.monotonic() - start
        while actions and actions[0][0] <= now:
            _, kind, value = actions.pop(0)
            if kind == "type":
                os.write(master, value)
            else:
                set_size(master, *value)
        if status is None:
            done, raw = os.waitpid(pid, os.WNOHANG)
            if done:
                status = os.waitstatus_to_exitcode(raw)
                status = status if status >= 0 else 128 - status
        if now > args.timeout:
            if status is None:
                try:
                    os.killpg(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                os.waitpid(pid, 0)
                status = 124
            break
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            if not data:
                if status is not None:
                    break
                time.sleep(0.05)
                continue
            output += data
        elif status is not None and not actions:
            break
    sys.stdout.write(output.decode("utf-8", "replace"))
    sys.stdout.flush()
    sys.exit(status)


if __name__ == "__main__":
    main()
