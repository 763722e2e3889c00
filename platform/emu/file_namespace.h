// The board's own files: device nodes, sysfs attributes, module and bitstream files,
// the registration marker. Each open one is backed by a real, unique descriptor (on
// /dev/null) so that descriptors never collide with the process's other files.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace emu {

class FileNode;

struct OpenFile {
  std::shared_ptr<FileNode> node;
  std::string path;
  int flags = 0;
  off_t position = 0;
};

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
