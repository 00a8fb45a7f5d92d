#pragma once

#include <QApplication>
#include <QSettings>
#include <QString>
#include <QTranslator>
#include <exception>
#include <memory>
#include <vector>

// The application object: creates the forms and owns them, runs the event loop, and is the one
// place where errors that no command handles reach the user (the error display).
class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);
  ~Application() override;

  // Creates a form of class T, owned by the application until it ends, and stores it in
  // `reference`, which goes back to nullptr when the form is destroyed. The first form created
  // is the main form.
  template <class T>
  void CreateForm(T*& reference) {
    auto form = std::make_unique<T>();
    reference = form.get();
    QObject::connect(form.get(), &QObject::destroyed, [&reference] { reference = nullptr; });
    Adopt(std::move(form));
  }

  // Shows the main form and runs the event loop until it closes.
  void Run();

  // Errors thrown while an event is delivered stop here instead of unwinding through the event
  // loop, go to the error display, and the loop goes on.
  bool notify(QObject* receiver, QEvent* event) override;

  // What the program remembers between runs (the open dialog's size, panes scrolling
  // together): the file zento-tarnel/zento-tarnel.conf in the user's configuration folder
  // (XDG_CONFIG_HOME, else ~/.config).
  static std::unique_ptr<QSettings> Settings();

  // The title of the error display: the executable's file name without its extension.
  static QString Title();

  // The error display: a modal box with the stop icon and one OK button, captioned with
  // Title(), showing the error's message (empty for anything that is not a std::exception)
  // after WithFullStop.
  static void HandleException(std::exception_ptr error);

  // The message with a full stop appended when its last character's code is above the full
  // stop's: "... file /a/b.bmp" gets one, "... (.png)" and "...." do not.
  static QString WithFullStop(QString message);

  // A box modal to the whole application, over the active window. `flags` are the classic
  // message-box flags: 0x10 is the stop icon, 0x30 the warning, 0x40 the information sign;
  // every box has the one OK button. Returns when the user dismisses it.
  static void MessageBox(const QString& text, const QString& caption, unsigned flags);

 signals:
  // A command that holds the event loop (a load, a measurement) starts or ends; see Busy.
  void BusyChanged(bool busy);

 private:
  void Adopt(std::unique_ptr<QWidget> form);

  std::vector<std::unique_ptr<QWidget>> forms_;
  QTranslator qt_translator_;
};

// Shows the wait cursor for the length of a scope: a command that holds the event loop, which
// would otherwise leave the user looking at a window that answers nothing. Scopes may nest.
class Busy {
 public:
  Busy();
  ~Busy();
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};
