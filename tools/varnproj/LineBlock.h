#ifndef VARN_TOOLS_LINEBLOCK_H
#define VARN_TOOLS_LINEBLOCK_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnproj {

/**
 * The converted text of a block. Room is made once a line, for the most that
 * line can give (LineConverter::LineRoom); the line's pieces are then put
 * down through a cursor without further checks. The buffer grows to what is
 * asked for and no further than `limit` plus one request (the block's output
 * budget and its last line), so that the text held stays bounded. Growing may
 * throw std::bad_alloc.
 */
class OutputText {
 public:
  void Clear() { used = 0; }
  /** Makes room for n more characters; the buffer grows at most to `limit` + n. */
  void Reserve(size_t n, size_t limit) {
    room = used + n;
    if (capacity >= room)
      return;
    const size_t grown = std::max(room, std::min(capacity * 2, limit + n));
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (used != 0)
      std::memcpy(bigger.get(), text.get(), used);
    text = std::move(bigger);
    capacity = grown;
  }
  /** Stops the program if the pieces since the last Reserve went beyond its room. */
  void CheckRoom() const {
    if (used > room)
      std::abort();
  }
  char *End() { return text.get() + used; }
  void SetEnd(const char *end) { used = static_cast<size_t>(end - text.get()); }
  void Put(std::string_view piece) {
    std::memcpy(text.get() + used, piece.data(), piece.size());
    used += piece.size();
  }
  void Put(char c) { text[used++] = c; }
  const char *Data() const { return text.get(); }
  size_t Size() const { return used; }

 private:
  std::unique_ptr<char[]> text;
  size_t capacity = 0;
  size_t used = 0;
  size_t room = 0;
};

/**
 * One block of whole lines as read, and what converting a piece of it gives.
 * A block is converted in pieces from `begin`: a piece ends after the line
 * whose output reaches the converter's budget, or at the block's end.
 */
struct LineBlock {
  explicit LineBlock(size_t capacity) : capacity(capacity), storage(new char[capacity]) {}
  size_t capacity;
  std::unique_ptr<char[]> storage;  // whole lines; the last one may lack its line break at the end
  size_t size = 0;
  size_t begin = 0;           // where the next piece starts
  bool overlongTail = false;  // followed by one line too long to keep

  // The last piece converted.
  OutputText output;
  size_t pieceBytes = 0;                               // input bytes the piece converted
  long lines = 0;                                      // lines converted, the overlong one included
  std::vector<std::pair<long, std::string>> failures;  // (line within the piece, from 0; why)
  bool failed = false;
  bool done = false;
  std::exception_ptr error;  // what stopped the piece's conversion (an allocation failure)

  /** Whether input is left after the last piece. */
  bool Unfinished() const { return begin < size; }
};

}  // namespace varnproj

#endif
