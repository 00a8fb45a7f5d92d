// zento-tarnel-screenshot OUTPUT.png [PICTURE1 PICTURE2]
// zento-tarnel-screenshot --dialog OUTPUT.png PICTURE
//
// Starts the program's window the way the program does and, like a user, presses "Image 1"
// and "Image 2", types each picture's path into the open dialog, presses "Расчет", then saves
// what the screen shows of the window. The program itself has no way in for this: the driver
// works its window from the outside, through clicks and the dialog, as the tests do. Meant for
// scripts/screenshot, which runs it under Xvfb; exits 1 if a step went wrong (an error box
// came up, say), after saving the picture all the same. With --dialog it presses "Image 1",
// types PICTURE's path into the open dialog's name box so that its preview shows it, and saves
// the screen with the window and the dialog, then cancels.
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "UiTestSupport.h"
#include "ui/Application.h"
#include "ui/Main.h"

namespace {

QStringList problems;

void Press(QPushButton* button, std::vector<ModalDriver::Step> steps) {
  ModalDriver driver(std::move(steps));
  QTest::mouseClick(button, Qt::LeftButton);
  problems << driver.Problems();
  if (!driver.Finished()) problems << QStringLiteral("a dialog never came up");
}

}  // namespace

int main(int argc, char* argv[]) {
  Application application(argc, argv);
  QStringList arguments = QCoreApplication::arguments().mid(1);
  const bool dialog = !arguments.isEmpty() && arguments.first() == QStringLiteral("--dialog");
  if (dialog) arguments.removeFirst();
  if (dialog ? arguments.size() != 2 : arguments.size() != 1 && arguments.size() != 3) {
    std::fprintf(stderr,
                 "usage: zento-tarnel-screenshot OUTPUT.png [PICTURE1 PICTURE2]\n"
                 "       zento-tarnel-screenshot --dialog OUTPUT.png PICTURE\n");
    return 2;
  }
  const QString output = arguments[0];
  bool saved = false;

  application.CreateForm(Form1);
  QTimer::singleShot(0, [&] {
    if (!QTest::qWaitForWindowExposed(Form1)) problems << QStringLiteral("window not shown");
    if (dialog) {
      const QString picture = QFileInfo(arguments[1]).absoluteFilePath();
      Press(Component<QPushButton>(*Form1, "ButtonImage1"), {[&](QWidget* modal) {
              auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
              if (name == nullptr) return false;
              name->setText(picture);
              QTest::qWait(800);  // the preview reads the picture; the screen repaints
              const QRect shown = Form1->frameGeometry().united(modal->frameGeometry());
              saved = Form1->screen()
                          ->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
                          .save(output);
              return true;
            }});
      Form1->close();
      return;
    }
    if (arguments.size() == 3) {
      const QString first = QFileInfo(arguments[1]).absoluteFilePath();
      const QString second = QFileInfo(arguments[2]).absoluteFilePath();
      Press(Component<QPushButton>(*Form1, "ButtonImage1"), {ModalDriver::ChooseFile(first)});
      Press(Component<QPushButton>(*Form1, "ButtonImage2"), {ModalDriver::ChooseFile(second)});
      Press(Component<QPushButton>(*Form1, "ButtonCalc"), {});
    }
    QTest::qWait(300);  // let the window repaint before the screen is read
    const QRect frame = Form1->frameGeometry();
    const QPixmap shot =
        Form1->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    saved = shot.save(output);
    Form1->close();
  });
  application.Run();

  for (const QString& problem : problems) std::fprintf(stderr, "%s\n", qPrintable(problem));
  if (!saved) std::fprintf(stderr, "could not save %s\n", qPrintable(output));
  return saved && problems.isEmpty() ? 0 : 1;
}
