// Loading pictures into the two slots through the shared open dialog, and showing them.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <cstdint>
#include <memory>
#include <vector>

#include "UiTestSupport.h"
#include "testutils/MetafileWriter.h"
#include "ui/ImageSlot.h"
#include "ui/Main.h"
#include "ui/PictureOpenDialog.h"
#include "ui/PictureView.h"

namespace {

struct SlotLabels {
  QString file_name;
  QString width;
  QString height;
  QSize picture;
};

SlotLabels LabelsOf(const QWidget& form) {
  return {Component<QLabel>(form, "LabelImage1")->text(),
          Component<QLabel>(form, "LabelWidth1")->text(),
          Component<QLabel>(form, "LabelHeight1")->text(),
          QSize(Component<PictureView>(form, "Image1")->GetPicture().Width(),
                Component<PictureView>(form, "Image1")->GetPicture().Height())};
}

bool operator==(const SlotLabels& a, const SlotLabels& b) {
  return a.file_name == b.file_name && a.width == b.width && a.height == b.height &&
         a.picture == b.picture;
}

QRgb Gradient(int x, int y) { return qRgb(x % 256, y % 256, (x + y) % 256); }

}  // namespace

class ImageSlotTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;
  QTemporaryDir dir_;

  QString PathOf(const QString& name) const { return dir_.filePath(name); }

  ImageSlot Slot1() { return ::Slot1(*form_); }
  QLabel* Label(const char* name) const { return Component<QLabel>(*form_, name); }
  QPushButton* Button(const char* name) const { return Component<QPushButton>(*form_, name); }
  QScrollArea* Box(const char* name) const { return Component<QScrollArea>(*form_, name); }
  PictureView* View(const char* name) const { return Component<PictureView>(*form_, name); }

  // Clicks a load button while the driver plays the dialog and whatever box follows.
  void Click(QPushButton* button, std::vector<ModalDriver::Step> steps) {
    ModalDriver driver(std::move(steps));
    QTest::mouseClick(button, Qt::LeftButton);
    ZT_VERIFY_DRIVER(driver);
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void ALoadedBitmapShowsItsPathAndSize_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("small letters") << "picture.bmp";
    QTest::newRow("capitals") << "PICTURE.BMP";
    QTest::newRow("mixed") << "Picture.Bmp";
  }
  void ALoadedBitmapShowsItsPathAndSize() {
    QFETCH(QString, name);
    const QString path = PathOf(name);
    QVERIFY(WriteBmp24(path, 64, 48, Gradient));
    Click(Button("ButtonImage1"), {ModalDriver::ChooseFile(path)});
    QCOMPARE(Label("LabelImage1")->text(), path);
    QCOMPARE(Label("LabelWidth1")->text(), QStringLiteral("64"));
    QCOMPARE(Label("LabelHeight1")->text(), QStringLiteral("48"));
    QCOMPARE(View("Image1")->geometry(), QRect(8, 4, 64, 48));
    // The file-name label grew to the whole path; slot 2 is untouched.
    QCOMPARE(Label("LabelImage1")->pos(), QPoint(28, 480));
    QVERIFY(Label("LabelImage1")->width() >=
            Label("LabelImage1")->fontMetrics().horizontalAdvance(path));
    QCOMPARE(Label("LabelImage2")->text(), QStringLiteral("LabelImage1"));
    QCOMPARE(Label("LabelWidth2")->text(), QStringLiteral("400"));
  }

  void TheScrollBarsReachTheWholePicture() {
    const QString path = PathOf(QStringLiteral("wide.bmp"));
    QVERIFY(WriteBmp24(path, 640, 480, Gradient));
    Click(Button("ButtonImage2"), {ModalDriver::ChooseFile(path)});
    QCOMPARE(Label("LabelWidth2")->text(), QStringLiteral("640"));
    QScrollArea* box = Box("ScrollBox2");
    QTRY_VERIFY(box->horizontalScrollBar()->isVisible());
    QVERIFY(box->verticalScrollBar()->isVisible());
    box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->maximum());
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    // Scrolled to the end, the picture's last pixel sits at the viewport's far corner.
    const QPoint last = View("Image2")->mapTo(box->viewport(), QPoint(639, 479));
    QCOMPARE(last, QPoint(box->viewport()->width() - 1, box->viewport()->height() - 1));
    const QImage shown = box->viewport()->grab().toImage();
    QCOMPARE(shown.pixel(last), Gradient(639, 479));
    // Scrolled back, the picture starts at (8, 4).
    box->horizontalScrollBar()->setValue(0);
    box->verticalScrollBar()->setValue(0);
    QCOMPARE(View("Image2")->mapTo(box->viewport(), QPoint(0, 0)), QPoint(8, 4));
    QCOMPARE(box->viewport()->grab().toImage().pixel(8, 4), Gradient(0, 0));
  }

  void APathIsShownAsWrittenNotAsMarkup() {
    QDir(dir_.path()).mkpath(QStringLiteral("<b>bold</b> & co"));
    const QString path = PathOf(QStringLiteral("<b>bold</b> & co/p.bmp"));
    QVERIFY(WriteBmp24(path, 4, 4, Gradient));
    Click(Button("ButtonImage1"), {ModalDriver::ChooseFile(path)});
    QCOMPARE(Label("LabelImage1")->text(), path);
    // Read as markup, the tags would vanish and the label come out narrower.
    QVERIFY(Label("LabelImage1")->width() >=
            Label("LabelImage1")->fontMetrics().horizontalAdvance(path));
  }

  // The user types the path letter by letter, the name box's completion lists the files it
  // could be, Enter loads the picture; the next click on «Расчет» must measure, not merely
  // close a completion list left over the window.
  void AClickAfterATypedPathIsNotSwallowed() {
    const QString folder = PathOf(QStringLiteral("typed"));
    QDir().mkpath(folder);
    const QString same = folder + QStringLiteral("/pair-one.bmp");
    QVERIFY(WriteBmp24(same, 8, 8, Gradient));
    QVERIFY(WriteBmp24(folder + QStringLiteral("/pair-one-more.bmp"), 8, 8, Gradient));
    Slot1().Show(same, Picture::Load(QFile::encodeName(same).toStdString()));
    ::Slot2(*form_).Show(QStringLiteral("/other.bmp"),
                         Picture(PictureKind::Bitmap, Raster::Create(8, 8, RasterFormat::Bgr24)));
    QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);
    const QString before = Label("LabelPSNR")->text();
    QVERIFY(before != QStringLiteral("100.0"));

    Component<PictureOpenDialog>(*form_, "OpenPictureDialog1")->setDirectory(folder);
    Click(Button("ButtonImage2"), {[&](QWidget* modal) {
            modal->activateWindow();
            if (!QTest::qWaitForWindowActive(modal)) return false;
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name->setFocus();
            QTest::keyClicks(name, folder + QStringLiteral("/pair-one"));
            // A busy machine may take a while to list the folder and open the completion.
            if (!QTest::qWaitFor([&] { return name->completer()->popup()->isVisible(); }, 30000)) {
              return false;
            }
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(".bmp"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            return true;
          }});
    QCOMPARE(Label("LabelImage2")->text(), same);
    QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);
    QCOMPARE(Label("LabelPSNR")->text(), QStringLiteral("100.0"));
  }

  void ABitmapWiderThanTheMeasurementTakesLoadsAndCalcSaysWhy() {
    const QString path = PathOf(QStringLiteral("wide-70000.bmp"));
    QVERIFY(WriteBmp24(path, 70000, 1, Gradient));
    Click(Button("ButtonImage1"), {ModalDriver::ChooseFile(path)});
    Click(Button("ButtonImage2"), {ModalDriver::ChooseFile(path)});
    QCOMPARE(Label("LabelWidth1")->text(), QStringLiteral("70000"));
    QCOMPARE(View("Image2")->size(), QSize(70000, 1));
    BoxSeen box;
    Click(Button("ButtonCalc"), {ModalDriver::ReadBox(&box)});
    QCOMPARE(box.text, QStringLiteral("Изображение больше 65535 пикселей"));
    QCOMPARE(box.title, QStringLiteral("Ошибка"));
  }

  void ALoadShowsTheWaitCursorAndTheFullPathAsATip() {
    const QString path = PathOf(QStringLiteral("busy.bmp"));
    QVERIFY(WriteBmp24(path, 6, 6, Gradient));
    QStringList seen;
    auto* application = qobject_cast<Application*>(QCoreApplication::instance());
    const QMetaObject::Connection watch =
        connect(application, &Application::BusyChanged, this, [&](bool busy) {
          const QCursor* cursor = QGuiApplication::overrideCursor();
          seen << QStringLiteral("%1, cursor %2, dialog %3")
                      .arg(busy ? QStringLiteral("start") : QStringLiteral("end"))
                      .arg(cursor != nullptr ? int(cursor->shape()) : -1)
                      .arg(QApplication::activeModalWidget() != nullptr ? "open" : "gone");
        });
    Click(Button("ButtonImage1"), {ModalDriver::ChooseFile(path)});
    disconnect(watch);
    // The wait cursor from after the dialog has gone to the end of the load.
    QCOMPARE(seen,
             QStringList({QStringLiteral("start, cursor %1, dialog gone").arg(int(Qt::WaitCursor)),
                          QStringLiteral("end, cursor -1, dialog gone")}));
    QCOMPARE(Label("LabelImage1")->text(), path);
    QCOMPARE(Label("LabelImage1")->toolTip(), path);
  }

  // The window keeps its layout and messages for a metafile the player drew in part; the
  // path's tooltip says under the path what the picture lacks, as the command line does.
  void AMetafileDrawnInPartSaysSoUnderItsPath() {
    const QString partial = PathOf(QStringLiteral("partial.emf"));
    const std::vector<std::uint8_t> bytes = testing_metafile::PartlyDrawnEmf();
    QVERIFY(WriteBytes(
        partial, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))));
    Click(Button("ButtonImage1"), {ModalDriver::ChooseFile(partial)});
    QCOMPARE(Label("LabelImage1")->text(), partial);
    QCOMPARE(Label("LabelWidth1")->text(), QStringLiteral("48"));
    QCOMPARE(Label("LabelImage1")->toolTip(),
             partial + QStringLiteral("\ndrawn in part: 1 drawing operation skipped (work limit), "
                                      "1 bitmap refused (memory)"));
    // A picture drawn whole in the same slot: the path alone again.
    const QString whole = PathOf(QStringLiteral("whole.bmp"));
    QVERIFY(WriteBmp24(whole, 6, 6, Gradient));
    Click(Button("ButtonImage1"), {ModalDriver::ChooseFile(whole)});
    QCOMPARE(Label("LabelImage1")->toolTip(), whole);
  }

  void AFileDroppedOnAPaneLoadsAsIfChosen_data() {
    QTest::addColumn<int>("pane");
    QTest::addColumn<bool>("readable");
    QTest::newRow("a picture on pane 1") << 1 << true;
    QTest::newRow("a picture on pane 2") << 2 << true;
    QTest::newRow("a broken file on pane 1") << 1 << false;
  }
  void AFileDroppedOnAPaneLoadsAsIfChosen() {
    QFETCH(int, pane);
    QFETCH(bool, readable);
    const QString path =
        PathOf(readable ? QStringLiteral("dropped.bmp") : QStringLiteral("dropped-broken.bmp"));
    if (readable) {
      QVERIFY(WriteBmp24(path, 21, 13, Gradient));
    } else {
      QVERIFY(WriteBytes(path, "BM but nothing else"));
    }
    const QString n = QString::number(pane);
    const QString before = Label(qPrintable("LabelImage" + n))->text();
    QWidget* target = Box(qPrintable("ScrollBox" + n))->viewport();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    BoxSeen box;
    {
      ModalDriver driver(readable ? std::vector<ModalDriver::Step>{}
                                  : std::vector<ModalDriver::Step>{ModalDriver::ReadBox(&box)});
      QCoreApplication::sendEvent(target, &drop);
      ZT_VERIFY_DRIVER(driver);
    }
    QVERIFY(drop.isAccepted());
    if (readable) {
      QCOMPARE(Label(qPrintable("LabelImage" + n))->text(), path);
      QCOMPARE(Label(qPrintable("LabelWidth" + n))->text(), QStringLiteral("21"));
    } else {
      QCOMPARE(box.text, QStringLiteral("Bitmap image is not valid."));
      QCOMPARE(Label(qPrintable("LabelImage" + n))->text(), before);
    }
    // The dialog opens on the dropped file next, as on one chosen in it.
    QString name_box;
    Click(Button("ButtonImage1"), {[&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) return false;
            name_box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            dialog->reject();
            return true;
          }});
    QCOMPARE(name_box, QFileInfo(path).fileName());
  }

  void TwoDroppedFilesLoadIntoPanesOneAndTwo_data() {
    QTest::addColumn<int>("pane");  // 0: the window outside the panes
    QTest::newRow("on pane 1") << 1;
    QTest::newRow("on pane 2") << 2;
    QTest::newRow("on the window") << 0;
  }
  void TwoDroppedFilesLoadIntoPanesOneAndTwo() {
    QFETCH(int, pane);
    const QString first = PathOf(QStringLiteral("first.bmp"));
    const QString second = PathOf(QStringLiteral("second.bmp"));
    QVERIFY(WriteBmp24(first, 11, 5, Gradient));
    QVERIFY(WriteBmp24(second, 7, 9, Gradient));
    QWidget* target = pane == 0 ? static_cast<QWidget*>(form_.get())
                                : Box(qPrintable("ScrollBox" + QString::number(pane)))->viewport();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    {
      ModalDriver driver({});
      QCoreApplication::sendEvent(target, &drop);
      ZT_VERIFY_DRIVER(driver);
    }
    QCOMPARE(Label("LabelImage1")->text(), first);
    QCOMPARE(Label("LabelWidth1")->text(), QStringLiteral("11"));
    QCOMPARE(Label("LabelImage2")->text(), second);
    QCOMPARE(Label("LabelWidth2")->text(), QStringLiteral("7"));
  }

  void ADropTheWindowCannotTakeSaysWhy_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("on_a_pane");
    QTest::addColumn<QString>("says");
    const QUrl a = QUrl::fromLocalFile(PathOf(QStringLiteral("a.bmp")));
    QTest::newRow("three files") << QList<QUrl>{a, a, a} << true
                                 << QStringLiteral("Перетащено файлов: 3.");
    QTest::newRow("a folder") << QList<QUrl>{QUrl::fromLocalFile(PathOf(QString()))} << true
                              << QStringLiteral("папка");
    QTest::newRow("a file elsewhere")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.org/a.bmp"))} << true
        << QStringLiteral("«https://example.org/a.bmp» — не файл на этом компьютере.");
    QTest::newRow("one file beside the panes")
        << QList<QUrl>{a} << false << QStringLiteral("на панель изображения 1 или 2");
  }
  void ADropTheWindowCannotTakeSaysWhy() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, on_a_pane);
    QFETCH(QString, says);
    QVERIFY(WriteBmp24(PathOf(QStringLiteral("a.bmp")), 4, 4, Gradient));
    const SlotLabels before = LabelsOf(*form_);
    QWidget* target = on_a_pane ? Box("ScrollBox1")->viewport() : form_.get();
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());  // taken, so that the drop can say why it does nothing
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    BoxSeen box;
    {
      ModalDriver driver({ModalDriver::ReadBox(&box)});
      QCoreApplication::sendEvent(target, &drop);
      ZT_VERIFY_DRIVER(driver);
    }
    QVERIFY2(box.text.contains(says), qPrintable(box.text));
    QCOMPARE(box.title, QStringLiteral("Ошибка"));
    QVERIFY(LabelsOf(*form_) == before);
    QCOMPARE(Label("LabelImage2")->text(), QStringLiteral("LabelImage1"));
  }

  void ADragOfTextIsNotTaken() {
    QMimeData text;
    text.setText(QStringLiteral("/tmp/a.bmp"));
    for (QWidget* target : {Box("ScrollBox1")->viewport(), static_cast<QWidget*>(form_.get())}) {
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
      enter.setAccepted(false);
      QCoreApplication::sendEvent(target, &enter);
      QVERIFY(!enter.isAccepted());
    }
  }

  // Paths long enough to run into the other slot's column and past the window's edge.
  void ALongPathIsElidedWithinItsColumn_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("column_right");  // where the next column, or the window, begins
    QTest::newRow("slot 1") << 1 << 472;
    QTest::newRow("slot 2") << 2 << 920;
  }
  void ALongPathIsElidedWithinItsColumn() {
    QFETCH(int, slot);
    QFETCH(int, column_right);
    const QString path = QStringLiteral("/home/someone/") + QString(u'x').repeated(120) +
                         QStringLiteral("/pictures of the trip/reference-%1.bmp").arg(slot);
    const Picture picture(PictureKind::Bitmap, Raster::Create(3, 2, RasterFormat::Bgr24));
    (slot == 1 ? Slot1() : ::Slot2(*form_)).Show(path, picture);
    QLabel* label = Label(qPrintable("LabelImage" + QString::number(slot)));
    QVERIFY2(label->geometry().right() < column_right - 2,
             qPrintable(QString::number(label->geometry().right())));
    QVERIFY(label->text().startsWith(QStringLiteral("/home/")));
    QVERIFY(label->text().endsWith(QStringLiteral("/reference-%1.bmp").arg(slot)));
    QVERIFY(label->text().contains(QChar(0x2026)));  // the ellipsis in the middle
    QCOMPARE(label->toolTip(), path);
    QCOMPARE(label->accessibleName(), path);
    QCOMPARE(label->y(), 480);
    QCOMPARE(label->x(), slot == 1 ? 28 : 476);
    // A short path is shown whole.
    (slot == 1 ? Slot1() : ::Slot2(*form_)).Show(QStringLiteral("/a/b.bmp"), picture);
    QCOMPARE(label->text(), QStringLiteral("/a/b.bmp"));
  }

  void ANewPictureShowsFromItsTopLeft() {
    const auto large = [] {
      return Picture(PictureKind::Bitmap, Raster::Create(2000, 1500, RasterFormat::Bgr24));
    };
    Slot1().Show(QStringLiteral("/one.bmp"), large());
    QScrollArea* box = Box("ScrollBox1");
    box->horizontalScrollBar()->setValue(900);
    box->verticalScrollBar()->setValue(700);
    QCOMPARE(box->horizontalScrollBar()->value(), 900);
    Slot1().Show(QStringLiteral("/two.bmp"), large());
    QCOMPARE(box->horizontalScrollBar()->value(), 0);
    QCOMPARE(box->verticalScrollBar()->value(), 0);
  }

  // A load long enough to show its progress, cancelled there: the slot keeps its picture and
  // labels. The file is sparse, so the test writes only its headers.
  void ACancelledLoadLeavesTheSlotAsItWas() {
    const QString path = PathOf(QStringLiteral("large.bmp"));
    QVERIFY(WriteBmpHeaderOnly(path, 12000, 9000));
    QVERIFY(QFile::resize(path, 54 + qint64(12000) * 3 * 9000));
    Slot1().Show(QStringLiteral("/earlier.bmp"),
                 Picture(PictureKind::Bitmap, Raster::Create(3, 2, RasterFormat::Bgr24)));
    const SlotLabels before = LabelsOf(*form_);
    QString heading;
    bool loaded = true;
    {
      ModalDriver driver({[&](QWidget* modal) {
        auto* progress = qobject_cast<QProgressDialog*>(modal);
        if (progress == nullptr) return false;
        heading = progress->labelText();
        progress->findChild<QPushButton*>()->click();  // «Отмена»
        return true;
      }});
      loaded = Slot1().LoadFromFile(path, std::chrono::milliseconds(0));
      ZT_VERIFY_DRIVER(driver);
    }
    QVERIFY(!loaded);
    QCOMPARE(heading, QStringLiteral("Загрузка «large.bmp»…"));
    QVERIFY(LabelsOf(*form_) == before);
  }

  void AFailedLoadShowsTheErrorAndChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");  // empty: no such file
    QTest::addColumn<QString>("message");     // %1 stands for the path
    QTest::newRow("unknown extension") << "photo.png" << QByteArray("\x89PNG\r\n\x1a\n", 8)
                                       << "Unknown picture file extension (.png)";
    QTest::newRow("no extension") << "photo" << QByteArray("BM")
                                  << "Unknown picture file extension (.)";
    QTest::newRow("broken bitmap")
        << "broken.bmp" << QByteArray("BM this is no bitmap") << "Bitmap image is not valid.";
    QTest::newRow("missing file") << "missing.bmp" << QByteArray() << "Cannot open file %1.";
  }
  void AFailedLoadShowsTheErrorAndChangesNothing() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = PathOf(name);
    if (!content.isEmpty()) QVERIFY(WriteBytes(path, content));

    Slot1().Show(QStringLiteral("/earlier/picture.bmp"),
                 Picture(PictureKind::Bitmap, Raster::Create(3, 2, RasterFormat::Bgr24)));
    const SlotLabels before = LabelsOf(*form_);
    BoxSeen box;
    Click(Button("ButtonImage1"), {ModalDriver::ChooseFile(path), ModalDriver::ReadBox(&box)});
    QCOMPARE(box.text, message.contains(QStringLiteral("%1")) ? message.arg(path) : message);
    QCOMPARE(box.title, QStringLiteral("image_slot_tests"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(LabelsOf(*form_) == before);
    QCOMPARE(View("Image1")->size(), QSize(3, 2));

    // The window goes on working: the dialog opens again.
    Click(Button("ButtonImage1"), {ModalDriver::Cancel()});
  }

  void CancelChangesNothing() {
    Slot1().Show(QStringLiteral("/earlier/picture.bmp"),
                 Picture(PictureKind::Bitmap, Raster::Create(3, 2, RasterFormat::Bgr24)));
    const SlotLabels before = LabelsOf(*form_);
    Click(Button("ButtonImage1"), {ModalDriver::Cancel()});
    QVERIFY(LabelsOf(*form_) == before);
    // Cancelling in a fresh slot leaves its design captions too.
    Click(Button("ButtonImage2"), {ModalDriver::Cancel()});
    QCOMPARE(Label("LabelImage2")->text(), QStringLiteral("LabelImage1"));
    QCOMPARE(Label("LabelWidth2")->text(), QStringLiteral("400"));
    QCOMPARE(Label("LabelHeight2")->text(), QStringLiteral("300"));
  }

  void EachRunOpensOnTheFileChosenLast() {
    QDir(dir_.path()).mkpath(QStringLiteral("first"));
    const QString path = PathOf(QStringLiteral("first/chosen.bmp"));
    QVERIFY(WriteBmp24(path, 8, 8, Gradient));
    Click(Button("ButtonImage1"), {ModalDriver::ChooseFile(path)});
    QCOMPARE(Label("LabelImage1")->text(), path);

    QString opened_in;
    QString name_box;
    Click(Button("ButtonImage2"), {[&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) return false;
            opened_in = dialog->directory().absolutePath();
            name_box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            dialog->reject();
            return true;
          }});
    QCOMPARE(opened_in, QFileInfo(path).absolutePath());
    QCOMPARE(name_box, QStringLiteral("chosen.bmp"));
  }

  // The dialog opens on the file chosen last, highlighted; a path typed over it is what loads.
  void APathTypedOverTheLastChoiceIsLoaded() {
    QDir(dir_.path()).mkpath(QStringLiteral("both"));
    const QString one = PathOf(QStringLiteral("both/one.bmp"));
    const QString two = PathOf(QStringLiteral("both/two.bmp"));
    QVERIFY(WriteBmp24(one, 8, 8, Gradient));
    QVERIFY(WriteBmp24(two, 9, 8, Gradient));
    Click(Button("ButtonImage1"), {ModalDriver::ChooseFile(one)});
    Click(Button("ButtonImage2"), {ModalDriver::ChooseFile(two)});
    QCOMPARE(Label("LabelImage1")->text(), one);
    QCOMPARE(Label("LabelImage2")->text(), two);
  }

  void ANewLoadLeavesTheLastResultShown() {
    QTest::mouseClick(Button("ButtonCalc"), Qt::LeftButton);
    const QString result = Label("LabelPSNR")->text();
    QVERIFY(!result.isEmpty());
    const QString path = PathOf(QStringLiteral("after.bmp"));
    QVERIFY(WriteBmp24(path, 5, 5, Gradient));
    Click(Button("ButtonImage2"), {ModalDriver::ChooseFile(path)});
    QCOMPARE(Label("LabelWidth2")->text(), QStringLiteral("5"));
    QCOMPARE(Label("LabelPSNR")->text(), result);
  }

  void APictureOfAnySizeShowsOnlyWhatIsExposed() {
    // 30000 x 20000 at one bit a pixel: 75 MB of rows. Index 0 is red, index 1 blue; the last
    // 16 x 16 pixels are blue.
    Raster raster = Raster::Create(30000, 20000, RasterFormat::Indexed1);
    raster.Colours()[0] = MakeColour(255, 0, 0);
    raster.Colours()[1] = MakeColour(0, 0, 255);
    for (int y = 20000 - 16; y < 20000; ++y) {
      std::uint8_t* row = raster.Row(y);
      for (int x = 30000 - 16; x < 30000; ++x) row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    }
    Slot1().Show(QStringLiteral("/huge.bmp"), Picture(PictureKind::Bitmap, std::move(raster)));
    QCOMPARE(Label("LabelWidth1")->text(), QStringLiteral("30000"));
    QCOMPARE(Label("LabelHeight1")->text(), QStringLiteral("20000"));
    QCOMPARE(View("Image1")->size(), QSize(30000, 20000));

    QScrollArea* box = Box("ScrollBox1");
    box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->maximum());
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    const QImage shown = box->viewport()->grab().toImage();
    const QPoint last = View("Image1")->mapTo(box->viewport(), QPoint(29999, 19999));
    QCOMPARE(last, QPoint(box->viewport()->width() - 1, box->viewport()->height() - 1));
    QCOMPARE(shown.pixel(last), qRgb(0, 0, 255));
    QCOMPARE(shown.pixel(last - QPoint(15, 15)), qRgb(0, 0, 255));
    QCOMPARE(shown.pixel(last - QPoint(16, 0)), qRgb(255, 0, 0));
    QCOMPARE(shown.pixel(last - QPoint(0, 16)), qRgb(255, 0, 0));
  }
};

ZT_UI_TEST_MAIN(ImageSlotTest)
#include "ImageSlotTest.moc"
