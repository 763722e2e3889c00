// The board's own files: device nodes, sysfs attributes, module and bitstream files,
// the registration marker. Each open one is backed by a real, unique descriptor (on
// /dev/null) so that descriptors never collide with the process's other files.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace emu {

class FileNode;

struct OpenFile {
  std::shared_ptr<FileNode> node;
  std::string path;
  int flags = 0;
  off_t position = 0;
};

// A mapping's file offset as the kernel takes it. Where off_t has 32 bits (a 32-bit
// program without large-file offsets), the C library hands it to the kernel as an
// unsigned page number, so offsets from 2 GiB up, like the register windows at
// 0x80400000 or the timer page at 0xF8F00000, arrive negative here and mean the same.
inline uint64_t mapping_offset(off_t offset) {
  return static_cast<uint64_t>(static_cast<std::make_unsigned_t<off_t>>(offset));
}

// A file of the board. Operations return a result or a negative errno value.
class FileNode {
 public:
  virtual ~FileNode() = default;
  virtual bool is_regular() const { return false; }
  virtual int open(OpenFile& file);
  virtual void release(OpenFile& file);
  virtual ssize_t read(OpenFile& file, void* buffer, size_t count);
  virtual ssize_t write(OpenFile& file, const void* buffer, size_t count);
  virtual int ioctl(OpenFile& file, unsigned long request, void* argument);
  // Returns the mapped address, or MAP_FAILED with errno set.
  virtual void* mmap(OpenFile& file, size_t length, int prot, int flags, off_t offset);
};

// A file with content: an attribute's text, the marker, a module or bitstream image.
class RegularFile : public FileNode {
 public:
  explicit RegularFile(std::string content = {}) : content_(std::move(content)) {}
  bool is_regular() const override { return true; }
  int open(OpenFile& file) override;
  ssize_t read(OpenFile& file, void* buffer, size_t count) override;
  ssize_t write(OpenFile& file, const void* buffer, size_t count) override;
  std::string content() const;

 private:
  mutable std::mutex mutex_;
  std::string content_;
};

class FileNamespace {
 public:
  FileNamespace();
  ~FileNamespace();
  FileNamespace(const FileNamespace&) = delete;
  FileNamespace& operator=(const FileNamespace&) = delete;

  // True for the paths the board owns (its device, sysfs, module and bitstream
  // folders and the marker file); every other path belongs to the host.
  static bool owns(const char* path);

  void add(const std::string& path, std::shared_ptr<FileNode> node);
  bool remove(const std::string& path);
  std::shared_ptr<FileNode> find(const std::string& path) const;
  bool exists(const std::string& path) const { return find(path) != nullptr; }

  // Descriptor-level operations; -1 with errno on failure.
  int open(const char* path, int flags);
  int close(int fd);
  // The open file behind a descriptor of this namespace, or null.
  std::shared_ptr<OpenFile> file(int fd) const;
  size_t open_count() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<FileNode>> nodes_;
  std::map<int, std::shared_ptr<OpenFile>> open_;
};

}  // namespace emu
