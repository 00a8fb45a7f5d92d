// Writes LocaleSeparatorTable.inc, the table LocaleSeparator.cpp reads, from Qt's own locale
// data, so that zento-psnr writes the decimal separator the window does without loading Qt:
// `cmake --build <dir> --target make-separator-table` then
// `<dir>/src/cli/make-separator-table > src/cli/LocaleSeparatorTable.inc`.
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// The separator as a C string literal: bytes above 0x7F escaped.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += char(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out + "\"";
}

}  // namespace

int main() {
  const QList<QLocale> all =
      QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
  QSet<QString> territories;
  for (const QLocale& locale : all)
    territories.insert(QLocale::territoryToCode(locale.territory()));
  std::map<std::string, std::string> table;  // name -> separator, where it differs
  // What LocaleSeparator.cpp gives for a name from the entries so far, most particular first.
  const auto looked_up = [&](const QString& language, const QString& script,
                             const QString& territory) -> std::string {
    std::vector<QString> keys;
    if (!script.isEmpty() && !territory.isEmpty()) {
      keys.push_back(language + u'_' + script + u'_' + territory);
    }
    if (!script.isEmpty()) keys.push_back(language + u'_' + script);
    if (!territory.isEmpty()) keys.push_back(language + u'_' + territory);
    keys.push_back(language);
    for (const QString& key : keys) {
      const auto found = table.find(Utf8(key));
      if (found != table.end()) return found->second;
    }
    return ".";
  };
  const auto add = [&](const QString& language, const QString& script, const QString& territory) {
    QString name = language;
    if (!script.isEmpty()) name += u'_' + script;
    if (!territory.isEmpty()) name += u'_' + territory;
    const std::string separator = Utf8(QLocale(name).decimalPoint());
    if (separator != looked_up(language, script, territory)) table[Utf8(name)] = separator;
  };
  // Every code of two or three letters Qt takes for a language, its own or an old alias; then
  // each with every territory; then the scripts and territories of the locales Qt has.
  QStringList languages;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      const char two[] = {a, b, 0};
      languages.push_back(QString::fromLatin1(two));
      for (char c = 'a'; c <= 'z'; ++c) {
        const char three[] = {a, b, c, 0};
        languages.push_back(QString::fromLatin1(three));
      }
    }
  }
  QStringList spoken;
  for (const QString& language : languages) {
    const QLocale locale(language);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) continue;
    spoken.push_back(language);
    add(language, {}, {});
  }
  for (const QString& language : spoken) {
    for (const QString& territory : territories) add(language, {}, territory);
  }
  for (const QLocale& locale : all) {
    const QString language = QLocale::languageToCode(locale.language());
    const QString script = QLocale::scriptToCode(locale.script());
    add(language, script, {});
    add(language, script, QLocale::territoryToCode(locale.territory()));
  }
  std::printf(
      "// Made by make-separator-table (MakeSeparatorTable.cpp) from Qt %s's locale data:\n",
      qVersion());
  std::printf(
      "// each name's separator where it differs from the one of the name with the script,\n");
  std::printf("// then the territory, left out (a full stop for a language alone).\n");
  std::printf("constexpr Separator kSeparators[] = {\n");
  for (const auto& [name, separator] : table) {
    std::printf("    {\"%s\", %s},\n", name.c_str(), Literal(separator).c_str());
  }
  std::printf("};\n");
}
