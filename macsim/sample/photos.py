"""The sample photo library, ~/Pictures/Fotos-Mediathek.photoslibrary: originals made with
python3-pil (JPEG, PNG), heif-enc (HEIC) and ffmpeg (H.264 .mov), and the database the stand-in
reads. Media are made once per digest of their inputs (this file and the tools' versions) into a
cache in the build folder; make-sample copies them from there, so every tree holds the same
bytes."""

import hashlib
import io
import os
import random
import shutil
import sqlite3
import stat
import subprocess
import tempfile

from .errors import Refusal
from .names import HOME

LIBRARY = HOME + "/Pictures/Fotos-Mediathek.photoslibrary"

# The same tables as src/macos/PhotoLibrary's databaseSchema().
SCHEMA = """
CREATE TABLE assets (identifier TEXT PRIMARY KEY, kind INTEGER NOT NULL, subtypes INTEGER NOT NULL
    DEFAULT 0, created TEXT, width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0, duration
    REAL NOT NULL DEFAULT 0, favorite INTEGER NOT NULL DEFAULT 0, place TEXT, position INTEGER NOT NULL
    DEFAULT 0, trashed TEXT);
CREATE TABLE resources (asset TEXT NOT NULL, position INTEGER NOT NULL DEFAULT 0, type INTEGER NOT
    NULL, file TEXT NOT NULL, size);
"""

IMAGE, VIDEO = 1, 2
SCREENSHOT = 4
PHOTO, VIDEO_RESOURCE = 1, 2


def identifier(number):
    return f"{number:08X}-5A3E-4C1D-9B7F-{number:012X}/L0/001"


def _pil():
    try:
        from PIL import Image, ImageDraw, ImageFilter
    except ImportError:
        raise Refusal("the sample's photos need python3-pil (scripts/setup installs it)")
    return Image, ImageDraw, ImageFilter


def _scene(seed, size, shift=0, tint=0):
    """A soft landscape of shapes with some grain; `shift` moves it a little, as between shots."""
    Image, ImageDraw, ImageFilter = _pil()
    rnd = random.Random(seed)
    w, h = size
    small = (w // 8, h // 8)
    sky = tuple(rnd.randrange(60, 220) for _ in range(3))
    ground = tuple(rnd.randrange(30, 160) for _ in range(3))
    image = Image.new("RGB", small, sky)
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, small[1] * rnd.randrange(40, 70) // 100, small[0], small[1]], fill=ground)
    for _ in range(14):
        cx = rnd.randrange(small[0]) + shift
        cy = rnd.randrange(small[1])
        r = rnd.randrange(small[1] // 16, small[1] // 4)
        colour = tuple(min(255, max(0, rnd.randrange(256) + tint)) for _ in range(3))
        draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=colour)
    image = image.filter(ImageFilter.GaussianBlur(2)).resize(size, Image.BICUBIC)
    # Grain from a seeded tile, so that the bytes never depend on the C library's random numbers.
    tile = Image.frombytes("L", (256, 256), bytes(rnd.randrange(256) for _ in range(256 * 256)))
    grain = Image.new("L", size)
    for x in range(0, w, 256):
        for y in range(0, h, 256):
            grain.paste(tile, (x, y))
    return Image.blend(image, Image.merge("RGB", (grain, grain, grain)), 0.06)


def _jpeg(image, quality=88, exif=None):
    out = io.BytesIO()
    if exif is not None:
        image.save(out, "JPEG", quality=quality, subsampling=2, exif=exif)
    else:
        image.save(out, "JPEG", quality=quality, subsampling=2)
    return out.getvalue()


def _png(image):
    out = io.BytesIO()
    image.save(out, "PNG", optimize=False, compress_level=6)
    return out.getvalue()


def _with_comment(jpeg, length):
    """The same picture with a comment segment of `length` bytes in all after the start marker."""
    body = b"Clearnook sample " * (length // 17 + 1)
    body = body[:length - 4]
    return jpeg[:2] + b"\xff\xfe" + (len(body) + 2).to_bytes(2, "big") + body + jpeg[2:]


def _tool_versions():
    versions = []
    for command in (["heif-enc", "--version"], ["ffmpeg", "-version"]):
        try:
            done = subprocess.run(command, capture_output=True, timeout=30)
            versions.append(done.stdout.splitlines()[0] if done.stdout else done.stderr[:200])
        except (OSError, subprocess.TimeoutExpired):
            raise Refusal(f"the sample's photos need {command[0]} (scripts/setup installs it)")
    Image, _, _ = _pil()
    import PIL
    versions.append(PIL.__version__.encode())
    return versions


def _digest():
    digest = hashlib.sha256()
    with open(os.path.abspath(__file__), "rb") as source:
        digest.update(source.read())
    for version in _tool_versions():
        digest.update(version + b"\0")
    return digest.hexdigest()[:24]


# (name in originals/ or cloud/, what it is)
def _make_media(folder):
    """Writes every original into folder/originals and folder/cloud."""
    Image, _, _ = _pil()
    originals = os.path.join(folder, "originals")
    cloud = os.path.join(folder, "cloud")
    os.makedirs(originals)
    os.makedirs(cloud)

    def put(name, data, where=originals):
        with open(os.path.join(where, name), "wb") as f:
            f.write(data)

    # Plain photos, 2 to 12 MP.
    put("IMG_0001.JPG", _jpeg(_scene(1, (4032, 3024))))
    put("IMG_0002.JPG", _jpeg(_scene(2, (2048, 1536))))
    put("IMG_0003.JPG", _jpeg(_scene(3, (1920, 1440))))
    # Turned by EXIF: stored landscape, shown portrait.
    exif = Image.Exif()
    exif[0x0112] = 6
    put("IMG_0004.JPG", _jpeg(_scene(4, (2048, 1536)), exif=exif.tobytes()))
    # Only in iCloud.
    put("IMG_0005.JPG", _jpeg(_scene(5, (2048, 1536))), cloud)
    # The byte-equal triple, and a copy without a size record.
    triple = _jpeg(_scene(6, (2048, 1536)))
    for name in ("IMG_0006.JPG", "IMG_0006 Kopie.JPG", "IMG_0006 Kopie 2.JPG", "IMG_0006 ohne Größe.JPG"):
        put(name, triple)
    # A pair 0.05 % apart in bytes, the same picture.
    pair = _jpeg(_scene(7, (2048, 1536)))
    put("IMG_0007.JPG", pair)
    put("IMG_0007 bearbeitet.JPG", _with_comment(pair, len(pair) // 2000))
    # A burst of five: near-identical shots, each saved a little differently, so none is an exact copy.
    for shot in range(5):
        put(f"IMG_0010_{shot + 1}.JPG", _jpeg(_scene(10, (1920, 1440), shift=shot), quality=90 - 3 * shot))
    # Two shots across the clock change, two 599 s apart, two 600 s apart.
    for base, name in ((11, "IMG_0011"), (12, "IMG_0012"), (13, "IMG_0013")):
        put(f"{name}_1.JPG", _jpeg(_scene(base, (1920, 1440))))
        put(f"{name}_2.JPG", _jpeg(_scene(base, (1920, 1440), shift=1), quality=82))
    # A turned copy: the picture of IMG_0003 stored portrait.
    put("IMG_0003 gedreht.JPG", _jpeg(_scene(3, (1920, 1440)).transpose(Image.ROTATE_270)))
    # A PNG with transparency.
    logo = _scene(14, (1200, 900)).convert("RGBA")
    alpha = Image.new("L", logo.size, 0)
    alpha.paste(255, (200, 150, 1000, 750))
    logo.putalpha(alpha)
    put("Logo.png", _png(logo))
    # Screenshots: one undated, two equal.
    for n in (1, 2, 3):
        put(f"Bildschirmfoto {n}.png", _png(_scene(20 + n, (1440, 900)).quantize(32).convert("RGB")))
    # A trashed photo.
    put("IMG_0099.JPG", _jpeg(_scene(99, (1920, 1440))))

    with tempfile.TemporaryDirectory() as work:
        # HEIC photos, from lossless sources.
        for n in (30, 31):
            source = os.path.join(work, f"{n}.png")
            _scene(n, (2016, 1512)).save(source, "PNG")
            subprocess.run(["heif-enc", "-q", "60", "-o", os.path.join(originals, f"IMG_00{n}.HEIC"), source],
                           check=True, capture_output=True, timeout=300)
        # A shot just after IMG_0030 whose file names only the general HEIF brand, "mif1", as
        # several cameras and converters write it.
        source = os.path.join(work, "32.png")
        _scene(30, (2016, 1512), shift=1).save(source, "PNG")
        general = os.path.join(work, "32.heic")
        subprocess.run(["heif-enc", "-q", "60", "-o", general, source], check=True, capture_output=True, timeout=300)
        with open(general, "rb") as f:
            heic = f.read()
        assert heic[4:12] == b"ftypheic", heic[:16]
        put("IMG_0032.HEIC", heic[:8] + b"mif1" + heic[12:])

    # Videos, 2 s of H.264 at 640 × 360.
    def movie(path, colour):
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                        f"testsrc2=size=640x360:rate=25,hue=h={colour}", "-t", "2", "-c:v", "libx264",
                        "-preset", "veryfast", "-threads", "1", "-pix_fmt", "yuv420p", "-bitexact",
                        "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact", path],
                       check=True, capture_output=True, timeout=300)

    movie(os.path.join(originals, "IMG_0040.MOV"), 0)
    shutil.copyfile(os.path.join(originals, "IMG_0040.MOV"), os.path.join(originals, "IMG_0040 Kopie.MOV"))
    movie(os.path.join(originals, "IMG_0041.MOV"), 90)
    movie(os.path.join(cloud, "IMG_0042.MOV"), 180)
    with open(os.path.join(originals, "IMG_0041.MOV"), "rb") as f:
        whole = f.read()
    put("IMG_0043.MOV", whole[: len(whole) // 3])
    movie(os.path.join(originals, "IMG_0098.MOV"), 270)
    # Filmed upright: stored landscape, and the display matrix turns it a quarter clockwise.
    with tempfile.TemporaryDirectory() as work:
        stored = os.path.join(work, "stored.mov")
        movie(stored, 45)
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", stored, "-c", "copy",
                        "-metadata:s:v:0", "rotate=270", "-map_metadata", "-1", "-fflags", "+bitexact",
                        os.path.join(originals, "IMG_0044.MOV")], check=True, capture_output=True, timeout=300)



def _assets(folder):
    """The rows of the database: (identifier, kind, subtypes, created, width, height, duration,
    favorite, place, trashed, resources [(type, file, size or None)])."""
    def size(name):
        for sub in ("originals", "cloud"):
            path = os.path.join(folder, sub, name)
            if os.path.exists(path):
                return os.path.getsize(path)
        raise FileNotFoundError(name)

    rows = []

    def photo(name, created, width, height, subtypes=0, place=None, trashed=None, where="originals",
              sized=True, favorite=0):
        number = len(rows) + 1
        rows.append((identifier(number), IMAGE, subtypes, created, width, height, 0.0, favorite, place, trashed,
                     [(PHOTO, f"{where}/{name}", size(name) if sized else None)]))

    def video(name, created, duration, trashed=None, where="originals", width=640, height=360):
        number = len(rows) + 1
        rows.append((identifier(number), VIDEO, 0, created, width, height, duration, 0, None, trashed,
                     [(VIDEO_RESOURCE, f"{where}/{name}", size(name))]))

    photo("IMG_0001.JPG", "2023-07-14T16:20:00Z", 4032, 3024, place="Chiemsee", favorite=1)
    photo("IMG_0002.JPG", "2023-08-02T09:12:00Z", 2048, 1536)
    photo("IMG_0003.JPG", "2023-09-10T12:00:00Z", 1920, 1440)
    photo("IMG_0003 gedreht.JPG", "2023-09-10T12:03:00Z", 1440, 1920)
    photo("IMG_0004.JPG", "2023-10-01T15:45:00Z", 1536, 2048)
    photo("IMG_0005.JPG", "2023-10-05T11:00:00Z", 2048, 1536, where="cloud")
    photo("IMG_0006.JPG", "2023-11-11T11:11:00Z", 2048, 1536)
    photo("IMG_0006 Kopie.JPG", "2023-11-11T11:11:00Z", 2048, 1536)
    photo("IMG_0006 Kopie 2.JPG", "2024-01-20T08:00:00Z", 2048, 1536)
    photo("IMG_0007.JPG", "2023-12-24T18:30:00Z", 2048, 1536)
    photo("IMG_0007 bearbeitet.JPG", "2023-12-26T10:00:00Z", 2048, 1536)
    photo("IMG_0006 ohne Größe.JPG", "2024-02-02T20:00:00Z", 2048, 1536, sized=False)
    for shot in range(5):
        photo(f"IMG_0010_{shot + 1}.JPG", f"2024-02-14T13:00:0{shot}Z", 1920, 1440)
    # 01:58 CET and 03:05 CEST on 31 March 2024: 7 minutes apart.
    photo("IMG_0011_1.JPG", "2024-03-31T00:58:00Z", 1920, 1440)
    photo("IMG_0011_2.JPG", "2024-03-31T01:05:00Z", 1920, 1440)
    photo("IMG_0012_1.JPG", "2024-04-06T10:00:00Z", 1920, 1440)
    photo("IMG_0012_2.JPG", "2024-04-06T10:09:59Z", 1920, 1440)
    photo("IMG_0013_1.JPG", "2024-04-07T10:00:00Z", 1920, 1440)
    photo("IMG_0013_2.JPG", "2024-04-07T10:10:00Z", 1920, 1440)
    photo("Logo.png", "2024-04-10T09:00:00Z", 1200, 900)
    photo("IMG_0030.HEIC", "2024-04-12T17:00:00Z", 2016, 1512)
    photo("IMG_0031.HEIC", "2024-04-13T17:00:00Z", 2016, 1512)
    photo("Bildschirmfoto 1.png", "2024-04-20T08:00:00Z", 1440, 900, subtypes=SCREENSHOT)
    photo("Bildschirmfoto 2.png", None, 1440, 900, subtypes=SCREENSHOT)
    photo("Bildschirmfoto 3.png", "2024-04-22T08:00:00Z", 1440, 900, subtypes=SCREENSHOT)
    photo("Bildschirmfoto 3.png", "2024-04-23T08:00:00Z", 1440, 900, subtypes=SCREENSHOT)
    photo("IMG_0099.JPG", "2024-01-01T12:00:00Z", 1920, 1440, trashed="2024-04-28T10:00:00Z")
    video("IMG_0040.MOV", "2024-04-15T19:00:00Z", 2.0)
    video("IMG_0040 Kopie.MOV", "2024-04-15T19:05:00Z", 2.0)
    video("IMG_0041.MOV", "2024-04-16T19:00:00Z", 2.0)
    video("IMG_0042.MOV", "2024-04-17T19:00:00Z", 2.0, where="cloud")
    video("IMG_0043.MOV", "2024-04-18T19:00:00Z", 2.0)
    video("IMG_0098.MOV", "2024-01-02T12:00:00Z", 2.0, trashed="2024-04-28T10:00:00Z")
    photo("IMG_0032.HEIC", "2024-04-12T17:01:00Z", 2016, 1512)
    video("IMG_0044.MOV", "2024-04-19T19:00:00Z", 2.0, width=360, height=640)
    return rows


def _make_database(folder):
    path = os.path.join(folder, "database", "Photos.sqlite")
    os.makedirs(os.path.dirname(path))
    db = sqlite3.connect(path)
    db.executescript(SCHEMA)
    for position, row in enumerate(_assets(folder)):
        ident, kind, subtypes, created, width, height, duration, favorite, place, trashed, resources = row
        db.execute("INSERT INTO assets VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   (ident, kind, subtypes, created, width, height, duration, favorite, place, position, trashed))
        for number, (rtype, file, size) in enumerate(resources):
            db.execute("INSERT INTO resources VALUES (?, ?, ?, ?, ?)", (ident, number, rtype, file, size))
    db.commit()
    db.close()


def _own_cache(create):
    """A folder of this user's own in the temporary folder, for a user who may not write the
    build folder; none when it is missing (and not to be made) or not this user's folder."""
    own = os.path.join(tempfile.gettempdir(), f"clearnook-photo-sample-{os.getuid()}")
    if create:
        try:
            os.mkdir(own, 0o700)
        except FileExistsError:
            pass
        except OSError:
            return None
    try:
        info = os.lstat(own)
    except OSError:
        return None
    return own if stat.S_ISDIR(info.st_mode) and info.st_uid == os.getuid() else None


def cached_library(build):
    """The library's folder in a cache (the build folder's, else the user's own), made when missing."""
    digest = _digest()
    shared = os.path.join(build.folder, "macsim", "photo-sample")
    for cache in (shared, _own_cache(create=False)):
        if cache and os.path.isfile(os.path.join(cache, digest, ".complete")):
            return os.path.join(cache, digest)
    for cache in (shared, "own"):
        if cache == "own":
            cache = _own_cache(create=True)
            if not cache:
                break
        try:
            os.makedirs(cache, exist_ok=True)
            partial = tempfile.mkdtemp(prefix="partial-", dir=cache)
        except OSError:
            continue
        folder = os.path.join(cache, digest)
        try:
            _make_media(partial)
            _make_database(partial)
            # Readable by the other users that make sample Macs from the same build.
            os.chmod(partial, 0o755)
            open(os.path.join(partial, ".complete"), "w").close()
            try:
                os.rename(partial, folder)
            except OSError:
                # Another make-sample finished the same cache first; an unfinished one is replaced.
                if not os.path.isfile(os.path.join(folder, ".complete")):
                    shutil.rmtree(folder, ignore_errors=True)
                    os.rename(partial, folder)
        finally:
            shutil.rmtree(partial, ignore_errors=True)
        return folder
    raise Refusal("no folder to keep the sample's photos in: the build folder is not writable")


def library(tree, build):
    """~/Pictures/Fotos-Mediathek.photoslibrary, with access not yet asked for."""
    folder = cached_library(build)
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name == ".complete":
                continue
            source = os.path.join(root, name)
            relative = os.path.relpath(source, folder)
            tree.copy(LIBRARY + "/" + relative, source, mode=0o644)
