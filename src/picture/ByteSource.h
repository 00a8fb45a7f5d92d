#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes a reader decodes from: a file, or memory (a fuzz input, a DIB inside an icon or a
// metafile record). Every read names its offset, so a hostile offset or count from a header is
// checked in one place: a read that reaches past the end fails as a whole.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies exactly `count` bytes from `offset` into `out`; false when any of them lies past
  // the end or the read failed.
  virtual bool ReadAt(std::uint64_t offset, void* out, std::size_t count) const = 0;

  // True when [offset, offset + count) lies inside the source.
  bool Holds(std::uint64_t offset, std::uint64_t count) const {
    const std::uint64_t size = Size();
    return offset <= size && count <= size - offset;
  }
};

// A view of bytes held elsewhere; the bytes outlive the view.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit MemorySource(const std::vector<std::uint8_t>& bytes)
      : data_(bytes.data()), size_(bytes.size()) {}
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* out, std::size_t count) const override;
  const std::uint8_t* Data() const { return data_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A file opened for reading. Reads go straight to the file (pread), so a reader can put a
// bitmap's rows into their final place without holding the file in memory as well.
class FileSource final : public ByteSource {
 public:
  // Raises PictureError("Cannot open file <path>"), with the reason as its detail, when the
  // file can't be opened for reading or is not a regular file (a FIFO, a device, a directory).
  // Never waits: a FIFO without a writer is refused at once.
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* out, std::size_t count) const override;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// A window [offset, offset + size) of another source, itself a source.
class SubSource final : public ByteSource {
 public:
  SubSource(const ByteSource& base, std::uint64_t offset, std::uint64_t size)
      : base_(base), offset_(offset), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* out, std::size_t count) const override {
    return Holds(offset, count) && base_.ReadAt(offset_ + offset, out, count);
  }

 private:
  const ByteSource& base_;
  std::uint64_t offset_;
  std::uint64_t size_;
};
