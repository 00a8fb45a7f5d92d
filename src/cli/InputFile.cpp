#include "cli/InputFile.h"

#include <sys/stat.h>

#include <utility>

#include "picture/ByteSource.h"
#include "picture/PictureError.h"

InputFile SniffFile(const std::string& path) {
  InputFile input;
  input.path = path;
  try {
    input.format = SniffSource(FileSource(path));
  } catch (const PictureError&) {
    // Can't be opened, or not a regular file: its reader will say so, with the system's reason.
  }
  return input;
}

InputFile SniffArgument(const std::string& path) {
  if (path == "-") {
    InputFile input;
    input.path = path;
    input.standard_input = true;
    return input;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
    return SniffFile(path);
  }
  // A pipe or a device: what is read to sniff it is gone from it, so the input that looks is
  // the one that reads it on.
  InputFile input;
  input.path = path;
  try {
    std::unique_ptr<ByteInput> stream = OpenByteInput(path);
    if (LooksLikeY4m(*stream)) input.format = ContentFormat::Y4m;
    input.stream = std::move(stream);
  } catch (const PictureError&) {
    // Can't be opened or read: whoever reads it says why.
  }
  return input;
}

bool NeedsApplicationObject(const InputFile& input) {
  const ContentFormatRow* row = RowOf(input.format);
  return row != nullptr && row->needs_qt_application;
}

Picture LoadByContent(const InputFile& input) {
  const FileSource file(input.path);
  return LoadAs(input.format, file, input.path);
}

std::unique_ptr<RowStream> OpenRowStream(const InputFile& input) {
  const ContentFormatRow* row = RowOf(input.format);
  if (row == nullptr || row->open_rows == nullptr) return nullptr;
  return row->open_rows(input.path);
}

std::unique_ptr<RowStream> OpenRowStream(const std::string& path) {
  return OpenRowStream(SniffFile(path));
}
