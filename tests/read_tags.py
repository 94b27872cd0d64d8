#!/usr/bin/python3
"""Prints the tags of an audio file as mutagen reads them, one per line, for
the tests to compare: for MP3 the ID3v2 version and each frame (SYLT once per
entry, with its time in milliseconds), for FLAC, Ogg Vorbis and Opus each
comment field. Fields are separated by tabs; a backslash, tab or newline
inside a text is written as \\\\, \\t or \\n."""

import sys

import mutagen
from mutagen.id3 import ID3


def escaped(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main(path):
    audio = mutagen.File(path)
    if audio is None:
        print("unreadable")
        return 1
    tags = audio.tags
    if isinstance(tags, ID3):
        print("id3-version\t%d.%d" % tags.version[:2])
        for frame in tags.values():
            kind = frame.FrameID
            if kind == "SYLT":
                print("SYLT-format\t%d" % frame.format)
                for text, time in frame.text:
                    print("SYLT\t%d\t%s" % (time, escaped(text)))
            elif kind == "USLT":
                print("USLT\t%s\t%s" % (frame.lang, escaped(frame.text)))
            elif kind == "TXXX":
                print("TXXX:%s\t%s" % (frame.desc, escaped("/".join(frame.text))))
            elif kind.startswith("T"):
                print("%s\t%s" % (kind, escaped("/".join(str(t) for t in frame.text))))
            else:
                print(kind)
    elif tags is not None:
        # Vorbis comments as the pairs they are stored as, repeats included.
        for key, value in list(tags):
            print("%s\t%s" % (key.upper(), escaped(value)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
