#include "cli/QtReaderModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture/PictureError.h"

namespace {

// The folder of the running executable, with its trailing slash; "" when it can't be read.
std::string ExecutableFolder() {
  std::vector<char> path(4096);
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || std::size_t(length) >= path.size()) return "";
  const std::string executable(path.data(), std::size_t(length));
  return executable.substr(0, executable.find_last_of('/') + 1);
}

}  // namespace

QtReaderLoad LoadQtReaderModule() {
  const std::string prefix = "Cannot load the readers that need Qt: ";
  const std::string folder = ExecutableFolder();
  // As installed first; then the build tree's place, relative to the executable there.
  const auto in_folder = [&](const char* relative) {
    return std::filesystem::path(folder + relative).lexically_normal().string();
  };
  const std::string candidates[] = {in_folder(ZT_QT_READERS_FROM_INSTALLED),
                                    in_folder(ZT_QT_READERS_FROM_BUILD)};
  const std::string* found = nullptr;
  for (const std::string& candidate : candidates) {
    if (::access(candidate.c_str(), F_OK) == 0) {
      found = &candidate;
      break;
    }
  }
  if (found == nullptr) return {nullptr, prefix + candidates[0] + " is missing"};
  // RTLD_LOCAL: the module's own symbols stay its own; it finds the picture core in this
  // program, which exports it.
  void* module = ::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return {nullptr, prefix + ::dlerror()};
  using Entry = const QtReaderTable* (*)();
  const auto entry = reinterpret_cast<Entry>(::dlsym(module, kQtReaderEntryName));
  const QtReaderTable* table = entry != nullptr ? entry() : nullptr;
  if (table == nullptr || table->version != kQtReaderTableVersion ||
      table->size != sizeof(QtReaderTable)) {
    return {nullptr, prefix + *found + " is not the one built with this program"};
  }
  return {table, {}};
}

QtApplication::~QtApplication() {
  if (handle_ != nullptr) table_->stop_application(handle_);
}

void QtApplication::Start(const char* program_name, char* program_path) {
  if (handle_ != nullptr) return;
  try {
    table_ = &QtReaders();
  } catch (const PictureError&) {
    return;
  }
  handle_ = table_->start_application(program_name, program_path);
}
