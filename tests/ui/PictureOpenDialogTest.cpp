// The shared picture-open dialog: its file-type list, what it lists, its preview pane, and that
// it leaves no settings behind.
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtEndian>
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

// A bitmap file: the two headers, a red and a blue palette entry, then `data` as the pixels.
QByteArray BmpBytes(int width, int height, int bits, int compression, const QByteArray& data) {
  QByteArray b(54 + 8, '\0');
  const auto put = [&b](int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); };
  b[0] = 'B';
  b[1] = 'M';
  put(2, quint32(b.size() + data.size()));
  put(10, quint32(b.size()));
  put(14, 40);
  put(18, quint32(width));
  put(22, quint32(height));
  qToLittleEndian<quint16>(1, b.data() + 26);
  qToLittleEndian<quint16>(quint16(bits), b.data() + 28);
  put(30, quint32(compression));
  put(34, quint32(data.size()));
  put(46, 2);
  put(54, 0x00FF0000);  // red, as blue, green, red, 0
  put(58, 0x000000FF);  // blue
  return b + data;
}

QString Heading(const QWidget& preview) {
  return preview.findChild<QLabel*>(QStringLiteral("PictureLabel"))->text();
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
    QTest::newRow("a bitmap whose pixels are missing")
        << "headers.bmp" << BmpBytes(30000, 20000, 24, 0, QByteArray());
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

  void ThePaneShowsALargePictureReduced_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("size");
    // Left half red, right half blue: 8000 x 6000 at one bit a pixel (6 MB) and as RLE8.
    QByteArray rows;
    for (int y = 0; y < 6000; ++y) rows += QByteArray(500, '\0') + QByteArray(500, '\xff');
    QTest::newRow("1-bit 8000 x 6000") << BmpBytes(8000, 6000, 1, 0, rows) << QSize(8000, 6000);
    QByteArray stream;
    for (int y = 0; y < 6000; ++y) {
      for (int run = 0; run < 32; ++run)
        stream += QByteArray(1, char(250)) + char(run < 16 ? 0 : 1);
      stream += QByteArray(2, '\0');
    }
    stream += QByteArray("\0\1", 2);
    QTest::newRow("RLE8 8000 x 6000") << BmpBytes(8000, 6000, 8, 1, stream) << QSize(8000, 6000);
    QTest::newRow("RLE8 over 65535 wide")
        << BmpBytes(70000, 2, 8, 1, QByteArray("\0\2\xff\0", 4) + QByteArray("\0\1", 2))
        << QSize(70000, 2);
  }
  void ThePaneShowsALargePictureReduced() {
    QFETCH(QByteArray, file);
    QFETCH(QSize, size);
    const QString path = PathOf(QStringLiteral("large.bmp"));
    QVERIFY(WriteBytes(path, file));
    PicturePreview preview;
    preview.resize(300, 300);
    preview.Preview(path);
    QCOMPARE(Heading(preview), QStringLiteral(" (%1x%2)").arg(size.width()).arg(size.height()));
    auto* image = preview.findChild<QLabel*>(QStringLiteral("PreviewImage"));
    const QImage shown = image->pixmap().toImage();
    QVERIFY(!shown.isNull());
    QVERIFY(shown.width() <= image->contentsRect().width());
    QVERIFY(shown.height() <= image->contentsRect().height());
    QCOMPARE(shown.width(), image->contentsRect().width());  // as wide as the pane allows
    if (size.height() > 2) {
      QCOMPARE(shown.pixel(2, shown.height() / 2), qRgb(255, 0, 0));
      QCOMPARE(shown.pixel(shown.width() - 3, shown.height() / 2), qRgb(0, 0, 255));
    }
  }

  // What the pane heads while the dialog is open, after `act` has played the user's part.
  QString HeadingDuringRun(PictureOpenDialog& dialog, const std::function<bool(QFileDialog*)>& act,
                           bool accept = false) {
    QString heading;
    ModalDriver driver({[&](QWidget* modal) {
      auto* running = qobject_cast<QFileDialog*>(modal);
      if (running == nullptr || !act(running)) return false;
      QTest::qWait(50);
      heading = Heading(*modal);
      if (accept) QMetaObject::invokeMethod(running, "accept");
      return true;
    }});
    dialog.Execute();
    if (!driver.Problems().isEmpty() || !driver.Finished()) return QStringLiteral("driver failed");
    return heading;
  }

  static QModelIndex ItemNamed(QFileDialog* dialog, const QString& name) {
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QModelIndex found;
    (void)QTest::qWaitFor([&] {
      const QModelIndex root = list->rootIndex();
      for (int row = 0; row < list->model()->rowCount(root); ++row) {
        const QModelIndex index = list->model()->index(row, 0, root);
        if (index.data().toString() == name) found = index;
      }
      return found.isValid();
    });
    return found;
  }

  void ThePaneIsNeverStale() {
    const QString folder = PathOf(QStringLiteral("stale"));
    QDir().mkpath(folder);
    const QString one = folder + QStringLiteral("/one.bmp");
    QVERIFY(WriteBmp24(one, 12, 7, [](int, int) { return qRgb(0, 128, 0); }));
    QVERIFY(WriteBmp24(folder + QStringLiteral("/two.bmp"), 5, 3,
                       [](int, int) { return qRgb(0, 0, 0); }));
    PictureOpenDialog dialog;
    dialog.setDirectory(folder);

    // A typed name that names a file.
    QCOMPARE(HeadingDuringRun(
                 dialog,
                 [](QFileDialog* d) {
                   QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")),
                                    QStringLiteral("two.bmp"));
                   return true;
                 },
                 true),
             QStringLiteral(" (5x3)"));
    // Reopened on the file chosen last, preselected.
    QCOMPARE(HeadingDuringRun(dialog, [](QFileDialog*) { return true; }), QStringLiteral(" (5x3)"));
    // The current item clicked again after the name box was cleared.
    QCOMPARE(HeadingDuringRun(dialog,
                              [](QFileDialog* d) {
                                const QModelIndex item = ItemNamed(d, QStringLiteral("one.bmp"));
                                auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
                                list->setCurrentIndex(item);
                                d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                                    ->setText(QStringLiteral("nothing here"));
                                if (Heading(*d) != QStringLiteral("Picture:")) return false;
                                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                                  list->visualRect(item).center());
                                return true;
                              }),
             QStringLiteral(" (12x7)"));
  }

  void ACancelledRunIsForgotten() {
    const QString folder = PathOf(QStringLiteral("cancelled"));
    QDir().mkpath(folder);
    QVERIFY(WriteBmp24(folder + QStringLiteral("/clicked.bmp"), 4, 4,
                       [](int, int) { return qRgb(0, 0, 0); }));
    PictureOpenDialog dialog;
    dialog.setDirectory(PathOf(QString()));
    HeadingDuringRun(dialog, [&](QFileDialog* d) {
      d->setDirectory(folder);
      auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
      list->setCurrentIndex(ItemNamed(d, QStringLiteral("clicked.bmp")));
      return true;
    });  // and cancelled
    QCOMPARE(dialog.FileName(), QString());
    QString name_box;
    QString opened_in;
    const QString heading = HeadingDuringRun(dialog, [&](QFileDialog* d) {
      name_box = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
      opened_in = d->directory().absolutePath();
      return true;
    });
    QCOMPARE(name_box, QString());
    QCOMPARE(opened_in, QDir(PathOf(QString())).absolutePath());
    QCOMPARE(heading, QStringLiteral("Picture:"));
  }

  void TheSizeColumnShowsTheSizeNowInFull() {
    const QString folder = PathOf(QStringLiteral("growing"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/growing.bmp");
    QVERIFY(WriteBytes(path, QByteArray()));
    PictureOpenDialog dialog;
    dialog.setDirectory(folder);
    dialog.resize(dialog.sizeHint());
    auto size_shown = [&](QString* text, int* room) {
      return [=](QFileDialog* d) {
        auto* details = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        const QModelIndex name = ItemNamed(d, QStringLiteral("growing.bmp"));
        if (!name.isValid()) return false;
        *text = name.siblingAtColumn(1).data().toString();
        *room = details->header()->sectionSize(1) - details->fontMetrics().horizontalAdvance(*text);
        return true;
      };
    };
    QString before, after;
    int room_before = 0, room_after = 0;
    HeadingDuringRun(dialog, size_shown(&before, &room_before));
    QVERIFY(WriteBytes(path, QByteArray(1234567, 'x')));
    HeadingDuringRun(dialog, size_shown(&after, &room_after));
    QCOMPARE(before, QLocale::system().formattedDataSize(0));
    QCOMPARE(after, QLocale::system().formattedDataSize(1234567));
    // The column leaves the item's margins (3 pixels a side in the usual styles) clear.
    QVERIFY2(room_after >= 6, qPrintable(QString::number(room_after)));
  }

  // The user types a full path, letter by letter, so that the name box's completion lists
  // the files it could be, then presses Enter.
  void NoPopupOutlivesTheDialog_data() {
    QTest::addColumn<bool>("wait_for_the_list");
    QTest::newRow("Enter while the list shows") << true;
    QTest::newRow("Enter before the list comes") << false;
  }
  void NoPopupOutlivesTheDialog() {
    QFETCH(bool, wait_for_the_list);
    const QString folder = PathOf(QStringLiteral("typed"));
    QDir().mkpath(folder);
    for (const char* name : {"pair-one.bmp", "pair-one-more.bmp", "pair-two.bmp"}) {
      QVERIFY(WriteBmp24(folder + u'/' + QString::fromLatin1(name), 3, 3,
                         [](int, int) { return qRgb(9, 9, 9); }));
    }
    PictureOpenDialog dialog;
    dialog.setDirectory(folder);
    bool list_seen = false;
    ModalDriver driver({[&](QWidget* modal) {
      auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name == nullptr) return false;
      modal->activateWindow();
      if (!QTest::qWaitForWindowActive(modal)) return false;
      if (!ItemNamed(qobject_cast<QFileDialog*>(modal), QStringLiteral("pair-two.bmp")).isValid()) {
        return false;
      }
      name->setFocus();
      QTest::keyClicks(name, folder + QStringLiteral("/pair-one"));
      if (wait_for_the_list) {
        list_seen = QTest::qWaitFor(
            [&] { return name->completer() && name->completer()->popup()->isVisible(); }, 3000);
      }
      QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(".bmp"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      return true;
    }});
    QVERIFY(dialog.Execute());
    // Before the caller loads anything: no dialog, no popup.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
      QVERIFY(!completer->popup()->isVisible());
    }
    ZT_VERIFY_DRIVER(driver);
    QCOMPARE(dialog.FileName(), folder + QStringLiteral("/pair-one.bmp"));
    if (wait_for_the_list) QVERIFY2(list_seen, "the completion list never showed");
    // Nor does one come back once the folders being read are in.
    QTest::qWait(300);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
  }

  // The user types a path, the completion list opens under the name box, and one click on a
  // button of the dialog, through the window as a real click comes, does what the button does.
  void OneClickActsWithTheCompletionListOpen_data() {
    QTest::addColumn<bool>("open");
    QTest::newRow("Open") << true;
    QTest::newRow("Cancel") << false;
  }
  void OneClickActsWithTheCompletionListOpen() {
    QFETCH(bool, open);
    const QString folder = PathOf(QStringLiteral("clicked-once"));
    QDir().mkpath(folder);
    for (const char* name : {"small1.bmp", "small2.bmp"}) {
      QVERIFY(WriteBmp24(folder + u'/' + QString::fromLatin1(name), 3, 3,
                         [](int, int) { return qRgb(9, 9, 9); }));
    }
    PictureOpenDialog dialog;
    dialog.setDirectory(folder);
    bool list_seen = false;
    bool closed_by_click = false;
    ModalDriver driver({[&](QWidget* modal) {
      auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      auto* buttons = modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
      if (name == nullptr || buttons == nullptr) return false;
      modal->activateWindow();
      if (!QTest::qWaitForWindowActive(modal)) return false;
      name->setFocus();
      QTest::keyClicks(name, folder + QStringLiteral("/small1"));
      list_seen = QTest::qWaitFor(
          [&] { return name->completer() && name->completer()->popup()->isVisible(); }, 3000);
      QPushButton* button =
          buttons->button(open ? QDialogButtonBox::Open : QDialogButtonBox::Cancel);
      if (!button->isEnabled()) return false;
      const QPoint at = button->mapTo(modal, button->rect().center());
      QTest::mouseClick(modal->windowHandle(), Qt::LeftButton, {}, at);
      // The press comes back to the button once the list has gone; so does the release.
      closed_by_click = QTest::qWaitFor([&] { return !modal->isVisible(); }, 2000);
      return true;
    }});
    const bool chosen = dialog.Execute();
    ZT_VERIFY_DRIVER(driver);
    QVERIFY2(list_seen, "the completion list never showed");
    QVERIFY2(closed_by_click, "the click only closed the completion list");
    QCOMPARE(chosen, open);
    if (open) QCOMPARE(dialog.FileName(), folder + QStringLiteral("/small1"));
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
  }

  // It opens wide enough for the name, size, type and date columns beside the preview, and
  // the next opens at the size the user gave it.
  void TheDialogOpensShowingItsColumnsAndKeepsItsSize() {
    Application::Settings()->clear();  // what earlier tests' dialogs left
    QSize opened;
    {
      PictureOpenDialog dialog;
      opened = dialog.size();
      QVERIFY2(opened.width() >= 900 && opened.height() >= 500,
               qPrintable(QStringLiteral("%1 x %2").arg(opened.width()).arg(opened.height())));
      ModalDriver driver({[&](QWidget* modal) {
        modal->resize(720, 470);
        (void)QTest::qWaitFor([&] { return modal->size() == QSize(720, 470); }, 1000);
        return qobject_cast<QDialog*>(modal) != nullptr;
      }});
      QVERIFY(!dialog.Execute());
      ZT_VERIFY_DRIVER(driver);
    }
    PictureOpenDialog again;
    QCOMPARE(again.size(), QSize(720, 470));
    QCOMPARE(PictureOpenDialog::OpeningSize(QSize(800, 600)), QSize(720, 540));
  }

  // A highlighted file rewritten with another picture: the pane follows without the
  // highlight moving.
  void ThePaneFollowsAFileRewrittenWhileShown() {
    const QString path = PathOf(QStringLiteral("rewritten.bmp"));
    QVERIFY(WriteBmp24(path, 12, 7, [](int, int) { return qRgb(0, 128, 0); }));
    PicturePreview preview;
    preview.resize(300, 300);
    preview.Preview(path);
    QCOMPARE(Heading(preview), QStringLiteral(" (12x7)"));
    QVERIFY(WriteBmp24(path, 5, 3, [](int, int) { return qRgb(0, 0, 0); }));
    QTRY_COMPARE(Heading(preview), QStringLiteral(" (5x3)"));
    QFile::remove(path);
    QTRY_COMPARE(Heading(preview), QStringLiteral("Picture:"));
  }

  void TheDialogSpeaksTheDesktopsLanguage() {
    const QByteArray expected = qgetenv("ZT_EXPECTED_CANCEL");
    PictureOpenDialog dialog;
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons != nullptr);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove(u'&'),
             expected.isEmpty() ? QStringLiteral("Cancel") : QString::fromUtf8(expected));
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

  // The program keeps its own settings in a file of its own; Qt's dialog writes none.
  void TheDialogLeavesNoQtSettings() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY2(!config.isEmpty(), "the test's main gives it a configuration folder of its own");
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
