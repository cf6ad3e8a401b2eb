/*
 * Turns disk records into one-line text, so that a failed comparison shows field values instead of
 * raw bytes. The printer for a whole disk calls the one for partitions, and optional text goes
 * through one helper that keeps a missing value apart from an empty one.
 */
#pragma once
// Readable failure messages for the disk records (GoogleTest finds PrintTo by argument lookup).
#include <optional>
#include <ostream>
#include <string>

#include "disk/disk.h"
#include "disk/partition.h"
#include "disk/signatures.h"

namespace qv {

// Present text is quoted, so an empty string prints as "" and cannot be mistaken for the bare word
// none.
inline std::string printable(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : "none";
}

inline void PrintTo(const DiskPartition& p, std::ostream* os) {
  *os << "{" << p.path << " size=" << p.size << " fstype=" << printable(p.fstype)
      << " label=" << printable(p.label) << " mountpoint=" << printable(p.mountpoint)
      << " uuid=" << printable(p.uuid) << "}";
}

inline void PrintTo(const Signature& s, std::ostream* os) {
  *os << "{" << s.type << " at " << s.offset << " on " << s.device << "}";
}

inline void PrintTo(const Disk& d, std::ostream* os) {
  *os << "{" << d.path << " model=\"" << d.model << "\" size=" << d.size
      << " removable=" << d.removable << " serial=" << printable(d.serial) << " partitions=[";
  // Calls the DiskPartition overload directly, which therefore has to be declared above this
  // function.
  for (const DiskPartition& p : d.partitions) PrintTo(p, os);
  *os << "] mountpoints=[";
  for (const std::string& m : d.mountpoints) *os << " " << m;
  *os << " ] holders=[";
  // A holder without a type prints a question mark in its place.
  for (const DiskHolder& h : d.holders)
    *os << " " << h.name << "(" << h.type.value_or("?") << ") on " << h.on;
  *os << " ]}";
}

inline void PrintTo(const PartitionLayout& l, std::ostream* os) {
  *os << "{";
  for (const LaidOutPartition& p : l.partitions) *os << " " << p.row.name << "=" << p.device;
  *os << " }";
}

}  // namespace qv
