/*
 * Turns levelled messages into timed lines and writes them to the registered streams. The
 * printf-style calls go through logv, which expands the format, and then log, which adds the
 * prefix, writes and flushes. With no stream registered, both return before doing any work.
 */
#include "DeviceLog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace VARN {

std::string cutUtf8(std::string text, size_t n) {
  // text[n] is the first byte to go. With n = 999 and a three-byte character at 998 to 1000,
  // text[999] is a continuation byte, so n steps back to 998 and the whole character is dropped.
  if (text.size() <= n) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
  return text;
}

std::string formatMessage(const char* format, va_list args) {
  if (!format) return std::string();
  char buffer[kMessageMax + 1] = {0};
  // vsnprintf uses up the list it is given; the copy keeps the caller's own list intact.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  return cutMessage(std::string(buffer));
}

namespace {

// Seconds on a monotonic clock since the first call: a change of the
// system's time of day does not make the log go backwards.
double sinceStart() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The extra call starts the monotonic clock now, so times count from here and not from the first
// line logged.
Logger::Logger() : clock_(sinceStart) { sinceStart(); }

Logger& Logger::instance() {
  static Logger l;
  return l;
}

int32_t Logger::levelFromName(const std::string& line, int32_t fallback) {
  static const char* names[4] = {"ERROR", "WARNING", "INFO", "DEBUG"};
  for (int32_t i = 0; i < 4; ++i)
    if (line == names[i]) return i;
  return fallback;
}

void Logger::addFileStream(std::ostream* stream) {
  if (stream && std::find(files_.begin(), files_.end(), stream) == files_.end())
    files_.push_back(stream);
}

void Logger::removeFileStream(std::ostream* stream) {
  files_.erase(std::remove(files_.begin(), files_.end(), stream), files_.end());
}

void Logger::setClock(std::function<double()> secondsSinceStart) {
  clock_ = secondsSinceStart ? std::move(secondsSinceStart) : std::function<double()>(sinceStart);
}

std::string Logger::prefix(double seconds, const LogLevel& l) {
  // 12.5 seconds at warning level gives "[      12.500][WW] "; the fixed width keeps the texts
  // aligned.
  char buffer[100] = {0};
  std::snprintf(buffer, sizeof buffer, "[%12.3f][%s] ", seconds, l.tag);
  return buffer;
}

void Logger::log(const LogLevel& l, const std::string& text) {
  if (!accepts(l) || files_.empty()) return;
  const std::string head = prefix(clock_(), l);
  for (std::ostream* s : files_) {
    *s << head << text << '\n';
    // DeviceLogFile holds its bytes until a flush, so without this the line would not reach the
    // file.
    s->flush();
  }
}

void Logger::logv(const LogLevel& l, const char* format, va_list args) {
  // Tested before log tests it again, so a rejected message costs no formatting.
  if (!accepts(l) || files_.empty()) return;
  log(l, formatMessage(format, args));
}

void Logger::logf(const LogLevel& l, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logv(l, format, args);
  va_end(args);
}

#define VARN_LOG_AT(name, level)               \
  void Logger::name(const char* format, ...) { \
    va_list args;                              \
    va_start(args, format);                    \
    logv(level, format, args);                 \
    va_end(args);                              \
  }
VARN_LOG_AT(error, kLevelError)
VARN_LOG_AT(warning, kLevelWarning)
VARN_LOG_AT(info, kLevelInfo)
VARN_LOG_AT(debug, kLevelDebug)
#undef VARN_LOG_AT

}  // namespace VARN
