/*
 * Keeps at most one QTranslator installed and remembers its column, so asking again for the same
 * language returns at once, and a change takes the old translator out before the new one is
 * loaded.
 */
#include "window/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "payload/own_texts.h"

namespace zan {

namespace {

std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

int installed_language = 1;

}  // namespace

bool LoadQtTranslations(int language_index) {
  std::unique_ptr<QTranslator>& installed = Installed();
  if (installed != nullptr && installed_language == language_index) {
    return true;
  }
  if (installed != nullptr) {
    // The application holds only a bare pointer, so the translator is taken out before it is
    // destroyed.
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  // Reset before the load, so a failure leaves the column at 1.
  installed_language = 1;
  if (language_index < 2 || language_index > 5) {
    return true;  // Qt's own words are English already
  }
  auto translator = std::make_unique<QTranslator>();
  const QString name =
      QStringLiteral("qtbase_") + QString::fromLatin1(LanguageCode(language_index));
  if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
  installed_language = language_index;
  return true;
}

int QtTranslationsLanguage() {
  return installed_language;
}

}  // namespace zan
