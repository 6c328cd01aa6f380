#include "platform/user_folders.hpp"

#include <shlobj.h>

#include "platform/log.hpp"
#include "platform/win32/wide.hpp"

// Where Windows keeps a user's files: the profile and the settings in the
// roaming application data, which follows the player from machine to
// machine; what is kept of plays in the local one, which does not; shots in
// the Pictures folder.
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

bool isDriveRoot(const std::string& folder) {
  return (folder.size() == 2 || folder.size() == 3) && folder[1] == ':';
}

}  // namespace

std::string userFolder(UserFolder which) {
  switch (which) {
    case UserFolder::Data:
    case UserFolder::Config:
      return knownFolder(FOLDERID_RoamingAppData);
    case UserFolder::State:
      return knownFolder(FOLDERID_LocalAppData);
    case UserFolder::Pictures:
      return knownFolder(FOLDERID_Pictures);
  }
  return {};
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
