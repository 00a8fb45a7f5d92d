// The shared picture-open dialog: its file-type list, what it lists, its preview pane, and that
// it leaves no settings behind.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <algorithm>

#include "UiTestSupport.h"
#include "ui/PictureOpenDialog.h"
#include "ui/PicturePreview.h"
#include "ui/PictureView.h"

namespace {

QStringList Listed(PictureOpenDialog& dialog) {
  auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
  if (view == nullptr) return {};
  QStringList names;
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row) {
    names << view->model()->index(row, 0, root).data().toString();
  }
  std::sort(names.begin(), names.end());
  return names;
}

QStringList Sorted(QStringList names) {
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

class PictureOpenDialogTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  QString PathOf(const QString& name) const { return dir_.filePath(name); }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void TheFileTypeListOffersTheFourKindsAllFirst() {
    PictureOpenDialog dialog;
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types != nullptr);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
    QCOMPARE(shown,
             QStringList({"All (*.bmp;*.ico;*.emf;*.wmf)", "Bitmaps (*.bmp)", "Icons (*.ico)",
                          "Enhanced Metafiles (*.emf)", "Metafiles (*.wmf)"}));
    QCOMPARE(types->currentIndex(), 0);
  }

  void EachTypeListsItsFilesWhateverTheirCase_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("All") << 0 << QStringList{"B.BMP", "a.bmp", "c.Ico", "e.wmf", "f.EMF", "sub"};
    QTest::newRow("Bitmaps") << 1 << QStringList{"B.BMP", "a.bmp", "sub"};
    QTest::newRow("Icons") << 2 << QStringList{"c.Ico", "sub"};
    QTest::newRow("Enhanced Metafiles") << 3 << QStringList{"f.EMF", "sub"};
    QTest::newRow("Metafiles") << 4 << QStringList{"e.wmf", "sub"};
  }
  void EachTypeListsItsFilesWhateverTheirCase() {
    QFETCH(int, type);
    QFETCH(QStringList, listed);
    const QString folder = PathOf(QStringLiteral("listing"));
    QDir().mkpath(folder + QStringLiteral("/sub"));
    for (const char* name : {"a.bmp", "B.BMP", "c.Ico", "d.png", "e.wmf", "f.EMF", "g.bmp.txt"}) {
      QVERIFY(WriteBytes(folder + u'/' + QString::fromLatin1(name), "x"));
    }
    PictureOpenDialog dialog;
    dialog.setDirectory(folder);
    dialog.selectNameFilter(dialog.nameFilters()[type]);
    dialog.show();
    QTRY_COMPARE(Listed(dialog), Sorted(listed));
    dialog.hide();
  }

  void ThePaneReadsNoneForWhatIsNotAPicture_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("nothing selected") << "" << QByteArray();
    QTest::newRow("another kind") << "photo.png" << QByteArray("\x89PNG\r\n\x1a\n", 8);
    QTest::newRow("a broken bitmap") << "broken.bmp" << QByteArray("BM this is no bitmap");
    QTest::newRow("a folder") << "folder.bmp" << QByteArray();
    QTest::newRow("a missing file") << "missing.ico" << QByteArray();
  }
  void ThePaneReadsNoneForWhatIsNotAPicture() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QString path;
    if (!name.isEmpty()) {
      path = PathOf(name);
      if (name == QStringLiteral("folder.bmp")) QDir().mkpath(path);
      if (!content.isEmpty()) QVERIFY(WriteBytes(path, content));
    }
    PicturePreview preview;
    preview.Preview(PathOf(QStringLiteral("earlier.bmp")));  // whatever was there before
    preview.Preview(path);
    QCOMPARE(preview.findChild<QLabel*>(QStringLiteral("PictureLabel"))->text(),
             QStringLiteral("Picture:"));
    auto* image = preview.findChild<QLabel*>(QStringLiteral("PreviewImage"));
    QCOMPARE(image->text(), QStringLiteral("(None)"));
    QVERIFY(image->pixmap().isNull());
    QVERIFY(!preview.findChild<QToolButton*>(QStringLiteral("PreviewButton"))->isEnabled());
  }

  void ThePaneShowsAPictureAndItsSize() {
    const QString path = PathOf(QStringLiteral("preview.bmp"));
    QVERIFY(WriteBmp24(path, 40, 30,
                       [](int x, int) { return x < 20 ? qRgb(255, 0, 0) : qRgb(0, 0, 255); }));
    PicturePreview preview;
    preview.resize(300, 300);
    preview.Preview(path);
    QCOMPARE(preview.findChild<QLabel*>(QStringLiteral("PictureLabel"))->text(),
             QStringLiteral(" (40x30)"));
    auto* image = preview.findChild<QLabel*>(QStringLiteral("PreviewImage"));
    QCOMPARE(image->pixmap().size(), QSize(40, 30));  // small enough to show unreduced
    QCOMPARE(image->pixmap().toImage().pixel(5, 5), qRgb(255, 0, 0));
    QCOMPARE(image->pixmap().toImage().pixel(35, 25), qRgb(0, 0, 255));
    // The button beside the heading shows the picture at full size.
    auto* button = preview.findChild<QToolButton*>(QStringLiteral("PreviewButton"));
    QVERIFY(button->isEnabled());
    QSize shown_size;
    ModalDriver driver({[&](QWidget* modal) {
      auto* view = modal->findChild<PictureView*>();
      if (view == nullptr) return false;
      shown_size = view->size();
      return true;
    }});
    button->click();
    ZT_VERIFY_DRIVER(driver);
    QCOMPARE(shown_size, QSize(40, 30));
  }

  void ThePaneFollowsTheSelectionInTheDialog() {
    const QString folder = PathOf(QStringLiteral("selection"));
    QDir().mkpath(folder);
    QVERIFY(WriteBmp24(folder + QStringLiteral("/one.bmp"), 12, 7,
                       [](int, int) { return qRgb(0, 128, 0); }));
    PictureOpenDialog dialog;
    dialog.setDirectory(folder);
    QString heading;
    ModalDriver driver({[&](QWidget* modal) {
      auto* list = modal->findChild<QListView*>(QStringLiteral("listView"));
      if (list == nullptr) return false;
      // The user clicks the file in the list.
      QModelIndex file;
      const bool listed = QTest::qWaitFor([&] {
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
          const QModelIndex index = list->model()->index(row, 0, root);
          if (index.data().toString() == QStringLiteral("one.bmp")) file = index;
        }
        return file.isValid();
      });
      if (!listed) return false;
      list->setCurrentIndex(file);
      heading = modal->findChild<QLabel*>(QStringLiteral("PictureLabel"))->text();
      return true;
    }});
    QVERIFY(!dialog.Execute());
    ZT_VERIFY_DRIVER(driver);
    QCOMPARE(heading, QStringLiteral(" (12x7)"));
  }

  void APictureOverTheBudgetShowsItsSizeFromTheHeaderAlone() {
    // Only the headers are written: decoding would fail and read "(None)".
    const QString path = PathOf(QStringLiteral("huge.bmp"));
    QVERIFY(WriteBmpHeaderOnly(path, 30000, 20000));
    PicturePreview preview;
    preview.Preview(path);
    QCOMPARE(preview.findChild<QLabel*>(QStringLiteral("PictureLabel"))->text(),
             QStringLiteral(" (30000x20000)"));
    auto* image = preview.findChild<QLabel*>(QStringLiteral("PreviewImage"));
    QVERIFY(image->pixmap().isNull());
    QCOMPARE(image->text(), QString());
  }

  void TheDialogCarriesThePreviewBesideTheList() {
    PictureOpenDialog dialog;
    auto* preview = dialog.findChild<PicturePreview*>();
    QVERIFY(preview != nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(preview->isVisible());
    QVERIFY(preview->mapTo(&dialog, QPoint(0, 0)).x() > list->mapTo(&dialog, QPoint(0, 0)).x());
    dialog.hide();
  }

  void TheProgramWritesNoSettings() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY2(!config.isEmpty(), "CTest gives this test a configuration folder of its own");
    const QString file = config + QStringLiteral("/QtProject.conf");
    QFile::remove(file);
    {
      PictureOpenDialog dialog;
      ModalDriver driver({ModalDriver::Cancel()});
      QVERIFY(!dialog.Execute());
      ZT_VERIFY_DRIVER(driver);
    }
    QVERIFY(!QFile::exists(file));
  }
};

ZT_UI_TEST_MAIN(PictureOpenDialogTest)
#include "PictureOpenDialogTest.moc"
