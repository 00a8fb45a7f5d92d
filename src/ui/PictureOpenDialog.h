#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>

class PicturePreview;
class QCompleter;
class QLineEdit;

// The picture-open dialog both slots share: Qt's own file dialog (not the desktop's, which
// can't carry the preview) with the file-type list of the four kinds we read and a preview
// pane beside the file list. Being one object, it opens each time on the file chosen last.
class PictureOpenDialog : public QFileDialog {
  Q_OBJECT

 public:
  explicit PictureOpenDialog(QWidget* parent = nullptr);
  ~PictureOpenDialog() override;

  // Runs the dialog modally; true when the user chose a file and confirmed. A name typed for a
  // file that does not exist is accepted too: the load that follows reports it. When it
  // returns, the dialog and every popup of it (the file-name completion's list) are gone.
  bool Execute();

  // The full path of the file chosen last; empty before the first choice.
  QString FileName() const { return file_name_; }
  // Makes `path` the file chosen last, as a file dropped on a pane is.
  void SetFileName(const QString& path) { file_name_ = path; }

  // The size the dialog opens at when the user has given it none: room for the name, size,
  // type and date columns beside the preview, within the screen.
  static QSize OpeningSize(const QSize& screen);

 protected:
  // A click that closes the name box's completion list also does what it was aimed at.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The file the preview shows: the name typed, when it names a file, or else the file
  // highlighted in the list.
  QString PreviewedPath() const;
  void PreviewSelection();
  void CloseEveryPopup();

  PicturePreview* preview_;
  QLineEdit* name_edit_;
  QCompleter* completer_;
  QString file_name_;
  // Where a press that closed the completion list was passed on to, until its release.
  QPointer<QWidget> replayed_to_;
};
