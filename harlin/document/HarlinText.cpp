#include "HarlinText.h"

#include <QByteArray>
#include <cstring>

void harlinCopyText(const QString& text, char* buffer, int capacity) {
  if (!buffer || capacity < 1) return;
  const QByteArray bytes = text.toUtf8();
  int n = bytes.size() < capacity ? bytes.size() : capacity - 1;
  // Step back over continuation bytes so that no character is split.
  if (n < bytes.size())
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0u) == 0x80u) --n;
  std::memcpy(buffer, bytes.constData(), static_cast<size_t>(n));
  buffer[n] = '\0';
}
