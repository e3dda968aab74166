#!/usr/bin/env python3
"""Writes a release archive whose bytes depend only on the files that go into it.

    archive.py OUTPUT.zip FOLDER EPOCH_FILE SOURCE=NAME...

Every file SOURCE goes into the zip as FOLDER/NAME, with FOLDER/SHA256SUMS beside them (one
"HASH  NAME" line each, as sha256sum -c reads them). Entries are in the order of their names,
every one dated at the time EPOCH_FILE holds (seconds since 1970, UTC), marked as written on
Unix with mode 0644, and compressed with the same deflate level: a second run on the same files,
in any folder, at any time, under any umask or time zone, writes the same bytes.
"""

import hashlib
import os
import sys
import time
import zipfile

ZIP_EARLIEST = 315532800  # 1980-01-01: a zip entry's date cannot be earlier
UNIX = 3  # the "made by" system of every entry
FILE_MODE = 0o100644  # a regular file, read-write for its owner and readable by all


def entry(folder, name, epoch):
    info = zipfile.ZipInfo(f"{folder}/{name}", time.gmtime(max(epoch, ZIP_EARLIEST))[:6])
    info.create_system = UNIX
    info.external_attr = FILE_MODE << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main(argv):
    if len(argv) < 4:
        sys.exit("usage: archive.py OUTPUT.zip FOLDER EPOCH_FILE SOURCE=NAME...")
    output, folder, epoch_file = argv[1:4]
    with open(epoch_file, encoding="ascii") as f:
        epoch = int(f.read().strip())
    files = {}
    for pair in argv[4:]:
        source, sep, name = pair.partition("=")
        if not sep or not name or name in files or name == "SHA256SUMS":
            sys.exit(f"archive.py: {pair}: expected SOURCE=NAME, each NAME once")
        with open(source, "rb") as f:
            files[name] = f.read()
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n"
                   for name, data in sorted(files.items()))
    files["SHA256SUMS"] = sums.encode("ascii")

    partial = output + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name in sorted(files):
            archive.writestr(entry(folder, name, epoch), files[name], compresslevel=9)
    os.replace(partial, output)


if __name__ == "__main__":
    main(sys.argv)
