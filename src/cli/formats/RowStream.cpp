#include "cli/formats/RowStream.h"

#include "cli/formats/ContentFormat.h"
#include "picture/BmpRowReader.h"

namespace {

class BmpRows final : public RowStream {
 public:
  explicit BmpRows(const std::string& path) : reader_(path) {}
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

 private:
  BmpRowReader reader_;
};

}  // namespace

std::unique_ptr<RowStream> OpenRowStream(const std::string& path) {
  switch (SniffFile(path)) {
    case ContentFormat::Bmp:
      return std::make_unique<BmpRows>(path);
    case ContentFormat::Png:
      return OpenPngRows(path);
    default:
      return nullptr;
  }
}
