// zento-tarnel-screenshot OUTPUT.png [PICTURE1 PICTURE2]
// zento-tarnel-screenshot --dialog OUTPUT.png PICTURE
// zento-tarnel-screenshot --stale OUTPUT.png PICTURE1 PICTURE2 PICTURE3
// zento-tarnel-screenshot --progress OUTPUT.png PICTURE
// zento-tarnel-screenshot --differences OUTPUT.png PICTURE1 PICTURE2
//
// Starts the program's window the way the program does and, like a user, presses "Image 1"
// and "Image 2", types each picture's path into the open dialog, presses "Расчет", then saves
// what the screen shows of the window. The program itself has no way in for this: the driver
// works its window from the outside, through clicks and the dialog, as the tests do. Meant for
// scripts/screenshot, which runs it under Xvfb; exits 1 if a step went wrong (an error box
// came up, say), after saving the picture all the same. With --dialog it presses "Image 1",
// types PICTURE's path into the open dialog's name box so that its preview shows it, and saves
// the screen with the window and the dialog, then cancels. --stale measures PICTURE1 against
// PICTURE2, then loads PICTURE3 into pane 2 and points at the result, which shows greyed with its
// tip. --progress loads PICTURE (a large one) into pane 1 and saves the screen while the load
// shows its progress, then cancels it. --differences loads both, opens «Различия» with Ctrl+D
// and points at the middle of the map, and saves that window.
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "UiTestSupport.h"
#include "ui/Application.h"
#include "ui/DifferenceWindow.h"
#include "ui/Main.h"

namespace {

QStringList problems;

void Press(QPushButton* button, std::vector<ModalDriver::Step> steps) {
  ModalDriver driver(std::move(steps));
  QTest::mouseClick(button, Qt::LeftButton);
  problems << driver.Problems();
  if (!driver.Finished()) problems << QStringLiteral("a dialog never came up");
}

bool Grab(const QRect& shown, const QString& output) {
  return Form1->screen()
      ->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
      .save(output);
}

}  // namespace

int main(int argc, char* argv[]) {
  // What the window remembers (the open dialog's size) stays out of the user's settings.
  QTemporaryDir settings;
  KeepSettingsIn(settings.path());
  Application application(argc, argv);
  QStringList arguments = QCoreApplication::arguments().mid(1);
  QString mode;
  if (!arguments.isEmpty() && arguments.first().startsWith(QStringLiteral("--"))) {
    mode = arguments.takeFirst();
  }
  const QMap<QString, QList<int>> counts = {{QString(), {1, 3}},
                                            {QStringLiteral("--dialog"), {2}},
                                            {QStringLiteral("--stale"), {4}},
                                            {QStringLiteral("--progress"), {2}},
                                            {QStringLiteral("--differences"), {3}}};
  if (!counts.contains(mode) || !counts[mode].contains(int(arguments.size()))) {
    std::fprintf(stderr,
                 "usage: zento-tarnel-screenshot OUTPUT.png [PICTURE1 PICTURE2]\n"
                 "       zento-tarnel-screenshot --dialog OUTPUT.png PICTURE\n"
                 "       zento-tarnel-screenshot --stale OUTPUT.png PICTURE1 PICTURE2 PICTURE3\n"
                 "       zento-tarnel-screenshot --progress OUTPUT.png PICTURE\n"
                 "       zento-tarnel-screenshot --differences OUTPUT.png PICTURE1 PICTURE2\n");
    return 2;
  }
  const QString output = arguments[0];
  QStringList pictures;
  for (const QString& picture : arguments.mid(1)) {
    pictures << QFileInfo(picture).absoluteFilePath();
  }
  bool saved = false;

  application.CreateForm(Form1);
  QTimer::singleShot(0, [&] {
    if (!QTest::qWaitForWindowExposed(Form1)) problems << QStringLiteral("window not shown");
    if (mode == QStringLiteral("--dialog")) {
      Press(Component<QPushButton>(*Form1, "ButtonImage1"), {[&](QWidget* modal) {
              auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
              if (name == nullptr) return false;
              name->setText(pictures[0]);
              QTest::qWait(800);  // the preview reads the picture; the screen repaints
              saved = Grab(Form1->frameGeometry().united(modal->frameGeometry()), output);
              return true;
            }});
      Form1->close();
      return;
    }
    if (mode == QStringLiteral("--progress")) {
      Press(Component<QPushButton>(*Form1, "ButtonImage1"),
            {ModalDriver::ChooseFile(pictures[0]), [&](QWidget* modal) {
               auto* progress = qobject_cast<QProgressDialog*>(modal);
               if (progress == nullptr) return false;
               QTest::qWait(400);  // the bar moves on; the screen repaints
               saved = Grab(Form1->frameGeometry(), output);
               progress->findChild<QPushButton*>()->click();  // «Отмена»
               return true;
             }});
      Form1->close();
      return;
    }
    if (pictures.size() >= 2) {
      Press(Component<QPushButton>(*Form1, "ButtonImage1"), {ModalDriver::ChooseFile(pictures[0])});
      Press(Component<QPushButton>(*Form1, "ButtonImage2"), {ModalDriver::ChooseFile(pictures[1])});
      Press(Component<QPushButton>(*Form1, "ButtonCalc"), {});
    }
    QRect shown = Form1->frameGeometry();
    if (mode == QStringLiteral("--stale")) {
      Press(Component<QPushButton>(*Form1, "ButtonImage2"), {ModalDriver::ChooseFile(pictures[2])});
      // The pointer rests on the result until its tip shows.
      Form1->activateWindow();
      (void)QTest::qWaitForWindowActive(Form1);
      auto* result = Component<QLabel>(*Form1, "LabelPSNR");
      QCursor::setPos(result->mapToGlobal(result->rect().center()));
      QTest::qWait(1500);
    }
    if (mode == QStringLiteral("--differences")) {
      Form1->activateWindow();
      if (!QTest::qWaitForWindowActive(Form1)) problems << QStringLiteral("window not active");
      QTest::keyClick(Form1, Qt::Key_D, Qt::ControlModifier);
      DifferenceWindow* window = Form1->Differences();
      if (window == nullptr) {
        problems << QStringLiteral("no difference window");
      } else {
        window->move(Form1->frameGeometry().topLeft());
        QTest::qWait(300);
        auto* map = window->findChild<QWidget*>(QStringLiteral("DifferenceMap"));
        QCursor::setPos(map->mapToGlobal(map->rect().center()));
        QTest::qWait(300);
        shown = window->frameGeometry();
      }
    }
    QTest::qWait(300);  // let the window repaint before the screen is read
    saved = Grab(shown, output);
    Form1->close();
  });
  application.Run();

  for (const QString& problem : problems) std::fprintf(stderr, "%s\n", qPrintable(problem));
  if (!saved) std::fprintf(stderr, "could not save %s\n", qPrintable(output));
  return saved && problems.isEmpty() ? 0 : 1;
}
