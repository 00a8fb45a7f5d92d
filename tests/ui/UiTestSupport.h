#pragma once

#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <vector>

#include "picture/Picture.h"
#include "ui/Application.h"

// A bitmap picture of the given size whose pixel (x, y) is colour(x, y), held as `format`
// (Bgr24 or Bgrx32, whose fourth byte stays 0).
Picture MakePicture(int width, int height, const std::function<Colour(int, int)>& colour,
                    RasterFormat format = RasterFormat::Bgr24);

// Writes a 24-bit uncompressed (BI_RGB) bitmap file, rows bottom-up and padded to 4 bytes, as
// the bitmap file format defines it; colour(x, y) gives each pixel, origin top-left.
bool WriteBmp24(const QString& path, int width, int height,
                const std::function<QRgb(int, int)>& colour);

// Writes just the two headers of a 24-bit bitmap of the given size, without its pixels: enough
// for the size in the header, not for decoding.
bool WriteBmpHeaderOnly(const QString& path, int width, int height);

bool WriteBytes(const QString& path, const QByteArray& bytes);

// What a message box showed.
struct BoxSeen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// Plays the user's part in the modal windows that come up while a test's action runs (a click
// whose handler opens the file dialog, then maybe an error box): each step gets the next
// modal widget, looks at it and must close it; it returns false when the widget is not what it
// expected. A modal widget that comes up when no step is left is closed and reported, so that
// a test fails instead of hanging. Keep one driver alive at a time: whichever sees a modal
// window first takes it.
class ModalDriver : public QObject {
 public:
  using Step = std::function<bool(QWidget*)>;

  explicit ModalDriver(std::vector<Step> steps);

  bool Finished() const { return next_ == steps_.size(); }
  const QStringList& Problems() const { return problems_; }

  // Steps for the common cases.
  static Step ChooseFile(const QString& path);  // types the path into the name box, presses Enter
  static Step Cancel();                         // cancels a file dialog
  static Step ReadBox(BoxSeen* seen);           // reads a message box and presses OK

 private:
  void Poll();

  QTimer timer_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  bool busy_ = false;
  QStringList problems_;
};

// Checks after an action that every expected modal window came and went.
#define ZT_VERIFY_DRIVER(driver)                                                                 \
  do {                                                                                           \
    QVERIFY2((driver).Problems().isEmpty(), qPrintable((driver).Problems().join(QChar(u'\n')))); \
    QVERIFY2((driver).Finished(), "an expected modal window never came up");                     \
  } while (false)

// Points the user's configuration folder (XDG_CONFIG_HOME) at `folder`, so that the settings a
// test makes never reach the user's and every run starts from none.
void KeepSettingsIn(const QString& folder);

// A QtTest main whose application object is the program's own, so that errors reach the same
// error display as in the program. What the program remembers goes to a temporary folder.
#define ZT_UI_TEST_MAIN(TestClass)          \
  int main(int argc, char** argv) {         \
    QTemporaryDir settings;                 \
    KeepSettingsIn(settings.path());        \
    Application application(argc, argv);    \
    QTEST_SET_MAIN_SOURCE_PATH              \
    TestClass test;                         \
    return QTest::qExec(&test, argc, argv); \
  }

// A component of a form by its name, as the form file names it; a missing one ends the test
// program, since every later step would fail on it.
template <class T>
T* Component(const QWidget& form, const char* name) {
  T* found = form.findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr)
    qFatal("the form has no %s named %s", T::staticMetaObject.className(), name);
  return found;
}
