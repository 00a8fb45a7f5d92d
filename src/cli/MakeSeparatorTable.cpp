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
  for (const QLocale& locale : all) {
    const QStringList parts = locale.name().split(u'_');
    if (parts.size() == 2) territories.insert(parts[1]);
  }
  // Every code of two or three letters Qt takes for a language, its own or an old alias.
  std::map<std::string, std::string> languages;
  std::map<std::string, std::string> exceptions;
  const auto try_language = [&](const QString& code) {
    const QLocale locale(code);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return;
    const QString separator = locale.decimalPoint();
    if (separator != QStringLiteral(".")) languages[Utf8(code)] = Utf8(separator);
    for (const QString& territory : territories) {
      const QString name = code + u'_' + territory;
      const QString own = QLocale(name).decimalPoint();
      if (own != separator) exceptions[Utf8(name)] = Utf8(own);
    }
  };
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      const char two[] = {a, b, 0};
      try_language(QString::fromLatin1(two));
      for (char c = 'a'; c <= 'z'; ++c) {
        const char three[] = {a, b, c, 0};
        try_language(QString::fromLatin1(three));
      }
    }
  }
  std::printf(
      "// Made by make-separator-table (MakeSeparatorTable.cpp) from Qt %s's locale data.\n",
      qVersion());
  std::printf("// Languages whose decimal separator is not a full stop.\n");
  std::printf("constexpr Separator kLanguages[] = {\n");
  for (const auto& [code, separator] : languages) {
    std::printf("    {\"%s\", %s},\n", code.c_str(), Literal(separator).c_str());
  }
  std::printf("};\n// Language and territory where they differ from the language's.\n");
  std::printf("constexpr Separator kTerritories[] = {\n");
  for (const auto& [name, separator] : exceptions) {
    std::printf("    {\"%s\", %s},\n", name.c_str(), Literal(separator).c_str());
  }
  std::printf("};\n");
}
