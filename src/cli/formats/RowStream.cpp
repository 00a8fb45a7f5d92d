#include "cli/formats/RowStream.h"

#include "cli/formats/CommandLineLimits.h"
#include "picture/BmpRowReader.h"

namespace {

class BmpCursor final : public RowBlockCursor {
 public:
  BmpCursor(const DibRowDecoder& rows, std::int64_t max_rows) : block_(rows, max_rows) {}
  void Read(std::int64_t first, std::int64_t count) override { block_.Read(first, count); }
  BlockRow Row(std::int64_t y) override {
    if (const std::uint8_t* bgr = block_.Bgr(y)) return {bgr, ChannelOrder::Bgr, nullptr};
    return {nullptr, ChannelOrder::Bgr, block_.Colours(y)};
  }

 private:
  DibRowDecoder::Block block_;
};

class BmpRows final : public RowStream {
 public:
  explicit BmpRows(const std::string& path) : reader_(path, CommandLineLimits()) {}
  std::int64_t Width() const override { return reader_.Width(); }
  std::int64_t Height() const override { return reader_.Height(); }
  bool CanGoDown() const override { return reader_.Rows().EitherOrder(); }
  bool CanGoUp() const override { return true; }
  bool PrefersUp() const override {
    return !reader_.Rows().EitherOrder() || reader_.Rows().StoredBottomUp();
  }
  void Decode(bool bottom_up, const RowSink& sink) const override {
    reader_.Rows().Decode(bottom_up, sink);
  }
  std::uint64_t BlockRowBytes() const override {
    return reader_.Rows().EitherOrder() ? reader_.Rows().Header().Stride() : 0;
  }
  std::unique_ptr<RowBlockCursor> NewCursor(std::int64_t max_rows) const override {
    if (!reader_.Rows().EitherOrder()) return nullptr;
    return std::make_unique<BmpCursor>(reader_.Rows(), max_rows);
  }
  // 24-bit rows are handed out as stored; other depths are converted into one row's room.
  bool BlockRowsStay() const override { return reader_.Rows().Header().bit_count == 24; }

 private:
  BmpRowReader reader_;
};

}  // namespace

std::unique_ptr<RowStream> OpenBmpRows(const std::string& path) {
  return std::make_unique<BmpRows>(path);
}
