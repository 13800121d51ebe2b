#!/usr/bin/env python3
"""Writes a zip of one folder that is the same bytes wherever, whenever and by whom it is made.

    write_zip.py ZIP FOLDER EPOCH

The zip holds FOLDER itself, by its own name, with all it holds. Nothing of the machine goes in:
- the entries come sorted by the bytes of their names, not in the file system's listing order;
- each has the time EPOCH (seconds since 1970) in UTC: a zip's DOS time has no time zone, and
  an unzip shows it as it stands;
- folders and programs have the mode 755 and every other file 644, whatever the builder's
  umask made of them;
- no extra fields, so no owner (the Unix extra field would hold the builder's uid and gid).
The zip is written beside ZIP and then put in its place.
"""
import os
import stat
import sys
import time
import zipfile


def entries(folder):
    """(name in the zip, path or None for a folder) of FOLDER and all it holds, sorted."""
    top = os.path.dirname(os.path.abspath(folder))
    found = []
    for here, folders, files in os.walk(folder):
        found.append((os.path.relpath(here, top) + '/', None))
        for name in files:
            path = os.path.join(here, name)
            if os.path.islink(path) or not os.path.isfile(path):
                sys.exit(f'write_zip.py: {path} is no plain file')
            found.append((os.path.relpath(path, top), path))
    return sorted(found, key=lambda entry: entry[0].encode())


def main():
    if len(sys.argv) != 4 or not sys.argv[3].isdigit():
        sys.exit('usage: write_zip.py ZIP FOLDER EPOCH')
    target, folder, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    # A DOS time begins in 1980.
    when = time.gmtime(max(epoch, 315532800))[:6]
    fresh = target + '.new'
    with zipfile.ZipFile(fresh, 'w') as archive:
        for name, path in entries(folder):
            entry = zipfile.ZipInfo(name, when)
            entry.create_system = 3  # Unix: the modes below are read by unzip
            if path is None:
                entry.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10  # 0x10: MS-DOS folder
                archive.writestr(entry, b'')
                continue
            program = os.stat(path).st_mode & stat.S_IXUSR
            entry.external_attr = (stat.S_IFREG | (0o755 if program else 0o644)) << 16
            with open(path, 'rb') as file:
                archive.writestr(entry, file.read(), zipfile.ZIP_DEFLATED, 9)
    os.replace(fresh, target)


main()
