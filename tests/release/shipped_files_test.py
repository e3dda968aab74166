#!/usr/bin/env python3
"""The shipped files as a user gets them.

    shipped_files_test.py VERSION BUILD_DIR MODULES_ARCHIVE EPOCH_FILE

- Every module and gaugehost.exe carries a version resource, read back with pefile, that names
  the project's version (fixed and string forms), the file and its description, with the
  copyright line; the modules still carry their bitmaps beside it; no PE header holds a time.
- The modules' archive holds exactly the three modules, the install guide and SHA256SUMS, whose
  sums are right; its modules are byte for byte the files beside the tests (the ones every test
  loads); every entry is dated at the commit's time and is a plain 0644 file.
"""

import hashlib
import pathlib
import sys
import time
import zipfile

import pefile

MODULES = ["brindel.gau", "corvane.gau", "tessory.gau"]
RT_BITMAP = pefile.RESOURCE_TYPE["RT_BITMAP"]
RT_VERSION = pefile.RESOURCE_TYPE["RT_VERSION"]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def version_strings(pe):
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return strings


def resource_types(pe):
    return {entry.id for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries}


def check_version_resource(path, version):
    name = path.name
    pe = pefile.PE(str(path))
    check(pe.FILE_HEADER.TimeDateStamp == 0,
          f"{name}: the PE header holds a link time ({pe.FILE_HEADER.TimeDateStamp})")
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") or RT_VERSION not in resource_types(pe):
        failures.append(f"{name}: no version resource")
        return
    if name.endswith(".gau"):
        check(RT_BITMAP in resource_types(pe), f"{name}: its bitmaps are gone")

    major, minor, patch = (int(number) for number in version.split("."))
    packed = ((major << 16) | minor, patch << 16)
    fixed = pe.VS_FIXEDFILEINFO[0]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == packed,
          f"{name}: file version {fixed.FileVersionMS:#x}.{fixed.FileVersionLS:#x}")
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == packed,
          f"{name}: product version {fixed.ProductVersionMS:#x}.{fixed.ProductVersionLS:#x}")

    strings = version_strings(pe)
    stem = name.rsplit(".", 1)[0]
    expected = {"FileVersion": version, "ProductVersion": version, "OriginalFilename": name,
                "InternalName": stem, "ProductName": "Gauge modules",
                "LegalCopyright": "Copyright the gauge modules' developers"}
    for key, value in expected.items():
        check(strings.get(key) == value, f"{name}: {key} is {strings.get(key)!r}, not {value!r}")
    check(strings.get("FileDescription"), f"{name}: no FileDescription")
    print(f"{name}: {strings.get('FileDescription')}, {strings.get('FileVersion')}")


def check_modules_archive(archive_path, build_dir, version, epoch):
    folder = f"gauge-modules-{version}"
    expected_names = sorted(f"{folder}/{n}" for n in MODULES + ["INSTALL.txt", "SHA256SUMS"])
    with zipfile.ZipFile(archive_path) as archive:
        names = archive.namelist()
        if names != expected_names:
            failures.append(f"{archive_path.name} holds {names}, not {expected_names}")
            return
        sums = {}
        for line in archive.read(f"{folder}/SHA256SUMS").decode("ascii").splitlines():
            digest, name = line.split("  ", 1)
            sums[name] = digest
        check(sorted(sums) == sorted(MODULES + ["INSTALL.txt"]), f"SHA256SUMS lists {sorted(sums)}")
        for name, digest in sums.items():
            check(hashlib.sha256(archive.read(f"{folder}/{name}")).hexdigest() == digest,
                  f"SHA256SUMS: wrong sum for {name}")
        for module in MODULES:
            tested = (build_dir / module).read_bytes()
            check(archive.read(f"{folder}/{module}") == tested,
                  f"{module}: the archive's copy is not the one beside the tests")
        # A zip entry's time counts seconds in twos.
        stamp = time.gmtime(epoch - epoch % 2)[:6]
        for info in archive.infolist():
            check(info.date_time == stamp, f"{info.filename}: dated {info.date_time}, not {stamp}")
            check(info.external_attr >> 16 == 0o100644,
                  f"{info.filename}: mode {info.external_attr >> 16:o}")


def main(argv):
    version_file, build_dir, archive, epoch_file = argv[1:5]
    version = pathlib.Path(version_file).read_text().splitlines()[0].strip()
    build_dir = pathlib.Path(build_dir)
    for name in MODULES + ["gaugehost.exe"]:
        check_version_resource(build_dir / name, version)
    epoch = int(pathlib.Path(epoch_file).read_text().strip())
    check_modules_archive(pathlib.Path(archive), build_dir, version, epoch)
    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(sys.argv)
