// The floor under varnproj's speed: a filter that reads two numbers a line
// with from_chars and writes them back with to_chars (shortest text), tab
// separated, with the rest of the line, and does nothing else. varnproj
// cannot be faster than this on the same input.
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

int main() {
  std::vector<char> in(1 << 20);
  std::string out;
  out.reserve((1 << 21) + 4096);
  size_t held = 0;
  for (;;) {
    const ssize_t got = read(0, in.data() + held, in.size() - held);
    if (got <= 0)
      break;
    const char *p = in.data();
    const char *end = p + held + static_cast<size_t>(got);
    for (;;) {
      const char *nl = static_cast<const char *>(std::memchr(p, '\n', end - p));
      if (nl == nullptr)
        break;
      double a = 0, b = 0;
      const char *q = p;
      while (q < nl && *q == ' ')
        ++q;
      q = std::from_chars(q, nl, a).ptr;
      while (q < nl && (*q == ' ' || *q == '\t'))
        ++q;
      q = std::from_chars(q, nl, b).ptr;
      char buffer[32];
      out.append(buffer, std::to_chars(buffer, buffer + 32, a).ptr);
      out += '\t';
      out.append(buffer, std::to_chars(buffer, buffer + 32, b).ptr);
      out.append(q, nl);
      out += '\n';
      p = nl + 1;
    }
    held = static_cast<size_t>(end - p);
    std::memmove(in.data(), p, held);
    if (out.size() >= (1 << 21)) {
      if (write(1, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
        return 2;
      out.clear();
    }
  }
  if (!out.empty() && write(1, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
    return 2;
  return 0;
}
