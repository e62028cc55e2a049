// Answers the next file dialog for a test, as a user at the keyboard would.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>

#include "tests/support/QtHelpers.h"

// Answers the next file dialog: records what it offers, then accepts `name` typed into it, or
// cancels when name is empty.
struct DialogAnswer {
    QStringList shownFilters;
    QString offeredName;

    void Give(const QString& name) {
        WhenIdle([this, name] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            for (int i = 0; types && i < types->count(); ++i) shownFilters << types->itemText(i);
            offeredName = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(name);
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }
};
