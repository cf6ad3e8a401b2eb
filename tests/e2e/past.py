#!/usr/bin/env python3
"""Signatures of a disk's past written into a disk image on the host, as libblkid finds them.

Usage: past.py zfs-md IMAGE        an old ZFS label near the disk's end and an md 0.90 superblock
       past.py swap IMAGE OFFSET   a swap signature labelled "swap" at OFFSET (a partition's start)
       past.py leftovers IMAGE     prints how many ZFS uberblocks and md 0.90 superblocks the
                                   image's first and last MiB still hold, at the places they go
                                   (libblkid stops seeing a ZFS label with fewer than four)

Byte offsets only, so the same image serves a disk of 512- or 4096-byte sectors.
"""
import os
import struct
import sys
import uuid

KIB = 1024
LABEL = 256 * KIB  # a ZFS vdev label; a whole-disk vdev has two at its start and two at its end
UBERBLOCK_MAGIC = 0x00BAB10C
MD_MAGIC = 0xA92B4EFC


def write_at(image, offset, data):
    with open(image, "r+b") as f:
        f.seek(offset)
        f.write(data)


def zfs_label(image, size, uberblocks=13):
    # The third label (L2), 512 KiB before the end of a disk whose size is a whole number of
    # labels; its uberblock ring is the second half of the label. The fourth label's ring would
    # lie under the backup GPT the installer writes, so the one that must be wiped is L2.
    label = size - 2 * LABEL - size % LABEL
    for i in range(uberblocks):
        # ub_magic, ub_version, ub_txg, ub_guid_sum, ub_timestamp
        write_at(image, label + LABEL // 2 + i * KIB,
                 struct.pack("<QQQQQ", UBERBLOCK_MAGIC, 5000, 100 + i, 0x5EED, 1700000000 + i))


def md090(image, size):
    # Metadata 0.90 lives in the last 64 KiB-aligned 64 KiB block of the member.
    offset = (size & ~(64 * KIB - 1)) - 64 * KIB
    # md_magic, major, minor, patch, gvalid_words, set_uuid0, ctime, level, size, nr_disks,
    # raid_disks, md_minor
    write_at(image, offset,
             struct.pack("<IIIIIIIiIIII", MD_MAGIC, 0, 90, 0, 0, 0x51A1E5, 1700000000, 1, 0, 2, 2,
                         0))


def swap(image, offset):
    page = 4096
    # version, last_page, nr_badpages, uuid, volume label
    header = struct.pack("<III16s16s", 1, 1000, 0, uuid.uuid4().bytes, b"swap")
    write_at(image, offset + 1024, header)
    write_at(image, offset + page - 10, b"SWAPSPACE2")


def leftovers(image, size):
    found = 0
    with open(image, "rb") as f:
        for start in sorted({0, max(0, size - 1024 * KIB)}):
            f.seek(start)
            area = f.read(1024 * KIB)
            for off in range(0, len(area) - 8 + 1, KIB):
                if struct.unpack_from("<Q", area, off)[0] == UBERBLOCK_MAGIC:
                    found += 1
                if off % (64 * KIB) == 0 and struct.unpack_from("<I", area, off)[0] == MD_MAGIC:
                    found += 1
    print(found)


def main(argv):
    if len(argv) == 3 and argv[1] == "zfs-md":
        size = os.path.getsize(argv[2])
        zfs_label(argv[2], size)
        md090(argv[2], size)
    elif len(argv) == 3 and argv[1] == "leftovers":
        leftovers(argv[2], os.path.getsize(argv[2]))
    elif len(argv) == 4 and argv[1] == "swap":
        swap(argv[2], int(argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
