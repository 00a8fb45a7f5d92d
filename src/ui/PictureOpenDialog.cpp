#include "ui/PictureOpenDialog.h"

#include <QGridLayout>
#include <QStringList>

#include "picture/PictureFormat.h"
#include "ui/PicturePreview.h"

namespace {

// Each entry as the user reads it, then the patterns it matches: "Bitmaps (*.bmp) (*.bmp)".
// Qt separates patterns by blanks, not semicolons, so the label's own patterns can't be used
// for matching; with HideNameFilterDetails the list shows what stands before the last
// parenthesis, which is the label. Matching ignores case, so "PHOTO.BMP" is listed too. The
// first entry is all the holder's formats, then one per format, from its table.
QStringList PictureFileTypes() {
  const auto joined = [](const char* separator) {
    return QString::fromStdString(JoinedExtensions("*.", separator));
  };
  QStringList types = {QStringLiteral("All (%1) (%2)").arg(joined(";"), joined(" "))};
  for (const PictureFormat& format : PictureFormats()) {
    const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format.extension);
    types << QStringLiteral("%1 (%2) (%2)").arg(QString::fromLatin1(format.label), pattern);
  }
  return types;
}

}  // namespace

PictureOpenDialog::PictureOpenDialog(QWidget* parent) : QFileDialog(parent) {
  setOption(QFileDialog::DontUseNativeDialog);
  setOption(QFileDialog::HideNameFilterDetails);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::AnyFile);

  const QStringList filters = PictureFileTypes();
  setNameFilters(filters);
  selectNameFilter(filters.first());

  preview_ = new PicturePreview(this);
  preview_->setObjectName(QStringLiteral("PicturePreview"));
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(preview_, 0, grid->columnCount(), grid->rowCount(), 1);
  }
  connect(this, &QFileDialog::currentChanged, preview_, &PicturePreview::Preview);
}

bool PictureOpenDialog::Execute() {
  if (!file_name_.isEmpty()) selectFile(file_name_);
  preview_->Preview(file_name_);
  if (exec() != QDialog::Accepted) return false;
  const QStringList chosen = selectedFiles();
  if (chosen.isEmpty()) return false;
  file_name_ = chosen.first();
  return true;
}
