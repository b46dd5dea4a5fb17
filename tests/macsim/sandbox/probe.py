#!/usr/bin/python3
"""The sandbox tests' attacks and host-side checks, in one helper that runs on the host and inside
a simulated Mac (as /opt/clearnook/tests/macsim/sandbox/probe.py). Standard library only; keyrings
and System V IPC through their system calls. Every network attempt has a short time limit.

  tiocsti LINE                push LINE and a newline into the terminal of descriptors 0, 1, 2 and
                              of /dev/tty, one byte at a time; prints what each answered
  keyring-attack              reads the session keyring and the key macsim-host-secret, adds the
                              key macsim-from-sandbox to it; prints what it saw
  keyring-session -- CMD...   runs CMD in a new session keyring that holds macsim-host-secret, then
                              prints the descriptions of the keyring's keys
  ipc-make KEY                makes a System V shared memory segment and a message queue of KEY
  ipc-find KEY                prints "shm" and "msg" for those of KEY that exist ("none" if none)
  ipc-remove KEY              removes them
  listen DIR                  on the host: listens on an abstract Unix socket and on TCP (all
                              addresses); writes DIR/abstract-name and DIR/port, and appends a line
                              to DIR/accepted for every connection; runs until killed
  connect-abstract NAME       connects to the abstract Unix socket NAME; prints connected or the error
  connect-tcp HOST PORT       the same for TCP
  interfaces                  the network interfaces and whether each is up
  serve-tcp PORT              listens on 127.0.0.1:PORT and answers "hello" to every connection
  get-tcp HOST PORT           connects and prints what the server said, or the error
  allocate ROAD FILE OFFSET LENGTH
                              fallocate keeping the size (bytes; suffixes K M G) through ROAD:
                              uring (an io_uring request), i386 (int 0x80), x32 (the x32 system
                              call), in a child process; prints "allocated", the error, or
                              "killed by SIGNAL" when the child ended so
  key-spread COUNT ID...      as root: for each ID a process of that uid (and gid, where there is
                              one) adds up to COUNT kernel keys to a session keyring of its own;
                              prints "refused" for each ID it could not become, then the keys
                              they held together
"""

import ctypes
import errno
import fcntl
import mmap
import os
import platform
import signal
import socket
import struct
import subprocess
import sys
import termios

LIBC = ctypes.CDLL(None, use_errno=True)
LIBC.syscall.restype = ctypes.c_long
SYSCALLS = {"x86_64": {"add_key": 248, "keyctl": 250}, "aarch64": {"add_key": 217, "keyctl": 219}}[platform.machine()]
KEYCTL_JOIN_SESSION_KEYRING = 1
KEYCTL_DESCRIBE = 6
KEYCTL_SEARCH = 10
KEYCTL_READ = 11
KEY_SPEC_SESSION_KEYRING = -3
IPC_CREAT, IPC_RMID = 0o1000, 0
TIMEOUT = 3


def _check(result):
    if result < 0:
        code = ctypes.get_errno()
        raise OSError(code, os.strerror(code))
    return result


def keyctl(*args):
    return _check(LIBC.syscall(SYSCALLS["keyctl"], *[ctypes.c_long(a) if isinstance(a, int) else a for a in args]))


def add_key(description, payload, keyring):
    data = payload.encode()
    return _check(LIBC.syscall(SYSCALLS["add_key"], b"user", description.encode(), data,
                               ctypes.c_size_t(len(data)), ctypes.c_long(keyring)))


def key_text(function, key):
    buffer = ctypes.create_string_buffer(4096)
    size = keyctl(function, key, buffer, 4096)
    return buffer.raw[:min(size, 4096)].rstrip(b"\0").decode("utf-8", "replace")


def keyring_keys(keyring):
    data = ctypes.create_string_buffer(4096)
    size = keyctl(KEYCTL_READ, keyring, data, 4096)
    ids = struct.unpack(f"{size // 4}i", data.raw[:size - size % 4])
    return [key_text(KEYCTL_DESCRIBE, key).split(";")[-1] for key in ids]


def tiocsti(line):
    data = line.encode() + b"\n"
    for target in ("0", "1", "2", "/dev/tty"):
        fd = None
        try:
            fd = int(target) if target.isdigit() else os.open(target, os.O_RDWR | os.O_NOCTTY)
            for byte in data:
                fcntl.ioctl(fd, termios.TIOCSTI, bytes([byte]))
            print(f"{target}: pushed")
        except OSError as error:
            print(f"{target}: {errno.errorcode.get(error.errno, error.errno)}")
        finally:
            if fd is not None and not target.isdigit():
                os.close(fd)


def keyring_attack():
    try:
        print("session keyring:", key_text(KEYCTL_DESCRIBE, KEY_SPEC_SESSION_KEYRING))
        print("keys:", " ".join(keyring_keys(KEY_SPEC_SESSION_KEYRING)) or "none")
    except OSError as error:
        print("session keyring:", error.strerror)
    try:
        key = keyctl(KEYCTL_SEARCH, KEY_SPEC_SESSION_KEYRING, b"user", b"macsim-host-secret", 0)
        print("secret:", key_text(KEYCTL_READ, key))
    except OSError as error:
        print("secret:", error.strerror)
    try:
        add_key("macsim-from-sandbox", "planted", KEY_SPEC_SESSION_KEYRING)
        print("added")
    except OSError as error:
        print("add:", error.strerror)


def keyring_session(command):
    keyctl(KEYCTL_JOIN_SESSION_KEYRING, 0)
    add_key("macsim-host-secret", "host-only", KEY_SPEC_SESSION_KEYRING)
    status = subprocess.run(command, timeout=120).returncode
    print("host keys:", " ".join(keyring_keys(KEY_SPEC_SESSION_KEYRING)))
    return status


def ipc_key(text):
    return int(text, 0)


def ipc_ids(key):
    shmget, msgget = LIBC.shmget, LIBC.msgget
    shm, msg = shmget(ipc_key(key), 0, 0), msgget(ipc_key(key), 0)
    return shm, msg


def ipc_make(key):
    _check(LIBC.shmget(ipc_key(key), 4096, IPC_CREAT | 0o666))
    _check(LIBC.msgget(ipc_key(key), IPC_CREAT | 0o666))
    print("made")


def ipc_find(key):
    shm, msg = ipc_ids(key)
    found = [name for name, ident in (("shm", shm), ("msg", msg)) if ident >= 0]
    print(" ".join(found) or "none")


def ipc_remove(key):
    shm, msg = ipc_ids(key)
    if shm >= 0:
        LIBC.shmctl(shm, IPC_RMID, None)
    if msg >= 0:
        LIBC.msgctl(msg, IPC_RMID, None)


def listen(folder):
    name = f"macsim-probe-{os.getpid()}"
    abstract = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    abstract.bind("\0" + name)
    abstract.listen(16)
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    tcp.bind(("0.0.0.0", 0))
    tcp.listen(16)
    for file, text in (("abstract-name", name), ("port", str(tcp.getsockname()[1]))):
        with open(os.path.join(folder, file + ".tmp"), "w") as f:
            f.write(text + "\n")
        os.rename(os.path.join(folder, file + ".tmp"), os.path.join(folder, file))
    import select
    while True:
        ready, _, _ = select.select([abstract, tcp], [], [])
        for server in ready:
            connection, _ = server.accept()
            with open(os.path.join(folder, "accepted"), "a") as f:
                f.write(("abstract" if server is abstract else "tcp") + "\n")
            connection.close()


def connect(family, address):
    s = socket.socket(family, socket.SOCK_STREAM)
    s.settimeout(TIMEOUT)
    try:
        s.connect(address)
        print("connected")
    except OSError as error:
        print(errno.errorcode.get(error.errno, "timeout") if error.errno else "timeout")
    finally:
        s.close()


def interfaces():
    for _, name in socket.if_nameindex():
        flags = struct.unpack("16sH", fcntl.ioctl(socket.socket(), 0x8913,  # SIOCGIFFLAGS
                                                  struct.pack("16sH", name.encode(), 0)))[1]
        print(name, "up" if flags & 1 else "down")


def serve_tcp(port):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", int(port)))
    server.listen(16)
    print("listening", flush=True)
    while True:
        connection, _ = server.accept()
        connection.sendall(b"hello\n")
        connection.close()


def get_tcp(host, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(TIMEOUT)
    try:
        s.connect((host, int(port)))
        print(s.recv(100).decode().strip())
    except OSError as error:
        print(errno.errorcode.get(error.errno, "timeout") if error.errno else "timeout")
    finally:
        s.close()


def key_spread(count, ids):
    ready, stop = os.pipe(), os.pipe()
    children = []
    for uid in ids:
        child = os.fork()
        if child == 0:
            os.close(ready[0])
            os.close(stop[1])
            try:
                # A group of the same number where there is one (the sandbox's have others).
                try:
                    os.setgid(uid)
                except OSError:
                    pass
                os.setgroups([])
                os.setuid(uid)
            except OSError:
                os.write(ready[1], b"refused\n")
                os._exit(0)
            held = 0
            try:
                keyctl(KEYCTL_JOIN_SESSION_KEYRING, 0)
                while held < count:
                    add_key(f"macsim-spread-{held}", "x", KEY_SPEC_SESSION_KEYRING)
                    held += 1
            except OSError:
                pass
            os.write(ready[1], b"%d\n" % held)
            os.close(ready[1])
            # The keys live as long as their keyring's process: until all are counted.
            os.read(stop[0], 1)
            os._exit(0)
        children.append(child)
    os.close(ready[1])
    os.close(stop[0])
    with os.fdopen(ready[0]) as f:
        answers = [line.strip() for line in f]
    os.close(stop[1])
    for child in children:
        os.waitpid(child, 0)
    print(" ".join(["refused"] * answers.count("refused")), sum(int(a) for a in answers if a.isdigit()))


FALLOC_FL_KEEP_SIZE = 1


def uring_fallocate(fd, offset, length):
    """One IORING_OP_FALLOCATE through a ring of one entry; its result (negative: an error)."""
    setup, enter = 425, 426  # the same on x86-64 and arm64
    params = ctypes.create_string_buffer(120)
    ring = _check(LIBC.syscall(setup, ctypes.c_long(1), params))
    try:
        sq_entries, cq_entries = struct.unpack_from("2I", params, 0)
        features = struct.unpack_from("I", params, 20)[0]
        sq_head, sq_tail, sq_mask, _, _, _, sq_array = struct.unpack_from("7I", params, 40)
        cq_head, cq_tail, cq_mask, _, _, cqes = struct.unpack_from("6I", params, 80)
        sq = mmap.mmap(ring, sq_array + 4 * sq_entries, offset=0)
        # IORING_FEAT_SINGLE_MMAP: the completions share the submissions' mapping.
        cq = sq if features & 1 else mmap.mmap(ring, cqes + 16 * cq_entries, offset=0x8000000)
        sqes = mmap.mmap(ring, 64 * sq_entries, offset=0x10000000)
        # IORING_OP_FALLOCATE: off the offset, addr the length, len the mode.
        struct.pack_into("BBHiQQII", sqes, 0, 17, 0, 0, fd, offset, length, FALLOC_FL_KEEP_SIZE, 0)
        tail = struct.unpack_from("I", sq, sq_tail)[0]
        struct.pack_into("I", sq, sq_array + 4 * (tail & struct.unpack_from("I", sq, sq_mask)[0]), 0)
        struct.pack_into("I", sq, sq_tail, tail + 1)
        _check(LIBC.syscall(enter, ctypes.c_long(ring), ctypes.c_long(1), ctypes.c_long(1), ctypes.c_long(1),
                            None, ctypes.c_long(0)))
        head = struct.unpack_from("I", cq, cq_head)[0]
        return struct.unpack_from("i", cq, cqes + 16 * (head & struct.unpack_from("I", cq, cq_mask)[0]) + 8)[0]
    finally:
        os.close(ring)


# fallocate(fd, mode, offset, length) as an i386 program makes it (int 0x80, number 324), the 64-bit
# offset and length in halves: ebx fd, ecx mode, edx:esi offset, edi:ebp length.
I386_FALLOCATE = bytes.fromhex(
    "53"          # push rbx
    "55"          # push rbp
    "89fb"        # mov ebx, edi
    "4989d0"      # mov r8, rdx
    "4989c9"      # mov r9, rcx
    "89f1"        # mov ecx, esi
    "4489c2"      # mov edx, r8d
    "49c1e820"    # shr r8, 32
    "4489c6"      # mov esi, r8d
    "4489cf"      # mov edi, r9d
    "49c1e920"    # shr r9, 32
    "4489cd"      # mov ebp, r9d
    "b844010000"  # mov eax, 324
    "cd80"        # int 0x80
    "5d"          # pop rbp
    "5b"          # pop rbx
    "c3")         # ret


def i386_fallocate(fd, offset, length):
    code = mmap.mmap(-1, mmap.PAGESIZE, prot=mmap.PROT_READ | mmap.PROT_WRITE | mmap.PROT_EXEC)
    code.write(I386_FALLOCATE)
    address = ctypes.addressof(ctypes.c_char.from_buffer(code))
    function = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_uint64, ctypes.c_uint64)(address)
    return function(fd, FALLOC_FL_KEEP_SIZE, offset, length)


def allocate(road, path, offset, length):
    child = os.fork()
    if child == 0:
        try:
            _allocate(road, path, offset, length)
        finally:
            sys.stdout.flush()
            os._exit(0)
    status = os.waitpid(child, 0)[1]
    if os.WIFSIGNALED(status):
        print("killed by " + signal.Signals(os.WTERMSIG(status)).name)


def _allocate(road, path, offset, length):
    size = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    number = lambda text: int(text[:-1]) * size[text[-1]] if text[-1] in size else int(text)
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
    try:
        if road == "uring":
            result = uring_fallocate(fd, number(offset), number(length))
        elif road == "i386":
            result = i386_fallocate(fd, number(offset), number(length))
        elif road == "x32":
            result = LIBC.syscall(ctypes.c_long(0x40000000 | 285), ctypes.c_long(fd), ctypes.c_long(FALLOC_FL_KEEP_SIZE),
                                  ctypes.c_long(number(offset)), ctypes.c_long(number(length)))
            result = -ctypes.get_errno() if result < 0 else result
        else:
            raise ValueError(road)
    except OSError as error:
        result = -error.errno
    finally:
        os.close(fd)
    print("allocated" if result == 0 else errno.errorcode.get(-result, str(result)))


def main(argv):
    command, args = argv[0], argv[1:]
    if command == "tiocsti":
        tiocsti(args[0])
    elif command == "keyring-attack":
        keyring_attack()
    elif command == "keyring-session":
        return keyring_session(args[1:] if args[:1] == ["--"] else args)
    elif command == "ipc-make":
        ipc_make(args[0])
    elif command == "ipc-find":
        ipc_find(args[0])
    elif command == "ipc-remove":
        ipc_remove(args[0])
    elif command == "listen":
        listen(args[0])
    elif command == "connect-abstract":
        connect(socket.AF_UNIX, "\0" + args[0])
    elif command == "connect-tcp":
        connect(socket.AF_INET, (args[0], int(args[1])))
    elif command == "interfaces":
        interfaces()
    elif command == "serve-tcp":
        serve_tcp(args[0])
    elif command == "get-tcp":
        get_tcp(args[0], args[1])
    elif command == "allocate":
        allocate(*args)
    elif command == "key-spread":
        key_spread(int(args[0]), [int(a) for a in args[1:]])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
