/*
 * Turns the ProjectionName of a label into a projection object made by a plug-in library. Create
 * checks the name, takes the first matching file on the search path and calls the entry point that
 * Load returns for it. Load opens and loads a file once, then answers from a map keyed by path.
 * That map and the kept descriptors last as long as the process and are used only while
 * LoaderMutex is held. The overloads taking a const or an expiring label work on a label of their
 * own and go through CreateCompletedProjection.
 */
#include "ProjectionFactory.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

// Lists the plug-in names for the not-found message, sorted and without duplicates because they
// pass through a set. A directory that cannot be read adds nothing and raises nothing.
std::string Available(const std::vector<std::string> &directories) {
  std::set<std::string> names;
  for (const std::string &dir : directories) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().string();
      // The prefix and suffix take six characters, so a longer file name leaves at least one for
      // the name: libSinusoidal.so has 16, and substr(3, 10) gives Sinusoidal.
      if (file.size() > 6 && file.compare(0, 3, "lib") == 0 &&
          file.compare(file.size() - 3, 3, ".so") == 0) {
        const std::string name = file.substr(3, file.size() - 6);
        // The same rule Create applies, so the list offers no name that Create would reject as
        // malformed.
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

// Replaces each `from` in `text` with `to`.
std::string Replaced(std::string text, const std::string &from, const std::string &to) {
  // The search resumes after the inserted text; otherwise a replacement containing the searched
  // text would never end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The descriptors libraries were loaded through, by file (device and inode),
// kept open for the life of the process: the loader knows a library by the
// name it was opened by as well, so /proc/self/fd/N must never name another
// file while a library opened by that name stays loaded.
std::map<std::pair<dev_t, ino_t>, int> &KeptDescriptors() {
  static std::map<std::pair<dev_t, ino_t>, int> kept;
  return kept;
}

// Loads the checked file open on `fd` (taken over: kept or closed), through
// /proc/self/fd so that the file loaded is the file checked whatever has
// been put at its name since; by its name where /proc is not there. Errors
// name `file`, the user's path; `loadedAs` is the name the loader knows it by.
void *LoadChecked(const std::string &name, const std::string &file, int fd, std::string &loadedAs) {
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  const auto id = std::make_pair(st.st_dev, st.st_ino);
  const auto kept = KeptDescriptors().find(id);
  // A file already loaded, perhaps reached now by another path, goes through its first descriptor
  // again, so the loader sees the name it already knows.
  const int through = kept != KeptDescriptors().end() ? kept->second : fd;
  const std::string fdPath = "/proc/self/fd/" + std::to_string(through);
  struct stat seen {};
  // The descriptor path is used only if it leads to the same device and inode as fd; if not, the
  // load falls back to the file's name.
  const bool viaProc = known && ::stat(fdPath.c_str(), &seen) == 0 && seen.st_dev == st.st_dev &&
                       seen.st_ino == st.st_ino;
  dlerror();
  loadedAs = viaProc ? fdPath : file;
  // RTLD_NOW makes an unresolved function fail here and not in the middle of a later call;
  // RTLD_LOCAL keeps one plug-in's symbols from satisfying another's.
  void *handle = dlopen(loadedAs.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Only a descriptor that a new library was loaded through is kept. It is closed when the load
  // failed, went by file name or used an earlier descriptor.
  if (handle != nullptr && viaProc && through == fd) {
    KeptDescriptors().emplace(id, fd);
  } else {
    ::close(fd);
  }
  if (handle == nullptr) {
    const char *why = dlerror();
    // The loader's message may speak of the descriptor path, which means nothing to the user, so
    // the real path is put in its place.
    RefuseToLoad(name, file, why ? Replaced(why, fdPath, file) : std::string("unknown error"));
  }
  return handle;
}

Factory Load(const std::string &name, const std::string &directory, const std::string &file) {
  // Held through the whole load, so two threads asking for the same plug-in cannot both load it;
  // the second finds the stored entry.
  std::lock_guard<std::mutex> lock(LoaderMutex());
  auto found = LoadedFactories().find(file);
  if (found != LoadedFactories().end())
    return found->second;

  std::string why;
  const int fd = OpenTrustedFile(directory, file, why);
  if (fd < 0)
    RefuseToLoad(name, file, why);
  std::string loadedAs;
  void *handle = LoadChecked(name, file, fd, loadedAs);
  // Sinusoidal is looked up as SinusoidalPlugin. dlsym matches the exact symbol name, so a plug-in
  // has to export it without C++ name mangling.
  const std::string entry = name + "Plugin";
  // Clears any older error, so that the text read after a failed lookup belongs to that lookup.
  dlerror();
  void *symbol = dlsym(handle, entry.c_str());
  if (symbol == nullptr) {
    const char *why = dlerror();
    VARN_RAISE(vException::Plugin,
               "The plug-in [" + file + "] of projection [" + name + "] has no entry point [" +
                   entry + "]: " + (why ? Replaced(why, loadedAs, file) : "symbol is null"));
  }
  Factory factory = reinterpret_cast<Factory>(symbol);
  // Reached only on success; a failed load leaves no entry, and the next request tries again.
  LoadedFactories().emplace(file, factory);
  return factory;
}

}  // namespace

// The name becomes part of a file name and of a symbol, so separators and dots are excluded: Utm_2
// passes, 2Utm and a/b do not. Explicit ASCII ranges keep the answer independent of the locale.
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
    // Asks the loader which file contains this very function, which gives the host library's
    // location without any configuration.
    if (dladdr(reinterpret_cast<void *>(&ProjectionFactory::InstalledPluginDirectory), &info) ==
            0 ||
        info.dli_fname == nullptr) {
      return std::string();
    }
    std::error_code ec;
    // Links are resolved so that the plug-in directory is sought beside the real library; if that
    // fails, the loader's path is used as it is.
    std::filesystem::path library = std::filesystem::canonical(info.dli_fname, ec);
    if (ec)
      library = info.dli_fname;
    // With the default subdirectory, /opt/v/lib/libhost.so gives /opt/v/lib/varn/plugins. An
    // absolute VARN_PLUGIN_SUBDIR would replace the library's directory altogether.
    return (library.parent_path() / VARN_PLUGIN_SUBDIR).string();
  }();
  return directory;
}

// The order is the precedence: the caller's directories, then VARN_PLUGIN_PATH, then the installed
// one. Create stops at the first match, so an earlier directory hides later ones.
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
      // Empty and relative entries are dropped: /a::b:/c yields /a and /c. The caller's own
      // directories need only be non-empty.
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
  // The size is tested first, so keyword[0] is not read from a keyword without values.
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
    // A candidate that is missing, a directory or not readable by status is passed over. Once a
    // file is chosen the search is over: if Load refuses it, later directories are not tried.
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
  // The unique_ptr takes ownership of what the entry point returns at once. The plug-in receives
  // the caller's label itself, not a copy.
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
  // Completion takes a label it may modify, so it gets a copy and the caller's stays unchanged.
  Pvl copy = label;
  return CreateCompletedProjection(copy, allowDefaults, extraDirectories);
}

std::unique_ptr<Projection> ProjectionFactory::Create(
    Pvl &&label, bool allowDefaults, const std::vector<std::string> &extraDirectories) {
  // Takes over the expiring label's contents, which spares the copy made by the const overload.
  Pvl copy = std::move(label);
  return CreateCompletedProjection(copy, allowDefaults, extraDirectories);
}

}  // namespace Varn
