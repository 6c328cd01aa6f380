// What a folder of the player's holds, and removing one file of ours from
// it: the plays folder is listed and pruned through these alone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace korvanix::platform {

struct FolderEntry {
  enum class Kind : std::uint8_t { File, Link, Other };
  std::string name;
  Kind kind = Kind::Other;
  std::uint64_t modifiedSeconds = 0;  // of the entry itself, not what a link names
};

// The entries of `folder` but . and .., in no set order; empty when it
// cannot be read.
std::vector<FolderEntry> listFolder(const std::string& folder);
// Whether `path` is a folder (a link to one too); false with the reason.
bool isFolder(const std::string& path, std::string& error);
// Whether anything (a link to nothing too) stands at `path`.
bool pathExists(const std::string& path);
enum class Presence : std::uint8_t { Nothing, Something, Unknown };
// What stands at `path` itself, a link not followed; for Unknown (a folder
// on the way that may not be looked into, say), the reason.
Presence presenceAt(const std::string& path, std::string& reason);
// Whether `path`, links followed, names anything.
bool reachesSomething(const std::string& path);
// A new empty folder of ours in the system's temporary folder, named
// `prefix` and a number nobody holds; false with the reason.
bool makeTemporaryFolder(const std::string& prefix, std::string& folder, std::string& error);
// Removes `folder` and what it holds (links themselves, never what they
// name); what cannot go stays.
void removeFolderTree(const std::string& folder);
// Removes the plain file at `path`; never a link, a folder or anything
// else. False with the reason; a file already gone is no failure.
bool removePlainFile(const std::string& path, std::string& error);
// Removes the file or the link (not what it names) at `path`, never a
// folder. False with the reason; nothing there is no failure.
bool removeFileOrLink(const std::string& path, std::string& error);
// Renames `path` to PATH + `suffix`, or PATH + suffix + "-2", "-3"... as
// the first that is free: never over anything. The name it took goes to
// `aside`. False with the reason.
bool moveAsideNumbered(const std::string& path, const std::string& suffix, std::string& aside,
                       std::string& error);
// The first and the last `bytes` bytes of the regular file at `path` (a
// link followed) and its size, reading nothing between: a large file
// looked at without being read. False when it is no file that can be read.
bool readFileEnds(const std::string& path, std::size_t bytes, std::string& head, std::string& tail,
                  std::uint64_t& size);
// Whether `a` and `b` name one file: the same file now (through links
// too), or, where nothing stands yet, the same name in the same folder.
bool samePlace(const std::string& a, const std::string& b);

}  // namespace korvanix::platform
