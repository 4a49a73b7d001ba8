// The device log: a levelled text log of what the device layer does and
// what fails, written to the streams the device dock registers (its
// VelotraLog.txt). Nothing is written before a stream is registered, and
// nothing goes to standard output or standard error: the silent run owns
// those, and the file is the device layer's record.
//
// Formats are always literal texts of our own: outside text (paths,
// codenames, device messages) is passed as an argument or through log(),
// never as a format, so a "%" in it is written as it stands.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define VARN_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VARN_PRINTF(fmt, args)
#endif

namespace VARN {

struct LogLevel {
  int32_t number;
  const char* tag;
};

constexpr LogLevel kLevelError{0, "EE"};
constexpr LogLevel kLevelWarning{1, "WW"};
constexpr LogLevel kLevelInfo{2, "II"};
constexpr LogLevel kLevelDebug{3, "DD"};

// Messages and formatted texts keep at most this many bytes.
constexpr size_t kMessageMax = 999;

// Expands a printf format into at most kMessageMax bytes (cut on a UTF-8
// character boundary).
std::string formatMessage(const char* format, va_list args) VARN_PRINTF(1, 0);
// Cuts a text to at most n bytes without splitting a UTF-8 character.
std::string cutUtf8(std::string text, size_t n);
// Cuts a text to at most kMessageMax bytes, on a character boundary.
inline std::string cutMessage(std::string text) { return cutUtf8(std::move(text), kMessageMax); }

class Logger {
 public:
  // The one logger of the program.
  static Logger& instance();

  int32_t level() const { return level_; }
  void setLevel(int32_t number) { level_ = number; }
  // The level named by the first line of the level file: "ERROR",
  // "WARNING", "INFO" or "DEBUG", exactly; anything else gives fallback.
  static int32_t levelFromName(const std::string& firstLine, int32_t fallback);

  // The stream stays the caller's and must outlive its use here.
  void addFileStream(std::ostream* stream);
  void removeFileStream(std::ostream* stream);

  bool accepts(const LogLevel& l) const { return level_ >= l.number; }
  void log(const LogLevel& l, const std::string& text);
  void logv(const LogLevel& l, const char* format, va_list args) VARN_PRINTF(3, 0);
  void logf(const LogLevel& l, const char* format, ...) VARN_PRINTF(3, 4);
  void error(const char* format, ...) VARN_PRINTF(2, 3);
  void warning(const char* format, ...) VARN_PRINTF(2, 3);
  void info(const char* format, ...) VARN_PRINTF(2, 3);
  void debug(const char* format, ...) VARN_PRINTF(2, 3);

  // Seconds since the logger started; tests put a clock of their own, and
  // an empty one puts the logger's back.
  void setClock(std::function<double()> secondsSinceStart);
  // The line prefix "[%12.3f][XX] ".
  static std::string prefix(double seconds, const LogLevel& l);

 private:
  Logger();
  int32_t level_ = 1;
  std::vector<std::ostream*> files_;
  std::function<double()> clock_;
};

inline Logger& logger() { return Logger::instance(); }

}  // namespace VARN
