// The main window as it opens, and its commands "Расчет" and "Закрыть".
#include <QAction>
#include <QCursor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>
#include <memory>

#include "UiTestSupport.h"
#include "ui/DifferenceWindow.h"
#include "ui/ImageSlot.h"
#include "ui/Main.h"
#include "ui/PictureOpenDialog.h"
#include "ui/PictureView.h"

namespace {

enum WhiteBox { NotALabel, White, SeeThrough };

// A 32-bit bitmap picture of the given size whose pixel (x, y) is colour(x, y).
Picture Bitmap32(int width, int height, const std::function<Colour(int, int)>& colour) {
  return MakePicture(width, height, colour, RasterFormat::Bgrx32);
}

Picture Solid(int width, int height, Colour colour) {
  return Bitmap32(width, height, [colour](int, int) { return colour; });
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;

  QLabel* Label(const char* name) const { return Component<QLabel>(*form_, name); }
  QPushButton* Button(const char* name) const { return Component<QPushButton>(*form_, name); }
  QScrollArea* Box(const char* name) const { return Component<QScrollArea>(*form_, name); }

  QString StartPsnr() const {
    const QByteArray expected = qgetenv("ZT_EXPECTED_START_PSNR");
    return expected.isEmpty() ? QStringLiteral("100.0") : QString::fromUtf8(expected);
  }

 private slots:
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void WindowOpensWithItsCaptionPlaceAndOuterSize() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("ЗЕНТО  ТАРНЕЛ"));
    // The offscreen platform draws a 2-pixel frame, so the outer size differs from the client's.
    QTRY_COMPARE(form_->frameGeometry(), QRect(192, 114, 939, 684));
    QVERIFY(form_->size() != QSize(939, 684));
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(form_->minimumSize() != form_->maximumSize());
    // MAINICON, in the sizes a desktop asks for.
    const QList<QSize> sizes = form_->windowIcon().availableSizes();
    for (const int side : {16, 32, 48, 256}) QVERIFY(sizes.contains(QSize(side, side)));
  }

  void Components_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("class_name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("font_pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("white_box");
    QTest::addColumn<int>("alignment");

    const int left = Qt::AlignLeft | Qt::AlignTop;
    const int centre = Qt::AlignHCenter | Qt::AlignTop;
    auto label = [&](const char* name, QRect r, const char* caption, int px, WhiteBox box,
                     int align) {
      QTest::newRow(name) << name << "QLabel" << r << QString::fromUtf8(caption) << px << false
                          << int(box) << align;
    };
    auto button = [&](const char* name, QRect r, const char* caption) {
      QTest::newRow(name) << name << "QPushButton" << r << QString::fromUtf8(caption) << 13 << true
                          << int(NotALabel) << 0;
    };
    auto other = [&](const char* name, const char* class_name, QRect r) {
      QTest::newRow(name) << name << class_name << r << QString() << 11 << false << int(NotALabel)
                          << 0;
    };
    label("LabelImage1", {28, 480, 61, 13}, "LabelImage1", 11, White, left);
    label("Label1", {28, 512, 51, 16}, "Ширина", 13, SeeThrough, left);
    label("LabelWidth1", {96, 512, 53, 16}, "400", 13, White, centre);
    label("Label3", {28, 536, 48, 16}, "Высота", 13, SeeThrough, left);
    label("LabelHeight1", {96, 536, 53, 16}, "300", 13, White, centre);
    label("LabelImage2", {476, 480, 61, 13}, "LabelImage1", 11, White, left);
    label("Label4", {476, 508, 51, 16}, "Ширина", 13, SeeThrough, left);
    label("LabelWidth2", {544, 508, 53, 16}, "400", 13, White, centre);
    label("Label6", {476, 532, 48, 16}, "Высота", 13, SeeThrough, left);
    label("LabelHeight2", {544, 532, 53, 16}, "300", 13, White, centre);
    label("Label2", {176, 580, 38, 16}, "PSNR", 13, SeeThrough, left);
    label("LabelPSNR", {232, 580, 49, 16}, "", 13, White, centre);
    label("Label5", {296, 580, 17, 16}, "дБ", 13, SeeThrough, left);
    button("ButtonClose", {808, 580, 85, 29}, "Закрыть");
    other("ScrollBox1", "QScrollArea", {24, 36, 401, 369});
    other("Image1", "PictureView", {8, 4, 357, 337});
    button("ButtonImage1", {156, 432, 97, 29}, "Image 1");
    other("ScrollBox2", "QScrollArea", {472, 32, 401, 369});
    other("Image2", "PictureView", {8, 4, 357, 337});
    button("ButtonImage2", {628, 432, 97, 29}, "Image 2");
    button("ButtonCalc", {28, 572, 97, 29}, "Расчет");
  }
  void Components() {
    QFETCH(QString, name);
    QFETCH(QString, class_name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(int, font_pixels);
    QFETCH(bool, bold);
    QFETCH(int, white_box);
    QFETCH(int, alignment);

    auto* widget = form_->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), class_name);
    if (widget->property("autoSize").toBool()) {
      // A label that sizes itself keeps its place and takes its caption's extent in the font
      // it is drawn with, the designed size being that of the designed face: no pixel of the
      // caption is cut, and the white box is no larger than the caption.
      QCOMPARE(widget->pos(), geometry.topLeft());
      const QFontMetrics metrics = widget->fontMetrics();
      QImage drawn(widget->size() + QSize(20, 20), QImage::Format_RGB32);
      drawn.fill(Qt::white);
      {
        QPainter painter(&drawn);
        painter.setFont(widget->font());
        painter.setPen(Qt::black);
        painter.drawText(QPoint(0, metrics.ascent()), caption);
      }
      int right = 0;
      int bottom = 0;
      for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
          if (drawn.pixel(x, y) != qRgb(255, 255, 255)) {
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
          }
        }
      }
      QVERIFY2(widget->width() >= right,
               qPrintable(QStringLiteral("%1 < %2").arg(widget->width()).arg(right)));
      QVERIFY(widget->height() >= bottom);
      QVERIFY(widget->width() <= right + 2);
      QCOMPARE(widget->height(), metrics.height());
    } else {
      QCOMPARE(widget->geometry(), geometry);
    }
    QCOMPARE(widget->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(widget->font().pixelSize(), font_pixels);
    QCOMPARE(widget->font().bold(), bold);
    QCOMPARE(widget->palette().color(QPalette::WindowText), QColor(Qt::black));

    if (auto* label = qobject_cast<QLabel*>(widget)) {
      QCOMPARE(label->text(), caption);
      QCOMPARE(int(label->alignment()), alignment);
      // What the screen shows at the label's far corner, clear of its text: white for a white
      // box, the window's own colour for a label that lets it through.
      const QImage shot = form_->grab().toImage();
      const QPoint corner = label->geometry().bottomRight();
      const QColor expected =
          white_box == White ? QColor(Qt::white) : form_->palette().color(QPalette::Window);
      QVERIFY(expected != QColor(Qt::white) || white_box == White);
      QCOMPARE(shot.pixelColor(corner), expected);
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      QCOMPARE(button->text(), caption);
      // No default button, and no caption that makes a keyboard accelerator.
      QVERIFY(!button->isDefault());
      QVERIFY(!button->autoDefault());
      QVERIFY(QKeySequence::mnemonic(button->text()).isEmpty());
    }
  }

  void TheDesignedFaceFallsBackToAMetricCloseOne() {
    if (QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))) {
      QSKIP("MS Sans Serif is installed here");
    }
    QCOMPARE(QFontInfo(Label("LabelPSNR")->font()).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(QFontInfo(Label("LabelPSNR")->font()).pixelSize(), 13);
    QCOMPARE(QFontInfo(Label("LabelImage1")->font()).pixelSize(), 11);
  }

  void TheOpenDialogIsTheFormsOwnAndHidden() {
    auto* dialog = form_->findChild<PictureOpenDialog*>(QStringLiteral("OpenPictureDialog1"));
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog, Component<PictureOpenDialog>(*form_, "OpenPictureDialog1"));
    QVERIFY(dialog->isWindow());
    QVERIFY(!dialog->isVisible());
  }

  void TabVisitsTheControlsInTheirOrder() {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), Button("ButtonClose"));
    // The panes are not tab stops, as the platform's scroll boxes are not; the buttons keep
    // their order.
    const QList<QWidget*> expected = {Button("ButtonImage1"), Button("ButtonImage2"),
                                      Button("ButtonCalc"), Button("ButtonClose")};
    for (QWidget* next : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
  }

  void KeysScrollAPaneClickedOrUnderTheMouse() {
    Slot1(*form_).Show(
        QStringLiteral("/wide.bmp"),
        Picture(PictureKind::Bitmap, Raster::Create(2000, 2000, RasterFormat::Indexed1)));
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QScrollArea* pane = Box("ScrollBox1");
    QScrollBar* bar = pane->verticalScrollBar();
    // The pointer over the pane while a button has the focus.
    Button("ButtonCalc")->setFocus();
    QCursor::setPos(pane->viewport()->mapToGlobal(pane->viewport()->rect().center()));
    QTest::keyClick(Button("ButtonCalc"), Qt::Key_PageDown);
    QVERIFY(bar->value() > 0);
    QCOMPARE(QApplication::focusWidget(), Button("ButtonCalc"));
    // A click in the pane gives it the focus, and the keys go to it wherever the pointer is.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), pane);
    QCursor::setPos(form_->mapToGlobal(QPoint(700, 600)));
    const int before = bar->value();
    QTest::keyClick(pane, Qt::Key_Down);
    QVERIFY(bar->value() > before);
  }

  void EnterPressesAFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
  }
  void EnterPressesAFocusedButton() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const auto press = [&](const char* name) {
      Button(name)->setFocus();
      QTest::keyClick(Button(name), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    };
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    press("ButtonCalc");
    QCOMPARE(Label("LabelPSNR")->text(), StartPsnr());
    {
      ModalDriver driver({ModalDriver::Cancel()});
      press("ButtonImage2");
      ZT_VERIFY_DRIVER(driver);
    }
    press("ButtonClose");
    QVERIFY(!form_->isVisible());
  }

  void AMeasurementShowsTheWaitCursor() {
    QStringList seen;
    auto* application = qobject_cast<Application*>(QCoreApplication::instance());
    const QMetaObject::Connection watch =
        connect(application, &Application::BusyChanged, this, [&](bool busy) {
          const QCursor* cursor = QGuiApplication::overrideCursor();
          seen << QStringLiteral("%1, cursor %2, label [%3]")
                      .arg(busy ? QStringLiteral("start") : QStringLiteral("end"))
                      .arg(cursor != nullptr ? int(cursor->shape()) : -1)
                      .arg(Label("LabelPSNR")->text());
        });
    QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);
    disconnect(watch);
    // The wait cursor over the whole measurement, gone when it ends, before the result shows.
    const int wait = int(Qt::WaitCursor);
    QCOMPARE(seen, QStringList({QStringLiteral("start, cursor %1, label []").arg(wait),
                                QStringLiteral("end, cursor -1, label []")}));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(Label("LabelPSNR")->text(), StartPsnr());
  }

  void PlaceWithin_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("place");
    const QRect designed(192, 114, 939, 684);
    QTest::newRow("fits where designed") << designed << QRect(0, 0, 1280, 1024) << QPoint(192, 114);
    QTest::newRow("too far right and down") << designed << QRect(0, 0, 1024, 768) << QPoint(85, 84);
    QTest::newRow("twice the scale on 1280 x 900")
        << designed << QRect(0, 0, 640, 450) << QPoint(0, 0);
    QTest::newRow("a panel on the left")
        << designed << QRect(300, 0, 980, 1024) << QPoint(300, 114);
    QTest::newRow("a second screen") << designed << QRect(1280, 0, 1920, 1080) << QPoint(1280, 114);
  }
  void PlaceWithin() {
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, place);
    QCOMPARE(Form::PlaceWithin(frame, available), place);
  }

  void WindowLiesWithinTheScreen() {
    const QRect available = form_->screen()->availableGeometry();
    const QRect designed(192, 114, 939, 684);
    QTRY_VERIFY(available.contains(form_->frameGeometry()) ||
                form_->frameGeometry().topLeft() == available.topLeft());
    if (available.contains(designed))
      QCOMPARE(form_->frameGeometry().topLeft(), designed.topLeft());
  }

  void ResizingTheWindowMovesNothing() {
    QList<QPair<QWidget*, QRect>> before;
    for (QWidget* child : form_->findChildren<QWidget*>()) {
      if (!child->isWindow()) before.append({child, child->geometry()});
    }
    for (const QSize size : {QSize(1400, 1000), QSize(1000, 700)}) {
      form_->resize(size);
      QTRY_COMPARE(form_->size(), size);
      for (const auto& [child, geometry] : before) QCOMPARE(child->geometry(), geometry);
    }
  }

  // The designed client size (the outer 939 x 684 less the frame) is the smallest: below it
  // "Закрыть" and the second pane would be cut off.
  void TheWindowShrinksNoSmallerThanDesigned() {
    QTRY_VERIFY(!form_->windowHandle()->frameMargins().isNull());
    const QMargins frame = form_->windowHandle()->frameMargins();
    const QSize designed(939 - frame.left() - frame.right(), 684 - frame.top() - frame.bottom());
    QTRY_COMPARE(form_->minimumSize(), designed);
    form_->resize(500, 300);
    QTRY_COMPARE(form_->size(), designed);
    const QRect close = Button("ButtonClose")->geometry();
    QVERIFY(form_->rect().contains(close));
  }

  // The result stays, greyed and with a tip saying why, from a new picture in either slot to
  // the next «Расчет».
  void AResultOfEarlierPicturesIsGreyed_data() {
    QTest::addColumn<int>("slot");
    QTest::newRow("slot 1 replaced") << 1;
    QTest::newRow("slot 2 replaced") << 2;
  }
  void AResultOfEarlierPicturesIsGreyed() {
    QFETCH(int, slot);
    QLabel* result = Label("LabelPSNR");
    const QColor normal = result->palette().color(QPalette::Active, QPalette::WindowText);
    const QColor greyed = form_->palette().color(QPalette::Disabled, QPalette::WindowText);
    QVERIFY(normal != greyed);
    // Before any result there is nothing to grey.
    Slot1(*form_).Show(QStringLiteral("/one.bmp"), Solid(2, 1, 0));
    QCOMPARE(result->toolTip(), QString());

    Slot2(*form_).Show(QStringLiteral("/two.bmp"), Bitmap32(2, 1, [](int x, int) {
                         return x == 1 ? MakeColour(10, 10, 10) : 0;
                       }));
    QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);
    QCOMPARE(result->text(), QStringLiteral("32.1"));
    QVERIFY(!form_->ResultIsStale());
    QCOMPARE(result->palette().color(QPalette::Active, QPalette::WindowText), normal);

    (slot == 1 ? Slot1(*form_) : Slot2(*form_))
        .Show(QStringLiteral("/three.bmp"), Solid(2, 1, MakeColour(10, 10, 10)));
    QCOMPARE(result->text(), QStringLiteral("32.1"));
    QVERIFY(form_->ResultIsStale());
    QCOMPARE(result->palette().color(QPalette::Active, QPalette::WindowText), greyed);
    QCOMPARE(result->palette().color(QPalette::Inactive, QPalette::WindowText), greyed);
    QCOMPARE(result->toolTip(),
             QStringLiteral("Результат для предыдущих изображений — нажмите «Расчет»"));
    QVERIFY(result->isEnabled());  // its tip and menu still answer
    // The white box stays white.
    QCOMPARE(result->palette().color(QPalette::Active, QPalette::Window), QColor(Qt::white));

    // A failed «Расчет» leaves it stale; one that succeeds makes it current.
    Slot2(*form_).Show(QStringLiteral("/wide.bmp"), Solid(3, 1, 0));
    {
      BoxSeen box;
      ModalDriver driver({ModalDriver::ReadBox(&box)});
      QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);
      ZT_VERIFY_DRIVER(driver);
    }
    QVERIFY(form_->ResultIsStale());
    Slot2(*form_).Show(QStringLiteral("/four.bmp"), Solid(2, 1, 0));
    QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);
    QVERIFY(!form_->ResultIsStale());
    QCOMPARE(result->palette().color(QPalette::Active, QPalette::WindowText), normal);
    QCOMPARE(result->toolTip(), QString());
  }

  // «Прокручивать вместе»: off at first; once on, a pane scrolled moves the other to the same
  // place while both pictures are of one size; remembered by the next window.
  void PanesScrollTogetherWhenAsked() {
    auto* together = form_->findChild<QAction*>(QStringLiteral("ScrollTogether"));
    QVERIFY(together != nullptr);
    QVERIFY(together->isCheckable());
    QVERIFY(!together->isChecked());
    const auto big = [](int width) {
      return Picture(PictureKind::Bitmap, Raster::Create(width, 1500, RasterFormat::Bgr24));
    };
    Slot1(*form_).Show(QStringLiteral("/one.bmp"), big(2000));
    Slot2(*form_).Show(QStringLiteral("/two.bmp"), big(2000));
    QScrollBar* one = Box("ScrollBox1")->verticalScrollBar();
    QScrollBar* two = Box("ScrollBox2")->verticalScrollBar();
    one->setValue(300);
    QCOMPARE(two->value(), 0);

    together->setChecked(true);
    QCOMPARE(two->value(), 300);  // brought to the same place at once
    two->setValue(650);
    QCOMPARE(one->value(), 650);
    Box("ScrollBox1")->horizontalScrollBar()->setValue(420);
    QCOMPARE(Box("ScrollBox2")->horizontalScrollBar()->value(), 420);

    // Pictures of different sizes scroll apart.
    Slot2(*form_).Show(QStringLiteral("/three.bmp"), big(2100));
    one->setValue(100);
    QCOMPARE(two->value(), 0);

    form_ = std::make_unique<TForm1>();
    QVERIFY(form_->findChild<QAction*>(QStringLiteral("ScrollTogether"))->isChecked());
    form_->findChild<QAction*>(QStringLiteral("ScrollTogether"))->setChecked(false);
  }

  // On request, a pane's tooltip tells the pixel under the pointer in both pictures.
  void APanesTipTellsThePixelUnderThePointer() {
    Slot1(*form_).Show(QStringLiteral("/one.bmp"), Bitmap32(40, 30, [](int x, int y) {
                         return x == 5 && y == 6 ? MakeColour(10, 20, 30) : 0;
                       }));
    Slot2(*form_).Show(QStringLiteral("/two.bmp"), Bitmap32(40, 30, [](int x, int y) {
                         return x == 5 && y == 6 ? MakeColour(40, 50, 60) : 0;
                       }));
    auto* tips = form_->findChild<QAction*>(QStringLiteral("PixelTips"));
    QWidget* viewport = Box("ScrollBox1")->viewport();
    // The picture control sits at (8, 4) in its pane.
    const QPoint at(8 + 5, 4 + 6);
    QHelpEvent off(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &off);
    QVERIFY(!QToolTip::isVisible());
    tips->setChecked(true);
    QHelpEvent on(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &on);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(),
             QStringLiteral("x 5, y 6: 1 — (10, 20, 30), яркость 18; 2 — (40, 50, 60), яркость 48; "
                            "разность 30"));
    QToolTip::hideText();
  }

  // The panes' and the result's menus offer the difference window, as Ctrl+D does, once both
  // slots hold pictures of one size.
  void DifferencesOpenFromTheKeyboard() {
    auto* show = form_->findChild<QAction*>(QStringLiteral("ShowDifferences"));
    QVERIFY(show != nullptr);
    QCOMPARE(show->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    QCOMPARE(show->text(), QStringLiteral("Показать различия"));
    QVERIFY(!show->isEnabled());
    Slot1(*form_).Show(QStringLiteral("/one.bmp"), Solid(64, 32, 0));
    Slot2(*form_).Show(QStringLiteral("/two.bmp"), Solid(64, 32, MakeColour(9, 9, 9)));
    QVERIFY(show->isEnabled());
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(form_.get(), Qt::Key_D, Qt::ControlModifier);
    QTRY_VERIFY(form_->Differences() != nullptr);
    QCOMPARE(form_->Differences()->Map().figures.max_diff, 8);  // grey 9 has luminance 8
  }

  void CalcAtStartShowsOneHundred() {
    QCOMPARE(Label("LabelPSNR")->text(), QString());
    QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);
    QCOMPARE(Label("LabelPSNR")->text(), StartPsnr());
  }

  // Known answers worked out by hand from the luminance rule (0.3 R + 0.59 G + 0.11 B in
  // extended precision, truncated: a grey k comes out as k - 1).
  void CalcShowsThePsnrOfTheTwoSlots_data() {
    QTest::addColumn<Picture>("picture1");
    QTest::addColumn<Picture>("picture2");
    QTest::addColumn<QString>("shown");
    const Colour white = MakeColour(255, 255, 255);
    QTest::newRow("white against black: 254 apart, 0.034 dB")
        << Solid(1, 1, white) << Solid(1, 1, 0) << "0.0";
    QTest::newRow("one grey pixel 9 apart in two: 32.056 dB")
        << Solid(2, 1, 0)
        << Bitmap32(2, 1, [](int x, int) { return x == 1 ? MakeColour(10, 10, 10) : 0; }) << "32.1";
    QTest::newRow("every pixel 1 apart over 400 x 300: 48.131 dB")
        << Solid(400, 300, MakeColour(100, 100, 100)) << Solid(400, 300, MakeColour(101, 101, 101))
        << "48.1";
    QTest::newRow("identical") << Solid(5, 4, MakeColour(1, 2, 3))
                               << Solid(5, 4, MakeColour(1, 2, 3)) << "100.0";
  }
  void CalcShowsThePsnrOfTheTwoSlots() {
    QFETCH(Picture, picture1);
    QFETCH(Picture, picture2);
    QFETCH(QString, shown);
    Slot1(*form_).Show(QStringLiteral("/one.bmp"), picture1);
    Slot2(*form_).Show(QStringLiteral("/two.bmp"), picture2);
    QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);
    QCOMPARE(Label("LabelPSNR")->text(), shown);
  }

  void AFailedMeasurementShowsItsBoxAndKeepsTheResult_data() {
    QTest::addColumn<Picture>("picture1");
    QTest::addColumn<Picture>("picture2");
    QTest::addColumn<QString>("text");
    const QString mismatch = QStringLiteral("Изображения должны быть одного размера");
    QTest::newRow("widths differ") << Solid(3, 2, 0) << Solid(2, 2, 0) << mismatch;
    QTest::newRow("heights differ") << Solid(3, 2, 0) << Solid(3, 3, 0) << mismatch;
    QTest::newRow("slot 2 empty") << Solid(3, 2, 0) << Picture() << mismatch;
    QTest::newRow("slot 1 empty") << Picture() << Solid(3, 2, 0) << mismatch;
    QTest::newRow("wider than 65535")
        << Picture(PictureKind::Bitmap, Raster::Create(70000, 1, RasterFormat::Indexed1))
        << Picture(PictureKind::Bitmap, Raster::Create(70000, 1, RasterFormat::Indexed1))
        << QStringLiteral("Изображение больше 65535 пикселей");
  }
  void AFailedMeasurementShowsItsBoxAndKeepsTheResult() {
    QFETCH(Picture, picture1);
    QFETCH(Picture, picture2);
    QFETCH(QString, text);
    QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);  // two empty slots: 100.0
    const QString before = Label("LabelPSNR")->text();
    QVERIFY(!before.isEmpty());

    Slot1(*form_).Show(QStringLiteral("/one.bmp"), picture1);
    Slot2(*form_).Show(QStringLiteral("/two.bmp"), picture2);
    BoxSeen box;
    ModalDriver driver({ModalDriver::ReadBox(&box)});
    QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);
    ZT_VERIFY_DRIVER(driver);
    QCOMPARE(box.text, text);
    QCOMPARE(box.title, QStringLiteral("Ошибка"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(Label("LabelPSNR")->text(), before);
  }

  void ANewPictureLeavesTheLastResultShown() {
    Slot1(*form_).Show(QStringLiteral("/one.bmp"), Solid(2, 1, 0));
    Slot2(*form_).Show(QStringLiteral("/two.bmp"), Bitmap32(2, 1, [](int x, int) {
                         return x == 1 ? MakeColour(10, 10, 10) : 0;
                       }));
    QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);
    QCOMPARE(Label("LabelPSNR")->text(), QStringLiteral("32.1"));
    Slot1(*form_).Show(QStringLiteral("/three.bmp"), Solid(2, 1, MakeColour(10, 10, 10)));
    QCOMPARE(Label("LabelPSNR")->text(), QStringLiteral("32.1"));
    QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);
    QCOMPARE(Label("LabelPSNR")->text(), QStringLiteral("32.1"));  // the mirror image, same PSNR
    Slot2(*form_).Show(QStringLiteral("/four.bmp"), Solid(2, 1, MakeColour(10, 10, 10)));
    QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);
    QCOMPARE(Label("LabelPSNR")->text(), QStringLiteral("100.0"));
  }

  void CloseClosesTheWindow() {
    QTest::mouseClick(Button("ButtonClose"), Qt::LeftButton);
    QVERIFY(!form_->isVisible());
  }
};

ZT_UI_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
