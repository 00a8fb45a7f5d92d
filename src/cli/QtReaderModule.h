#pragma once

#include "picture/QtReaders.h"

// zento-psnr starts without Qt's libraries: the readers that need them (metafiles, icons' PNG
// entries) come from the module zento-tarnel-qt-readers.so, loaded when a file first needs it.
// It is looked for relative to the executable: in ../lib/zento-tarnel/ as installed, and where
// the build tree puts it. A loader for SetQtReaderLoader; the error names the module's path and
// the system's reason.
QtReaderLoad LoadQtReaderModule();

// Qt's application object, which metafile text needs, started through the readers' table and
// stopped when this goes. When the readers can't be had, nothing is started: the load of the
// file that needs them then says why.
class QtApplication {
 public:
  QtApplication() = default;
  ~QtApplication();
  QtApplication(const QtApplication&) = delete;
  QtApplication& operator=(const QtApplication&) = delete;

  // Once, on the program's main thread.
  void Start(const char* program_name, char* program_path);

 private:
  const QtReaderTable* table_ = nullptr;
  QtApplicationHandle* handle_ = nullptr;
};
