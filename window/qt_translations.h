// Qt's own words (Yes, No, Cancel, Open, the file dialog's labels) in the language of the
// program's own texts, from the translations the system's Qt carries.
#pragma once

namespace zan {

// Installs Qt's translation for the column (1 English, 2 German, 3 French, 4 Italian,
// 5 Spanish) in place of the one installed before; English needs none. False when the
// system has no translation for it (the words stay English).
bool LoadQtTranslations(int language_index);

// The column whose translation is installed now (1 when none is).
int QtTranslationsLanguage();

}  // namespace zan
