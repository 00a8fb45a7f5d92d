#pragma once

#include <memory>
#include <string>

#include "cli/formats/ContentFormat.h"
#include "cli/formats/RowStream.h"
#include "cli/video/FrameSource.h"
#include "picture/Picture.h"

// One input of the command line with its format, decided once from its first bytes. Whether
// Qt is started, whether a pair is video, read a row at a time or loaded, and which reader
// reads it all go by `format`; the file is opened again only by the reader that reads it.
struct InputFile {
  std::string path;
  ContentFormat format = ContentFormat::Unknown;
  // Standard input, named "-" on the command line: a sequence, whatever it holds.
  bool standard_input = false;
  // A pipe or a device named as an input of a run, which can be read only once, as it comes:
  // kept open for the sequence reader, with the bytes looked at to sniff it still to be read.
  std::unique_ptr<ByteInput> stream;

  // Whether it is a sequence of video frames by itself (raw frames say so only by option).
  bool IsSequence() const { return standard_input || format == ContentFormat::Y4m; }
};

// A file named in a list of pairs: its first bytes when it is a regular file; Unknown when it
// can't be opened or is anything else, for its reader to say why. Never waits for a pipe's
// writer, and "-" is a file of that name.
InputFile SniffFile(const std::string& path);

// One of the two inputs of a run: as SniffFile, and besides "-" as standard input, and a pipe
// or a device opened as it would be read (waiting for a writer) and kept in `stream`, so that
// a YUV4MPEG2 stream from it is read whole although it can't be read twice.
InputFile SniffArgument(const std::string& path);

// Whether the input is a metafile by content: its text needs Qt's application object.
bool NeedsApplicationObject(const InputFile& input);

// The input as a picture, read by its format's reader. Content no reader recognises goes to the
// holder, which goes by the extension (and names a broken .bmp as a bitmap). Raises
// PictureError as Picture::Load does.
Picture LoadByContent(const InputFile& input);

// The input as a row stream; nullptr when its format is not read a row at a time, for the
// caller to load it. Raises PictureError, as loading would, for a file of such a format that
// can't be opened or is broken in its header.
std::unique_ptr<RowStream> OpenRowStream(const InputFile& input);
// The same for a caller that holds only a path (a tool, a test): SniffFile, then the above.
std::unique_ptr<RowStream> OpenRowStream(const std::string& path);
