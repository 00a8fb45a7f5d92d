#include "UiTestSupport.h"
#include "testutils/BmpWriter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QtEndian>

void KeepSettingsIn(const QString& folder) { qputenv("XDG_CONFIG_HOME", folder.toUtf8()); }

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

Picture MakePicture(int width, int height, const std::function<Colour(int, int)>& colour,
                    RasterFormat format) {
  Raster raster = Raster::Create(width, height, format);
  const int bytes = format == RasterFormat::Bgrx32 ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = raster.Row(y);
    for (int x = 0; x < width; ++x) {
      const Colour c = colour(x, y);
      row[bytes * x] = std::uint8_t(c >> 16);
      row[bytes * x + 1] = std::uint8_t(c >> 8);
      row[bytes * x + 2] = std::uint8_t(c);
    }
  }
  return Picture(PictureKind::Bitmap, std::move(raster));
}

using namespace testutils;

namespace {

QByteArray ToBytes(const std::vector<std::uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace

bool WriteBmp24(const QString& path, int width, int height,
                const std::function<QRgb(int, int)>& colour) {
  TestPicture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const QRgb c = colour(x, y);
      picture.at(x, y) = MakeColour(qRed(c), qGreen(c), qBlue(c));
    }
  }
  return WriteBytes(path, ToBytes(EncodeBmp(picture, BmpLayout::Rgb24)));
}

bool WriteBmpHeaderOnly(const QString& path, int width, int height) {
  // A 1 x 1 bitmap's two headers (14 + 40 bytes) with the width and height put in their place.
  QByteArray headers = ToBytes(EncodeBmp(TestPicture(1, 1), BmpLayout::Rgb24)).left(54);
  qToLittleEndian<qint32>(width, headers.data() + 18);
  qToLittleEndian<qint32>(height, headers.data() + 22);
  return WriteBytes(path, headers);
}

ModalDriver::ModalDriver(std::vector<Step> steps) : steps_(std::move(steps)) {
  connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
  timer_.start(10);
}

void ModalDriver::Poll() {
  if (busy_) return;
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;
  busy_ = true;
  const bool expected = next_ < steps_.size() && steps_[next_](modal);
  if (next_ >= steps_.size()) {
    problems_ << QStringLiteral("unexpected modal window %1 \"%2\"")
                     .arg(QString::fromLatin1(modal->metaObject()->className()),
                          modal->windowTitle());
    if (auto* box = qobject_cast<QMessageBox*>(modal)) problems_ << box->text();
  } else {
    if (!expected) {
      problems_ << QStringLiteral("step %1 did not expect %2")
                       .arg(next_)
                       .arg(QString::fromLatin1(modal->metaObject()->className()));
    }
    ++next_;
  }
  if (modal->isVisible()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }
  busy_ = false;
}

ModalDriver::Step ModalDriver::ChooseFile(const QString& path) {
  return [path](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return false;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name == nullptr) return false;
    // As a user does, once the dialog has listed its folder: the listing highlights the file
    // chosen last and puts its name in the box, over anything typed before.
    if (auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"))) {
      (void)QTest::qWaitFor([list] { return list->model()->rowCount(list->rootIndex()) > 0; },
                            2000);
      QTest::qWait(20);
    }
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
    return true;
  };
}

ModalDriver::Step ModalDriver::Cancel() {
  return [](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return false;
    dialog->reject();
    return true;
  };
}

ModalDriver::Step ModalDriver::ReadBox(BoxSeen* seen) {
  return [seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return false;
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    seen->buttons = box->standardButtons();
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    if (ok == nullptr) return false;
    ok->click();
    return true;
  };
}
