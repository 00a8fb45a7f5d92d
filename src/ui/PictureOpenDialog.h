#pragma once

#include <QFileDialog>
#include <QString>

class PicturePreview;

// The picture-open dialog both slots share: Qt's own file dialog (not the desktop's, which
// can't carry the preview) with the file-type list of the four kinds we read and a preview
// pane beside the file list. Being one object, it opens each time on the file chosen last.
class PictureOpenDialog : public QFileDialog {
  Q_OBJECT

 public:
  explicit PictureOpenDialog(QWidget* parent = nullptr);

  // Runs the dialog modally; true when the user chose a file and confirmed. A name typed for a
  // file that does not exist is accepted too: the load that follows reports it.
  bool Execute();

  // The full path of the file chosen last; empty before the first choice.
  QString FileName() const { return file_name_; }

 private:
  PicturePreview* preview_;
  QString file_name_;
};
