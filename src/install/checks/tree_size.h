#pragma once
// How much room trees of the live system take once copied onto the target's ext4: what the
// progress bar measures a copy against and what decides whether a disk is big enough.
#include <cstdint>
#include <stop_token>
#include <string>

namespace qv {

// The tree at root (root included, links not followed) as one copy lays it out: a regular file
// takes its size in whole 4 KiB blocks (the copy writes holes out), a directory its blocks (at
// least one), a link longer than ext4 keeps in its inode one block; a file reached through several
// hard links counts once, as the copy keeps them linked. Entries that vanish or cannot be read
// are passed over; a stop request ends the walk early with what was counted.
std::uint64_t tree_bytes(const std::string& root, std::stop_token stop = {});

// A regular file found by following links, as a copy that takes the file behind a link lays it
// out; 0 for anything else.
std::uint64_t file_bytes(const std::string& path);

}  // namespace qv
