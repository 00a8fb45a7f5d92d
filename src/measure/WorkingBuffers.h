#pragma once

#include <cstddef>
#include <cstdint>

// Where the measurement's two working buffers come from. Obtain returns nullptr when the
// request is refused; the measurement never asks for 2^31 bytes or more. A zero-byte request
// must be granted with a pointer that Release accepts back.
class BufferAllocator {
 public:
  virtual ~BufferAllocator() = default;
  virtual std::uint8_t* Obtain(std::size_t bytes) noexcept = 0;
  virtual void Release(std::uint8_t* buffer, std::size_t bytes) noexcept = 0;
};

// The process's allocator, for any large block written once from start to end (the
// measurement's buffers, a picture's raster). Memory comes zeroed. Large blocks are mapped on
// 2 MiB boundaries and marked for transparent huge pages: the first write to fresh 4 KiB pages
// costs a page fault each, which for a measurement's buffers is most of its time.
BufferAllocator& SystemBufferAllocator();

// The same without the huge-page advice, so that a benchmark can show what it buys.
BufferAllocator& PlainBufferAllocator();

// One working buffer, released on every way out of the scope that obtained it.
class WorkingBuffer {
 public:
  WorkingBuffer(BufferAllocator& allocator, std::size_t bytes) noexcept
      : allocator_(allocator), bytes_(bytes), data_(allocator.Obtain(bytes)) {}
  ~WorkingBuffer() {
    if (data_ != nullptr) allocator_.Release(data_, bytes_);
  }
  WorkingBuffer(const WorkingBuffer&) = delete;
  WorkingBuffer& operator=(const WorkingBuffer&) = delete;

  bool Obtained() const { return data_ != nullptr; }
  std::uint8_t* Data() const { return data_; }

 private:
  BufferAllocator& allocator_;
  std::size_t bytes_;
  std::uint8_t* data_;
};
