// The error display and the form machinery every window is built on.
#include <QEvent>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <map>
#include <stdexcept>

#include "UiTestSupport.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/Main.h"
#include "ui/Startup.h"

namespace {

// Raises from inside event delivery, as a failing event handler would.
class Thrower : public QObject {
 public:
  std::function<void()> raise;
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) raise();
    return QObject::event(event);
  }
};

// A form put together in code the way uic builds one from a form file.
class SmallForm : public Form {
  Q_OBJECT
 public:
  explicit SmallForm(void (SmallForm::*handler)(), int point_size = 10) {
    setProperty("pixelsPerInch", 96);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    setFont(font);
    plain = new QPushButton(QStringLiteral("plain"), this);
    sized = new QPushButton(QStringLiteral("sized"), this);
    QFont own(QStringLiteral("MS Sans Serif"));
    own.setPointSize(point_size);
    sized->setFont(own);
    Loaded();
    OnClick(sized, handler);
  }
  QPushButton* plain;
  QPushButton* sized;
  int clicks = 0;

 public:
  void CountClick() { ++clicks; }
  void FailClick() { throw std::runtime_error("Handler failed"); }
};

}  // namespace

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void ErrorDisplayShowsTheMessageWithTheFullStopRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ends in a letter") << "Bitmap image is not valid"
                                      << "Bitmap image is not valid.";
    QTest::newRow("ends in a digit") << "Cannot open file /tmp/7"
                                     << "Cannot open file /tmp/7.";
    QTest::newRow("ends in a slash, just above the stop") << "Cannot open file /tmp/"
                                                          << "Cannot open file /tmp/.";
    QTest::newRow("ends in a Cyrillic letter") << "Ошибка чтения"
                                               << "Ошибка чтения.";
    QTest::newRow("ends in a full stop") << "Already ends."
                                         << "Already ends.";
    QTest::newRow("ends in a closing parenthesis") << "Unknown picture file extension (.png)"
                                                   << "Unknown picture file extension (.png)";
    QTest::newRow("ends in a hyphen, just below the stop") << "range 1-"
                                                           << "range 1-";
    QTest::newRow("ends in a comma") << "one,"
                                     << "one,";
    QTest::newRow("ends in a blank") << "trailing "
                                     << "trailing ";
    QTest::newRow("ends in an exclamation mark") << "Stop!"
                                                 << "Stop!";
    QTest::newRow("empty") << ""
                           << "";
  }
  void ErrorDisplayShowsTheMessageWithTheFullStopRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    Thrower thrower;
    thrower.raise = [&] { throw std::runtime_error(message.toStdString()); };
    BoxSeen box;
    ModalDriver driver({ModalDriver::ReadBox(&box)});
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &event);
    ZT_VERIFY_DRIVER(driver);
    QCOMPARE(box.text, shown);
    QCOMPARE(box.title, QStringLiteral("application_tests"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  void AnErrorOfAnotherKindShowsAnEmptyMessage() {
    Thrower thrower;
    thrower.raise = [] { throw 42; };
    BoxSeen box;
    ModalDriver driver({ModalDriver::ReadBox(&box)});
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &event);
    ZT_VERIFY_DRIVER(driver);
    QCOMPARE(box.text, QString());
    QCOMPARE(box.icon, QMessageBox::Critical);
  }

  void TheLoopGoesOnAfterAnError() {
    Thrower thrower;
    int raised = 0;
    thrower.raise = [&] {
      ++raised;
      throw std::runtime_error("again");
    };
    BoxSeen first;
    BoxSeen second;
    ModalDriver driver({ModalDriver::ReadBox(&first), ModalDriver::ReadBox(&second)});
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTRY_COMPARE(raised, 2);
    ZT_VERIFY_DRIVER(driver);
    QCOMPARE(second.text, QStringLiteral("again."));
  }

  void AClickRunsTheHandlerTheFormNames() {
    SmallForm form(&SmallForm::CountClick);
    form.sized->click();
    form.sized->click();
    form.plain->click();
    QCOMPARE(form.clicks, 2);
  }

  void AnErrorInAClickHandlerReachesTheErrorDisplay() {
    SmallForm form(&SmallForm::FailClick);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    BoxSeen box;
    {
      ModalDriver driver({ModalDriver::ReadBox(&box)});
      QTest::mouseClick(form.sized, Qt::LeftButton);
      ZT_VERIFY_DRIVER(driver);
    }
    QCOMPARE(box.text, QStringLiteral("Handler failed."));
    QCOMPARE(box.title, QStringLiteral("application_tests"));
    // The button is not left pressed, and clicking it again fails again the same way.
    QVERIFY(!form.sized->isDown());
    BoxSeen again;
    ModalDriver second({ModalDriver::ReadBox(&again)});
    QTest::mouseClick(form.sized, Qt::LeftButton);
    ZT_VERIFY_DRIVER(second);
    QCOMPARE(again.text, box.text);
  }

  void PointSizesBecomePixelHeightsAtTheDesignedResolution_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("pixels");
    QTest::newRow("8 pt") << 8 << 11;
    QTest::newRow("9 pt") << 9 << 12;
    QTest::newRow("10 pt") << 10 << 13;
    QTest::newRow("12 pt") << 12 << 16;
    QTest::newRow("14 pt") << 14 << 19;
  }
  void PointSizesBecomePixelHeightsAtTheDesignedResolution() {
    QFETCH(int, points);
    QFETCH(int, pixels);
    SmallForm form(&SmallForm::CountClick, points);
    QCOMPARE(form.sized->font().pixelSize(), pixels);
    // A widget without a font of its own takes the form's, converted.
    QCOMPARE(form.plain->font().pixelSize(), 11);
    QCOMPARE(form.font().pixelSize(), 11);
  }

  void StartNeedsADisplayOrAnswersAtOnce_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");  // NAME=value
    QTest::addColumn<bool>("runs");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("says");
    const QString advice = QStringLiteral("xvfb-run -a zento-tarnel");
    QTest::newRow("no display at all") << QStringList() << QStringList() << false << 1 << advice;
    QTest::newRow("an empty DISPLAY")
        << QStringList() << QStringList{"DISPLAY="} << false << 1 << advice;
    QTest::newRow("X11") << QStringList() << QStringList{"DISPLAY=:0"} << true << 0 << "";
    QTest::newRow("Wayland asked for, none there")
        << QStringList() << QStringList{"QT_QPA_PLATFORM=wayland", "DISPLAY=:0"} << false << 1
        << advice;
    QTest::newRow("a Wayland session, X11 there too")
        << QStringList() << QStringList{"XDG_SESSION_TYPE=wayland", "DISPLAY=:0"} << true << 0
        << "";
    QTest::newRow("Wayland") << QStringList()
                             << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"}
                             << true << 0 << "";
    QTest::newRow("offscreen") << QStringList()
                               << QStringList{"QT_QPA_PLATFORM=offscreen:size=800x600"} << true << 0
                               << "";
    QTest::newRow("-platform offscreen")
        << QStringList{"-platform", "offscreen"} << QStringList() << true << 0 << "";
    QTest::newRow("--help without a display")
        << QStringList{"--help"} << QStringList() << false << 0 << "Usage: zento-tarnel";
    QTest::newRow("-h") << QStringList{"-h"} << QStringList{"DISPLAY=:0"} << false << 0
                        << "xvfb-run";
    QTest::newRow("--version without a display")
        << QStringList{"--version"} << QStringList() << false << 0 << "zento-tarnel 9.8.7";
    // A display that is set but does not answer is no display; ":dead" stands for one here.
    QTest::newRow("DISPLAY that does not answer")
        << QStringList() << QStringList{"DISPLAY=:dead"} << false << 1 << "xvfb-run -a";
    QTest::newRow("DISPLAY that does not answer, named")
        << QStringList() << QStringList{"DISPLAY=:dead"} << false << 1 << "DISPLAY=:dead";
    QTest::newRow("DISPLAY dead, Wayland there")
        << QStringList()
        << QStringList{"DISPLAY=:dead", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"}
        << true << 0 << "";
  }
  void StartNeedsADisplayOrAnswersAtOnce() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, runs);
    QFETCH(int, exit_code);
    QFETCH(QString, says);
    std::vector<std::string> argv = {"zento-tarnel"};
    for (const QString& argument : arguments) argv.push_back(argument.toStdString());
    std::map<std::string, std::string> variables;
    for (const QString& entry : environment) {
      variables[entry.section(u'=', 0, 0).toStdString()] = entry.section(u'=', 1).toStdString();
    }
    const StartDecision start = DecideStart(
        argv,
        [&](const char* name) {
          const auto found = variables.find(name);
          return found == variables.end() ? nullptr : found->second.c_str();
        },
        "9.8.7", [](const char* display) { return std::string(display) != ":dead"; });
    QCOMPARE(start.run_window, runs);
    QCOMPARE(start.exit_code, exit_code);
    QVERIFY2(QString::fromStdString(start.text).contains(says), start.text.c_str());
    QCOMPARE(start.to_error_stream, exit_code != 0);
  }

  void TheProgramWithoutADisplaySaysSoAndEndsWith1() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
      environment.remove(QString::fromLatin1(name));
    }
    for (const QStringList& arguments : {QStringList(), QStringList{"--help"}}) {
      QProcess program;
      program.setProcessEnvironment(environment);
      program.start(QStringLiteral(ZT_PROGRAM), arguments);
      QVERIFY(program.waitForFinished(20000));
      QCOMPARE(program.exitStatus(), QProcess::NormalExit);
      if (arguments.isEmpty()) {
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(program.readAllStandardError().contains("xvfb-run"));
      } else {
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(program.readAllStandardOutput().startsWith("Usage: zento-tarnel"));
      }
    }
    // An X display that nobody serves: the same hint and exit, not Qt's abort.
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9876"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZT_PROGRAM), QStringList());
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QByteArray said = program.readAllStandardError();
    QVERIFY2(said.contains("DISPLAY=:9876") && said.contains("xvfb-run"), said.constData());
  }

  void VersionNamesTheLicence() {
    QProcess program;
    program.start(QStringLiteral(ZT_PROGRAM), QStringList{QStringLiteral("--version")});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().contains("MIT licence"));
  }

  void TheProgramRunsUntilTheMainWindowCloses() {
    auto* application = qobject_cast<Application*>(QCoreApplication::instance());
    QVERIFY(application != nullptr);
    application->CreateForm(Form1);
    QVERIFY(Form1 != nullptr);
    bool was_shown = false;
    QTimer::singleShot(0, [&] {
      was_shown = Form1->isVisible();
      QTest::mouseClick(Component<QPushButton>(*Form1, "ButtonClose"), Qt::LeftButton);
    });
    application->Run();  // returns once "Закрыть" has closed the window
    QVERIFY(was_shown);
    QVERIFY(!Form1->isVisible());
  }
};

ZT_UI_TEST_MAIN(ApplicationTest)
#include "ApplicationTest.moc"
