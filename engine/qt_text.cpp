/*
 * Goes through UTF-8; the explicit size keeps a null byte from ending the text.
 */
#include "engine/qt_text.h"

#include "payload/catalogue.h"

namespace zan {

QString FromWin1252(const std::string& text) {
  const std::string utf8 = Win1252ToUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace zan
