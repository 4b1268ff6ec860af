#ifndef VARN_VEXCEPTION_H
#define VARN_VEXCEPTION_H

#include <exception>
#include <string>
#include <vector>

namespace Varn {

/**
 * The host's one error type. An error is a chain of messages, newest first:
 * the error itself, then the error that was being handled when it was raised
 * (its cause), then that one's cause, and so on.
 *
 * Two ways to make an error, which differ only in where the cause comes from:
 *  - `Raised(type, text, file, line, cause)` takes it explicitly: the chain of
 *    `cause`, or none for a null `cause`. The host raises this way, through
 *    VARN_RAISE and VARN_RAISE_FROM (Raise.h).
 *  - `Message(type, text, file, line)`, the plug-ins' interface (`throw
 *    vException::Message(...)`), takes it from the context: called inside a
 *    handler of a `vException`, the handled error's whole chain becomes the
 *    new error's cause; called anywhere else, the new error has none.
 *
 * The message text is stored as EscapedText gives it (control bytes, invalid
 * UTF-8 and backslashes as escapes), so outside text that a message quotes
 * reaches a terminal or a log whole and inert. No member raises a vException;
 * making one allocates, so std::bad_alloc can leave Message and Raised.
 */
class vException : public std::exception {
 public:
  /** The category of an error, by its role. */
  enum errType {
    Unknown = 0,       ///< no category given
    InvalidValue = 1,  ///< a label keyword holds an invalid value
    Conversion = 2,    ///< projection coordinates that the projection cannot convert
    Parse = 3,         ///< label text that does not follow the label language
    Io = 4,            ///< a file that cannot be opened or read
    Plugin = 5,        ///< a projection plug-in that cannot be found or loaded
    Math = 6,          ///< a numerical method that failed to converge
    InvalidGroup = 7,  ///< a label group (or a keyword it must hold) cannot be used
    Programmer = 8     ///< a host interface used outside its contract (an index out of range)
  };

  /** One message of the chain, with where it was raised. */
  struct Entry {
    errType type = Unknown;
    std::string message;
    std::string file;
    int line = 0;
  };

  /** An empty chain: Type() Unknown, Text() "", Line() 0. */
  vException() = default;

  /**
   * Makes the calling thread's error object hold a new error and returns it.
   * `file` may be null. The reference stays valid until the thread's next
   * call of `Message`; throw a copy of it.
   */
  static vException &Message(errType type, const std::string &message, const char *file, int line);

  /**
   * A new error with `cause`'s whole chain as its cause (none when `cause` is
   * null). `file` may be null.
   */
  static vException Raised(errType type, const std::string &message, const char *file, int line,
                           const vException *cause);

  /** The whole chain, newest first, one message a line. */
  const char *what() const noexcept override { return whatText.c_str(); }

  /**
   * The newest entry's category, text (as escaped), file ("" when none was
   * given) and line (0 when none); Unknown, "", "" and 0 for an empty chain.
   */
  errType Type() const { return chain.empty() ? Unknown : chain.front().type; }
  std::string Text() const { return chain.empty() ? std::string() : chain.front().message; }
  std::string File() const { return chain.empty() ? std::string() : chain.front().file; }
  int Line() const { return chain.empty() ? 0 : chain.front().line; }

  /** All entries, newest first; entry 0 is this error, entry 1 its cause. */
  const std::vector<Entry> &Chain() const { return chain; }

 private:
  void Rebuild();
  void Fill(errType type, const std::string &message, const char *file, int line,
            std::vector<Entry> cause);

  std::vector<Entry> chain;
  std::string whatText;
};

}  // namespace Varn

#endif
