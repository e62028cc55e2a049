// The file dialogs: a filter in the layouts' form ("Description|pattern|Description|pattern"),
// shown by its descriptions; "*.*" means every file. Each dialog opens with the name last chosen
// in it. The open dialog also takes the name of a file that does not exist; the save dialog
// appends its default extension to a name typed without one and does not ask before
// overwriting.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

class FileDialog {
public:
    enum class Kind { kOpen, kSave };

    FileDialog(Kind kind, const QString& filter, const QString& defaultExtension = QString());

    // Runs the dialog; true when the user confirmed a file name.
    bool Execute(QWidget* owner);
    QString FileName() const { return fileName_; }

    // The Qt name filters that stand for the filter: each description, then its pattern.
    QStringList NameFilters() const { return nameFilters_; }

private:
    const Kind kind_;
    const QStringList nameFilters_;
    const QString defaultExtension_;
    QString fileName_;
};
