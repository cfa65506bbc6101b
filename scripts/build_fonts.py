#!/usr/bin/env python3
# Builds the fonts embedded in the viewer: "Corvane Sans SC" (a subset of the Simplified Chinese face of
# Noto Sans CJK, CFF outlines kept) and the Latin proportional and monospace faces (DejaVu subsets).
#
#   build_fonts.py collect SRC_DIR OUT_CHARS
#       writes every non-ASCII character of the string literals in SRC_DIR/**/*.{h,cpp} and the symbols the
#       interface draws to OUT_CHARS (UTF-8, sorted), rewriting the file only when the set changed so the
#       font step reruns only then.
#   build_fonts.py build CHARS CJK_TTC DEJAVU_DIR OUT_DIR
#       writes corvane_sans_sc.otf, corvane_latin.ttf and corvane_mono.ttf into OUT_DIR.
import io
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

FAMILY = "Corvane Sans SC"
SOURCE_FAMILY = "Noto Sans CJK SC"

# Symbols the interface draws besides its texts.
SYMBOLS = "−…·•×°⇧→＋’（）：、，μ"


def string_literal_characters(text):
    """Non-ASCII characters inside string and character literals, outside comments."""
    found = set()
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        elif c == "R" and text.startswith('"', i + 1) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
                                                         or text[i - 1] in "8uUL"):
            open_paren = text.find("(", i + 2)
            if open_paren < 0:
                break
            delimiter = ")" + text[i + 2:open_paren] + '"'
            end = text.find(delimiter, open_paren + 1)
            end = n if end < 0 else end
            found.update(ch for ch in text[open_paren + 1:end] if ord(ch) > 0x7F)
            i = end + len(delimiter)
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            found.update(ch for ch in text[i + 1:j] if ord(ch) > 0x7F)
            i = j + 1
        else:
            i += 1
    return found


def collect(src_dir, out_path):
    chars = set()
    for root, _, files in os.walk(src_dir):
        for name in files:
            if name.endswith((".h", ".cpp")):
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    chars |= string_literal_characters(f.read())
    content = "".join(sorted(chars | set(SYMBOLS)))
    if os.path.exists(out_path):
        with open(out_path, encoding="utf-8") as f:
            if f.read() == content:
                return
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(content)


def gb2312_characters():
    chars = set()
    for high in range(0xA1, 0xF8):
        for low in range(0xA1, 0xFF):
            try:
                chars.add(bytes([high, low]).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    return chars


def ranges(*pairs):
    return {chr(c) for first, last in pairs for c in range(first, last + 1)}


def subset_font(font, characters):
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.drop_tables += ["FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes={ord(c) for c in characters})
    subsetter.subset(font)


def rename(font, family, postscript):
    full = family + " Regular"
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 3, 4, 6, 16, 17):
            names.removeNames(nameID=record.nameID, platformID=record.platformID)
    for name_id, value in ((1, family), (2, "Regular"), (3, postscript), (4, full), (6, postscript)):
        names.setName(value, name_id, 3, 1, 0x409)
        names.setName(value, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        top.FamilyName = family
        top.FullName = full


def save(font, path):
    data = io.BytesIO()
    font.save(data)
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data.getvalue())
    os.replace(temporary, path)


def build(chars_path, ttc_path, dejavu_dir, out_dir):
    with open(chars_path, encoding="utf-8") as f:
        texts = set(f.read())
    common = ranges((0x20, 0x7E), (0xA0, 0x17F), (0x2000, 0x206F)) | set(SYMBOLS) | texts

    # The Simplified Chinese face is chosen by its family name: the order of faces in the collection is
    # not fixed.
    collection = TTCollection(ttc_path)
    faces = [f for f in collection.fonts if f["name"].getDebugName(1) == SOURCE_FAMILY]
    if not faces:
        sys.exit(f"no face named {SOURCE_FAMILY} in {ttc_path}")
    cjk = faces[0]
    subset_font(cjk, common | gb2312_characters() | ranges((0x3000, 0x303F), (0xFF00, 0xFFEF)))
    rename(cjk, FAMILY, "CorvaneSansSC-Regular")
    save(cjk, os.path.join(out_dir, "corvane_sans_sc.otf"))

    # Latin, Greek and Cyrillic, punctuation, arrows and mathematical signs for the default families.
    latin = common | ranges((0x180, 0x24F), (0x370, 0x3FF), (0x400, 0x4FF), (0x2070, 0x20CF), (0x2100, 0x214F),
                            (0x2190, 0x21FF), (0x2200, 0x22FF))
    for source, family, postscript, out in (
        ("DejaVuSans.ttf", "Corvane Latin", "CorvaneLatin-Regular", "corvane_latin.ttf"),
        ("DejaVuSansMono.ttf", "Corvane Mono", "CorvaneMono-Regular", "corvane_mono.ttf"),
    ):
        font = TTFont(os.path.join(dejavu_dir, source))
        subset_font(font, latin)
        rename(font, family, postscript)
        save(font, os.path.join(out_dir, out))


def main(argv):
    if len(argv) == 4 and argv[1] == "collect":
        collect(argv[2], argv[3])
    elif len(argv) == 6 and argv[1] == "build":
        build(*argv[2:])
    else:
        sys.exit(__doc__ if __doc__ else "usage: build_fonts.py collect|build ...")


if __name__ == "__main__":
    main(sys.argv)
