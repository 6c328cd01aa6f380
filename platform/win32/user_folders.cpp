#include "platform/user_folders.hpp"

#include <shlobj.h>

#include "platform/log.hpp"
#include "platform/process.hpp"
#include "platform/win32/wide.hpp"

// Where Windows keeps a user's files: the profile and the settings in the
// roaming application data, which follows the player from machine to
// machine; what is kept of plays in the local one, which does not; shots in
// the Pictures folder. A file named "portable" beside the program keeps the
// profile, the settings and the plays beside it instead, for a copy carried
// from machine to machine on a stick.
namespace korvanix::platform {

namespace {

std::string knownFolder(REFKNOWNFOLDERID which) {
  PWSTR path = nullptr;
  std::string found;
  if (SUCCEEDED(::SHGetKnownFolderPath(which, KF_FLAG_DEFAULT, nullptr, &path))) {
    found = win32::forwardSlashes(win32::utf8(path));
  }
  ::CoTaskMemFree(path);
  return found;
}

// The program's folder when "portable" sits in it, else empty. Read once: a
// run never splits its files between two places.
const std::string& portableFolder() {
  static const std::string folder = [] {
    const std::string program = programFile();
    if (program.empty()) return std::string();
    const std::string beside = win32::folderOf(program);
    const DWORD attributes = ::GetFileAttributesW(win32::wide(beside + "/portable").c_str());
    const bool portable =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return portable ? beside : std::string();
  }();
  return folder;
}

bool isDriveRoot(const std::string& folder) {
  return (folder.size() == 2 || folder.size() == 3) && folder[1] == ':';
}

}  // namespace

std::string userFolder(UserFolder which) {
  switch (which) {
    case UserFolder::Data:
    case UserFolder::Config:
      return portableFolder().empty() ? knownFolder(FOLDERID_RoamingAppData) : portableFolder();
    case UserFolder::State:
      return portableFolder().empty() ? knownFolder(FOLDERID_LocalAppData) : portableFolder();
    case UserFolder::Pictures:
      return knownFolder(FOLDERID_Pictures);
  }
  return {};
}

std::string whyNoUserFolder() {
  return "Windows names no such folder for this user";
}

bool makeFolders(const std::string& folder, std::string& error) {
  const DWORD attributes = ::GetFileAttributesW(win32::wide(folder).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
    error = printable(folder) + ": is not a folder";
    return false;
  }
  const DWORD why = ::GetLastError();
  if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) {
    error = printable(folder) + ": " + win32::reasonOf(why);
    return false;
  }
  std::string trimmed = folder;
  while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
    trimmed.pop_back();
  const std::string parent = win32::folderOf(trimmed);
  if (parent != trimmed && parent != "." && !isDriveRoot(parent) && !makeFolders(parent, error)) {
    return false;
  }
  if (!::CreateDirectoryW(win32::wide(folder).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    error = printable(folder) + ": " + win32::lastReason();
    return false;
  }
  return true;
}

}  // namespace korvanix::platform
