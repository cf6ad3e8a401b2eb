#pragma once
// lsblk's JSON (`lsblk -J -b -o NAME,SIZE,TYPE,MODEL,SERIAL,RM,FSTYPE,LABEL,MOUNTPOINT,UUID`) read
// into fixed records, and the candidate disks taken from them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/disk.h"

namespace qv {

// A device nested below a child (a volume built on a partition): outside the schema, read
// leniently for its name and type only.
struct LsblkNested {
  std::optional<std::string> name;
  std::optional<std::string> type;
  bool operator==(const LsblkNested&) const = default;
};

// One device nested under a top-level device: a partition, or a crypt/lvm volume.
struct LsblkChild {
  std::string name;
  std::optional<std::uint64_t> size;
  std::optional<std::string> type;
  std::optional<std::string> fstype;
  std::optional<std::string> label;
  std::optional<std::string> mountpoint;
  std::optional<std::string> uuid;
  // The devices one level below, from its "children" (a key outside the schema: a value of another
  // type is passed over and never rejects the document).
  std::vector<LsblkNested> nested{};
  bool operator==(const LsblkChild&) const = default;
};

struct LsblkDevice {
  std::string name;
  std::optional<std::uint64_t> size;
  std::optional<std::string> type;
  std::optional<std::string> model;
  std::optional<std::string> serial;
  // "rm" may hold any JSON value; it counts only as true, 1 or "1".
  bool rm = false;
  std::optional<std::vector<LsblkChild>> children;
  // Mount points found outside the listed keys: the device's own "mountpoint" and those of volumes
  // nested inside a child. Read leniently (a value that is not a string is passed over) so that
  // they never reject a document the schema accepts.
  std::vector<std::string> other_mountpoints{};
  bool operator==(const LsblkDevice&) const = default;
};

struct LsblkOutput {
  std::vector<LsblkDevice> blockdevices;
  bool operator==(const LsblkOutput&) const = default;
};

// The whole document, or nothing when it is not one JSON value (whitespace around it allowed),
// lacks "blockdevices" or a "name", repeats a listed key in one object, or holds a listed key with
// a value of the wrong type. Keys not listed are skipped whatever they hold, so volumes nested
// inside a child are never looked at. "size" is a non-negative integer or null. Never throws.
std::optional<LsblkOutput> parse_lsblk_output(std::string_view json);

// The installable disks: top-level devices of type "disk" whose names start neither with "loop"
// nor with "sr" and that are not an eMMC's boot areas or RPMB (mmcblk0boot0, mmcblk0rpmb), in
// document order, each with its children of type "part", the mount points of its whole tree and
// the devices built on it or on its partitions.
std::vector<Disk> disks_from_lsblk(LsblkOutput output);

// parse_lsblk_output then disks_from_lsblk; nothing when the document is rejected.
std::optional<std::vector<Disk>> parse_lsblk(std::string_view json);

}  // namespace qv
