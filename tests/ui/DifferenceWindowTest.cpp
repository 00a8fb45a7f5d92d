// The difference window: its map is the command line's --diff-map, its figures the command
// line's --all, it follows the slots, and it describes the pixel under the pointer.
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <random>
#include <sstream>

#include "UiTestSupport.h"
#include "cli/CliRun.h"
#include "measure/DiffMap.h"
#include "measure/Ssim.h"
#include "ui/DifferenceWindow.h"
#include "ui/Main.h"

namespace {

// A picture of random colours, and the same with noise of up to `noise` levels a channel.
Picture Noise(int width, int height, std::uint32_t seed, int noise) {
  std::mt19937 base(7), random(seed);
  return MakePicture(width, height, [&](int, int) {
    int c[3];
    for (int& channel : c) {
      channel = int(base() % 256);
      if (noise > 0)
        channel = std::clamp(channel + int(random() % (2 * noise + 1)) - noise, 0, 255);
    }
    return MakeColour(unsigned(c[0]), unsigned(c[1]), unsigned(c[2]));
  });
}

// What --all prints, as name and value.
QMap<QString, QString> AllFigures(const ComparisonFigures& figures) {
  QMap<QString, QString> values;
  std::istringstream lines(FiguresAsText(figures, "."));
  for (std::string line; std::getline(lines, line);) {
    const QString text = QString::fromStdString(line);
    values[text.section(u' ', 0, 0)] = text.section(u' ', -1);
  }
  return values;
}

}  // namespace

class DifferenceWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;
  QTemporaryDir dir_;

  DifferenceWindow* Open(const Picture& reference, const Picture& distorted) {
    Slot1(*form_).Show(QStringLiteral("/one.bmp"), reference);
    Slot2(*form_).Show(QStringLiteral("/two.bmp"), distorted);
    form_->findChild<QAction*>(QStringLiteral("ShowDifferences"))->trigger();
    return form_->Differences();
  }

 private slots:
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void ItsMapIsTheCommandLinesMap_data() {
    QTest::addColumn<Picture>("reference");
    QTest::addColumn<Picture>("distorted");
    // Greys 100 against 150 in a block (d = 50), the legend in the corner.
    const auto block = [](int x, int y) {
      const unsigned g = x >= 20 && x < 30 && y >= 10 && y < 15 ? 150 : 100;
      return MakeColour(g, g, g);
    };
    QTest::newRow("a changed block, 80 x 40")
        << MakePicture(80, 40, [](int, int) { return MakeColour(100, 100, 100); })
        << MakePicture(80, 40, block);
    QTest::newRow("noise, 300 x 200") << Noise(300, 200, 0, 0) << Noise(300, 200, 1, 40);
    QTest::newRow("too small for a legend, 50 x 20") << Noise(50, 20, 0, 0) << Noise(50, 20, 2, 9);
    QTest::newRow("black against white: d = 255")
        << MakePicture(70, 40, [](int, int) { return MakeColour(0, 0, 0); })
        << MakePicture(70, 40, [](int, int) { return MakeColour(255, 255, 255); });
  }
  void ItsMapIsTheCommandLinesMap() {
    QFETCH(Picture, reference);
    QFETCH(Picture, distorted);
    DifferenceWindow* window = Open(reference, distorted);
    QVERIFY(window != nullptr);
    QCOMPARE(window->windowTitle(), QStringLiteral("Различия"));

    const QString written = dir_.filePath(QStringLiteral("cli.png"));
    const auto compared =
        ComparePictures(reference.Pixels(), distorted.Pixels(), written.toStdString());
    QVERIFY(std::holds_alternative<ComparisonFigures>(compared));
    const QImage expected = QImage(written).convertToFormat(QImage::Format_RGB888);
    QCOMPARE(DifferenceMapColours(window->Map().map), expected);

    // «Сохранить карту…» writes the same picture, with the same words about it.
    const QString saved = dir_.filePath(QStringLiteral("saved.png"));
    QVERIFY(window->SaveMapTo(saved));
    const QImage read(saved);
    QCOMPARE(read.convertToFormat(QImage::Format_RGB888), expected);
    QCOMPARE(read.text(QStringLiteral("Comment")), QString::fromLatin1(kDiffMapDescription));
  }

  void TheStatusLineGivesTheCommandLinesFigures() {
    const Picture reference = Noise(120, 90, 0, 0);
    const Picture distorted = Noise(120, 90, 3, 25);
    DifferenceWindow* window = Open(reference, distorted);
    QVERIFY(window != nullptr);
    const auto compared = ComparePictures(reference.Pixels(), distorted.Pixels());
    QVERIFY(std::holds_alternative<ComparisonFigures>(compared));
    QMap<QString, QString> all = AllFigures(std::get<ComparisonFigures>(compared));
    // The command line's --ssim figure of the same pair.
    const auto with_ssim = ComparePictures(reference.Pixels(), distorted.Pixels(), {}, true);
    QVERIFY(std::holds_alternative<ComparisonFigures>(with_ssim));
    QVERIFY(std::get<ComparisonFigures>(with_ssim).ssim.has_value());
    const std::optional<double> ssim = std::get<ComparisonFigures>(with_ssim).ssim->luma;
    QVERIFY(ssim.has_value());
    // The status line writes numbers with the locale's separator.
    const QString separator = QLocale::system().decimalPoint();
    for (QString& value : all) value.replace(u'.', separator);
    const QString status = window->FiguresText();
    for (const QString& part :
         {QStringLiteral("PSNR %1 дБ").arg(all[QStringLiteral("psnr")]),
          QStringLiteral("R %1,").arg(all[QStringLiteral("psnr_r")]),
          QStringLiteral("G %1,").arg(all[QStringLiteral("psnr_g")]),
          QStringLiteral("B %1)").arg(all[QStringLiteral("psnr_b")]),
          QStringLiteral("MSE %1 ").arg(all[QStringLiteral("mse")]),
          QStringLiteral("наибольшая разность %1 ").arg(all[QStringLiteral("max_diff")]),
          QStringLiteral("различаются %1 из 10800 пикселей").arg(all[QStringLiteral("differing")]),
          QStringLiteral("SSIM %1").arg(
              QString::fromStdString(FormatSsim(ssim, separator.toStdString())))}) {
      QVERIFY2(status.contains(part), qPrintable(status + QStringLiteral(" lacks ") + part));
    }
  }

  void ItFollowsTheSlots() {
    auto* action = form_->findChild<QAction*>(QStringLiteral("ShowDifferences"));
    QVERIFY(!action->isEnabled());  // both slots empty
    Slot1(*form_).Show(QStringLiteral("/one.bmp"), Noise(64, 32, 0, 0));
    QVERIFY(!action->isEnabled());  // one slot empty
    DifferenceWindow* window = Open(Noise(64, 32, 0, 0), Noise(64, 32, 0, 0));
    QVERIFY(window != nullptr);
    QCOMPARE(window->Map().figures.differing, 0u);

    // A new picture of the same size: the window shows the new pair.
    Slot2(*form_).Show(QStringLiteral("/three.bmp"), Noise(64, 32, 5, 30));
    QTRY_VERIFY(window->Map().figures.differing > 0);
    QVERIFY(window->isVisible());

    // One of another size: there is nothing to show, and the window goes.
    Slot1(*form_).Show(QStringLiteral("/four.bmp"), Noise(65, 32, 0, 0));
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(form_->Differences(), nullptr);
    QVERIFY(!action->isEnabled());
  }

  void ThePixelUnderThePointerIsDescribed() {
    // Luminances by 0.3 R + 0.59 G + 0.11 B, truncated: 3 + 11.8 + 3.3 = 18.1 gives 18, and
    // 12 + 29.5 + 6.6 = 48.1 gives 48.
    const Picture reference = MakePicture(
        100, 50, [](int x, int y) { return x == 3 && y == 2 ? MakeColour(10, 20, 30) : 0; });
    const Picture distorted = MakePicture(
        100, 50, [](int x, int y) { return x == 3 && y == 2 ? MakeColour(40, 50, 60) : 0; });
    const QString expected = QStringLiteral(
        "x 3, y 2: 1 — (10, 20, 30), яркость 18; 2 — (40, 50, 60), яркость 48; "
        "разность 30");
    QCOMPARE(DifferenceWindow::PixelOf(reference, distorted, QPoint(3, 2)), expected);

    DifferenceWindow* window = Open(reference, distorted);
    QVERIFY(window != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->ActualSize();
    auto* view = window->findChild<DifferenceMapView*>(QStringLiteral("DifferenceMap"));
    QMouseEvent move(QEvent::MouseMove, QPointF(3.5, 2.5), view->mapToGlobal(QPointF(3.5, 2.5)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QCOMPARE(window->PointerText(), expected);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    QCOMPARE(window->PointerText(), QString());
  }

  void ItShowsWholeAtOneToOneAndZoomed() {
    DifferenceWindow* window = Open(Noise(1600, 1200, 0, 0), Noise(1600, 1200, 1, 5));
    QVERIFY(window != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* view = window->findChild<DifferenceMapView*>(QStringLiteral("DifferenceMap"));
    auto* area = window->findChild<QScrollArea*>(QStringLiteral("DifferenceArea"));
    QVERIFY(window->Fitted());  // opens whole
    QVERIFY(area->viewport()->rect().contains(view->geometry()));
    window->ActualSize();
    QCOMPARE(view->size(), QSize(1600, 1200));
    window->Zoom(1);
    QCOMPARE(view->size(), QSize(3200, 2400));
    window->Zoom(-2);
    QCOMPARE(view->size(), QSize(800, 600));
    window->FitToWindow();
    QVERIFY(area->viewport()->rect().contains(view->geometry()));
  }

  void AReducedMapStillShowsALonePixel() {
    // One differing pixel in a 4000 x 3000 pair, seen at 1/16: its screen pixel is lit.
    const auto lone = [](int x, int y) {
      return x == 2001 && y == 1502 ? MakeColour(255, 255, 255) : 0;
    };
    DifferenceWindow* window =
        Open(MakePicture(4000, 3000, [](int, int) { return 0; }), MakePicture(4000, 3000, lone));
    QVERIFY(window != nullptr);
    auto* view = window->findChild<DifferenceMapView*>(QStringLiteral("DifferenceMap"));
    window->ActualSize();
    window->Zoom(-4);
    QCOMPARE(view->size(), QSize(250, 188));
    const QImage shown = view->grab().toImage();
    QCOMPARE(shown.pixel(2001 / 16, 1502 / 16), qRgb(255, 255, 255));
    QCOMPARE(shown.pixel(10, 10), qRgb(0, 0, 0));
  }
};

ZT_UI_TEST_MAIN(DifferenceWindowTest)
#include "DifferenceWindowTest.moc"
