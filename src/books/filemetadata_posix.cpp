#include "books/filemetadata_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace rxsplit {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

Error attributesError(const std::string& name, int err) {
  return Error::system("keep the attributes of", name, err);
}

/// The names of the extended attributes of `fd`, or an errno.
int listAttributes(int fd, std::vector<std::string>* names) {
  names->clear();
  std::vector<char> buffer;
  for (;;) {
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno;
    buffer.resize(static_cast<std::size_t>(size));
    if (size == 0) return 0;
    size = ::flistxattr(fd, buffer.data(), buffer.size());
    if (size >= 0) {
      buffer.resize(static_cast<std::size_t>(size));
      break;
    }
    if (errno != ERANGE) return errno;  // ERANGE: it grew meanwhile
  }
  std::string_view all(buffer.data(), buffer.size());
  while (!all.empty()) {
    std::size_t end = all.find('\0');
    if (end == std::string_view::npos) end = all.size();
    if (end > 0) names->emplace_back(all.substr(0, end));
    all.remove_prefix(end == all.size() ? end : end + 1);
  }
  return 0;
}

/// The value of the attribute `name` of `fd`, or an errno (ENODATA: none).
int attributeValue(int fd, const std::string& name, std::string* value) {
  for (;;) {
    ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return errno;
    value->resize(static_cast<std::size_t>(size));
    if (size == 0) return 0;
    size = ::fgetxattr(fd, name.c_str(), value->data(), value->size());
    if (size >= 0) {
      value->resize(static_cast<std::size_t>(size));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

int copyAttributes(int fromFd, int toFd) {
  std::vector<std::string> names;
  if (int err = listAttributes(fromFd, &names)) return attributeUnsupported(err) ? 0 : err;
  bool hasAccessAcl = false;
  std::string value;
  std::string present;
  for (const std::string& name : names) {
    if (name == kAccessAcl) hasAccessAcl = true;
    int err = attributeValue(fromFd, name, &value);
    if (err == ENODATA) continue;  // removed meanwhile
    if (err != 0) return err;
    // One the new file has already (a security label given by the system's
    // policy) is left alone: setting it again may be refused for no gain.
    if (attributeValue(toFd, name, &present) == 0 && present == value) continue;
    if (::fsetxattr(toFd, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
  }
  // An ACL the new file inherited from its folder's default ACL would grant
  // what the old file did not.
  if (!hasAccessAcl && ::fremovexattr(toFd, kAccessAcl) != 0) {
    const int err = errno;
    if (err != ENODATA && !attributeUnsupported(err)) return err;
  }
  return 0;
}

}  // namespace

bool attributeUnsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }

Error copyFileMetadata(int fromFd, int toFd, const std::string& name) {
  struct stat from {};
  if (::fstat(fromFd, &from) != 0) return attributesError(name, errno);

  if (::fchown(toFd, from.st_uid, from.st_gid) != 0) {
    int err = errno;
    if (err == EPERM || err == EINVAL) {
      err = ::fchown(toFd, static_cast<uid_t>(-1), from.st_gid) == 0 ? 0 : errno;
    }
    // Not this user's to give (EPERM), or an owner this system cannot name
    // (EINVAL, in a user namespace): the file stays this user's.
    if (err != 0 && err != EPERM && err != EINVAL && !attributeUnsupported(err)) {
      return attributesError(name, err);
    }
  }

  if (int err = copyAttributes(fromFd, toFd)) return attributesError(name, err);

  if (::fchmod(toFd, from.st_mode & 07777) != 0) {
    // A mode with setuid may be refused where the plain bits are not.
    if (::fchmod(toFd, from.st_mode & 0777) != 0 && !attributeUnsupported(errno)) {
      return attributesError(name, errno);
    }
  }
  return {};
}

}  // namespace rxsplit
