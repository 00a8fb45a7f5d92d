#include "ui/PictureOpenDialog.h"

#include <QGridLayout>
#include <QStringList>

#include "ui/PicturePreview.h"

namespace {

// Each entry as the user reads it, and the patterns it matches. Qt separates patterns by
// blanks, not semicolons, so the label's own patterns can't be used for matching; with
// HideNameFilterDetails the list shows what stands before the last parenthesis, which is the
// label. Matching ignores case, so "PHOTO.BMP" is listed too.
struct PictureFileType {
  const char* label;
  const char* patterns;
};
constexpr PictureFileType kPictureFileTypes[] = {
    {"All (*.bmp;*.ico;*.emf;*.wmf)", "*.bmp *.ico *.emf *.wmf"},
    {"Bitmaps (*.bmp)", "*.bmp"},
    {"Icons (*.ico)", "*.ico"},
    {"Enhanced Metafiles (*.emf)", "*.emf"},
    {"Metafiles (*.wmf)", "*.wmf"},
};

}  // namespace

PictureOpenDialog::PictureOpenDialog(QWidget* parent) : QFileDialog(parent) {
  setOption(QFileDialog::DontUseNativeDialog);
  setOption(QFileDialog::HideNameFilterDetails);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::AnyFile);

  QStringList filters;
  for (const PictureFileType& type : kPictureFileTypes) {
    filters << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(type.label),
                                             QString::fromLatin1(type.patterns));
  }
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
