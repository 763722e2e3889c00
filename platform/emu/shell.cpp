/*
 * Interprets command lines for the emulated board. run() logs the line, splits it at "&&", splits
 * each part into whitespace-separated words and dispatches on the base name of the first word,
 * stopping at the first nonzero status. The result is shifted left by 8 so it reads as a wait
 * status. The built-ins act only on the board's file namespace: insmod calls a registered loader
 * once per path, cat copies files, test checks for a regular file, touch and rm add and remove
 * entries, and mdev -s runs the registered device scans. Quotes are not interpreted.
 */
#include "shell.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace emu {

namespace {

// The shell's exit status for a command it cannot find.
constexpr int kNotFound = 127;

std::vector<std::string> split_words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Splits a command line at "&&" into simple commands.
std::vector<std::string> split_and_list(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  // "a && b" gives "a " and " b"; a trailing "a &&" gives "a " and an empty part, which run()
  // rejects.
  for (size_t at; (at = line.find("&&", start)) != std::string::npos; start = at + 2)
    parts.push_back(line.substr(start, at - start));
  parts.push_back(line.substr(start));
  return parts;
}

// "/sbin/insmod" yields "insmod"; a path ending in '/' yields an empty name, which matches no
// command.
std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void Shell::add_module(const std::string& path, ModuleLoader load) {
  modules_[path] = std::move(load);
  // The file makes the module visible to test -f and cat; insmod needs both it and the loader.
  files_.add(path, std::make_shared<RegularFile>("\x7f"
                                                 "ELF kernel module " +
                                                 base_name(path)));
}

int Shell::run(const std::string& command) {
  // Logged before parsing, so refused lines are logged as well.
  log_.add(Event{EventKind::Shell, 0, 0, command, {}});
  int status = 0;
  for (const std::string& part : split_and_list(command)) {
    const std::vector<std::string> words = split_words(part);
    if (words.empty()) {
      std::fprintf(stderr, "sh: syntax error: unexpected \"&&\"\n");
      // Parts before the empty one have already run; e.g. "touch a && && rm a" creates a and
      // returns 2 << 8 = 512.
      return 2 << 8;
    }
    status = run_simple(words);
    if (status != 0) break;
  }
  // Places the code where WEXITSTATUS reads it, e.g. 127 becomes 32512.
  return status << 8;
}

int Shell::run_simple(const std::vector<std::string>& words) {
  const std::string name = base_name(words[0]);
  if (name == "insmod") return insmod(words);
  if (name == "cat") return cat(words);
  if (name == "test") return test(words);
  if (name == "touch") return touch(words);
  if (name == "rm") return rm(words);
  if (name == "mdev") return mdev(words);
  std::fprintf(stderr, "sh: %s: not found\n", words[0].c_str());
  return kNotFound;
}

int Shell::insmod(const std::vector<std::string>& words) {
  if (words.size() != 2) {
    std::fprintf(stderr, "Usage: insmod FILE [SYMBOL=VALUE]...\n");
    return 1;
  }
  const std::string& path = words[1];
  auto module = modules_.find(path);
  // Removing the module's file with rm makes a later insmod of it fail even though the loader
  // remains.
  if (module == modules_.end() || !files_.exists(path)) {
    std::fprintf(stderr, "insmod: can't read '%s': No such file or directory\n", path.c_str());
    return 1;
  }
  if (loaded_.count(path) != 0) {
    std::fprintf(stderr, "insmod: can't insert '%s': File exists\n", path.c_str());
    return 1;
  }
  // A failed load leaves the path out of loaded_, so it may be retried.
  if (int error = module->second(); error != 0) {
    std::fprintf(stderr, "insmod: can't insert '%s': %s\n", path.c_str(), std::strerror(error));
    return 1;
  }
  loaded_.insert(path);
  return 0;
}

// cat SOURCE... [> TARGET]: copies files inside the board's namespace.
int Shell::cat(const std::vector<std::string>& words) {
  std::vector<std::string> sources;
  std::string target;
  for (size_t i = 1; i < words.size(); ++i) {
    // Both "> out" and ">out" are accepted, and the last one wins; a lone trailing ">" is taken as
    // a source name.
    if (words[i] == ">" && i + 1 < words.size()) {
      target = words[++i];
    } else if (words[i].size() > 1 && words[i][0] == '>') {
      target = words[i].substr(1);
    } else {
      sources.push_back(words[i]);
    }
  }
  std::string data;
  int status = 0;
  for (const std::string& source : sources) {
    const int fd = files_.open(source.c_str(), O_RDONLY);
    // A missing source sets status 1, but the remaining sources are still copied and the target
    // still written.
    if (fd < 0) {
      std::fprintf(stderr, "cat: can't open '%s': No such file or directory\n", source.c_str());
      status = 1;
      continue;
    }
    auto file = files_.file(fd);
    char chunk[4096];
    // A read error ends the loop like end of file.
    for (ssize_t n; (n = file->node->read(*file, chunk, sizeof chunk)) > 0;)
      data.append(chunk, static_cast<size_t>(n));
    files_.close(fd);
  }
  if (target.empty()) {
    std::fwrite(data.data(), 1, data.size(), stdout);
    return status;
  }
  // The target is created or truncated even when some source failed; a negative write result is an
  // errno value.
  const int fd = files_.open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) {
    std::fprintf(stderr, "sh: can't create %s: %s\n", target.c_str(), std::strerror(errno));
    return 1;
  }
  auto file = files_.file(fd);
  const ssize_t written = file->node->write(*file, data.data(), data.size());
  files_.close(fd);
  if (written < 0) {
    std::fprintf(stderr, "cat: write error: %s\n", std::strerror(static_cast<int>(-written)));
    return 1;
  }
  return status;
}

// test -f FILE and test ! -f FILE.
int Shell::test(const std::vector<std::string>& words) {
  bool negate = false;
  size_t i = 1;
  if (i < words.size() && words[i] == "!") {
    negate = true;
    ++i;
  }
  // Accepts exactly "-f FILE" after an optional "!".
  if (i + 2 != words.size() || words[i] != "-f") {
    std::fprintf(stderr, "sh: test: unsupported expression\n");
    return 2;
  }
  auto node = files_.find(words[i + 1]);
  const bool regular = node != nullptr && node->is_regular();
  // Status 0 when the file is regular, or when it is not and "!" was given.
  return regular != negate ? 0 : 1;
}

int Shell::touch(const std::vector<std::string>& words) {
  if (words.size() < 2) {
    std::fprintf(stderr, "touch: missing operand\n");
    return 1;
  }
  for (size_t i = 1; i < words.size(); ++i)
    if (!files_.exists(words[i])) files_.add(words[i], std::make_shared<RegularFile>());
  return 0;
}

int Shell::rm(const std::vector<std::string>& words) {
  int status = 0;
  for (size_t i = 1; i < words.size(); ++i) {
    if (!files_.remove(words[i])) {
      std::fprintf(stderr, "rm: can't remove '%s': No such file or directory\n", words[i].c_str());
      status = 1;
    }
  }
  return status;
}

int Shell::mdev(const std::vector<std::string>& words) {
  if (words.size() != 2 || words[1] != "-s") {
    std::fprintf(stderr, "mdev: only -s is supported here\n");
    return 1;
  }
  // The map runs the scans in order of their numbers, that is, in the order they were added.
  for (const auto& [number, scan] : scans_) scan();
  return 0;
}

}  // namespace emu
