/*
 * Keeps an in-process tree of files: paths map to FileNode objects, and each open gives back a
 * real descriptor on /dev/null, so that its number is unique among the process's open descriptors.
 * The OpenFile record stores the node, path, flags and position. FileNode operations report
 * failure as negative errno values, which FileNamespace turns into -1 with errno set. RegularFile
 * keeps its bytes in memory, guarded by its own mutex.
 */
#include "file_namespace.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace emu {

int FileNode::open(OpenFile&) {
  return 0;
}
void FileNode::release(OpenFile&) {}
ssize_t FileNode::read(OpenFile&, void*, size_t) {
  return -EINVAL;
}
ssize_t FileNode::write(OpenFile&, const void*, size_t) {
  return -EINVAL;
}
int FileNode::ioctl(OpenFile&, unsigned long, void*) {
  return -ENOTTY;
}
// Unlike the other defaults, this follows the convention of mmap itself: it sets errno and returns
// MAP_FAILED.
void* FileNode::mmap(OpenFile&, size_t, int, int, off_t) {
  errno = ENODEV;
  return MAP_FAILED;
}

int RegularFile::open(OpenFile& file) {
  // Content is truncated only when the file is opened for writing; O_TRUNC together with O_RDONLY
  // leaves the content as it is.
  if ((file.flags & O_TRUNC) != 0 && (file.flags & O_ACCMODE) != O_RDONLY) {
    std::lock_guard<std::mutex> lock(mutex_);
    content_.clear();
  }
  return 0;
}

ssize_t RegularFile::read(OpenFile& file, void* buffer, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto position = static_cast<size_t>(file.position);
  // Reading at or past the end returns 0, which means end of file.
  if (position >= content_.size()) return 0;
  const size_t n = std::min(count, content_.size() - position);
  std::memcpy(buffer, content_.data() + position, n);
  file.position += static_cast<off_t>(n);
  return static_cast<ssize_t>(n);
}

ssize_t RegularFile::write(OpenFile& file, const void* buffer, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto position = static_cast<size_t>(file.position);
  // With O_APPEND the write goes to the current end whatever the position is, and the position
  // then follows it.
  if ((file.flags & O_APPEND) != 0) position = content_.size();
  // A write past the end fills the gap with zero bytes: with 3 bytes of content, writing 2 bytes
  // at position 5 gives 7 bytes, of which bytes 3 and 4 are 0.
  if (content_.size() < position + count) content_.resize(position + count);
  std::memcpy(content_.data() + position, buffer, count);
  file.position = static_cast<off_t>(position + count);
  return static_cast<ssize_t>(count);
}

std::string RegularFile::content() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return content_;
}

FileNamespace::FileNamespace() = default;

FileNamespace::~FileNamespace() {
  // Only the real descriptors are closed here; release is not called on the nodes.
  for (auto& [fd, file] : open_) ::close(fd);
}

bool FileNamespace::owns(const char* path) {
  // Paths are matched by prefix, so any path under one of these roots belongs to the namespace.
  static const char* const kRoots[] = {"/dev/", "/sys/", "/lib/modules/", "/mnt/", "/sbin/"};
  if (path == nullptr) return false;
  for (const char* root : kRoots)
    if (std::strncmp(path, root, std::strlen(root)) == 0) return true;
  return std::strcmp(path, "/xlnk_reg_done") == 0;
}

void FileNamespace::add(const std::string& path, std::shared_ptr<FileNode> node) {
  std::lock_guard<std::mutex> lock(mutex_);
  // This replaces any node already at the path. Files that are already open keep the old node
  // through their shared pointer.
  nodes_[path] = std::move(node);
}

bool FileNamespace::remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return nodes_.erase(path) > 0;
}

std::shared_ptr<FileNode> FileNamespace::find(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : it->second;
}

int FileNamespace::open(const char* path, int flags) {
  auto node = find(path);
  // O_CREAT makes an empty RegularFile only when the path has no node yet.
  if (node == nullptr && (flags & O_CREAT) != 0) {
    node = std::make_shared<RegularFile>();
    add(path, node);
  }
  if (node == nullptr) {
    errno = ENOENT;
    return -1;
  }
  auto file = std::make_shared<OpenFile>(OpenFile{node, path, flags, 0});
  if (int rc = node->open(*file); rc < 0) {
    errno = -rc;
    return -1;
  }
  // If opening /dev/null fails, errno is left as ::open set it.
  const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    node->release(*file);
    return -1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  open_[fd] = std::move(file);
  return fd;
}

int FileNamespace::close(int fd) {
  std::shared_ptr<OpenFile> file;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = open_.find(fd);
    if (it == open_.end()) {
      errno = EBADF;
      return -1;
    }
    file = std::move(it->second);
    open_.erase(it);
  }
  // The entry is gone from the map before release runs, and the lock is no longer held.
  file->node->release(*file);
  return ::close(fd);
}

std::shared_ptr<OpenFile> FileNamespace::file(int fd) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = open_.find(fd);
  // The shared pointer keeps the OpenFile alive for the caller even if the descriptor is closed
  // meanwhile.
  return it == open_.end() ? nullptr : it->second;
}

size_t FileNamespace::open_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_.size();
}

}  // namespace emu
