#include "ui/PictureOpenDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include "picture/PictureFormat.h"
#include "ui/Application.h"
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

constexpr int kSizeColumn = 1;
const char kSizeKey[] = "openDialog/size";

// The file system model keeps a file's size from when it first saw the file: a picture being
// written as the folder was listed stays "0 bytes" for the rest of the run, since writing a
// file does not change its folder. The Size column is read afresh whenever it is drawn.
class FreshFileSizes : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    if (index.column() == kSizeColumn && role == Qt::DisplayRole) {
      const QFileInfo info(
          QIdentityProxyModel::data(index, QFileSystemModel::FilePathRole).toString());
      if (info.isFile()) return QLocale::system().formattedDataSize(info.size());
    }
    return QIdentityProxyModel::data(index, role);
  }
};

}  // namespace

PictureOpenDialog::PictureOpenDialog(QWidget* parent) : QFileDialog(parent) {
  setOption(QFileDialog::DontUseNativeDialog);
  setOption(QFileDialog::HideNameFilterDetails);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::AnyFile);
  setProxyModel(new FreshFileSizes(this));

  const QStringList filters = PictureFileTypes();
  setNameFilters(filters);
  selectNameFilter(filters.first());

  preview_ = new PicturePreview(this);
  preview_->setObjectName(QStringLiteral("PicturePreview"));
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(preview_, 0, grid->columnCount(), grid->rowCount(), 1);
  }

  // The preview follows whatever changes what the dialog would open: the current item, the
  // highlighted one (a typed name highlights the file it names), a click on the item already
  // current, and the name typed.
  name_edit_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  completer_ = name_edit_ != nullptr ? name_edit_->completer() : nullptr;
  connect(this, &QFileDialog::currentChanged, this, &PictureOpenDialog::PreviewSelection);
  if (name_edit_ != nullptr) {
    connect(name_edit_, &QLineEdit::textChanged, this, &PictureOpenDialog::PreviewSelection);
  }
  for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
    if (view->model() != proxyModel()) continue;  // the completer's list, say
    connect(view, &QAbstractItemView::clicked, this, &PictureOpenDialog::PreviewSelection);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PictureOpenDialog::PreviewSelection);
  }

  // The Size column is as wide as its widest entry, not cut to "1.2…".
  if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
    details->header()->setSectionResizeMode(kSizeColumn, QHeaderView::ResizeToContents);
  }

  // The completer closes its list on a click outside it and swallows the click; the filter,
  // installed after the completer's own, sees the click first (see eventFilter).
  if (completer_ != nullptr && completer_->popup() != nullptr) {
    completer_->popup()->installEventFilter(this);
  }
  // A folder typed and entered lists its files; the completion list of the old text goes.
  connect(this, &QFileDialog::directoryEntered, this, [this] {
    if (completer_ != nullptr && completer_->popup() != nullptr) completer_->popup()->hide();
  });

  const QSize remembered = Application::Settings()->value(kSizeKey).toSize();
  const QSize screen = this->screen() != nullptr ? this->screen()->availableSize() : QSize();
  resize(remembered.isValid() ? remembered.boundedTo(screen.isValid() ? screen : remembered)
                              : OpeningSize(screen));
}

QSize PictureOpenDialog::OpeningSize(const QSize& screen) {
  // The details' four columns (about 560 pixels with dates in full) beside the preview's 200.
  const QSize wanted(980, 560);
  return screen.isValid() ? wanted.boundedTo(screen * 9 / 10) : wanted;
}

bool PictureOpenDialog::eventFilter(QObject* watched, QEvent* event) {
  if (replayed_to_ != nullptr && watched == windowHandle() &&
      event->type() == QEvent::MouseButtonRelease) {
    // Qt drops the release of a press that closed a popup; this one finishes the click the
    // press was passed on for.
    auto* release = static_cast<QMouseEvent*>(event);
    QWidget* target = replayed_to_;
    replayed_to_ = nullptr;
    const QPointF local = target->mapFromGlobal(release->globalPosition());
    QMouseEvent again(release->type(), local, local, release->globalPosition(), release->button(),
                      release->buttons(), release->modifiers());
    QCoreApplication::sendEvent(target, &again);
    return true;
  }
  QWidget* popup = completer_ != nullptr ? completer_->popup() : nullptr;
  if (watched != popup || event->type() != QEvent::MouseButtonPress) {
    return QFileDialog::eventFilter(watched, event);
  }
  auto* press = static_cast<QMouseEvent*>(event);
  const QPoint global = press->globalPosition().toPoint();
  if (popup->rect().contains(popup->mapFromGlobal(global))) return false;
  // The list closes, as the completer would close it, and the press goes on to what lies under
  // the pointer: the user aimed at a button or a file, not at the list. So does the release
  // that follows, which then makes the click.
  popup->hide();
  QWidget* target = QApplication::widgetAt(global);
  if (target != nullptr && target->window() == this && windowHandle() != nullptr) {
    const QPointF local = target->mapFromGlobal(press->globalPosition());
    QMouseEvent again(press->type(), local, local, press->globalPosition(), press->button(),
                      press->buttons(), press->modifiers());
    replayed_to_ = target;
    windowHandle()->installEventFilter(this);
    QCoreApplication::sendEvent(target, &again);
  }
  return true;
}

PictureOpenDialog::~PictureOpenDialog() {
  // Qt's dialog expects its name box to keep its completer to the end.
  if (name_edit_ != nullptr && completer_ != nullptr) name_edit_->setCompleter(completer_);
}

bool PictureOpenDialog::Execute() {
  if (name_edit_ != nullptr && completer_ != nullptr) name_edit_->setCompleter(completer_);
  // Each run opens on the file chosen last.
  const QString opened_in = directory().absolutePath();
  if (!file_name_.isEmpty()) {
    setDirectory(QFileInfo(file_name_).absolutePath());
    selectFile(file_name_);
  }
  preview_->Preview(file_name_);
  // Once the dialog has listed its folder, the preview shows what it highlights.
  QTimer::singleShot(0, this, &PictureOpenDialog::PreviewSelection);

  const int result = exec();
  Application::Settings()->setValue(kSizeKey, size());
  CloseEveryPopup();
  const QStringList chosen = selectedFiles();
  if (result != QDialog::Accepted || chosen.isEmpty()) {
    // A cancelled run chose nothing: the next opens as this one did, not on what it
    // highlighted or typed.
    setDirectory(opened_in);
    if (name_edit_ != nullptr) name_edit_->clear();
    if (auto* list = findChild<QListView*>(QStringLiteral("listView"))) {
      list->selectionModel()->clear();
    }
    return false;
  }
  file_name_ = chosen.first();
  return true;
}

QString PictureOpenDialog::PreviewedPath() const {
  if (name_edit_ != nullptr && !name_edit_->text().isEmpty()) {
    const QString typed = directory().absoluteFilePath(name_edit_->text());
    if (QFileInfo(typed).isFile()) return typed;
  }
  if (auto* list = findChild<QListView*>(QStringLiteral("listView"))) {
    const QModelIndexList highlighted = list->selectionModel()->selectedRows();
    if (!highlighted.isEmpty()) {
      return highlighted.first().data(QFileSystemModel::FilePathRole).toString();
    }
  }
  return QString();
}

void PictureOpenDialog::PreviewSelection() {
  if (isVisible()) preview_->Preview(PreviewedPath());
}

void PictureOpenDialog::CloseEveryPopup() {
  // A popup left open takes the next click anywhere just to close itself, so a click on the
  // window after the dialog would be lost. The completer is taken off the name box until the
  // next run: a folder its model finishes reading later would otherwise bring its list back,
  // over the main window.
  if (name_edit_ != nullptr) name_edit_->setCompleter(nullptr);
  if (completer_ != nullptr && completer_->popup() != nullptr) completer_->popup()->hide();
  for (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr;
       popup = QApplication::activePopupWidget()) {
    popup->close();
    if (popup == QApplication::activePopupWidget()) break;
  }
  // Let the window repaint where the dialog was before a long load holds the event loop; user
  // input waits for the load, as it would anyway.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
