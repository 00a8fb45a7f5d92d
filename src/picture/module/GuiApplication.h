#pragma once

#include "picture/QtReaders.h"

// The application object the command line needs for metafile text, made the way a tool that
// writes nothing but its output needs it (QtReaderTable::start_application).
QtApplicationHandle* StartGuiApplication(const char* program_name, char* program_path);
void StopGuiApplication(QtApplicationHandle* application);
