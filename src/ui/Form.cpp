#include "ui/Form.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <exception>

#include "ui/Application.h"

Form::Form(QWidget* parent) : QWidget(parent) {}

void Form::Loaded() {
  const QRect outer = property("outerGeometry").toRect();
  if (outer.isValid()) {
    // A window's position is that of its frame. Its size is the client's until the frame is
    // known, which is once the window is shown (FitOuterSize).
    move(outer.topLeft());
    resize(outer.size());
    outer_size_ = outer.size();
  }

  const int pixels_per_inch = property("pixelsPerInch").toInt();
  if (pixels_per_inch > 0) {
    QList<QWidget*> widgets = findChildren<QWidget*>();
    widgets.prepend(this);
    for (QWidget* widget : widgets) {
      // Child windows (dialogs) and what they hold keep the desktop's fonts; widgets without a
      // font of their own inherit the converted one.
      if (widget->window() != this) continue;
      if (!widget->testAttribute(Qt::WA_SetFont)) continue;
      QFont font = widget->font();
      if (font.pointSize() <= 0) continue;
      // Rounded to nearest: at 96 pixels per inch 8 pt is 11 px and 10 pt is 13 px.
      font.setPixelSize((font.pointSize() * pixels_per_inch + 36) / 72);
      widget->setFont(font);
    }
  }

  for (QLabel* label : findChildren<QLabel*>()) {
    if (label->property("autoSize").toBool()) SetCaption(label, label->text());
  }
  for (QPushButton* button : findChildren<QPushButton*>()) button->installEventFilter(this);
}

void Form::RunHandler(const std::function<void()>& handler) {
  // Qt Widgets is built without exception support: an error unwinding from a handler through
  // the button's and the event loop's frames would skip their clean-up. It is caught here,
  // where the handler was called, and shown in the application's error display.
  try {
    handler();
  } catch (...) {
    Application::HandleException(std::current_exception());
  }
}

void Form::SetCaption(QLabel* label, const QString& text) {
  label->setText(text);
  if (!label->property("autoSize").toBool()) return;
  // The caption's own extent in the font the label draws with (which may not be the designed
  // face), so that no pixel of it is cut.
  const QFontMetrics metrics = label->fontMetrics();
  const int margins =
      label->contentsMargins().left() + label->contentsMargins().right() + 2 * label->margin();
  label->resize(
      std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1) + margins,
      metrics.height() + 2 * label->margin() + label->contentsMargins().top() +
          label->contentsMargins().bottom());
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* button = qobject_cast<QPushButton*>(watched);
  auto* key = static_cast<QKeyEvent*>(event);
  // The keypad's Enter and arrows carry the keypad modifier; they count as the others.
  if (button == nullptr || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    return false;
  }
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (button->isEnabled()) button->click();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      for (QWidget* under = QApplication::widgetAt(QCursor::pos()); under != nullptr;
           under = under->parentWidget()) {
        if (under->window() != this) break;
        if (auto* pane = qobject_cast<QAbstractScrollArea*>(under)) {
          QCoreApplication::sendEvent(pane, key);
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

QPoint Form::PlaceWithin(const QRect& frame, const QRect& available) {
  if (available.contains(frame)) return frame.topLeft();
  const int x =
      std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width()));
  const int y =
      std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()));
  return {x, y};
}

bool Form::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
      FitOuterSize();
      KeepOnScreen();
      break;
    default:
      break;
  }
  return handled;
}

void Form::FitOuterSize() {
  if (outer_size_fitted_ || !outer_size_.isValid() || !isVisible()) return;
  const QWindow* window = windowHandle();
  if (window == nullptr) return;
  // Under X11 the window manager tells the frame only after it has framed the window, which
  // may come a little after the window was shown; until then the margins read as empty. Without
  // a window manager there is no frame, and the client size is already the outer size.
  // The designed client size is also the smallest the window may take: the controls are placed
  // within it and don't move, so a smaller window would hide some of them.
  const QMargins frame = window->frameMargins();
  if (frame.isNull()) {
    setMinimumSize(outer_size_);
    return;
  }
  outer_size_fitted_ = true;
  const QSize client(outer_size_.width() - frame.left() - frame.right(),
                     outer_size_.height() - frame.top() - frame.bottom());
  setMinimumSize(client);
  resize(client);
}

void Form::KeepOnScreen() {
  // Once, when first shown: at a large scale factor the designed place may lie mostly off the
  // screen. Afterwards the window stays where the user puts it.
  if (placed_ || !isVisible() || screen() == nullptr) return;
  placed_ = true;
  const QRect frame = frameGeometry();
  const QPoint place = PlaceWithin(frame, screen()->availableGeometry());
  if (place != frame.topLeft()) move(place);
}
