#include "platform/qt/FileDialog.h"

#include <QFileDialog>

namespace {

// Qt takes the patterns from the last parentheses of each entry, and hides them when told to:
// so each description is followed by its own patterns in parentheses of their own.
QStringList ToNameFilters(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList nameFilters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            if (pattern == "*.*") pattern = "*";
        nameFilters << parts[i] + " (" + patterns.join(' ') + ")";
    }
    return nameFilters;
}

}  // namespace

FileDialog::FileDialog(Kind kind, const QString& filter, const QString& defaultExtension)
    : kind_(kind), nameFilters_(ToNameFilters(filter)), defaultExtension_(defaultExtension) {}

bool FileDialog::Execute(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(kind_ == Kind::kSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters_);
    dialog.setDefaultSuffix(defaultExtension_);
    if (!fileName_.isEmpty()) dialog.selectFile(fileName_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName_ = dialog.selectedFiles().first();
    return true;
}
