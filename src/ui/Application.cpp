#include "ui/Application.h"

#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr unsigned kIconMask = 0xF0;

QMessageBox::Icon IconFor(unsigned flags) {
  switch (flags & kIconMask) {
    case 0x10:
      return QMessageBox::Critical;
    case 0x20:
      return QMessageBox::Question;
    case 0x30:
      return QMessageBox::Warning;
    case 0x40:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // The forms are designed in "MS Sans Serif". Where that face is missing, Liberation Sans has
  // nearly the same widths, so the captions still fit their designed boxes; fontconfig's own
  // choice (DejaVu Sans) is wider.
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));

  // The program keeps its few settings in a file of its own (Settings). Qt's file dialog reads
  // and writes its history and last folder in the user's QtProject.conf whenever one is created
  // or destroyed, and has no switch for it; pointing the user scope at a path that can't be a
  // folder makes both do nothing.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/dev/null"));

  // The open dialog and the message boxes are Qt's, and speak the desktop's language when Qt
  // has a translation for it; the window's own texts are fixed and stay as they are.
  if (qt_translator_.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(&qt_translator_);
  }

  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/MAINICON/icons/zento-tarnel-%1.png").arg(size));
  }
  setWindowIcon(icon);
}

Application::~Application() {
  // Forms go before the QApplication they need, the last created first.
  while (!forms_.empty()) forms_.pop_back();
}

void Application::Adopt(std::unique_ptr<QWidget> form) { forms_.push_back(std::move(form)); }

void Application::Run() {
  if (!forms_.empty()) forms_.front()->show();
  exec();
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException(std::current_exception());
    return false;
  }
}

std::unique_ptr<QSettings> Application::Settings() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return std::make_unique<QSettings>(folder + QStringLiteral("/zento-tarnel/zento-tarnel.conf"),
                                     QSettings::IniFormat);
}

QString Application::Title() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString Application::WithFullStop(QString message) {
  if (!message.isEmpty() && message.back() > QChar(u'.')) message += u'.';
  return message;
}

void Application::HandleException(std::exception_ptr error) {
  QString message;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
    // Not one of ours: shown with an empty message.
  }
  MessageBox(WithFullStop(message), Title(), 0x10);
}

void Application::MessageBox(const QString& text, const QString& caption, unsigned flags) {
  QMessageBox box(IconFor(flags), caption, text, QMessageBox::Ok, QApplication::activeWindow());
  // Messages carry file paths, which must not be read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

Busy::Busy() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (auto* application = qobject_cast<Application*>(QCoreApplication::instance())) {
    emit application->BusyChanged(true);
  }
}

Busy::~Busy() {
  QApplication::restoreOverrideCursor();
  if (auto* application = qobject_cast<Application*>(QCoreApplication::instance())) {
    emit application->BusyChanged(false);
  }
}
