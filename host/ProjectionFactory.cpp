#include "ProjectionFactory.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "CompletedProjection.h"
#include "PluginFileTrust.h"
#include "PvlContainer.h"
#include "Raise.h"
#include "vException.h"
#include "vString.h"

#ifndef VARN_PLUGIN_SUBDIR
#define VARN_PLUGIN_SUBDIR "varn/plugins"  // as the build sets it
#endif

namespace Varn {

namespace {

using Factory = Projection *(*)(Pvl &, bool);

std::mutex &LoaderMutex() {
  static std::mutex mutex;
  return mutex;
}

// Entry points of the libraries loaded so far, by file. Libraries are never
// closed, so the entry points stay valid for the life of the process.
std::map<std::string, Factory> &LoadedFactories() {
  static std::map<std::string, Factory> factories;
  return factories;
}

std::string Available(const std::vector<std::string> &directories) {
  std::set<std::string> names;
  for (const std::string &dir : directories) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().string();
      if (file.size() > 6 && file.compare(0, 3, "lib") == 0 &&
          file.compare(file.size() - 3, 3, ".so") == 0) {
        const std::string name = file.substr(3, file.size() - 6);
        if (ProjectionFactory::IsPlainName(name))
          names.insert(name);
      }
    }
  }
  return names.empty() ? "none" : Joined({names.begin(), names.end()}, ", ");
}

[[noreturn]] void RefuseToLoad(const std::string &name, const std::string &file,
                               const std::string &why) {
  VARN_RAISE(vException::Plugin,
             "Unable to load the plug-in of projection [" + name + "] from [" + file + "]: " + why);
}

// A plug-in is a regular file (or a symlink to one): dlopen would wait for
// ever on a FIFO and read a device. Checked on an open descriptor, opened
// without waiting for a writer, so that the check itself cannot hang. Then
// the file, the directory it was found in and, for a symlink, the directory
// of the file it names and of each further link on the way must be trusted (PluginFileTrust.h):
// loading the library runs its code.
void RefuseUnlessTrusted(const std::string &name, const std::string &directory,
                         const std::string &file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const int openError = errno;
  if (fd >= 0)
    ::close(fd);
  if (!regular) {
    RefuseToLoad(
        name, file,
        fd < 0 ? std::string(std::strerror(openError)) : std::string("not a regular file"));
  }
  const uid_t user = ::geteuid();
  std::string why = DistrustReason(st, user, "the file");
  std::vector<std::string> directories{directory};
  std::error_code ec;
  // Each further link on the way to the file (a link to a link) from the directory it lies in,
  // since whoever may write there may point it elsewhere.
  std::filesystem::path hop = file;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(hop, ec); ++hops) {
    const std::filesystem::path target = std::filesystem::read_symlink(hop, ec);
    if (ec)
      break;
    hop = target.is_absolute() ? target : hop.parent_path() / target;
    if (!std::filesystem::is_symlink(hop, ec))
      break;
    const std::filesystem::path parent = std::filesystem::canonical(hop.parent_path(), ec);
    if (!ec)
      directories.push_back(parent.string());
  }
  const std::filesystem::path real = std::filesystem::canonical(file, ec);
  if (!ec && real.parent_path() != std::filesystem::canonical(directory, ec))
    directories.push_back(real.parent_path().string());
  for (size_t i = 0; why.empty() && i < directories.size(); ++i) {
    struct stat dirStatus {};
    if (::stat(directories[i].c_str(), &dirStatus) != 0) {
      why = "cannot read the directory [" + directories[i] + "]: " + std::strerror(errno);
    } else {
      why = DistrustReason(dirStatus, user, "the directory [" + directories[i] + "]");
    }
  }
  if (!why.empty())
    RefuseToLoad(name, file, why);
}

Factory Load(const std::string &name, const std::string &directory, const std::string &file) {
  std::lock_guard<std::mutex> lock(LoaderMutex());
  auto found = LoadedFactories().find(file);
  if (found != LoadedFactories().end())
    return found->second;

  RefuseUnlessTrusted(name, directory, file);
  dlerror();
  void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char *why = dlerror();
    RefuseToLoad(name, file, why ? why : "unknown error");
  }
  const std::string entry = name + "Plugin";
  dlerror();
  void *symbol = dlsym(handle, entry.c_str());
  if (symbol == nullptr) {
    const char *why = dlerror();
    VARN_RAISE(vException::Plugin, "The plug-in [" + file + "] of projection [" + name +
                                       "] has no entry point [" + entry +
                                       "]: " + (why ? why : "symbol is null"));
  }
  Factory factory = reinterpret_cast<Factory>(symbol);
  LoadedFactories().emplace(file, factory);
  return factory;
}

}  // namespace

bool ProjectionFactory::IsPlainName(const std::string &name) {
  if (name.empty())
    return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(name[0]))
    return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; });
}

std::string ProjectionFactory::InstalledPluginDirectory() {
  // The host library does not move while it is loaded: find it once.
  static const std::string directory = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ProjectionFactory::InstalledPluginDirectory), &info) ==
            0 ||
        info.dli_fname == nullptr) {
      return std::string();
    }
    std::error_code ec;
    std::filesystem::path library = std::filesystem::canonical(info.dli_fname, ec);
    if (ec)
      library = info.dli_fname;
    return (library.parent_path() / VARN_PLUGIN_SUBDIR).string();
  }();
  return directory;
}

std::vector<std::string> ProjectionFactory::SearchPath(
    const std::vector<std::string> &extraDirectories) {
  std::vector<std::string> directories;
  for (const std::string &dir : extraDirectories) {
    if (!dir.empty())
      directories.push_back(dir);
  }
  if (const char *env = std::getenv("VARN_PLUGIN_PATH")) {
    const std::string value(env);
    size_t start = 0;
    while (start <= value.size()) {
      size_t colon = value.find(':', start);
      if (colon == std::string::npos)
        colon = value.size();
      const std::string dir = value.substr(start, colon - start);
      if (!dir.empty() && dir[0] == '/')
        directories.push_back(dir);
      start = colon + 1;
    }
  }
  const std::string installed = InstalledPluginDirectory();
  if (!installed.empty())
    directories.push_back(installed);
  return directories;
}

std::unique_ptr<Projection> ProjectionFactory::Create(
    Pvl &label, bool allowDefaults, const std::vector<std::string> &extraDirectories) {
  const PvlContainer &mapping = label.FindGroup("Mapping", Pvl::Traverse);
  const int count = mapping.KeywordCount("ProjectionName");
  if (count != 1) {
    VARN_RAISE(vException::InvalidGroup,
               count == 0
                   ? "Keyword [ProjectionName] is missing from group [" + mapping.Name() + "]"
                   : "Keyword [ProjectionName] is given " + std::to_string(count) +
                         " times in group [" + mapping.Name() + "]");
  }
  const PvlKeyword &keyword = mapping.FindKeyword("ProjectionName");
  if (keyword.Size() != 1 || !IsPlainName(keyword[0])) {
    const std::string value = keyword.Size() > 0 ? std::string(keyword[0]) : std::string();
    VARN_RAISE(vException::InvalidValue,
               "Invalid value [" + value +
                   "] for keyword [ProjectionName]: a projection name is a letter "
                   "followed by letters, digits or underscores");
  }
  const std::string name = keyword[0];
  const std::vector<std::string> directories = SearchPath(extraDirectories);
  std::string file, found;
  for (const std::string &dir : directories) {
    std::string candidate = dir;
    candidate += "/lib";
    candidate += name;
    candidate += ".so";
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(candidate, ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status))
      continue;
    file = candidate;
    found = dir;
    break;
  }
  if (file.empty()) {
    VARN_RAISE(vException::Plugin, "Projection [" + name + "] not found in [" +
                                       Joined(directories, ", ") +
                                       "]; available: " + Available(directories));
  }
  const Factory factory = Load(name, found, file);
  std::unique_ptr<Projection> projection(factory(label, allowDefaults));
  if (!projection) {
    VARN_RAISE(vException::Plugin, "The plug-in [" + file + "] of projection [" + name +
                                       "] made no projection: its entry point [" + name +
                                       "Plugin] returned null");
  }
  return projection;
}

std::unique_ptr<Projection> ProjectionFactory::Create(
    const Pvl &label, bool allowDefaults, const std::vector<std::string> &extraDirectories) {
  Pvl copy = label;
  return CreateCompletedProjection(copy, allowDefaults, extraDirectories);
}

std::unique_ptr<Projection> ProjectionFactory::Create(
    Pvl &&label, bool allowDefaults, const std::vector<std::string> &extraDirectories) {
  Pvl copy = std::move(label);
  return CreateCompletedProjection(copy, allowDefaults, extraDirectories);
}

}  // namespace Varn
